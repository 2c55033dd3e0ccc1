// An agent-browser session in the real window when window main reloads: no view
// and no loop are left, and the session can be resumed here. A file of its own,
// so no session of another test is still being driven when it starts.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { waitFor } from '../../lib/wait.mjs'
import { sim, app, js, shown, click, runs, viewOpen, openPanel, startTask, sessionsSuite } from './agentSessionsSuite.mjs'

sessionsSuite()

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
