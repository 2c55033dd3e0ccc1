// The signed-in frame in the desktop window: connect to the simulator through
// the real sign-in link, then tabs and their server list, history, a gate,
// layouts by keyboard, a saved width across a reload and a new record that
// keeps its panel.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { launchDesktop, repoRoot } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { registerHandlers } from '../../lib/desktop_handlers.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'

let keyring
let sim
let app
let acme
let ada
let home


const page = (script, args = []) => app.session.execute(script, args)
const STORE = `const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia; const tabs = pinia._s.get('tabs');`
const tabsDo = (body, args = []) => page(`${STORE} ${body}`, args)
const chipsNow = () => page(`return [...document.querySelectorAll('[data-testid="tab-chip"]')].map((el) =>
  el.dataset.type + ':' + el.dataset.resource + (el.dataset.active === 'true' ? '*' : '') + (el.dataset.preview === 'true' ? '~' : ''))`)
// The DOM follows the store on the next render.
async function chips() {
  await page('return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))').catch(() => {})
  return chipsNow()
}
const syncBodies = async () => (await sim.control('GET', '/control/requests')).requests
  .filter((r) => r.path === '/api/tabs/sync' && r.status === 200).map((r) => r.body.tabs)

async function until(check, what, ms = 10000) {
  const end = Date.now() + ms
  for (;;) {
    const value = await check()
    if (value) return value
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await new Promise((r) => setTimeout(r, 100))
  }
}

const frameStarted = () => app.session.waitFor(
  'return !!document.querySelector(\'[data-testid="staff-frame"]\') && !document.querySelector(\'[data-testid="start-overlay"]\')',
  { timeout: 20000 })

async function press(...keys) {
  const down = keys.map((value) => ({ type: 'keyDown', value }))
  const up = [...keys].reverse().map((value) => ({ type: 'keyUp', value }))
  await app.session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }] })
  await app.session.cmd('DELETE', '/actions')
}
const CONTROL = '\uE009'
const SHIFT = '\uE008'
const ALT = '\uE00A'

before(async () => {
  keyring = await startKeyring()
  sim = await startSimulator({ wsScheme: 'http' })
  acme = sim.workspaces[0]
  ada = acme.users.find((u) => u.email === 'ada@acme.test')
  // The desktop's browser signs in as ada and hands the vask: link back.
  home = mkdtempSync(path.join(tmpdir(), 'vask-frame-'))
  writeFileSync(path.join(home, 'browser.json'), JSON.stringify({ ca: sim.caPath, email: ada.email, password: ada.password, follow: true }))
  const dirs = { data: path.join(home, 'data'), config: path.join(home, 'config') }
  app = await launchDesktop({ home, trustCa: sim.caPath, env: { XDG_DATA_HOME: dirs.data, XDG_CONFIG_HOME: dirs.config } })
  registerHandlers(app, dirs)
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="workspace-address"] input\')', { timeout: 20000 })
})

after(async () => {
  await app?.close()
  await sim?.stop()
  await keyring?.stop()
  if (home) rmSync(home, { recursive: true, force: true })
})

test('signing in through the sign-in link opens the frame', async () => {
  await page(`const input = document.querySelector('[data-testid="workspace-address"] input')
    input.value = arguments[0]; input.dispatchEvent(new Event('input', { bubbles: true }))`, [acme.domain])
  await page(`document.querySelector('[data-testid="connect-continue"]').click()`)
  await frameStarted()
  assert.equal(await page('return document.querySelector(\'[data-testid="frame-workspace"]\').textContent'), 'Acme Test Ltd')
})

test('tabs open, preview, pin, close, reopen and come back after a reload', async () => {
  await page(`document.querySelector('[data-testid="settings-button"]').click()`)
  await tabsDo(`tabs.openTab('contact', 7, { name: 'Ada Lovelace' }); tabs.openTab('contact', 8, {}, { preview: true }); tabs.openTab('contact', 9, {})`)
  assert.deepEqual(await chips(), ['contact:7', 'settings:settings', 'contact:9*~'])
  await page(`document.querySelectorAll('[data-testid="tab-chip"]')[2].dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))`)
  await page(`document.querySelectorAll('[data-testid="tab-close"]')[0].click()`)
  assert.deepEqual(await chips(), ['settings:settings', 'contact:9*'])
  await tabsDo(`tabs.reopenClosedTab(tabs.recentlyClosedTabs[0])`)
  assert.deepEqual(await chips(), ['contact:7*', 'settings:settings', 'contact:9'])

  // Earlier lists of three may have gone out while the steps ran; the last one must settle on this.
  const listed = (body) => body?.map((t) => `${t.type}:${t.resource_id}:${t.is_active}`).join(' ')
  await until(async () => listed((await syncBodies()).at(-1)) === 'contact:7:true settings:settings:false contact:9:false', 'the synced list')

  await page('location.reload()')
  await frameStarted()
  await until(async () => (await chips()).length === 3, 'the restored tabs')
  assert.deepEqual(await chips(), ['contact:7*', 'settings:settings', 'contact:9'])
})

test('back and forward move between tabs; Alt+W closes the active tab', async () => {
  await tabsDo(`tabs.openTab('contact', 1, {})`)
  const active = () => tabsDo(`return tabs.activeTab ? tabs.activeTab.type + ':' + tabs.activeTab.resource_id : null`)
  await page('history.back()')
  await until(async () => (await active()) === 'contact:7', 'the previous tab')
  await page('history.forward()')
  await until(async () => (await active()) === 'contact:1', 'the next tab')
  await press(ALT, 'w')
  await until(async () => (await active()) === 'contact:7', 'the tab to the left after Alt+W')
})

