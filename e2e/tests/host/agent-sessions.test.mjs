// Agent-browser sessions driven by the page of the real window: the panel
// starts a session whose loop drives child web views through the fixture
// shop, with the simulator's scripted planner answering each step.
import { test, before, after, afterEach } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { launchDesktop, mainWindowId } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { signInSaved } from '../../lib/saved_workspace.mjs'
import { bridge } from '../../lib/page.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'

let keyring
let sim
let app
let host

const STORE = (id) => `document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('${id}')`
const js = (source, ...args) => app.session.execute(source, args)
const shown = (testId) => js(`return !!document.querySelector('[data-testid="${testId}"]')`)
const click = (testId) => js(`document.querySelector('[data-testid="${testId}"]').click()`)
// The text an expression gives in an agent view, or "refused: …" without the view.
const readIn = (expression, tab) =>
  js(
    `const [expression, tab] = arguments; const reqId = 'test-' + Math.random()
    return new Promise((resolve) => {
      window.__VASK_BRIDGE__.listen('agent-browser:result', (e) => e.payload.reqId === reqId && resolve(e.payload.result))
      window.__VASK_BRIDGE__.invoke('agent_browser_read', { reqId, js: expression, tab }).catch((e) => resolve('refused: ' + e))
    })`,
    expression,
    tab,
  )
const runs = async () => (await sim.control('GET', '/control/planner/runs')).runs
const shopLog = async () => (await fetch(`${sim.shopOrigin}/__fixture/log`)).json()
// Whether an agent view of that tab answers: a read of a missing view is refused.
const viewOpen = (tab) =>
  js(`return window.__VASK_BRIDGE__.invoke('agent_browser_read', { reqId: 'probe', js: '1', tab: arguments[0] }).then(() => true, () => false)`, tab)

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

async function openPanel() {
  await js(`${STORE('tabs')}.openTab('native_browser_tab', 'list', { name_key: 'frame.agentBrowser' }, { preview: false })`)
  await waitFor(() => js(`return !!${STORE('browserSessions')}?.catalogueLoaded`), 'the catalogue')
}

async function startTask(task) {
  await js(`const el = document.querySelector('[data-testid="task-input"] textarea'); el.value = arguments[0]; el.dispatchEvent(new Event('input'))`, task)
  await waitFor(() => shown('plan-summary'), 'the plan')
  await waitFor(() => js(`return !document.querySelector('[data-testid="start-session"]').disabled`), 'Start enabled')
  await click('start-session')
  await waitFor(() => shown('view-stage'), 'the session dialog')
  return waitFor(() => js(`return ${STORE('browserSessions')}.open?.id ?? null`), 'the new session')
}

test('shop-order: one order in 11 next-step requests through a trimmed select, a setter-bound field and a second tab', async () => {
  await sim.control('POST', '/control/planner', { script: 'shop-order', task_contains: 'trail shoes' })
  await openPanel()
  const id = await startTask('Order a pair of trail shoes in size medium')
  await waitFor(async () => (await js(`return ${STORE('browserSessions')}.open?.status`)) === 'done', 'the session done', 60000)
  const { plans, runs: sent } = await sim.control('GET', '/control/planner/runs')
  assert.equal(plans[0].failed, null)
  assert.equal(sent.filter((r) => r.session === id).length, 11)
  const log = await shopLog()
  assert.equal(log.orders.length, 1)
  assert.deepEqual(log.orders[0], { number: 1001, email: 'ada@acme.test', items: [{ item: 'trail-shoe-x2', size: 'M' }] })
  // Two chips, named by their pages' titles.
  assert.deepEqual(await js(`return [...document.querySelectorAll('[data-testid="agent-tab-chip"]')].map((c) => c.textContent.trim())`), ['Trail Shoe X2', 'Order confirmed'])
  assert.deepEqual([await viewOpen('0'), await viewOpen('1'), await viewOpen('2')], [true, true, false])
  // The session is over: closing its dialog closes its views.
  await click('session-close')
  await waitFor(async () => !(await viewOpen('0')) && !(await viewOpen('1')), 'no view left')
})

