// Workspace tokens through the credential commands, kept by a real keyring on
// the session bus, and nowhere else: not in any file the program writes, not
// in its log.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { spawn, execFileSync } from 'node:child_process'
import { mkdtempSync, writeFileSync, existsSync, rmSync } from 'node:fs'
import { randomBytes } from 'node:crypto'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { launchDesktop } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { filesHolding } from '../../lib/files.mjs'
import { bridge } from '../../lib/page.mjs'

const SCHEMA = 'app.vask.desktop.WorkspaceToken'

let keyring
let app
let host

const lookup = (account) => {
  try {
    return execFileSync('secret-tool', ['lookup', 'xdg:schema', SCHEMA, 'account', account]).toString()
  } catch {
    return null // secret-tool exits non-zero when nothing matches
  }
}

before(async () => {
  keyring = await startKeyring()
  app = await launchDesktop()
  await app.session.waitFor('return !!window.__VASK_BRIDGE__')
  host = bridge(app.session)
})

after(async () => {
  await app?.close()
  await keyring?.stop()
})

test('a token is stored, read, replaced and deleted, and lives in the keyring only', async () => {
  const account = 'acme.vask.test'
  const first = 'tok-' + randomBytes(16).toString('hex')
  const second = 'tok-' + randomBytes(16).toString('hex')

  assert.equal(await host.invoke('credential_get', { account }), null)
  assert.equal(await host.invoke('credential_set', { account, secret: first }), null)
  assert.equal(await host.invoke('credential_get', { account }), first)
  assert.equal(lookup(account), first)

  assert.equal(await host.invoke('credential_set', { account, secret: second }), null)
  assert.equal(await host.invoke('credential_get', { account }), second)
  assert.equal(lookup(account), second)
  // Replacing leaves one entry, not two.
  const listed = execFileSync('secret-tool', ['search', '--all', 'xdg:schema', SCHEMA, 'account', account],
    { stdio: ['ignore', 'pipe', 'pipe'] }).toString() + ''
  assert.equal(listed.match(/^\[/gm)?.length ?? 0, 1, listed)

  const log = path.join(app.home, 'data', 'app.vask.desktop', 'logs', 'vask-desktop.log')
  assert.ok(existsSync(log), 'the program writes its log')
  for (const secret of [first, second]) {
    assert.deepEqual(filesHolding(app.home, secret), [], 'no file of the program holds the token')
  }

  assert.equal(await host.invoke('credential_delete', { account }), null)
  assert.equal(await host.invoke('credential_get', { account }), null)
  assert.equal(lookup(account), null)
  // Deleting what is not there is not an error.
  assert.equal(await host.invoke('credential_delete', { account }), null)
})

test('each account has its own entry', async () => {
  await host.invoke('credential_set', { account: 'one.vask.test', secret: 'secret-one' })
  await host.invoke('credential_set', { account: 'two.vask.test', secret: 'secret-two' })
  assert.equal(await host.invoke('credential_get', { account: 'one.vask.test' }), 'secret-one')
  assert.equal(await host.invoke('credential_get', { account: 'two.vask.test' }), 'secret-two')
  await host.invoke('credential_delete', { account: 'one.vask.test' })
  assert.equal(await host.invoke('credential_get', { account: 'one.vask.test' }), null)
  assert.equal(await host.invoke('credential_get', { account: 'two.vask.test' }), 'secret-two')
  await host.invoke('credential_delete', { account: 'two.vask.test' })
})

test('arguments are checked before the keyring is asked', async () => {
  assert.equal(await host.refusal('credential_set', { account: 'a.vask.test' }),
    'invalid args `secret` for command `credential_set`: command credential_set missing required key secret')
  assert.equal(await host.refusal('credential_get', { account: '' }), 'credential_get: the account is empty')
  assert.equal(lookup('a.vask.test'), null)
})

test('without a Secret Service the commands fail and nothing is written anywhere', async () => {
  // A session bus of its own on which nothing provides or can start a Secret Service.
  const busDir = mkdtempSync(path.join(tmpdir(), 'vask-bus-'))
  const config = path.join(busDir, 'bus.conf')
  writeFileSync(config, `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=${busDir}</listen>
<policy context="default"><allow send_destination="*"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>`)
  const bus = spawn('dbus-daemon', ['--config-file', config, '--nofork', '--print-address=1'],
    { stdio: ['ignore', 'pipe', 'ignore'] })
  const address = await new Promise((resolve) => bus.stdout.once('data', (d) => resolve(d.toString().trim())))
  const lonely = await launchDesktop({ env: { DBUS_SESSION_BUS_ADDRESS: address } })
  try {
    await lonely.session.waitFor('return !!window.__VASK_BRIDGE__')
    const page = bridge(lonely.session)
    const secret = 'tok-' + randomBytes(16).toString('hex')
    for (const [cmd, args] of [['credential_set', { account: 'x.vask.test', secret }],
      ['credential_get', { account: 'x.vask.test' }], ['credential_delete', { account: 'x.vask.test' }]]) {
      const message = await page.refusal(cmd, args)
      assert.ok(message.startsWith(`${cmd}: no Secret Service is available: `), message)
      assert.ok(!message.includes(secret), message)
    }
    assert.deepEqual(filesHolding(lonely.home, secret), [])
    assert.equal(lookup('x.vask.test'), null)
  } finally {
    await lonely.close()
    bus.kill()
    rmSync(busDir, { recursive: true, force: true })
  }
})