test('a deal without the key shows Access Restricted', async () => {
  await tabsDo(`tabs.openTab('deal', 5, { name: 'Big deal' })`)
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="access-denied"]\')')
  assert.equal(await page('return document.querySelector(\'[data-testid="access-denied-name"]\').textContent'), 'Deal')
})

test('a record opened as new keeps what was typed across its first save', async () => {
  // a type whose view is not built yet, so the panel is the plain placeholder
  const id = await tabsDo(`return tabs.openTab('native_trades', 'new', {}).id`)
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="tab-placeholder"]\')')
  await page(`const input = document.createElement('input'); input.id = 'typed'; input.value = 'Ada Lov'
    document.querySelector('[data-testid="tab-placeholder"]').appendChild(input)`)
  await tabsDo(`tabs.promoteNewTab(arguments[0], 42, { name: 'Ada' })`, [id])
  assert.equal(await page(`return document.querySelector('#typed')?.value ?? null`), 'Ada Lov')
  assert.equal((await chips())[0], 'native_trades:42*')
})

test('layouts switch by keyboard, and a dragged width survives a reload', async () => {
  const layout = () => page(`return document.querySelector('[data-testid="staff-frame"]').dataset.layout`)
  await page(`window.dispatchEvent(new CustomEvent('set-layout', { detail: { layout: 'default' } }))`)
  assert.equal(await layout(), 'default')
  const seen = []
  for (let i = 0; i < 6; i++) {
    await press(CONTROL, SHIFT, '.')
    seen.push(await layout())
  }
  assert.deepEqual(seen, ['native', 'split', 'explorer', 'browse', 'app', 'default'])
  // The preset is a layout preference, saved a moment after the last change.
  await until(async () => (await sim.control('GET', '/control/requests')).requests
    .some((r) => r.path === '/api/user/preferences' && r.method === 'PUT' && r.body?.layout_preset === 'default'), 'the saved preset')
  await sim.control('DELETE', '/control/requests')

  const columns = () => page(`const grid = document.querySelector('[data-testid="frame-grid"]'); return grid ? getComputedStyle(grid).gridTemplateColumns : null`)
  const before = await columns()
  const handle = await app.session.cmd('POST', '/element', { using: 'css selector', value: '[data-testid="resize-main-explorer"]' })
  await app.session.cmd('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
    { type: 'pointerMove', origin: handle, x: 0, y: 0 },
    { type: 'pointerDown', button: 0 },
    { type: 'pointerMove', origin: 'pointer', x: -40, y: 0, duration: 200 },
    { type: 'pointerUp', button: 0 },
  ] }] })
  await app.session.cmd('DELETE', '/actions')
  const after = await until(async () => { const c = await columns(); return c !== before && c }, 'the new width')
  assert.equal(Number(after.split(' ').at(-1).replace('px', '')), Number(before.split(' ').at(-1).replace('px', '')) + 40)
  await until(async () => (await sim.control('GET', '/control/requests')).requests
    .some((r) => r.path === '/api/user/preferences' && r.method === 'PUT' && r.body?.panel_widths), 'the saved widths')

  await page('location.reload()')
  await frameStarted()
  try {
    await until(async () => (await columns()) === after, 'the width after the reload')
  } catch (error) {
    // Kept in the checkout's output folder: the run's temporary folders go when it ends.
    const shot = path.join(repoRoot, 'e2e', 'out', 'frame-host-after-reload.png')
    mkdirSync(path.dirname(shot), { recursive: true })
    writeFileSync(shot, await app.session.screenshot())
    throw new Error(`${error.message}: ${await columns()} instead of ${after} (screenshot: ${shot})`, { cause: error })
  }
})

test('a burst of module changes reaches the frame once, after the quiet time', async () => {
  const channel = 'private-tenant.acme_db.extension.ext_dialer'
  const reads = async () => (await sim.control('GET', '/control/requests')).requests
    .filter((r) => r.path === '/api/ext_dialer/sms/unread-count')
  await until(async () => (await sim.control('GET', '/control/sockets')).sockets.some((s) => s.channels.includes(channel)), 'the module channel')
  const before = (await reads()).length
  // Sent at once: one after another, a busy machine can leave gaps longer than the quiet time.
  const lastSent = Date.now()
  await Promise.all([1, 2, 3].map((id) =>
    sim.control('POST', '/control/events', { channel, event: '.extension.data.updated', data: { table: 'ext_dialer_sms_messages', record_id: id } })))
  await until(async () => (await reads()).length === before + 1, 'the reload after the burst')
  await new Promise((r) => setTimeout(r, 800))
  const all = await reads()
  assert.equal(all.length, before + 1)
  assert.ok(Date.parse(all.at(-1).time) - lastSent >= 400)
})

test('closing every tab sends the empty list, and the next start has none', async () => {
  await tabsDo(`for (const tab of [...tabs.tabs]) tabs.closeTab(tab.id)`)
  await until(async () => (await syncBodies()).at(-1)?.length === 0, 'the empty list')
  await page('location.reload()')
  await frameStarted()
  assert.deepEqual(await chips(), [])
})
