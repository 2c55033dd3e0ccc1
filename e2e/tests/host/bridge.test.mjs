// The page-to-host bridge in the real window: the permission table, argument
// decoding, the granted window operations, and the file commands.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync, symlinkSync, readFileSync, existsSync, utimesSync } from 'node:fs'
import { createServer } from 'node:http'
import { execFileSync } from 'node:child_process'
import path from 'node:path'
import { mainWindowId, launchDesktop } from '../../lib/desktop.mjs'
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

test('names outside the table are refused with the key as sent', async () => {
  for (const key of ['Get_home_dir', 'GET_HOME_DIR', 'get_home_dir ', 'no_such_command', 'plugin:window|set_title',
    'plugin:window|show', 'plugin:log|log', 'plugin:shell|execute', 'plugin:window|close']) {
    assert.equal(await host.refusal(key, {}), `Command ${key} not allowed by ACL`)
  }
})

test('a granted key that nothing serves is not found', async () => {
  assert.equal(await host.refusal('plugin:menu|new'), 'Command plugin:menu|new not found')
})

test('arguments: extra keys ignored, wrong types and bytes refused with the command and key', async () => {
  assert.equal(await host.invoke('get_home_dir', { extra: 1, path: 5 }), app.home)
  const wrong = await host.refusal('list_directory', { path: 5 })
  assert.ok(wrong.startsWith('invalid args `path` for command `list_directory`: '), wrong)
  assert.equal(await host.refusal('list_directory', {}),
    'invalid args `path` for command `list_directory`: command list_directory missing required key path')
  const bytes = await app.session.executeAsync(`const done = arguments[0]
    window.__VASK_BRIDGE__.invoke('read_local_file', new Uint8Array([1, 2, 3])).then(() => done('ok'), (e) => done(e))`)
  assert.equal(bytes, 'invalid args `path` for command `read_local_file`: command read_local_file expected a value ' +
    'for key path but the IPC call used a bytes payload')
  const list = await host.refusal('run_command', { command: 'echo', args: ['a', 3] })
  assert.ok(list.startsWith('invalid args `args` for command `run_command`: '), list)
})

test('the two versions: the application and the host', async () => {
  assert.equal(await host.invoke('plugin:app|version'), '0.5.417')
  const info = await host.invoke('get_system_info')
  assert.equal(info.version, '0.5.65')
  assert.equal(info.os, 'linux')
  assert.deepEqual(await host.keys('get_system_info'),
    ['os', 'arch', 'version', 'hostname', 'home_dir', 'desktop_dir', 'documents_dir', 'downloads_dir'])
  assert.equal(await host.invoke('running_from_dmg'), false)
})

test('the file-system service is granted but its scope refuses every path', async () => {
  const message = await host.refusal('plugin:fs|read_text_file', { path: path.join(app.home, 'x') })
  assert.ok(!message.includes('not allowed by ACL'), message)
  assert.match(message, /^forbidden path: /)
})

test('granted window operations change the real window', async () => {
  const inner = () => app.session.execute('return [window.innerWidth, window.innerHeight]')
  await host.invoke('plugin:window|set_size', { width: 800, height: 640 })
  await app.session.waitFor('return window.innerWidth === 800 && window.innerHeight === 640')

  await host.invoke('plugin:window|set_min_size', { width: 700, height: 600 })
  const id = mainWindowId()
  execFileSync('xdotool', ['windowsize', id, '300', '300'])
  // Nothing tells when the window manager has answered the resize: the size is read once it has had its chance.
  await new Promise((r) => setTimeout(r, 500))
  const [w, h] = await inner()
  assert.ok(w >= 700 && h >= 600, `shrank to ${w} x ${h}`)

  await host.invoke('plugin:window|center')
  const [sw, sh] = await app.session.execute('return [screen.width, screen.height]')
  // The window manager moves the window in its own time.
  let last
  await waitFor(async () => {
    const pos = await host.invoke('plugin:window|outer_position')
    const size = await host.invoke('plugin:window|outer_size')
    last = { pos, size }
    return Math.abs(pos.x + size.width / 2 - sw / 2) <= 40 && Math.abs(pos.y + size.height / 2 - sh / 2) <= 60
  }, 'the window centred', 10000).catch((error) => {
    throw new Error(`${error.message}: ${JSON.stringify(last)} on ${sw} x ${sh}`)
  })

  await host.invoke('plugin:window|set_focus')
  await app.session.waitFor('return document.hasFocus()')

  await host.invoke('plugin:window|set_min_size', { width: 400, height: 500 })
  await host.invoke('plugin:window|set_size', { width: 540, height: 700 })
})