test('done at once: one request with the empty about:blank snapshot; never done: 40 requests, then paused with the reason', async () => {
  await sim.control('POST', '/control/planner', { script: 'done-now', task_contains: 'quick' })
  await sim.control('POST', '/control/planner', { script: 'never-done', task_contains: 'endless' })
  await openPanel()
  const quick = await startTask('A quick look around')
  await waitFor(async () => (await runs()).some((r) => r.session === quick), 'the first request')
  await waitFor(async () => (await js(`return ${STORE('browserSessions')}.open?.status`)) === 'done', 'done')
  const [only] = (await runs()).filter((r) => r.session === quick)
  assert.deepEqual(only.body.snapshot, { url: 'about:blank', title: '', nodes: [], count: 0, shown: 0, truncated: false })
  await click('session-close')

  const endless = await startTask('An endless errand')
  await waitFor(async () => (await js(`return ${STORE('browserSessions')}.open?.status`)) === 'paused', 'paused', 90000)
  assert.equal((await runs()).filter((r) => r.session === endless).length, 40)
  await waitFor(() => shown('loop-end-notice'), 'the notice')
  assert.match(await js(`return document.querySelector('[data-testid="loop-end-notice"]').textContent`), /stopped after 40 steps/)
})

test('the shield takes real input over the stage so no view gets it; a stop in flight leaves no view', async () => {
  await sim.control('POST', '/control/planner', { task_contains: 'slowly', steps: [{ answer: { success: true, action: { tool: 'browserNavigate', args: { url: `${sim.shopOrigin}/human` } } } }, { delay_ms: 3000, answer: { success: true, action: { tool: 'browserNavigate', args: { url: `${sim.shopOrigin}/p/2`, new_tab: true } } } }] })
  await openPanel()
  const id = await startTask('Go slowly through the shop')
  await waitFor(async () => (await runs()).filter((r) => r.session === id).length === 2, 'the slow second request')
  const box = await js(`const r = document.querySelector('[data-testid="view-stage"]').getBoundingClientRect(); return [r.left, r.top, r.width, r.height]`)
  const win = mainWindowId()
  execFileSync('xdotool', ['windowactivate', '--sync', win])
  execFileSync('xdotool', ['mousemove', '--window', win, String(Math.round(box[0] + box[2] / 2)), String(Math.round(box[1] + box[3] / 2))])
  execFileSync('xdotool', ['click', '1'])
  execFileSync('xdotool', ['key', 'a'])
  await new Promise((r) => setTimeout(r, 500))
  assert.deepEqual((await shopLog()).trusted, { click: 0, wheel: 0, keydown: 0 })

  await click('session-cancel')
  await waitFor(() => shown('stop-confirm-action'), 'the confirmation')
  await click('stop-confirm-action')
  await waitFor(async () => !(await viewOpen('0')), 'the view closed')
  await new Promise((r) => setTimeout(r, 3500))
  assert.deepEqual([await viewOpen('0'), await viewOpen('1')], [false, false])
  assert.equal((await runs()).filter((r) => r.session === id).length, 2)
})

test('the page reports what went wrong: "ref not found" for e999 and e1"], a throwing focus; a new tab past six views navigates', async () => {
  for (const [script, task] of [['ref-missing', 'missing refs'], ['throwing-focus', 'a trap field'], ['seven-tabs', 'many pages']]) {
    await sim.control('POST', '/control/planner', { script, task_contains: task })
  }
  await openPanel()
  for (const task of ['Click missing refs', 'Fill a trap field', 'Open many pages']) {
    const id = await startTask(task)
    await waitFor(async () => (await js(`return ${STORE('browserSessions')}.open?.status`)) === 'done', `${task} done`, 60000)
    assert.ok((await runs()).some((r) => r.session === id))
    if (task === 'Open many pages') {
      assert.equal((await js(`return document.querySelectorAll('[data-testid="agent-tab-chip"]').length`)), 6)
      assert.deepEqual(await Promise.all(['5', '6'].map(viewOpen)), [true, false])
    }
    await click('session-close')
    await waitFor(async () => !(await viewOpen('0')), 'views closed')
  }
  // Each script checked the last_error it was sent.
  const { plans } = await sim.control('GET', '/control/planner/runs')
  assert.deepEqual(plans.map((p) => [p.script, p.failed]), [['seven-tabs', null], ['throwing-focus', null], ['ref-missing', null]])
})

