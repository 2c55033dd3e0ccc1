// The local cache and the shell commands through the real window's bridge.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, statSync } from 'node:fs'
import path from 'node:path'
import { launchDesktop } from '../../lib/desktop.mjs'
import { bridge } from '../../lib/page.mjs'

let app
let host

before(async () => {
  app = await launchDesktop()
  await app.session.waitFor('return !!window.__VASK_BRIDGE__')
  host = bridge(app.session)
  // Collect every shell event in arrival order.
  await app.session.executeAsync(`const done = arguments[0]
    window.__shell = []
    Promise.all(['shell:stdout', 'shell:stderr', 'shell:exit'].map((name) =>
      window.__VASK_BRIDGE__.listen(name, (e) => window.__shell.push([e.event, e.payload])))).then(() => done())`)
})

after(async () => {
  await app?.close()
})

test('cache: before init, init twice, the file in ~/.vask', async () => {
  assert.equal(await host.refusal('cache_get', { namespace: 'n', key: 'k' }), 'Cache not initialized — call init_cache first')
  const dbPath = await host.invoke('init_cache')
  assert.equal(dbPath, path.join(app.home, '.vask', 'cache.db'))
  assert.ok(statSync(dbPath).isFile())
  assert.equal(await host.invoke('init_cache'), 'already initialized')
})

test('cache: ttl decoding, expiry, upsert, empty values, clear and stats', async () => {
  for (const ttl of [-1, 1.5, '5']) {
    const message = await host.refusal('cache_put', { namespace: 'n', key: 'k', value: 'v', ttlSeconds: ttl })
    assert.ok(message.startsWith('invalid args `ttlSeconds` for command `cache_put`'), message)
  }
  // absent and null store no expiry
  await host.invoke('cache_put', { namespace: 'n', key: 'absent', value: 'a' })
  await host.invoke('cache_put', { namespace: 'n', key: 'null', value: 'b', ttlSeconds: null })
  const listed = await host.invoke('cache_list', { namespace: 'n' })
  assert.deepEqual(listed.map((e) => [e.key, e.expires_at]).sort(), [['absent', null], ['null', null]])
  assert.deepEqual(Object.keys(listed[0]), ['id', 'namespace', 'key', 'value', 'created_at', 'expires_at'])

  // upsert keeps the id and moves the entry to the front: entries are stamped
  // in whole seconds, so the second put comes once the clock has passed theirs
  const stamped = Math.max(...listed.map((e) => e.created_at))
  await new Promise((r) => setTimeout(r, Math.max(0, (stamped + 1) * 1000 - Date.now())))
  await host.invoke('cache_put', { namespace: 'n', key: 'absent', value: 'second' })
  const after = await host.invoke('cache_list', { namespace: 'n' })
  assert.equal(after.length, 2)
  assert.equal(after[0].key, 'absent')
  assert.equal(after[0].value, 'second')
  assert.equal(after[0].id, listed.find((e) => e.key === 'absent').id)

  // ttl 0 is counted by stats until the next read removes it
  await host.invoke('cache_put', { namespace: 'gone', key: 'k', value: 'v', ttlSeconds: 0 })
  const stats = await host.invoke('cache_stats')
  assert.deepEqual(Object.keys(stats), ['total_entries', 'namespaces', 'size_bytes', 'db_path'])
  assert.equal(stats.total_entries, 3)
  assert.deepEqual(stats.namespaces, ['gone', 'n'])
  assert.equal(await host.invoke('cache_get', { namespace: 'gone', key: 'k' }), null)
  assert.equal((await host.invoke('cache_stats')).total_entries, 2)

  await host.invoke('cache_put', { namespace: 'n', key: 'empty', value: '' })
  assert.equal(await host.invoke('cache_get', { namespace: 'n', key: 'empty' }), '')
  assert.equal(await host.invoke('cache_clear', { namespace: 'n' }), 3)
  assert.equal(await host.invoke('cache_clear', { namespace: 'n' }), 0)
  assert.deepEqual(await host.invoke('cache_list', { namespace: 'none' }), [])
})

