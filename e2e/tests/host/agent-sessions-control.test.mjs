// Agent-browser sessions in the real window, what ends or holds the loop and
// who drives it: done at once or paused at the step limit, hand-over to the
// user and back with a steer, the lock screen, Pause and Resume.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mainWindowId } from '../../lib/desktop.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { sim, STORE, js, shown, click, readIn, runs, shopLog, openPanel, startTask, sessionsSuite } from './agentSessionsSuite.mjs'

sessionsSuite()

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
  await waitFor(() => shown('loop-end-notice'), 'the notice')
  // A loop that broke off early says why in the notice.
  const notice = await js(`return document.querySelector('[data-testid="loop-end-notice"]').textContent`)
  assert.equal((await runs()).filter((r) => r.session === endless).length, 40, notice)
  assert.match(await js(`return document.querySelector('[data-testid="loop-end-notice"]').textContent`), /stopped after 40 steps/)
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

test('Pause in the bar holds the loop and Resume drives it on', async () => {
  // The second answer waits for the test, so Pause comes while that request is under way.
  const noop = { success: true, action: { tool: 'noop' } }
  await sim.control('POST', '/control/planner', { task_contains: 'patient', steps: [{ answer: noop }, { hold: true, answer: noop }], on_exhausted: 'noop' })
  await openPanel()
  const id = await startTask('A patient errand')
  const asked = async () => (await runs()).filter((r) => r.session === id).length
  // The first request waits for the loop's new view, which a loaded machine makes slowly.
  await waitFor(async () => (await sim.control('GET', '/control/planner/runs')).held === 1, 'the second request under way', 60000).catch(async (error) => {
    // What the loop did instead: its requests and the notice of a loop that broke off.
    const notice = await js(`return document.querySelector('[data-testid="loop-end-notice"]')?.textContent ?? null`)
    throw new Error(`${error.message}; requests: ${JSON.stringify((await runs()).map((r) => [r.session, r.pass, r.body.last_error]))}; notice: ${notice}`)
  })
  await click('session-pause')
  await waitFor(() => shown('session-resume'), 'Resume offered')
  assert.equal(await js(`return ${STORE('browserSessions')}.open?.status`), 'paused')
  // The answer lands in a paused loop: nothing more is asked.
  await sim.control('POST', '/control/planner/release')
  await new Promise((r) => setTimeout(r, 2000))
  assert.equal(await asked(), 2)
  const controls = (await sim.control('GET', '/control/requests')).requests.filter((r) => r.method === 'POST' && r.path === `/api/agent-browser/sessions/${id}/control`)
  assert.deepEqual(controls.map((r) => r.body.action), ['pause'])

  await click('session-resume')
  await waitFor(async () => (await asked()) > 3, 'the loop asking again')
  assert.equal(await js(`return ${STORE('browserSessions')}.open?.status`), 'running')
})