test('file commands: sorting, links, hidden entries, bad text, missing parents, failed writes', async () => {
  const dir = path.join(app.home, 'listing')
  mkdirSync(dir)
  // Created so that "A" is yielded before "a" on a fresh folder.
  for (const name of ['b.txt', 'A', '.hidden']) writeFileSync(path.join(dir, name), name)
  mkdirSync(path.join(dir, 'a'))
  mkdirSync(path.join(dir, 'C'))
  symlinkSync(path.join(dir, 'C'), path.join(dir, 'link-to-C'))
  symlinkSync(path.join(dir, 'nowhere'), path.join(dir, 'broken'))
  utimesSync(path.join(dir, 'b.txt'), 1_700_000_000, 1_700_000_000)

  const entries = await host.invoke('list_directory', { path: dir })
  assert.deepEqual(entries.map((e) => e.name), ['.hidden', 'A', 'a', 'b.txt', 'broken', 'C', 'link-to-C'])
  const byName = Object.fromEntries(entries.map((e) => [e.name, e]))
  assert.equal(byName['a'].is_dir, true)
  assert.equal(byName['link-to-C'].is_dir, false)
  assert.equal(byName['b.txt'].path, path.join(dir, 'b.txt'))
  assert.equal(byName['b.txt'].size, 5)
  assert.equal(byName['b.txt'].modified, 1_700_000_000)
  assert.deepEqual(await host.keys('list_directory', { path: dir }).then((rows) => rows),
    ['0', '1', '2', '3', '4', '5', '6'])
  const fields = await app.session.executeAsync(`const [d, done] = arguments
    window.__VASK_BRIDGE__.invoke('list_directory', { path: d }).then((v) => done(Object.keys(v[0])))`, [dir])
  assert.deepEqual(fields, ['name', 'path', 'is_dir', 'size', 'modified'])

  mkdirSync(path.join(dir, 'empty'))
  assert.deepEqual(await host.invoke('list_directory', { path: path.join(dir, 'empty') }), [])
  assert.match(await host.refusal('list_directory', { path: path.join(dir, 'b.txt') }),
    new RegExp(`^Failed to read directory ${path.join(dir, 'b.txt')}: `))

  assert.equal(await host.invoke('file_exists', { path: path.join(dir, 'broken') }), false)
  assert.equal(await host.invoke('file_exists', { path: path.join(dir, 'link-to-C') }), true)
  assert.equal(await host.invoke('watch_directory', { path: path.join(dir, 'b.txt') }),
    `Watching: ${path.join(dir, 'b.txt')}`)
  assert.equal(await host.refusal('watch_directory', { path: path.join(dir, 'missing') }),
    `Directory does not exist: ${path.join(dir, 'missing')}`)

  writeFileSync(path.join(dir, 'latin1.txt'), Buffer.from([0x63, 0x61, 0x66, 0xe9]))
  assert.match(await host.refusal('read_local_file', { path: path.join(dir, 'latin1.txt') }),
    new RegExp(`^Failed to read ${path.join(dir, 'latin1.txt')}: `))

  const nested = path.join(dir, 'new1', 'new2', 'note.txt')
  assert.equal(await host.invoke('write_local_file', { path: nested, content: 'grüße' }), null)
  assert.equal(readFileSync(nested, 'utf8'), 'grüße')
  assert.equal(await host.invoke('read_local_file', { path: nested }), 'grüße')

  // A write that cannot land leaves the old content in place.
  const kept = path.join(dir, 'kept.txt')
  writeFileSync(kept, 'old')
  mkdirSync(kept + '.d')
  assert.match(await host.refusal('write_local_file', { path: path.join(kept, 'inside'), content: 'x' }), /^Failed to/)
  assert.equal(readFileSync(kept, 'utf8'), 'old')
  assert.ok(!existsSync(path.join(kept, 'inside')))
})

test('frames other than the top frame, and messages without the secret, run nothing', async () => {
  // A cross-origin frame inside window main posts straight to the handler.
  const server = createServer((req, res) => {
    res.setHeader('Content-Type', 'text/html')
    res.end(`<script>
      const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vask
      const report = (r) => parent.postMessage(r, '*')
      if (!h) report({ handler: false })
      else h.postMessage({ nonce: '', cmd: 'get_home_dir', args: {} }).then((v) => report({ value: v }), (e) => report({ error: e.message ?? String(e) }))
    </script>`)
  })
  await new Promise((r) => server.listen(0, '127.0.0.1', r))
  try {
    const result = await app.session.executeAsync(`const [url, done] = arguments
      window.addEventListener('message', (e) => done(e.data), { once: true })
      const f = document.createElement('iframe'); f.src = url; document.body.appendChild(f)`,
      [`http://127.0.0.1:${server.address().port}/`])
    assert.equal(result.value, undefined, `the frame got ${JSON.stringify(result)}`)
    if (result.handler !== false) assert.equal(result.error, 'Command get_home_dir not allowed by ACL')
  } finally {
    server.close()
    await app.session.execute('document.querySelectorAll("iframe").forEach((f) => f.remove())')
  }
  const direct = await app.session.executeAsync(`const done = arguments[0]
    window.webkit.messageHandlers.vask.postMessage({ cmd: 'get_home_dir', args: {} }).then((v) => done({ value: v }), (e) => done({ error: e.message ?? String(e) }))`)
  assert.deepEqual(direct, { error: 'Command get_home_dir not allowed by ACL' })
})