test('run_command: arguments, folders, missing programs, exit codes and signals', async () => {
  assert.equal(await host.refusal('run_command', { command: 'echo' }),
    'invalid args `args` for command `run_command`: command run_command missing required key args')
  const work = path.join(app.home, 'work dir')
  mkdirSync(work)
  for (const cwd of [undefined, null]) {
    const out = await host.invoke('run_command', { command: 'pwd', args: [], cwd })
    assert.equal(out.exit_code, 0)
  }
  assert.deepEqual(await host.invoke('run_command', { command: 'pwd', args: [], cwd: work }),
    { stdout: `${work}\n`, stderr: '', exit_code: 0 })
  // No shell: the argument reaches the program as it is.
  assert.equal((await host.invoke('run_command', { command: 'echo', args: ['$(id)', '; ls'] })).stdout, '$(id) ; ls\n')
  assert.match(await host.refusal('run_command', { command: 'no-such-program-xyz', args: [] }), /^Failed to execute no-such-program-xyz: /)
  // Standard input is closed: cat ends at once with nothing read.
  assert.deepEqual(await host.invoke('run_command', { command: 'cat', args: [] }), { stdout: '', stderr: '', exit_code: 0 })
  const three = await host.invoke('run_command', { command: 'sh', args: ['-c', 'echo err >&2; exit 3'] })
  assert.deepEqual(three, { stdout: '', stderr: 'err\n', exit_code: 3 })
  assert.equal((await host.invoke('run_command', { command: 'sh', args: ['-c', 'kill -9 $$'] })).exit_code, -1)
})

const takeShellEvents = () => app.session.execute('const e = window.__shell; window.__shell = []; return e')

async function waitForExits(count) {
  await app.session.waitFor(`return window.__shell.filter((e) => e[0] === 'shell:exit').length >= ${count}`, { timeout: 30000 })
  return takeShellEvents()
}

test('run_command_stream: pid at once, chunks joined exactly, one exit per run', async () => {
  await takeShellEvents()
  assert.match(await host.refusal('run_command_stream', { command: 'no-such-program-xyz', args: [] }), /^Failed to spawn no-such-program-xyz: /)

  // 10,000 lines of output arrive in several chunks of at most 4,096 bytes
  const script = 'i=0; while [ $i -lt 10000 ]; do echo "line $i"; i=$((i+1)); done; echo oops >&2; exit 3'
  const pid = await host.invoke('run_command_stream', { command: 'sh', args: ['-c', script] })
  assert.ok(Number.isInteger(pid) && pid > 0)
  const events = await waitForExits(1)
  const out = events.filter((e) => e[0] === 'shell:stdout').map((e) => e[1])
  assert.ok(out.length > 1)
  assert.ok(out.every((chunk) => new TextEncoder().encode(chunk).length <= 4096))
  const expected = Array.from({ length: 10000 }, (_, i) => `line ${i}\n`).join('')
  assert.equal(out.join(''), expected)
  assert.deepEqual(events.filter((e) => e[0] === 'shell:stderr').map((e) => e[1]).join(''), 'oops\n')
  assert.deepEqual(events.at(-1), ['shell:exit', 3])
  assert.equal(events.filter((e) => e[0] === 'shell:exit').length, 1)

  // A character split by the 4,096-byte read boundary arrives whole.
  await host.invoke('run_command_stream', { command: 'sh', args: ['-c', `printf '%4095s' '' | tr ' ' a; printf 'é€\\n'`] })
  const seam = (await waitForExits(1)).filter((e) => e[0] === 'shell:stdout').map((e) => e[1]).join('')
  assert.equal(seam, 'a'.repeat(4095) + 'é€\n')

  // Two runs at once each end with their own exit.
  await Promise.all([
    host.invoke('run_command_stream', { command: 'sh', args: ['-c', 'sleep 0.2; echo one; exit 4'] }),
    host.invoke('run_command_stream', { command: 'sh', args: ['-c', 'echo two; exit 5'] }),
  ])
  const both = await waitForExits(2)
  assert.deepEqual(both.filter((e) => e[0] === 'shell:exit').map((e) => e[1]).sort(), [4, 5])
  assert.deepEqual(both.filter((e) => e[0] === 'shell:stdout').map((e) => e[1]).sort(), ['one\n', 'two\n'])
})
