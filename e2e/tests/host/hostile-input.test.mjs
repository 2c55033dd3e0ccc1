// What a hostile page, frame or server can send the host in the real window:
// each answers its error, the host keeps running, and window main comes back
// after its web process is killed. Also what the host's children inherit, the
// cache file's mode, and blocking calls beside short ones.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync } from 'node:fs'
import { createServer } from 'node:http'
import { execFileSync } from 'node:child_process'
import path from 'node:path'
import { launchDesktop } from '../../lib/desktop.mjs'
import { bridge } from '../../lib/page.mjs'
import { waitFor } from '../../lib/wait.mjs'

let app
let host

before(async () => {
  app = await launchDesktop()
  await app.session.waitFor('return !!window.__VASK_BRIDGE__')
  host = bridge(app.session)
})

after(async () => {
  await app?.close()
})

test('hostile arguments answer their error and the host goes on', async () => {
  const cut = path.join(app.home, 'cut.txt')
  const cases = [
    ['plugin:event|listen', { event: 'e', handler: 'str' },
      'invalid args `handler` for command `listen`: invalid type: string "str", expected u64'],
    ['plugin:event|unlisten', { event: 'e', eventId: 'str' },
      'invalid args `eventId` for command `unlisten`: invalid type: string "str", expected u64'],
    ['plugin:notification|notify', { title: 5 },
      'invalid args `title` for command `notify`: invalid type: integer `5`, expected a string'],
    ['plugin:notification|notify', { body: null },
      'invalid args `title` for command `notify`: command notify missing required key title'],
    ['plugin:dialog|message', { title: 5 },
      'invalid args `title` for command `message`: invalid type: integer `5`, expected a string'],
    ['plugin:dialog|open', { options: { directory: 'yes' } },
      'invalid args `directory` for command `open`: invalid type: string "yes", expected a boolean'],
    ['plugin:process|exit', { code: 'x' },
      'invalid args `code` for command `exit`: invalid type: string "x", expected i32'],
    ['get_home_dir\u0000x', {}, 'nul byte found in provided data'],
    ['read_local_file', { path: '/etc/hostname\u0000.png' },
      'invalid args `path` for command `read_local_file`: nul byte found in provided data'],
    ['write_local_file', { path: `${cut}\u0000.bak`, content: 'x' },
      'invalid args `path` for command `write_local_file`: nul byte found in provided data'],
    ['credential_set', { account: 'acme.test\u0000evil', secret: 's' },
      'invalid args `account` for command `credential_set`: nul byte found in provided data'],
    ['credential_set', { account: 'acme.test', secret: 'tok\u0000en' },
      'invalid args `secret` for command `credential_set`: nul byte found in provided data'],
  ]
  for (const [key, args, answer] of cases) {
    assert.equal(await host.refusal(key, args), answer, `${JSON.stringify(key)} ${JSON.stringify(args)}`)
  }
  assert.ok(!existsSync(cut))
  assert.equal(await host.invoke('get_home_dir'), app.home)
})

test('the page side: unsendable arguments fail at once, lone surrogates arrive replaced', async () => {
  const outcomes = await app.session.executeAsync(`const done = arguments[0]
    const cycle = {}; cycle.self = cycle
    const deep = []; let inner = deep; for (let i = 0; i < 30000; i++) { const next = []; inner.push(next); inner = next }
    const settle = (p) => Promise.race([p.then(() => 'answered', (e) => 'failed: ' + e),
      new Promise((r) => setTimeout(() => r('no answer'), 3000))])
    const invoke = window.__VASK_BRIDGE__.invoke
    Promise.all([
      settle(invoke('write_local_file', { path: 'x', content: () => 1 })),
      settle(invoke('write_local_file', { path: 'x', content: cycle })),
      settle(invoke('plugin:store|set', { path: 's.json', key: 'k', value: deep })),
    ]).then(done)`)
  for (const outcome of outcomes) assert.match(outcome, /^failed: /)

  const file = path.join(app.home, 'surrogate.txt')
  await app.session.executeAsync(`const [file, done] = arguments
    window.__VASK_BRIDGE__.invoke('write_local_file', { path: file, content: 'a\\ud800b\\\\ud800c\\udc00' }).then(done, done)`,
  [file])
  assert.equal(readFileSync(file, 'utf8'), 'a\uFFFDb\\ud800c\uFFFD')
})