test('minimised, the views go and clicks reach window main; a second start is refused; closing the dock chip stops the loop', async () => {
  await sim.control('POST', '/control/planner', { script: 'never-done', task_contains: 'errand' })
  await openPanel()
  const id = await startTask('A long errand')
  await waitFor(async () => (await runs()).some((r) => r.session === id), 'the loop asking')
  await js(`window.__mainClicks = 0; document.addEventListener('click', () => window.__mainClicks++, true)`)
  const box = await js(`const r = document.querySelector('[data-testid="view-stage"]').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]`)
  await click('session-minimize')
  await waitFor(() => shown('dock-chip'), 'the dock chip')
  await new Promise((r) => setTimeout(r, 300))
  const win = mainWindowId()
  execFileSync('xdotool', ['windowactivate', '--sync', win])
  execFileSync('xdotool', ['mousemove', '--window', win, String(Math.round(box[0])), String(Math.round(box[1]))])
  execFileSync('xdotool', ['click', '1'])
  await waitFor(() => js('return window.__mainClicks > 0'), 'a click on window main')

  // One loop at a time: a second desktop session is not created.
  const before = (await sim.control('GET', '/control/requests')).requests.filter((r) => r.method === 'POST' && r.path === '/api/agent-browser/sessions').length
  await js(`const el = document.querySelector('[data-testid="task-input"] textarea'); el.value = 'Another errand'; el.dispatchEvent(new Event('input'))`)
  await waitFor(() => js(`return !document.querySelector('[data-testid="start-session"]').disabled`), 'Start enabled')
  await click('start-session')
  await waitFor(() => shown('panel-notice'), 'the refusal')
  const after = (await sim.control('GET', '/control/requests')).requests.filter((r) => r.method === 'POST' && r.path === '/api/agent-browser/sessions').length
  assert.equal(after, before)

  await click('dock-close')
  await waitFor(async () => !(await viewOpen('0')), 'the views closed')
  const asked = (await runs()).filter((r) => r.session === id).length
  await new Promise((r) => setTimeout(r, 2000))
  assert.ok((await runs()).filter((r) => r.session === id).length <= asked + 1, 'the loop ended')
})

