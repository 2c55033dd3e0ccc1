// The studio's agent connection in the real window: the configuration copied
// with a person's click reaches the system clipboard, read back by a process
// of its own on the same display.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { launchDesktop } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { signInSaved } from '../../lib/saved_workspace.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'
const STORE = `const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;`
const READ_CLIPBOARD = [
  'import gi',
  "gi.require_version('Gtk', '3.0')",
  'from gi.repository import Gtk, Gdk',
  "print(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or '', end='')",
].join('\n')

let keyring
let sim
let app

const page = (script, args = []) => app.session.execute(script, args)
const text = (testId) => page(`return document.querySelector('[data-testid="${testId}"]')?.textContent ?? null`)
function systemClipboard() {
  try {
    return execFileSync('/usr/bin/python3', ['-c', READ_CLIPBOARD], { timeout: 10000 }).toString()
  } catch {
    return ''
  }
}

// A person's click: WebKit lets only those write the clipboard. The element
// is brought into view first, and tried again while a panel still opens.
async function clickAsPerson(selector) {
  await waitFor(async () => {
    await page(`document.querySelector(arguments[0])?.scrollIntoView({ block: 'center' })`, [selector])
    const found = await app.session.cmd('POST', '/element', { using: 'css selector', value: selector })
    return app.session.cmd('POST', `/element/${found[ELEMENT]}/click`, {}).then(
      () => true,
      (error) => (error.value?.error === 'element not interactable' ? false : Promise.reject(error)),
    )
  }, `a click on ${selector}`)
}

before(async () => {
  keyring = await startKeyring()
  sim = await startSimulator({ wsScheme: 'http' })
  app = await launchDesktop({ trustCa: sim.caPath })
  await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")')
  const acme = sim.workspaces[0]
  await signInSaved(app, acme, acme.users.find((u) => u.email === 'grace@acme.test'))
})

after(async () => {
  await app?.close()
  await sim?.stop()
  await keyring?.stop()
})

test("a copied configuration reaches the system clipboard, and the token is nowhere in the page's storage", async () => {
  await page(`${STORE} pinia._s.get('tabs').openTab('native_extension_studio', 'extension_builder', { name: 'Studio' }, { preview: false })`)
  await waitFor(async () => (await text('studio-workspace')) !== null, 'the studio')
  await page(`${STORE} pinia._s.get('extensionStudio').openConnect()`)
  await waitFor(async () => (await text('connect-view')) !== null, 'the connection view')
  await clickAsPerson('[data-testid="connect-generate"]')
  await waitFor(async () => (await text('connect-token')) !== null, 'the credentials')
  await clickAsPerson('[data-testid="connect-manual-toggle"]')
  const config = await waitFor(
    () => page(`return document.querySelector('[data-testid="connect-config"] [data-testid="copy-text"]')?.textContent ?? null`),
    'the configuration',
  )
  const token = JSON.parse(config).mcpServers['vask-sandbox'].env.VASK_AUTH.replace('Bearer ', '')
  assert.match(token, /^vmcp_/)

  await clickAsPerson('[data-testid="connect-config-copy"]')
  await waitFor(
    () => page(`return document.querySelector('[data-testid="connect-config-copy"]')?.dataset.copied === 'yes'`),
    'the copy confirmed',
  )
  await waitFor(() => systemClipboard() === config, 'the configuration on the system clipboard')

  const stored = await page(`
    const all = (s) => Object.fromEntries(Array.from({ length: s.length }, (_, i) => [s.key(i), s.getItem(s.key(i))]))
    return JSON.stringify({ local: all(localStorage), session: all(sessionStorage) })`)
  assert.equal(stored.includes(token), false)
})
