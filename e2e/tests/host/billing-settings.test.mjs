// The billing and payments sections in the desktop window, for what only the
// window shows: a receipt saved into the Downloads folder by its name, and
// Stripe's onboarding through the system browser, back by the program link
// with the section showing the connection without a reload.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { launchDesktop } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { registerHandlers } from '../../lib/desktop_handlers.mjs'
import { signInSaved } from '../../lib/saved_workspace.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'

let keyring
let sim
let app
let home

const page = (script, args = []) => app.session.execute(script, args)
const exists = (id) => page('return !!document.querySelector(`[data-testid="${arguments[0]}"]`)', [id])
const attribute = (selector, name) => page('return document.querySelector(arguments[0])?.getAttribute(arguments[1]) ?? null', [selector, name])
// Clicked from a timer, so a dialog the click opens cannot hold up the driver.
const click = (selector) => page('const el = document.querySelector(arguments[0]); setTimeout(() => el.click()); return !!el', [selector])
const STORE = "const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;"
const openSection = (section) => page(`${STORE} pinia._s.get('tabs').openTab('settings', 'settings', { initialSection: arguments[0], initialSectionAt: Date.now() })`, [section])

before(async () => {
  keyring = await startKeyring()
  sim = await startSimulator({ wsScheme: 'http' })
  const acme = sim.workspaces[0]
  const grace = acme.users.find((u) => u.email === 'grace@acme.test')
  home = mkdtempSync(path.join(tmpdir(), 'vask-billing-'))
  // The desktop's browser finishes Stripe's onboarding and hands the vask: link back.
  writeFileSync(path.join(home, 'browser.json'), JSON.stringify({ ca: sim.caPath, follow: true }))
  const dirs = { data: path.join(home, 'data'), config: path.join(home, 'config') }
  app = await launchDesktop({ home, trustCa: sim.caPath, env: { XDG_DATA_HOME: dirs.data, XDG_CONFIG_HOME: dirs.config } })
  registerHandlers(app, dirs)
  await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")', { timeout: 20000 })
  await signInSaved(app, acme, grace)
  await app.session.waitFor(
    'return !!document.querySelector(\'[data-testid="staff-frame"]\') && !document.querySelector(\'[data-testid="start-overlay"]\')',
    { timeout: 20000 },
  )
})

after(async () => {
  await app?.close()
  await sim?.stop()
  await keyring?.stop()
  if (home) rmSync(home, { recursive: true, force: true })
})

test('a receipt is saved into Downloads as vat-receipt-<id>.pdf', async () => {
  await openSection('billing')
  await waitFor(() => exists('billing-topup-row'), 'the top-up history', 20000)
  const id = await attribute('[data-testid="billing-topup-row"]', 'data-topup')
  await click('[data-testid="billing-topup-row"] [data-testid="billing-receipt"]')
  const saved = path.join(app.home, 'Downloads', `vat-receipt-${id}.pdf`)
  await waitFor(() => existsSync(saved) && readFileSync(saved).subarray(0, 5).toString() === '%PDF-', 'the receipt in Downloads', 15000)
})

test('onboarding opens in the system browser and comes back by the program link, connected without a reload', async () => {
  await openSection('payments')
  await waitFor(async () => (await attribute('[data-testid="payments-settings"]', 'data-status')) === 'not_connected', 'the payments section', 20000)
  await page('window.__marker = 1')
  await click('[data-testid="payments-connect"]')
  const log = path.join(home, 'browser.log')
  await waitFor(() => existsSync(log) && readFileSync(log, 'utf8').includes('onboarding finished: 302'), 'the onboarding in the browser', 20000)
  const opened = new URL(readFileSync(log, 'utf8').split('\n').find((line) => line.includes('/__fake-stripe/onboarding')))
  assert.equal(opened.searchParams.get('desktop'), 'osx')
  await waitFor(async () => (await attribute('[data-testid="payments-settings"]', 'data-status')) === 'connected', 'the connected section', 20000)
  assert.equal(await page('return window.__marker'), 1)
  assert.equal(await page('return location.protocol'), 'vask-app:')
})
