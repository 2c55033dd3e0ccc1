// The settings tab in the desktop window: the menu's shortcut and the
// status-bar icon's Settings open their section, also after moving to another
// one; an outside sign-in's return link reloads the shown section; the
// smallest window shows the narrow layout with its back button.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { createInterface } from 'node:readline'
import path from 'node:path'
import { launchDesktop, mainWindowId, repoRoot } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { signInSaved } from '../../lib/saved_workspace.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'

const python = '/usr/bin/python3'
const notifier = path.join(repoRoot, 'e2e/lib/status_notifier.py')

let keyring
let sim
let app
let acme
let watcher
let runtimeDir

const page = (script, args = []) => app.session.execute(script, args)
const shown = () => page('const el = document.querySelector(\'[data-testid="settings-section"]\'); return el ? el.dataset.section : null')
const showing = (section) => waitFor(async () => (await shown()) === section, `the ${section} section`)
const requests = async (path) => (await sim.control('GET', '/control/requests')).requests.filter((r) => r.path === path && r.method === 'GET')

// A stand-in tray host the icon registers with.
async function startWatcher() {
  const child = spawn(python, [notifier, 'watch'], { stdio: ['ignore', 'pipe', 'inherit'] })
  const items = []
  let ready
  const isReady = new Promise((r) => (ready = r))
  createInterface({ input: child.stdout }).on('line', (line) => {
    const msg = JSON.parse(line)
    if (msg.ready) ready()
    else items.push(msg)
  })
  await isReady
  return { items, stop: () => child.kill() }
}

async function trayChoice(label) {
  const item = await waitFor(() => watcher.items[0], 'the icon to register')
  const menu = JSON.parse(execFileSync(python, [notifier, 'menu', item.service, item.path]).toString())
  execFileSync(python, [notifier, 'click', item.service, item.path, String(menu.find((m) => m.label === label).id)])
}

function keys(combo) {
  execFileSync('xdotool', ['windowactivate', '--sync', mainWindowId()])
  execFileSync('xdotool', ['key', '--clearmodifiers', combo])
}

// A link handed over by a second launch, as the system browser's return does.
function openLink(link) {
  return new Promise((resolve) => {
    const child = spawn(app.wrapper, ['--automation', link], {
      env: { ...process.env, WEBKIT_INSPECTOR_SERVER: app.inspectorServer() },
      stdio: 'ignore',
    })
    const timer = setTimeout(() => child.kill('SIGKILL'), 10000)
    child.on('exit', (code) => {
      clearTimeout(timer)
      resolve(code)
    })
  })
}

// The list and the section's body draw after the section frame: wait for what is clicked or read.
const present = (id) => waitFor(() => page('return !!document.querySelector(`[data-testid="${arguments[0]}"]`)', [id]), id)
// What the settings view showed, for a wait that ran out.
const settingsState = () =>
  page(
    'const view = document.querySelector(\'[data-testid="settings-view"]\'); return JSON.stringify({ width: innerWidth, layout: view?.dataset.layout, rows: [...document.querySelectorAll(\'[data-testid^="settings-nav-"]\')].map((el) => el.dataset.testid) })',
  )
async function choose(section) {
  try {
    await present(`settings-nav-${section}`)
  } catch (error) {
    throw new Error(`${error.message}; the settings view: ${await settingsState()}`, { cause: error })
  }
  await page(`document.querySelector('[data-testid="settings-nav-${section}"]').click()`)
}

before(async () => {
  keyring = await startKeyring()
  watcher = await startWatcher()
  sim = await startSimulator({ wsScheme: 'http' })
  acme = sim.workspaces[0]
  const grace = acme.users.find((u) => u.email === 'grace@acme.test')
  runtimeDir = mkdtempSync(path.join(tmpdir(), 'vask-settings-run-'))
  app = await launchDesktop({ trustCa: sim.caPath, env: { XDG_RUNTIME_DIR: runtimeDir } })
  await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")', { timeout: 20000 })
  await signInSaved(app, acme, grace)
  await app.session.waitFor(
    'return !!document.querySelector(\'[data-testid="staff-frame"]\') && !document.querySelector(\'[data-testid="start-overlay"]\')',
    { timeout: 20000 },
  )
})

after(async () => {
  await app?.close()
  watcher?.stop()
  await sim?.stop()
  await keyring?.stop()
  if (runtimeDir) rmSync(runtimeDir, { recursive: true, force: true })
})

test('Ctrl+, and the tray open the general section, also again after moving to another one', async () => {
  keys('ctrl+comma')
  await showing('general')
  await choose('team')
  await showing('team')
  keys('ctrl+comma')
  await showing('general')
  await choose('security')
  await showing('security')
  await trayChoice('Settings...')
  await showing('general')
  await choose('team')
  await showing('team')
  await trayChoice('Settings...')
  await showing('general')
  assert.equal(await page('return document.querySelectorAll(\'[data-testid="tab-chip"][data-type="settings"]\').length'), 1)
})

test('the return link of an outside calendar sign-in reloads the shown section', async () => {
  await showing('general')
  await present('general-settings')
  await page('document.querySelector(\'[data-testid="general-settings"]\').__before = true')
  const reads = (await requests('/api/account/end-schedule')).length
  assert.equal(await openLink('vask://oauth-complete?context=calendar'), 0)
  await waitFor(
    () => page('const el = document.querySelector(\'[data-testid="general-settings"]\'); return !!el && !el.__before'),
    'a new section',
  )
  await waitFor(async () => (await requests('/api/account/end-schedule')).length > reads, 'the section read again')
})

test('at 1024 x 680 the section shows alone with its back button to the list', async () => {
  execFileSync('xdotool', ['windowsize', '--sync', mainWindowId(), '1024', '680'])
  await waitFor(() => page('return window.innerWidth <= 1024'), 'the smaller window')
  await waitFor(() => page('return document.querySelector(\'[data-testid="settings-view"]\')?.dataset.layout === "narrow"'), 'the narrow layout')
  keys('ctrl+comma')
  await showing('general')
  assert.equal(await page('return !!document.querySelector(\'[data-testid="settings-sidebar"]\')'), false)
  await present('settings-back')
  assert.equal(await page('return document.querySelector(\'[data-testid="settings-back"]\').textContent.trim()'), 'General')
  await page('document.querySelector(\'[data-testid="settings-back"]\').click()')
  await waitFor(() => page('return !!document.querySelector(\'[data-testid="settings-sidebar"]\') && !document.querySelector(\'[data-testid="settings-main"]\')'), 'the list')
})
