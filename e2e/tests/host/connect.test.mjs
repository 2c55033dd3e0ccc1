// Connecting a workspace in the real window against the workspace simulator:
// the connect screen, sign-in through the desktop's browser and back by a
// vask: link, the token kept in the keyring, a silent sign-in after a
// restart, and back to the connect screen with Switch Workspace.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { launchDesktop, mainWindowId } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { registerHandlers } from '../../lib/desktop_handlers.mjs'
import { filesHolding } from '../../lib/files.mjs'
import { bridge } from '../../lib/page.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'

const SCHEMA = 'app.vask.desktop.WorkspaceToken'
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

let keyring
let sim
let home
let app
let host
let acme
let user

const dirs = () => ({ data: path.join(home, 'data'), config: path.join(home, 'config') })
const browserLog = () => (existsSync(path.join(home, 'browser.log')) ? readFileSync(path.join(home, 'browser.log'), 'utf8') : '')

const keyringHolds = (account) => {
  try {
    return execFileSync('secret-tool', ['lookup', 'xdg:schema', SCHEMA, 'account', account]).toString()
  } catch {
    return null
  }
}

async function waitUntil(check, what, timeout = 20000) {
  const end = Date.now() + timeout
  for (;;) {
    const value = await check()
    if (value) return value
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await sleep(150)
  }
}

async function start() {
  const { data, config } = dirs()
  app = await launchDesktop({ home, trustCa: sim.caPath, env: { XDG_DATA_HOME: data, XDG_CONFIG_HOME: config } })
  await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")')
  host = bridge(app.session)
  registerHandlers(app, dirs())
}

const innerSize = () => host.invoke('plugin:window|inner_size')
const signedIn = () => app.session.execute(
  'return !!document.querySelector("[data-testid=signed-in-frame]") && window.innerHeight < 900')
const onConnectScreen = () => app.session.execute('return !!document.querySelector("[data-testid=workspace-connect]")')

async function typeAddress(address) {
  await app.session.waitFor('return !!document.querySelector("[data-testid=workspace-address] input")')
  await app.session.execute(`const input = document.querySelector('[data-testid=workspace-address] input')
    input.value = arguments[0]
    input.dispatchEvent(new Event('input', { bubbles: true }))`, [address])
  await app.session.execute('document.querySelector("[data-testid=connect-continue]").click()')
}

const connectError = () => app.session.execute(
  'const e = document.querySelector("[data-testid=connect-error]"); return e ? e.textContent.trim() : null')

before(async () => {
  keyring = await startKeyring()
  // Realtime over plain ws: with TLS the client always dials port 443.
  sim = await startSimulator({ wsScheme: 'http' })
  acme = sim.workspaces[0]
  user = acme.users[0]
  home = mkdtempSync(path.join(tmpdir(), 'vask-connect-'))
  writeFileSync(path.join(home, 'browser.json'),
    JSON.stringify({ ca: sim.caPath, email: user.email, password: user.password, follow: true }))
  await start()
})

after(async () => {
  await app?.close()
  await sim?.stop()
  await keyring?.stop()
  if (home) rmSync(home, { recursive: true, force: true })
})

test('the first start shows the connect screen in a 540 x 700 window', async () => {
  await waitUntil(onConnectScreen, 'the connect screen')
  assert.deepEqual(await innerSize(), { width: 540, height: 700 })
})

test('a malformed address and one nobody answers show their texts, and nothing is opened', async () => {
  for (const [address, text] of [
    ['exa mple!', "That workspace doesn't exist. Check the address and try again."],
    ['127.0.0.1:1', "Couldn't reach that workspace. Check the address and your connection."],
  ]) {
    await typeAddress(address)
    assert.equal(await waitUntil(connectError, `the error for ${address}`), text)
  }
  assert.equal(browserLog(), '')
})

test('signing in through the browser connects, keeps the token in the keyring only, and enlarges the window', async () => {
  await typeAddress(acme.domain)
  await waitUntil(() => browserLog().includes('signed in: 302'), 'the browser sign-in')
  assert.equal(browserLog().split('\n')[0], `https://${acme.domain}/login?desktop=osx`)
  await waitUntil(async () => {
    const size = await innerSize()
    return size.width === 1440 && size.height === 900
  }, 'the signed-in window size')
  // The signed-in frame, with the menu bar back above the page.
  await waitUntil(signedIn, 'the signed-in frame')
  assert.equal(await app.session.execute('return document.querySelector(\'[data-testid="frame-workspace"]\')?.textContent ?? null'), 'Acme Test Ltd')

  // Below the signed-in minimum the window does not go.
  execFileSync('xdotool', ['windowsize', '--sync', mainWindowId(), '800', '500'])
  await sleep(500)
  const shrunk = await innerSize()
  assert.ok(shrunk.width >= 1024 && shrunk.height >= 680, JSON.stringify(shrunk))

  const token = keyringHolds(acme.domain)
  assert.ok(token && token.length > 10, 'the keyring holds the token')
  assert.deepEqual(filesHolding(home, token), [])
})

test('after a restart the saved workspace signs in silently with the token from the keyring', async () => {
  await app.close()
  const signIns = browserLog().split('\n').filter((l) => l.startsWith('https://')).length
  await start()
  await waitUntil(async () => {
    const size = await innerSize()
    return size.width === 1440 && size.height === 900
  }, 'the signed-in window after the restart')
  await waitUntil(signedIn, 'the signed-in frame')
  assert.equal(browserLog().split('\n').filter((l) => l.startsWith('https://')).length, signIns, 'no new browser sign-in')
  // A lazily loaded view leaves its style sheet's link in the document: the
  // frame's is there, the connect screen's never was.
  const sheets = await app.session.execute(
    'return [...document.querySelectorAll("link[rel=stylesheet]")].map((l) => l.getAttribute("href").split("/").pop())')
  assert.ok(sheets.some((c) => c.startsWith('TenantAppAuthorised-')), sheets.join(' '))
  assert.deepEqual(sheets.filter((c) => c.startsWith('WorkspaceConnect-')), [], 'the connect screen never loaded')
})

test('Switch Workspace goes back to the connect screen at 540 x 700', async () => {
  execFileSync('xdotool', ['windowactivate', '--sync', mainWindowId()])
  execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+shift+o'])
  await waitUntil(onConnectScreen, 'the connect screen')
  await waitUntil(async () => {
    const size = await innerSize()
    return size.width === 540 && size.height === 700
  }, 'the connect-screen size')
})

test('a token link nobody asked for only opens the connect screen for its workspace', async () => {
  const other = sim.workspaces[1]
  const forged = 'forged-' + Date.now()
  execFileSync('gio', ['open', `vask://connect?domain=${other.domain}&name=Other&token=${forged}`],
    { env: { ...process.env, ...app.env } })
  await waitUntil(() => app.session.execute(
    'const e = document.querySelector("[data-testid=preset-domain]"); return e && e.textContent.includes(arguments[0])',
    [other.domain]), 'the connect screen for the linked workspace')
  assert.equal(keyringHolds(other.domain), null)
  assert.deepEqual(await innerSize(), { width: 540, height: 700 })
})
