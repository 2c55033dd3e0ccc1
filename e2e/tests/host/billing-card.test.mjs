// A card added in the desktop window through Stripe.js: the test program
// loads the script from the simulator's stand-in on loopback, the address its
// build names, and the card element mounts and confirms inside WebKitGTK.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import path from 'node:path'
import { launchDesktop, repoRoot } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { signInSaved } from '../../lib/saved_workspace.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'

// The port the card test program's script address names.
const STAND_IN_PORT = 18460

let keyring
let sim
let app

const page = (script, args = []) => app.session.execute(script, args)
const exists = (id) => page('return !!document.querySelector(`[data-testid="${arguments[0]}"]`)', [id])
const click = (id) => page('const el = document.querySelector(`[data-testid="${arguments[0]}"]`); setTimeout(() => el.click()); return !!el', [id])
// The window's own calls, without their CORS preflights.
const requests = async (p) => (await sim.control('GET', '/control/requests')).requests.filter((r) => r.path === p && r.method !== 'OPTIONS')

before(async () => {
  keyring = await startKeyring()
  sim = await startSimulator({ wsScheme: 'http', port: STAND_IN_PORT })
  const acme = sim.workspaces[0]
  const grace = acme.users.find((u) => u.email === 'grace@acme.test')
  app = await launchDesktop({ trustCa: sim.caPath, binary: path.join(repoRoot, 'build', 'vask-desktop-card-test') })
  await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")', { timeout: 20000 })
  await signInSaved(app, acme, grace)
  await app.session.waitFor(
    'return !!document.querySelector(\'[data-testid="staff-frame"]\') && !document.querySelector(\'[data-testid="start-overlay"]\')',
    { timeout: 20000 },
  )
  await page(
    "document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('tabs').openTab('settings', 'settings', { initialSection: 'billing' })",
  )
  await waitFor(() => exists('billing-card-add'), 'the billing section', 20000)
})

after(async () => {
  await app?.close()
  await sim?.stop()
  await keyring?.stop()
})

test('the card element mounts from the stand-in, the set-up intent is confirmed and pm_sim_1 is sent', async () => {
  // The window's start-up requests are many; only what follows counts.
  await sim.control('DELETE', '/control/requests')
  await click('billing-card-add')
  await waitFor(() => exists('fake-card-number'), 'the card element', 20000)
  assert.deepEqual((await requests('/__fake-stripe/v3/')).length, 1)
  await page(
    'const input = document.querySelector(\'[data-testid="fake-card-number"]\'); input.value = "4242424242424242"; input.dispatchEvent(new Event("input"))',
  )
  await click('billing-card-save')
  await waitFor(async () => (await requests('/api/billing/confirm-payment-method')).length === 1, 'the confirmed card', 15000)
  const [confirm] = await requests('/api/billing/confirm-payment-method')
  assert.deepEqual(confirm.body, { payment_method_id: 'pm_sim_1' })
  const setups = await page('return window.__fakeStripe.setups')
  assert.equal(setups.length, 1)
  assert.match(setups[0], /^seti_[0-9a-f]+_secret_[0-9a-f]+$/)
  await waitFor(async () => !(await exists('billing-card-dialog')), 'the dialog closed')
})