test('hand-over: the user takes control, clicks for the agent and hands back; a steer goes with the next request; the lock screen hides the views', async () => {
  await sim.control('POST', '/control/planner', {
    task_contains: 'human check',
    steps: [
      { answer: { success: true, action: { tool: 'browserNavigate', args: { url: `${sim.shopOrigin}/human` } } } },
      { answer: { success: true, needs_human: true, reason: 'Sign in to continue' } },
      { expect: { steer: 'take the cheapest' }, answer: { success: true, action: { tool: 'noop' } } },
      { answer: { success: true, done: true } },
    ],
  })
  await openPanel()
  await startTask('Pass the human check')
  await waitFor(() => shown('handover-notice'), 'the hand-over notice')
  assert.match(await js(`return document.querySelector('[data-testid="handover-notice"]').textContent`), /Sign in to continue/)

  const stageBox = () => js(`const r = document.querySelector('[data-testid="view-stage"]').getBoundingClientRect(); return [r.left, r.top, r.width, r.height]`)
  const win = mainWindowId()
  // The page starts below the window's menu bar.
  const windowHeight = Number(/HEIGHT=(\d+)/.exec(execFileSync('xdotool', ['getwindowgeometry', '--shell', win]).toString())[1])
  const top = windowHeight - (await js('return window.innerHeight'))
  const clickAt = (x, y) => {
    execFileSync('xdotool', ['windowactivate', '--sync', win])
    execFileSync('xdotool', ['mousemove', '--window', win, String(Math.round(x)), String(Math.round(y + top))])
    execFileSync('xdotool', ['click', '1'])
  }
  await click('handover-take')
  await waitFor(async () => (await js(`return document.querySelector('[data-testid="session-banner"]').textContent.trim()`)) === "You're in control", 'the user in control')
  // The shield is down: the user's own click reaches the button in the agent's page,
  // once the notice is gone and the view has followed the stage to its new size.
  let stage
  await waitFor(async () => {
    stage = await stageBox()
    return (await readIn('innerWidth + "x" + innerHeight', '0')) === `${Math.round(stage[2])}x${Math.round(stage[3])}`
  }, 'the view fitted to the stage')
  clickAt(stage[0] + 40, stage[1] + 18)
  await waitFor(async () => (await shopLog()).human.some((h) => h.trusted), 'the user\'s click on the agent\'s page')
  await js(`const el = document.querySelector('[data-testid="steer-input"] input'); el.value = 'take the cheapest'; el.dispatchEvent(new Event('input'))`)
  await click('steer-send')
  await click('take-control')
  await waitFor(async () => (await js(`return ${STORE('browserSessions')}.open?.status`)) === 'done', 'done after the hand-back', 30000)
  const { plans } = await sim.control('GET', '/control/planner/runs')
  assert.equal(plans[0].failed, null)

  // While the screen is locked nothing of the agent's page shows, and clicks reach window main.
  const tenant = STORE('tenant')
  // The page reports each trusted event on its own: wait for the click's report before counting.
  await waitFor(async () => (await shopLog()).trusted.click > 0, 'the report of the user\'s click')
  const trustedBefore = (await shopLog()).trusted
  stage = await stageBox()
  await js(`window.__mainClicks = 0; document.addEventListener('click', () => window.__mainClicks++, true)`)
  await js(`${tenant}.$patch({ screenLocked: true })`)
  await waitFor(() => shown('lock-screen'), 'the lock screen')
  // Hidden, or closed with the finished session's panel.
  await waitFor(async () => /^(hidden|refused)/.test(await readIn('document.visibilityState', '0')), 'the agent view hidden')
  clickAt(stage[0] + stage[2] / 2, stage[1] + stage[3] / 2)
  await waitFor(() => js('return window.__mainClicks > 0'), 'a click on the lock screen')
  assert.deepEqual((await shopLog()).trusted, trustedBefore)
  await js(`${tenant}.$patch({ screenLocked: false })`)
})

test('a reload of window main leaves no view and no loop; the session then offers Resume here, which drives it again', async () => {
  await sim.control('POST', '/control/planner', { script: 'never-done', task_contains: 'chores' })
  await openPanel()
  const id = await startTask('Some endless chores')
  await waitFor(async () => (await runs()).some((r) => r.session === id), 'the loop asking')
  await js('window.__old = true; location.reload()')
  await app.session.waitFor('return !window.__old && !!document.querySelector("[data-testid=signed-in-frame]")', { timeout: 30000 })
  // The host closes the views and the shield when main loads anew; the loop went with the page.
  assert.equal(await viewOpen('0'), false)
  const asked = (await runs()).filter((r) => r.session === id).length
  await new Promise((r) => setTimeout(r, 1500))
  assert.equal((await runs()).filter((r) => r.session === id).length, asked)

  await openPanel()
  await js(`window.dispatchEvent(new CustomEvent('agent-browser:open-session', { detail: { id: arguments[0] } }))`, id)
  await waitFor(() => shown('not-driven'), 'the undriven notice')
  await click('resume-here')
  await waitFor(async () => (await runs()).filter((r) => r.session === id).length > asked, 'the loop asking again')
  assert.equal(await viewOpen('0'), true)
})

test('the fail sequence waits 2 s after a failed request and 3 s after each failed plan, each sending what went wrong', async () => {
  await sim.control('POST', '/control/planner', { script: 'fail-sequence', task_contains: 'bumpy' })
  await openPanel()
  const id = await startTask('A bumpy errand')
  await waitFor(async () => (await js(`return ${STORE('browserSessions')}.open?.status`)) === 'done', 'done after the failures', 60000)
  const { plans, runs: sent } = await sim.control('GET', '/control/planner/runs')
  assert.equal(plans[0].failed, null)
  const mine = sent.filter((r) => r.session === id)
  assert.deepEqual(mine.map((r) => r.body.last_error), [null, 'planning request failed', 'planning failed', 'OpenAI quota'])
  const gaps = mine.slice(1).map((r, i) => r.at - mine[i].at)
  for (const [gap, wait] of gaps.map((g, i) => [g, [2000, 3000, 3000][i]])) {
    // The wait itself, plus the blank page's second snapshot read 600 ms after its first.
    assert.ok(gap >= wait && gap < wait + 2500, `gaps ${gaps.join(', ')} ms`)
  }
})

