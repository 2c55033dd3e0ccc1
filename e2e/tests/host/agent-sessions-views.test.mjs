// Agent-browser sessions in the real window, their views: the shield over
// the stage, a stop in flight, and minimised sessions whose views go or stay
// hidden while clicks reach window main.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mainWindowId } from '../../lib/desktop.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { sim, STORE, js, shown, click, readIn, runs, shopLog, viewOpen, openPanel, startTask, sessionsSuite } from './agentSessionsSuite.mjs'

sessionsSuite()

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
