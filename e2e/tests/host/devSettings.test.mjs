// The studio's developer settings in the desktop window: the recovery codes
// of the authenticator set-up saved into the Downloads folder under their
// file name, and the passkey note standing where registration cannot work.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { launchDesktop } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { signInSaved } from '../../lib/saved_workspace.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'

const STORE = `const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;`

let keyring
let sim
let app

const page = (script, args = []) => app.session.execute(script, args)
const exists = (id) => page('return !!document.querySelector(`[data-testid="${arguments[0]}"]`)', [id])
// Clicked from a timer, so a dialog the click opens cannot hold up the driver.
const click = (selector) => page('const el = document.querySelector(arguments[0]); setTimeout(() => el.click()); return !!el', [selector])
const byId = (id) => `[data-testid="${id}"]`

before(async () => {
  keyring = await startKeyring()
  sim = await startSimulator({ wsScheme: 'http' })
  const acme = sim.workspaces[0]
  const grace = acme.users.find((u) => u.email === 'grace@acme.test')
  await sim.control('PUT', '/control/workspaces/acme/security', { fixed_totp_code: '123456' })
  app = await launchDesktop({ trustCa: sim.caPath })
  await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")', { timeout: 20000 })
  await signInSaved(app, acme, grace)
  await app.session.waitFor(
    'return !!document.querySelector(\'[data-testid="staff-frame"]\') && !document.querySelector(\'[data-testid="start-overlay"]\')',
    { timeout: 20000 },
  )
  await page(`${STORE} pinia._s.get('tabs').openTab('native_extension_studio', 'extension_builder', { name: 'Studio' }, { preview: false })`)
  await waitFor(() => exists('studio-workspace'), 'the studio', 20000)
  await page(`${STORE} pinia._s.get('extensionStudio').openSettings()`)
  await waitFor(() => exists('dev-settings-nav-security'), 'the settings list')
  await click(byId('dev-settings-nav-security'))
  await waitFor(() => exists('dev-security-method'), 'the security page', 10000)
})

after(async () => {
  await app?.close()
  await sim?.stop()
  await keyring?.stop()
})

test('the recovery codes are saved as "vask-recovery-codes.txt" in the Downloads folder', async () => {
  await click(`${byId('dev-method-totp')} input`)
  await waitFor(() => page(`return document.querySelector('${byId('dev-totp-secret')}')?.textContent?.trim()`), 'the key', 10000)
  await page(
    `const input = document.querySelector('${byId('dev-totp-code')} input'); input.value = '123456'; input.dispatchEvent(new Event('input'))`,
  )
  await click(byId('dev-totp-verify'))
  await waitFor(() => exists('dev-recovery-code'), 'the recovery codes', 10000)
  const codes = await page(`return [...document.querySelectorAll('${byId('dev-recovery-code')}')].map((el) => el.textContent.trim())`)
  assert.equal(codes.length, 8)

  await click(byId('dev-recovery-download'))
  const saved = path.join(app.home, 'Downloads', 'vask-recovery-codes.txt')
  await waitFor(() => existsSync(saved) && readFileSync(saved, 'utf8').split('\n').length === 12, 'the file in Downloads', 15000)
  const lines = readFileSync(saved, 'utf8').split('\n')
  assert.deepEqual(lines.slice(0, 2), ['VASK — Account recovery codes', 'Keep this somewhere safe and offline. Each code works once.'])
  assert.match(lines[2], /^Generated: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/)
  assert.deepEqual(lines.slice(3), ['', ...codes])

  await click(byId('dev-totp-done'))
  await waitFor(async () => !(await exists('dev-totp-dialog')), 'the set-up closed')
  assert.equal(await exists('dev-recovery-code'), false)
})

test('passkey registration is replaced by its note; the page is on the app\u2019s own scheme', async () => {
  assert.equal(await exists('dev-passkey-add'), false)
  assert.equal(
    await page(`return document.querySelector('${byId('dev-passkey-desktop-note')}').textContent.trim()`),
    'Passkeys are added from your workspace in a web browser. The ones you add there are listed here.',
  )
  assert.equal(await page('return location.protocol'), 'vask-app:')
})