test('minimised, the new tabs a session opens stay hidden and the seventh navigates the active one; restored, the active tab shows', async () => {
  const nav = (n) => ({ answer: { success: true, action: { tool: 'browserNavigate', args: { url: `${sim.shopOrigin}/p/${n}`, new_tab: true } } } })
  await sim.control('POST', '/control/planner', {
    task_contains: 'out of sight',
    steps: [{ delay_ms: 1500, answer: { success: true, action: { tool: 'noop' } } }, ...[1, 2, 3, 4, 5, 6, 7].map(nav), { delay_ms: 8000, answer: { success: true, done: true } }],
  })
  await openPanel()
  const id = await startTask('Open pages out of sight')
  await click('session-minimize')
  await waitFor(() => shown('dock-chip'), 'the dock chip')
  // The last answer takes a while, so the views are looked at while the loop still runs.
  await waitFor(async () => (await runs()).filter((r) => r.session === id).length === 9, 'the last request', 60000)
  const tabs = ['0', '1', '2', '3', '4', '5']
  assert.deepEqual(await Promise.all(tabs.map((tab) => readIn('document.visibilityState', tab))), tabs.map(() => 'hidden'))
  assert.equal(await viewOpen('6'), false)
  // The seventh address went to the active tab.
  assert.equal(await readIn('location.pathname', '5'), '/p/7')

  await click('dock-chip')
  await waitFor(() => shown('view-stage'), 'the session dialog')
  await waitFor(async () => (await readIn('document.visibilityState', '5')) === 'visible', 'the active tab shown')
  assert.equal(await readIn('document.visibilityState', '0'), 'hidden')
  // One loop at a time: the next test starts its own once this one has ended.
  await waitFor(async () => (await js(`return ${STORE('browserSessions')}.open?.status`)) === 'done', 'the session done', 30000)
})

test('Pause in the bar holds the loop and Resume drives it on', async () => {
  await sim.control('POST', '/control/planner', { script: 'never-done', task_contains: 'patient' })
  await openPanel()
  const id = await startTask('A patient errand')
  const asked = async () => (await runs()).filter((r) => r.session === id).length
  await waitFor(async () => (await asked()) > 1, 'the loop asking')
  await click('session-pause')
  await waitFor(() => shown('session-resume'), 'Resume offered')
  assert.equal(await js(`return ${STORE('browserSessions')}.open?.status`), 'paused')
  // A request already under way may still land; after that nothing is asked.
  await new Promise((r) => setTimeout(r, 1000))
  const held = await asked()
  await new Promise((r) => setTimeout(r, 2000))
  assert.equal(await asked(), held)
  const controls = (await sim.control('GET', '/control/requests')).requests.filter((r) => r.method === 'POST' && r.path === `/api/agent-browser/sessions/${id}/control`)
  assert.deepEqual(controls.map((r) => r.body.action), ['pause'])

  await click('session-resume')
  await waitFor(async () => (await asked()) > held + 1, 'the loop asking again')
  assert.equal(await js(`return ${STORE('browserSessions')}.open?.status`), 'running')
})

test('a task naming shop.test/sale starts the first tab at https://shop.test/sale', async (t) => {
  if (!sim.shopSecureOrigin) return t.skip('port 443 is privileged in this network')
  await sim.control('POST', '/control/planner', {
    task_contains: 'bargains',
    steps: [{ expect: { url: 'https://shop.test/sale' }, answer: { success: true, done: true } }],
  })
  await openPanel()
  const id = await startTask('Find bargains on shop.test/sale')
  await waitFor(async () => (await js(`return ${STORE('browserSessions')}.open?.status`)) === 'done', 'the session done')
  const { plans, runs: sent } = await sim.control('GET', '/control/planner/runs')
  assert.equal(plans[0].failed, null)
  const [first] = sent.filter((r) => r.session === id)
  assert.deepEqual([first.body.snapshot.url, first.body.snapshot.title], ['https://shop.test/sale', 'Sale'])
})