test('children get only the standard descriptors; the cache is the user\'s alone', async () => {
  const listing = await host.invoke('run_command', { command: 'sh', args: ['-c', 'ls /proc/$$/fd'] })
  assert.deepEqual(listing.stdout.trim().split(/\s+/).sort(), ['0', '1', '2'], listing.stdout)
  // The child's loader holds a library open for a moment; an inherited
  // descriptor would stay for good.
  const pid = await host.invoke('run_command_stream', { command: 'sleep', args: ['3'] })
  await waitFor(() => readdirSync(`/proc/${pid}/fd`).sort().join() === '0,1,2', 'the child to hold only 0-2', 2000)
    .catch(() => assert.deepEqual(readdirSync(`/proc/${pid}/fd`).sort(), ['0', '1', '2']))

  const db = await host.invoke('init_cache')
  assert.equal(statSync(db).mode & 0o777, 0o600)
  assert.equal(statSync(path.dirname(db)).mode & 0o777, 0o700)
})

test('reads of FIFOs and long commands leave the pool to short calls', async () => {
  const dir = path.join(app.home, 'fifos')
  mkdirSync(dir)
  const fifos = Array.from({ length: 20 }, (_, i) => path.join(dir, `f${i}`))
  for (const f of fifos) execFileSync('mkfifo', [f])
  const result = await app.session.executeAsync(`const [fifos, home, done] = arguments
    const invoke = window.__VASK_BRIDGE__.invoke
    const reads = fifos.map((path) => invoke('read_local_file', { path }).then(() => 'read', (e) => e))
    const runs = Array.from({ length: 20 }, () => invoke('run_command', { command: 'sleep', args: ['3'] }))
    const started = performance.now()
    invoke('file_exists', { path: home }).then(async (exists) => {
      const ms = performance.now() - started
      done({ exists, ms, reads: await Promise.all(reads), runs: (await Promise.all(runs)).map((r) => r.exit_code) })
    })`, [fifos, app.home])
  assert.equal(result.exists, true)
  assert.ok(result.ms < 2000, `file_exists took ${result.ms} ms`)
  for (const [i, r] of result.reads.entries()) assert.equal(r, `Failed to read ${fifos[i]}: not a regular file`)
  assert.deepEqual(result.runs, Array(20).fill(0))
})

// WebDriver ends its session when the page's web process dies, so these two
// watch the program through its log and its processes, each with a program
// of its own.
const programsOf = (home, name) => readdirSync('/proc').filter((p) => /^\d+$/.test(p)).filter((p) => {
  try {
    return readFileSync(`/proc/${p}/cmdline`, 'latin1').includes(name) &&
      readFileSync(`/proc/${p}/environ`, 'latin1').split('\0').includes(`HOME=${home}`)
  } catch {
    return false
  }
})

function logOf(program) {
  const dir = path.join(program.home, 'data')
  for (const id of readdirSync(dir)) {
    const file = path.join(dir, id, 'logs', 'vask-desktop.log')
    if (existsSync(file)) return readFileSync(file, 'utf8')
  }
  return ''
}

const count = (text, line) => text.split('\n').filter((l) => l.includes(line)).length

// Waits for `n` page loads after the last line that holds `after`.
const loadsAfter = (program, after) => {
  const log = logOf(program)
  return count(log.slice(log.lastIndexOf(after)), 'window main: page loaded')
}

