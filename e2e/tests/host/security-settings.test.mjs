// The security section in the desktop window, for what only the window shows:
// recovery codes saved into the Downloads folder in their text form, the print
// frame holding only the codes, and the passkey note where registration cannot
// work.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { launchDesktop } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { signInSaved } from '../../lib/saved_workspace.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'
import { totp } from '../../../simulator/test-support/totp.mjs'

let keyring
let sim
let app
let grace
let codes = []

const page = (script, args = []) => app.session.execute(script, args)
const exists = (id) => page('return !!document.querySelector(`[data-testid="${arguments[0]}"]`)', [id])
// Clicked from a timer, so a dialog the click opens cannot hold up the driver.
const click = (id) => page('const el = document.querySelector(`[data-testid="${arguments[0]}"]`); setTimeout(() => el.click()); return !!el', [id])

before(async () => {
  keyring = await startKeyring()
  sim = await startSimulator({ wsScheme: 'http' })
  const acme = sim.workspaces[0]
  grace = acme.users.find((u) => u.email === 'grace@acme.test')
  app = await launchDesktop({ trustCa: sim.caPath })
  await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")', { timeout: 20000 })
  await signInSaved(app, acme, grace)
  await app.session.waitFor(
    'return !!document.querySelector(\'[data-testid="staff-frame"]\') && !document.querySelector(\'[data-testid="start-overlay"]\')',
    { timeout: 20000 },
  )
  // Opened through the tabs store: the shortcut has its own window test, and a key can be lost on a loaded machine.
  await page("document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('tabs').openTab('settings', 'settings', { initialSection: 'security' })")
  await waitFor(() => exists('settings-nav-security'), 'the settings list')
  await page('document.querySelector(\'[data-testid="settings-nav-security"]\').click()')
  await waitFor(() => exists('security-method'), 'the security section')
})

after(async () => {
  await app?.close()
  await sim?.stop()
  await keyring?.stop()
})

test('the authenticator\u2019s recovery codes are saved into Downloads in their text form', async () => {
  await click('totp-setup')
  await waitFor(() => page('return document.querySelector(\'[data-testid="totp-secret"]\')?.textContent?.trim()'), 'the key')
  const secret = await page('return document.querySelector(\'[data-testid="totp-secret"]\').textContent.trim()')
  await click('totp-next')
  await waitFor(() => exists('totp-code'), 'the code field')
  await page(
    'const input = document.querySelector(\'[data-testid="totp-code"] input\'); input.value = arguments[0]; input.dispatchEvent(new Event("input"))',
    [totp(secret)],
  )
  await click('totp-confirm')
  await waitFor(() => exists('recovery-code'), 'the recovery codes', 10000)
  codes = await page('return [...document.querySelectorAll(\'[data-testid="recovery-code"]\')].map((el) => el.textContent.trim())')
  assert.equal(codes.length, 8)

  await click('recovery-download')
  const saved = path.join(app.home, 'Downloads', 'vask-recovery-codes.txt')
  await waitFor(() => existsSync(saved) && readFileSync(saved, 'utf8').split('\n').length === 12, 'the file in Downloads', 15000)
  const lines = readFileSync(saved, 'utf8').split('\n')
  assert.deepEqual(lines.slice(0, 2), ['VASK — Account recovery codes', 'Keep this somewhere safe and offline. Each code works once.'])
  assert.match(lines[2], /^Generated: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/)
  assert.deepEqual(lines.slice(3), ['', ...codes])
})

test('Print builds a frame of this page that holds only the codes, as text', async () => {
  await click('recovery-print')
  await waitFor(() => exists('recovery-print-frame'), 'the print frame')
  const frame = await page(`
    const frame = document.querySelector('[data-testid="recovery-print-frame"]')
    const doc = frame && frame.contentDocument
    return doc && { title: doc.title, text: doc.body.innerText, elements: [...doc.body.querySelectorAll('*')].map((el) => el.tagName) }
  `)
  assert.equal(frame.title, 'VASK recovery codes')
  assert.deepEqual(
    frame.text
      .split('\n')
      .map((l) => l.trim())
      .filter(Boolean),
    ['VASK — Account recovery codes', 'Keep this somewhere safe and offline. Each code works once.', ...codes],
  )
  assert.deepEqual([...new Set(frame.elements)].sort(), ['H1', 'LI', 'OL', 'P'])
  await click('totp-done')
  await waitFor(async () => !(await exists('totp-dialog')), 'the wizard closed')
})

test('the window offers no passkey registration, with its one-line reason; the list stays', async () => {
  assert.equal(await exists('passkey-add'), false)
  assert.equal(
    await page('return document.querySelector(\'[data-testid="passkey-desktop-note"]\').textContent.trim()'),
    'Passkeys are added from the workspace in a web browser.',
  )
  assert.equal(await exists('passkeys'), true)
  // The page is on the app's own scheme, which no relying party can name.
  assert.equal(await page('return location.protocol'), 'vask-app:')
})
