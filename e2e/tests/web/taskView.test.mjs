// The agent task view against the simulator: starting with and without
// approvals, live updates on the task's own channel, the failed header, the
// step board's column rules, deleting and output files.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setUp } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

let env;
let acme;
let grace;
before(async () => {
  env = await setUp({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
  acme = env.sim.workspaces[0];
  grace = acme.users.find((u) => u.email === 'grace@acme.test');
});
afterEach(() => env.reset());
after(() => env?.tearDown());

const seed = (task) => env.sim.control('POST', `/control/workspaces/${acme.slug}/tasks`, task);
const updates = (id, list) => env.sim.control('POST', `/control/workspaces/${acme.slug}/tasks/${id}/updates`, { updates: list });
const fault = (rule) => env.sim.control('POST', '/control/faults', rule);
const logged = async (method, path) => (await env.sim.control('GET', '/control/requests')).requests.filter((r) => r.method === method && r.path === path);

const STEPS = [
  { id: 's1', title: 'Collect invoices', column: 'todo' },
  { id: 's2', title: 'Match payments', column: 'in_progress' },
];

async function openTask(id, name = 'Seeded task') {
  const page = await openSignedIn(env, acme, grace);
  await inStore(page, 'tabs', (tabs, [id, name]) => void tabs.openTab('task', id, { name }, { preview: false }), [id, name]);
  await page.getByTestId('task-view').getByTestId('task-name').waitFor();
  return page;
}

const onChannel = (page, id) =>
  page.waitForFunction((name) => window.Echo?.connector?.pusher?.channel(name)?.subscribed === true, `private-task.${id}`, { timeout: 10_000 });

describe('starting a draft', () => {
  test('gated tools all approved start at once; unapproved ones are asked for first', async () => {
    await seed({ id: 'tx-ok', name: 'Approved draft', steps: STEPS, gated_tools: ['sendDraft'], meta: { approved_tools: ['sendDraft'] } });
    let page = await openTask('tx-ok');
    await page.getByTestId('task-work').click();
    await page.getByTestId('task-header-queued').waitFor();
    assert.equal(await page.getByTestId('task-approval-dialog').count(), 0);
    assert.deepEqual((await logged('POST', '/api/tasks/tx-ok/start'))[0].body, { approved_tools: ['sendDraft'] });
    await page.close();

    await seed({ id: 'tx-ask', name: 'Asking draft', steps: STEPS, gated_tools: ['sendDraft', 'deleteContact'], meta: { approved_tools: ['sendDraft'] } });
    page = await openTask('tx-ask');
    await page.getByTestId('task-work').click();
    const dialog = page.getByTestId('task-approval-dialog');
    await dialog.waitFor();
    assert.equal(await dialog.getByTestId('task-approve-sendDraft').count(), 0);
    assert.equal(await dialog.getByTestId('task-approve-start').isDisabled(), true);
    await dialog.getByTestId('task-approve-deleteContact').locator('input').check();
    await dialog.getByTestId('task-approve-start').click();
    await page.getByTestId('task-header-queued').waitFor();
    assert.deepEqual((await logged('POST', '/api/tasks/tx-ask/start'))[0].body, { approved_tools: ['sendDraft', 'deleteContact'] });
  });

  test('a refusal for unapproved tools opens the settings with the warning', async () => {
    await seed({ id: 'tx-refused', name: 'Refused draft', steps: STEPS, gated_tools: ['forwardEmail'] });
    // Without the gated list the view starts with none approved, which the server refuses.
    await fault({ method: 'GET', path: '/api/tasks/tx-refused/gated-tools', status: 500, body: { message: 'down' }, count: 1 });
    const page = await openTask('tx-refused');
    await page.getByTestId('task-work').click();
    await page.getByTestId('task-settings-warning').filter({ hasText: 'Please approve the required tools in task settings before starting.' }).waitFor();
    await page.getByTestId('task-approved-forwardEmail').waitFor();
    assert.deepEqual((await logged('POST', '/api/tasks/tx-refused/start')).map((r) => r.status), [422]);
  });

  test('a step-up answer is retried with the verified token', async () => {
    await seed({ id: 'tx-stepup', name: 'Step-up draft', requires_step_up: true });
    const page = await openTask('tx-stepup');
    await page.getByTestId('task-work').click();
    await page.getByTestId('step-up-dialog').waitFor();
    await page.getByTestId('step-up-code').locator('input').first().fill(grace.authenticatorCode);
    await page.getByTestId('step-up-verify').click();
    await page.getByTestId('task-header-queued').waitFor();
    const starts = await logged('POST', '/api/tasks/tx-stepup/start');
    assert.deepEqual(
      starts.map((r) => [r.status, r.body]),
      [
        [422, {}],
        [200, { step_up_token: '[redacted]' }],
      ],
    );
  });
});

describe('live updates', () => {
  test('a burst of updates within 100 ms applies only the last', async () => {
    await seed({ id: 'tx-burst', name: 'Burst', status: 'running', steps: STEPS });
    const page = await openTask('tx-burst', 'Burst');
    await onChannel(page, 'tx-burst');
    await page.evaluate(() => {
      window.__names = [];
      const name = document.querySelector('[data-testid="task-name"]');
      new MutationObserver(() => window.__names.push(name.textContent)).observe(name, { childList: true, characterData: true, subtree: true });
    });
    await updates('tx-burst', [{ fields: { display_name: 'One' } }, { fields: { display_name: 'Two' } }, { fields: { display_name: 'Three' } }]);
    await page.getByTestId('task-name').filter({ hasText: 'Three' }).waitFor();
    assert.deepEqual(await page.evaluate(() => window.__names), ['Three']);
  });

  test('a "completed" entry while running reloads the task and its steps', async () => {
    await seed({ id: 'tx-done', name: 'Finishing', status: 'running', steps: STEPS });
    const page = await openTask('tx-done', 'Finishing');
    await onChannel(page, 'tx-done');
    const loads = async () => [(await logged('GET', '/api/tasks/tx-done')).length, (await logged('GET', '/api/tasks/tx-done/steps')).length];
    const [tasks, steps] = await loads();
    await updates('tx-done', [{ fields: { status: 'completed' } }]);
    await page.getByTestId('task-header-completed').waitFor();
    await waitFor(async () => {
      const [t, s] = await loads();
      return t === tasks + 1 && s === steps + 1;
    }, 'the reload of task and steps');
  });
});

describe('the failed header', () => {
  for (const [budget, suggested] of [
    [3, '6'],
    [0.5, '1.5'],
  ]) {
    test(`a budget of ${budget} suggests ${suggested}`, async () => {
      const id = `tx-fail-${String(budget).replace('.', '')}`;
      await seed({
        id,
        name: 'Over budget',
        status: 'failed',
        stop_reason: 'cost_limit',
        budget: { amount_usd: budget },
        error_message: 'Stopped: cost_limit hit',
        usage: { estimated_cost_usd: budget, total_tokens: 12000, iterations: 4 },
      });
      const page = await openTask(id, 'Over budget');
      await page.getByTestId('task-failed-title').filter({ hasText: new RegExp(`^Budget limit reached \\(\\D*${budget.toFixed(2).replace('.', '\\.')}\\)$`) }).waitFor();
      await waitFor(async () => (await page.getByTestId('task-retry-amount').locator('input').inputValue()) === suggested, 'the suggestion');
      assert.equal(await page.getByTestId('task-error').textContent(), 'The task exceeded its budget limit.');
    });
  }
});

describe('the step board', () => {
  test('"done" is never deletable; a deleted user column’s steps stay visible as To Do after a reload', async () => {
    const columns = [
      { id: 'todo', name: 'To Do', order: 0, color: 'grey' },
      { id: 'done', name: 'Done', order: 1, color: 'green' },
      { id: 'c-review', name: 'Review', order: 2, color: 'purple' },
    ];
    await seed({ id: 'tx-cols', name: 'Columns', steps: [{ id: 's1', title: 'Check totals', column: 'c-review' }], meta: { board_columns: columns } });
    const page = await openTask('tx-cols', 'Columns');
    await page.getByTestId('board-column-c-review').getByTestId('step-card-s1').waitFor();

    await page.getByTestId('board-column-done').getByTestId('column-menu').click();
    await page.getByTestId('column-edit').waitFor();
    assert.equal(await page.getByTestId('column-delete').count(), 0);
    await page.keyboard.press('Escape');

    await page.getByTestId('board-column-c-review').getByTestId('column-menu').click();
    await page.getByTestId('column-delete').click();
    await page.getByTestId('confirm-accept').click();
    await waitFor(async () => (await logged('PUT', '/api/tasks/tx-cols/board-columns')).length === 1, 'the column save');
    const [move] = await logged('PUT', '/api/tasks/tx-cols/steps/s1');
    assert.deepEqual(move.body, { column: 'todo' });
    assert.ok(move.seq < (await logged('PUT', '/api/tasks/tx-cols/board-columns'))[0].seq, 'the step moves before the columns are saved');

    await page.close();
    const again = await openTask('tx-cols', 'Columns');
    await again.getByTestId('board-column-todo').getByTestId('step-card-s1').waitFor();
    assert.equal(await again.getByTestId('board-column-c-review').count(), 0);
  });

  test('a completed task refuses card moves and hides Add Step and Add Column', async () => {
    await seed({ id: 'tx-closed', name: 'Closed', status: 'completed', steps: STEPS });
    const page = await openTask('tx-closed', 'Closed');
    const card = page.getByTestId('step-card-s1');
    await card.waitFor();
    assert.equal(await page.getByTestId('add-step').count(), 0);
    assert.equal(await page.getByTestId('add-column').count(), 0);
    assert.equal(await card.getByTestId('step-move-menu').count(), 0);
    await card.dragTo(page.getByTestId('board-column-done'));
    await page.waitForTimeout(300);
    assert.equal(await page.getByTestId('board-column-todo').getByTestId('step-card-s1').count(), 1);
    assert.deepEqual(await logged('PUT', '/api/tasks/tx-closed/steps/s1'), []);
  });

  test('a blank step name creates nothing', async () => {
    await seed({ id: 'tx-blank', name: 'Blank', steps: STEPS });
    const page = await openTask('tx-blank', 'Blank');
    await page.getByTestId('board-column-todo').getByTestId('add-step').click();
    const title = page.getByTestId('step-dialog-title').locator('input');
    await title.fill('   ');
    await title.press('Enter');
    assert.equal(await page.getByTestId('step-dialog-save').isDisabled(), true);
    await title.fill('Send reminders');
    await page.getByTestId('step-dialog-save').click();
    await page.getByTestId('board-column-todo').getByText('Send reminders').waitFor();
    const posts = await logged('POST', '/api/tasks/tx-blank/steps');
    assert.deepEqual(posts.map((p) => p.body), [{ title: 'Send reminders', description: null, column: 'todo', meta: { priority: 5 } }]);
  });
});

describe('settings', () => {
  test('a budget change made just before the panel closes is still saved', async () => {
    await seed({ id: 'tx-set', name: 'Settings', meta: { limits: { max_iterations: 40 } } });
    const page = await openTask('tx-set', 'Settings');
    await page.getByTestId('task-settings-toggle').click();
    await page.getByTestId('task-budget-preset-10').click();
    await page.getByTestId('task-settings-toggle').click();
    await waitFor(async () => (await logged('PUT', '/api/tasks/tx-set')).length === 1, 'the flushed save');
    const [put] = await logged('PUT', '/api/tasks/tx-set');
    assert.deepEqual(put.body.meta, { limits: { max_iterations: 40, max_cost_usd: 10 }, budget: { type: 'fixed', amount_usd: 10 } });
  });
});

describe('deleting and output files', () => {
  test('a refused delete brings the task back, reopened with a notice', async () => {
    await seed({ id: 'tx-del', name: 'Keep me' });
    const page = await openTask('tx-del', 'Keep me');
    await inStore(page, 'tasks', (tasks) => tasks.insertTask({ id: 'tx-del', display_name: 'Keep me', sort_key: 'keep me', status: 'draft' }));
    await fault({ method: 'DELETE', path: '/api/tasks/tx-del', status: 500, body: { message: 'no' }, count: 1 });
    await page.getByTestId('task-menu').click();
    await page.getByTestId('task-delete').click();
    await page.getByTestId('confirm-accept').click();
    await page.getByTestId('task-notice').getByText('Failed to delete task. Please try again.').waitFor();
    await page.getByTestId('task-view').getByTestId('task-name').filter({ hasText: 'Keep me' }).waitFor();
    assert.equal(await inStore(page, 'tasks', (tasks) => tasks.tasks.some((t) => t.id === 'tx-del')), true);
    assert.deepEqual((await logged('DELETE', '/api/tasks/tx-del')).map((r) => r.status), [500]);
  });

  test('an output file is fetched with the bearer and saved under its name', async () => {
    await seed({
      id: 'tx-files',
      name: 'With files',
      status: 'completed',
      files: [{ id: 'of-1', name: '2025-03-01/report.csv', size: 20, content: 'a,b\n1,2\n' }],
    });
    const page = await openTask('tx-files', 'With files');
    const download = page.waitForEvent('download');
    await page.getByTestId('task-file-of-1').click();
    const saved = await download;
    assert.equal(saved.suggestedFilename(), 'report.csv');
    const chunks = [];
    for await (const chunk of await saved.createReadStream()) chunks.push(chunk);
    assert.equal(Buffer.concat(chunks).toString('utf8'), 'a,b\n1,2\n');
    const [get] = await logged('GET', '/api/tasks/tx-files/files/of-1/download');
    assert.equal(get.bearer, true);
  });
});
