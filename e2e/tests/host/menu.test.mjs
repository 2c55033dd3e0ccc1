// The menu bar inside window `main`, its accelerators and zoom, and the
// status-bar icon's menu as a panel sees it over D-Bus.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { spawn, execFileSync } from 'node:child_process'
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { createInterface } from 'node:readline'
import path from 'node:path'
import { launchDesktop, mainWindowId, repoRoot } from '../../lib/desktop.mjs'
import { bridge, listenAll as listenPage, heard as heardPage } from '../../lib/page.mjs'

const python = '/usr/bin/python3'
const notifier = path.join(repoRoot, 'e2e/lib/status_notifier.py')
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

// A stand-in tray host: the panel's watcher that the icon registers with.
async function startWatcher() {
  const child = spawn(python, [notifier, 'watch'], { stdio: ['ignore', 'pipe', 'inherit'] })
  const items = []
  const lines = createInterface({ input: child.stdout })
  let ready
  const isReady = new Promise((r) => (ready = r))
  lines.on('line', (line) => {
    const msg = JSON.parse(line)
    if (msg.ready) ready()
    else items.push(msg)
  })
  await isReady
  return { items, stop: () => child.kill() }
}

async function waitUntil(fn, what, timeout = 10000) {
  const end = Date.now() + timeout
  for (;;) {
    const value = await fn()
    if (value) return value
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await sleep(100)
  }
}

function menuBars() {
  return JSON.parse(execFileSync(python, [path.join(repoRoot, 'e2e/lib/atspi_menu_bar.py')]).toString())
}

let app
let host
let watcher
let runtimeDir

const listenAll = (names) => listenPage(app.session, names)
const heard = () => heardPage(app.session)

async function keys(combo) {
  const id = mainWindowId()
  execFileSync('xdotool', ['windowactivate', '--sync', id])
  execFileSync('xdotool', ['key', '--clearmodifiers', combo])
}

before(async () => {
  watcher = await startWatcher()
  runtimeDir = mkdtempSync(path.join(tmpdir(), 'vask-e2e-run-'))
  app = await launchDesktop({ env: { NO_AT_BRIDGE: '0', XDG_RUNTIME_DIR: runtimeDir } })
  await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")')
  host = bridge(app.session)
  // The connect screen hides the menu bar as it mounts: once it is there, that
  // call has gone to the host ahead of any of the tests'.
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="workspace-connect"]\')', { timeout: 20000 })
})

const pageHeight = () => app.session.execute('return window.innerHeight')

async function showMenuBar() {
  await host.invoke('set_menu_visible', { visible: true })
  await waitUntil(async () => (await pageHeight()) < 700, 'the menu bar')
}

after(async () => {
  await app?.close()
  watcher?.stop()
  if (runtimeDir) rmSync(runtimeDir, { recursive: true, force: true })
})

test('no menu bar at start: the page has the whole 700 px', async () => {
  assert.equal(await app.session.execute('return window.innerHeight'), 700)
  assert.deepEqual(menuBars(), [])
})

test('set_menu_visible builds one bar of seven menus, and removes it', async () => {
  assert.equal(await host.invoke('set_menu_visible', { visible: true }), null)
  assert.equal(await host.invoke('set_menu_visible', { visible: true }), null)
  const seven = ['Vask', 'File', 'Edit', 'View', 'Agent', 'Window', 'Help']
  await waitUntil(() => JSON.stringify(menuBars()) === JSON.stringify([seven]), 'one menu bar')
  const height = await pageHeight()
  assert.ok(height < 700 && height > 600, `page height ${height} with the bar`)

  assert.equal(await host.invoke('set_menu_visible', { visible: false }), null)
  await waitUntil(async () => (await pageHeight()) === 700, 'full height again')
  assert.deepEqual(menuBars(), [])
  assert.equal(await host.invoke('set_menu_visible', { visible: false }), null)
  assert.equal(await host.refusal('set_menu_visible', {}),
    'invalid args `visible` for command `set_menu_visible`: command set_menu_visible missing required key visible')
})

test('accelerators tell the page, New Chat through both menus in order', async () => {
  await showMenuBar()
  await listenAll(['menu:new-chat', 'tray:new-chat', 'menu:switch-workspace', 'menu:toggle-sidebar',
    'menu:start-voice', 'menu:open-settings'])
  const cases = [
    ['ctrl+n', [['menu:new-chat', ''], ['tray:new-chat', null]]],
    ['ctrl+shift+o', [['menu:switch-workspace', '']]],
    ['ctrl+backslash', [['menu:toggle-sidebar', '']]],
    ['ctrl+shift+v', [['menu:start-voice', '']]],
    ['ctrl+comma', [['menu:open-settings', '']]],
  ]
  for (const [combo, expected] of cases) {
    await app.session.execute('window.__heard.length = 0')
    await keys(combo)
    await waitUntil(async () => (await heard()).length >= expected.length, combo)
    // Nothing tells that no more events are coming: a moment for an extra one to arrive.
    await sleep(200)
    assert.deepEqual(await heard(), expected, combo)
  }
})

