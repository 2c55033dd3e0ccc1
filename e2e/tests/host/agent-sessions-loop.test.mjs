// Agent-browser sessions in the real window, the planning loop: a session
// driven through the fixture shop by the simulator's scripted planner, the
// errors the page reports back, the waits after failures and the first
// address taken from the task.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { waitFor } from '../../lib/wait.mjs'
import { sim, STORE, js, click, runs, shopLog, viewOpen, openPanel, startTask, sessionsSuite } from './agentSessionsSuite.mjs'

sessionsSuite()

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
