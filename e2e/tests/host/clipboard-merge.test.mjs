// Pasting into a record in the real window: text on the system clipboard,
// pasted with Ctrl+V on a department tab, opens the merge with that text, and
// a double-click on the preview reads the clipboard through the host.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { launchDesktop, mainWindowId } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { bridge } from '../../lib/page.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { signInSaved } from '../../lib/saved_workspace.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'

let keyring
let sim
let app
let host

const text = (testId) =>
  app.session.execute(`return document.querySelector('[data-testid="${testId}"]')?.textContent ?? null`)
const click = (testId) => app.session.execute(`document.querySelector('[data-testid="${testId}"]').click()`)

async function mergeSource() {
  await waitFor(() => text('clipboard-source-toggle'), 'the merge dialog')
  await click('clipboard-source-toggle')
  return waitFor(() => text('clipboard-source'), 'the pasted text')
}

async function closeMerge() {
  await click('clipboard-cancel')
  await waitFor(async () => (await text('clipboard-merge')) === null, 'the dialog closed')
}

before(async () => {
  keyring = await startKeyring()
  sim = await startSimulator({ wsScheme: 'http' })
  app = await launchDesktop({ trustCa: sim.caPath })
  await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")')
  const acme = sim.workspaces[0]
  await signInSaved(app, acme, acme.users[0])
  host = bridge(app.session)
  await app.session.execute(`
    const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia
    pinia._s.get('tabs').openTab('department', 'dep-1', {}, { preview: false })`)
  await waitFor(async () => (await text('department-title')) === 'Engineering', 'the department tab')
})

after(async () => {
  await app?.close()
  await sim?.stop()
  await keyring?.stop()
})

test('Ctrl+V on a department tab opens the merge with the text on the system clipboard', async () => {
  const pasted = 'Floor: 3\nRegion: North'
  await host.invoke('plugin:clipboard-manager|write_text', { text: pasted })
  await app.session.execute('document.activeElement?.blur()')
  execFileSync('xdotool', ['windowactivate', '--sync', mainWindowId()])
  execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+v'])
  assert.equal(await mergeSource(), pasted)
  await closeMerge()
})

test('a double-click on the preview reads the clipboard through the host', async () => {
  const copied = 'Floor: 4'
  await host.invoke('plugin:clipboard-manager|write_text', { text: copied })
  await app.session.execute(
    `document.querySelector('[data-testid="department-preview"]').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))`,
  )
  assert.equal(await mergeSource(), copied)
  await closeMerge()
})