test('nesting from a sandboxed cross-origin frame: refused, and main shows its page again', async () => {
  const program = await launchDesktop()
  const server = createServer((req, res) => {
    res.setHeader('Content-Type', 'text/html')
    res.end(`<script>
      const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vask
      const answer = (m) => h.postMessage(m).then((v) => 'value ' + v, (e) => 'error ' + (e.message ?? String(e)))
      const text = '{"nonce":"","cmd":"get_home_dir","args":{"a":' + '['.repeat(30000) + ']'.repeat(30000) + '}}'
      let deep = []
      for (let i = 0; i < 30000; i++) deep = [deep]
      if (!h) parent.postMessage({ handler: false }, '*')
      else if (location.hash === '#text') answer(text).then((a) => parent.postMessage({ answer: a }, '*'))
      else answer({ cmd: 'get_home_dir', args: deep }).then((a) => parent.postMessage({ answer: a }, '*'))
    </script>`)
  })
  await new Promise((r) => server.listen(0, '127.0.0.1', r))
  const frame = (hash) => program.session.executeAsync(`const [url, done] = arguments
    window.addEventListener('message', (e) => done(e.data), { once: true })
    const f = document.createElement('iframe')
    f.sandbox = 'allow-scripts'
    f.src = url
    document.body.appendChild(f)`, [`http://127.0.0.1:${server.address().port}/${hash}`])
  try {
    await program.session.waitFor('return !!window.__VASK_BRIDGE__')
    const text = await frame('#text')
    if (text.handler !== false) assert.equal(text.answer, 'error arguments nested too deeply')
    // The nested object itself: WebKit's web process may give way under it
    // before the host sees anything; then main loads its page again.
    const before = logOf(program).length
    const outcome = await frame('#object').catch((e) => e)
    if (outcome instanceof Error) {
      await waitFor(() => {
        const log = logOf(program).slice(before)
        return log.includes("the page's web process ended") && count(log, 'window main: page loaded') >= 1
      }, 'main to show its page again', 30000)
    } else if (outcome.handler !== false) {
      assert.equal(outcome.answer, 'error Command get_home_dir not allowed by ACL')
    }
    assert.equal(programsOf(program.home, 'vask-desktop').length, 1, 'the host keeps running')
  } finally {
    server.close()
    await program.close()
  }
})

test('a page whose web process keeps ending is loaded again three times a minute, then shown an error page', async () => {
  const program = await launchDesktop()
  try {
    await program.session.waitFor('return !!window.__VASK_BRIDGE__ && document.readyState === "complete"')
    const kill = async () => {
      // Once the page has settled, as a user would see it.
      await new Promise((r) => setTimeout(r, 1500))
      const web = programsOf(program.home, 'WebKitWebProcess')
      assert.equal(web.length, 1, `web processes: ${web}`)
      process.kill(Number(web[0]), 'SIGKILL')
    }
    for (let i = 1; i <= 3; i++) {
      await waitFor(() => count(logOf(program), 'window main: page loaded') >= i, `page load ${i}`, 30000)
      await kill()
      await waitFor(() => count(logOf(program), 'window main: loading the page again') >= i, `reload ${i}`, 30000)
    }
    await waitFor(() => count(logOf(program), 'window main: page loaded') >= 4, 'page load 4', 30000)
    await kill()
    await waitFor(() => logOf(program).includes('showing the error page'), 'the error page', 30000)
    await waitFor(() => loadsAfter(program, 'showing the error page') >= 1, 'the error page shown', 30000)
    assert.equal(count(logOf(program), 'window main: loading the page again'), 3)
    assert.equal(programsOf(program.home, 'vask-desktop').length, 1, 'the host keeps running')
    // The host answers the page's own assets again after the error page.
    await new Promise((r) => setTimeout(r, 2000))
    assert.equal(count(logOf(program), 'window main: loading the page again'), 3, 'no reload after the error page')
  } finally {
    await program.close()
  }
})