test('zoom in, out and reset change the page of main', async () => {
  await showMenuBar()
  // WebKit leaves devicePixelRatio alone under page zoom; the layout width shows it.
  const width = () => app.session.execute('return document.documentElement.clientWidth')
  const base = await width()
  const steps = [['ctrl+plus', 1.1], ['ctrl+equal', 1.2000000000000002], ['ctrl+minus', 1.1], ['ctrl+0', 1]]
  for (const [combo, factor] of steps) {
    await keys(combo)
    await waitUntil(async () => Math.abs((await width()) - base / factor) <= 1, `${combo} to ${factor}`)
  }
  // That a child web view keeps its own zoom is checked with the agent browser's commands.
})

test('Reload reloads the page of main', async () => {
  await showMenuBar()
  await app.session.execute('window.__beforeReload = true')
  await keys('ctrl+r')
  await waitUntil(async () => (await app.session.execute('return window.__beforeReload === undefined && ' +
    '!!window.__VASK_BRIDGE__ && document.readyState === "complete"')), 'the reload')
  // Child web views that must stay as they are come with the agent browser's commands.
})

test('the status-bar icon: its icon file, its menu labels, Show/Hide', async () => {
  const item = await waitUntil(() => watcher.items[0], 'the icon to register')
  // A driven instance runs under its own application id.
  const icon = path.join(runtimeDir, app.applicationId(), 'vask-tray-symbolic.png')
  assert.ok(existsSync(icon), icon)
  assert.equal(readFileSync(icon).subarray(1, 4).toString(), 'PNG')

  const menu = JSON.parse(execFileSync(python, [notifier, 'menu', item.service, item.path]).toString())
  assert.deepEqual(menu.map((m) => (m.type === 'separator' ? '-' : m.label)),
    ['Show Vask', '-', 'New Chat', 'Notifications', '-', 'Settings...', 'Quit Vask'])
  const click = (label) => execFileSync(python, [notifier, 'click', item.service, item.path,
    String(menu.find((m) => m.label === label).id)])
  const visible = () => host.invoke('plugin:window|is_visible')

  assert.equal(await visible(), true)
  click('Show Vask')
  await waitUntil(async () => (await visible()) === false, 'the window to hide')
  click('Show Vask')
  await waitUntil(async () => (await visible()) === true, 'the window to show')

  await listenAll(['menu:new-chat', 'tray:new-chat', 'tray:settings', 'tray:notifications', 'menu:open-settings'])
  click('Show Vask')
  await waitUntil(async () => (await visible()) === false, 'the window to hide')
  click('New Chat')
  await waitUntil(async () => (await heard()).length >= 2, 'New Chat')
  assert.equal(await visible(), true)
  click('Settings...')
  click('Notifications')
  await waitUntil(async () => (await heard()).length >= 4, 'Settings and Notifications')
  // Nothing tells that no more events are coming: a moment for an extra one to arrive.
  await sleep(200)
  assert.deepEqual(await heard(), [['menu:new-chat', ''], ['tray:new-chat', null], ['tray:settings', null],
    ['tray:notifications', null]])
})

test('Quit Vask ends the program with status 0', async () => {
  const statusDir = mkdtempSync(path.join(tmpdir(), 'vask-e2e-exit-'))
  const statusFile = path.join(statusDir, 'status')
  const known = watcher.items.length
  const quitting = await launchDesktop({ exitStatusFile: statusFile })
  try {
    await quitting.session.waitFor('return !!window.__VASK_BRIDGE__')
    const item = await waitUntil(() => watcher.items[known], 'the icon to register')
    const menu = JSON.parse(execFileSync(python, [notifier, 'menu', item.service, item.path]).toString())
    execFileSync(python, [notifier, 'click', item.service, item.path,
      String(menu.find((m) => m.label === 'Quit Vask').id)])
    const status = await waitUntil(() => existsSync(statusFile) && readFileSync(statusFile, 'utf8').trim(),
      'the program to end')
    assert.equal(status, '0')
  } finally {
    await quitting.close().catch(() => {})
    rmSync(statusDir, { recursive: true, force: true })
  }
})
