// Shared by the agent-browser session tests of the real window: the
// simulator with its fixture shop, one signed-in window, the clean-up after
// each test, and the ways to drive the panel and read the agent's views.
import { before, after, afterEach } from 'node:test'
import { launchDesktop } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { signInSaved } from '../../lib/saved_workspace.mjs'
import { bridge } from '../../lib/page.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'

let keyring
let host
// Live bindings: set once the suite's window is up.
export let sim
export let app

export const STORE = (id) => `document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('${id}')`
export const js = (source, ...args) => app.session.execute(source, args)
export const shown = (testId) => js(`return !!document.querySelector('[data-testid="${testId}"]')`)
export const click = (testId) => js(`document.querySelector('[data-testid="${testId}"]').click()`)
// The text an expression gives in an agent view, or "refused: …" without the view.
export const readIn = (expression, tab) =>
  js(
    `const [expression, tab] = arguments; const reqId = 'test-' + Math.random()
    return new Promise((resolve) => {
      window.__VASK_BRIDGE__.listen('agent-browser:result', (e) => e.payload.reqId === reqId && resolve(e.payload.result))
      window.__VASK_BRIDGE__.invoke('agent_browser_read', { reqId, js: expression, tab }).catch((e) => resolve('refused: ' + e))
    })`,
    expression,
    tab,
  )
export const runs = async () => (await sim.control('GET', '/control/planner/runs')).runs
export const shopLog = async () => (await fetch(`${sim.shopOrigin}/__fixture/log`)).json()
// Whether an agent view of that tab answers: a read of a missing view is refused.
export const viewOpen = (tab) =>
  js(`return window.__VASK_BRIDGE__.invoke('agent_browser_read', { reqId: 'probe', js: '1', tab: arguments[0] }).then(() => true, () => false)`, tab)

export async function openPanel() {
  await js(`${STORE('tabs')}.openTab('native_browser_tab', 'list', { name_key: 'frame.agentBrowser' }, { preview: false })`)
  await waitFor(() => js(`return !!${STORE('browserSessions')}?.catalogueLoaded`), 'the catalogue')
}

export async function startTask(task) {
  await js(`const el = document.querySelector('[data-testid="task-input"] textarea'); el.value = arguments[0]; el.dispatchEvent(new Event('input'))`, task)
  await waitFor(() => shown('plan-summary'), 'the plan')
  await waitFor(() => js(`return !document.querySelector('[data-testid="start-session"]').disabled`), 'Start enabled')
  await click('start-session')
  // The session the dialog last showed stays open in the store until the new one's answer comes:
  // only the task tells the new one apart (ids start over after each test's reset).
  const id = await waitFor(() => js(`const open = ${STORE('browserSessions')}.open; return open?.task === arguments[0] ? open.id : null`, task), 'the new session')
  await waitFor(() => shown('view-stage'), 'the session dialog')
  return id
}

/** Starts the window before the file's tests and cleans up after each. */
export function sessionsSuite() {
  before(async () => {
    keyring = await startKeyring()
    // The shop also answers as https://shop.test: in this test's own network, and to the program alone.
    try {
      sim = await startSimulator({ wsScheme: 'http', shopSecurePort: 443 })
    } catch (error) {
      if (error.code !== 'EACCES') throw error
      sim = await startSimulator({ wsScheme: 'http' })
    }
    app = await launchDesktop({ trustCa: sim.caPath, hosts: { 'shop.test': '127.0.0.1' } })
    host = bridge(app.session)
    await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")')
    await host.invoke('plugin:window|set_size', { width: 1400, height: 900 })
    const acme = sim.workspaces[0]
    await signInSaved(app, acme, acme.users.find((u) => u.email === 'grace@acme.test'))
  })

  after(async () => {
    await app?.close()
    await sim?.stop()
    await keyring?.stop()
  })

  afterEach(async () => {
    await host.invoke('close_all_agent_browser')
    await js(`const s = ${STORE('browserSessions')}; if (s) { s.closeDialog(); s.dock = [] }`)
    await sim.control('POST', '/control/reset')
  })
}
