// A listener run in its own tab against the simulator: the drawn flow and the
// log follow the run's channel without a reload, the run's controls, the
// channel left at close, and tabs restored without their data.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { channelsOf, inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = () => user('grace@acme.test');

const RUN_CHANNEL = (id) => `private-listener.run.${id}`;
const openRun = (page, runId, data) =>
  inStore(page, 'tabs', (tabs, [id, data]) => void tabs.openTab('listener_run', id, data, { preview: false }), [runId, data]);
const node = (page, id) => page.locator(`.vue-flow__node[data-id="${id}"]`);
const rowStatus = (page, id) => page.getByTestId(`run-log-row-${id}`).getByTestId('run-row-status');
const listenerRequests = async () => (await env.sim.control('GET', '/control/requests')).requests.filter((r) => r.path.startsWith('/api/listeners'));

const joined = (page, runId) => waitFor(async () => (await channelsOf(env, page)).includes(RUN_CHANNEL(runId)), `the channel of ${runId}`);

async function openLiveRun() {
  const page = await openSignedIn(env, acme, grace());
  await openRun(page, 'r-106', { listenerId: 'l-1', listenerName: 'New lead notifier' });
  await page.getByTestId('run-status').waitFor();
  await joined(page, 'r-106');
  return page;
}

describe('a running run', () => {
  test('recolours a step and its log row from a pushed node event, with no reload', async () => {
    const page = await openLiveRun();
    assert.match(await node(page, 'action_101').getAttribute('class'), /run-node--running/);
    assert.equal(await rowStatus(page, 'action_101').textContent(), 'Running');
    assert.equal(await page.getByTestId('run-status').textContent(), 'Running');
    const before = (await requestsTo(env.sim, '/api/listeners/l-1/runs/r-106')).length;

    await env.sim.control('POST', '/control/events', {
      channel: RUN_CHANNEL('r-106'),
      event: 'listener.node.updated',
      data: { node_id: 'action_101', node_status: 'completed', output_preview: 'Contact 7 created', duration_ms: 600 },
    });
    await page.locator('.vue-flow__node[data-id="action_101"].run-node--completed').waitFor();
    await rowStatus(page, 'action_101').filter({ hasText: 'Completed' }).waitFor();
    assert.equal(await page.getByTestId('run-log-row-action_101').getByTestId('run-row-duration').textContent(), '600ms');
    assert.equal((await requestsTo(env.sim, '/api/listeners/l-1/runs/r-106')).length, before);
    assert.deepEqual(page.errors, []);
  });

  test('Cancel Run cancels it; Run again then opens the new run in a tab of its own', async () => {
    const page = await openLiveRun();
    await page.getByTestId('run-cancel').click();
    await page.getByTestId('run-status').filter({ hasText: 'Cancelled' }).waitFor();
    assert.equal((await requestsTo(env.sim, '/api/listeners/l-1/runs/r-106/cancel')).length, 1);

    await page.getByTestId('run-again').click();
    await waitFor(async () => (await requestsTo(env.sim, '/api/listeners/l-1/trigger')).length === 1, 'the trigger');
    const tab = await waitFor(
      () => inStore(page, 'tabs', (tabs) => tabs.activeTab?.resource_id !== 'r-106' && { type: tabs.activeTab.type, id: tabs.activeTab.resource_id, data: tabs.activeTab.data }),
      'the new run tab',
    );
    assert.equal(tab.type, 'listener_run');
    assert.match(tab.id, /^r-\d+$/);
    assert.equal(tab.data.listenerId, 'l-1');
    assert.match(tab.data.listenerName, /New lead notifier/);
    await joined(page, tab.id);
  });

  test('closing its tab leaves the run’s channel', async () => {
    const page = await openLiveRun();
    await inStore(page, 'tabs', (tabs) => tabs.closeTab(tabs.activeTab.id));
    await waitFor(async () => !(await channelsOf(env, page)).includes(RUN_CHANNEL('r-106')), 'the channel left');
  });
});

describe('a finished run', () => {
  test('completed with a failed step shows "Completed with errors" in the warning colour and names the step', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openRun(page, 'r-105', { listenerId: 'l-1', listenerName: 'New lead notifier' });
    const chip = page.getByTestId('run-status');
    await chip.filter({ hasText: 'Completed with errors' }).waitFor();
    assert.match(await chip.getAttribute('class'), /text-warning/);
    assert.equal((await page.getByTestId('run-error').textContent()).includes('Tell the team failed: No recipients left'), true);
    assert.match(await node(page, 'notify_101').getAttribute('class'), /run-node--failed/);
    assert.equal(await page.getByTestId('run-summary').textContent(), '1 of 3 steps failed');
    await page.getByTestId('run-again').waitFor();
  });

  test('selects the failed step first; a node selects its row and a row shows its details', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openRun(page, 'r-105', { listenerId: 'l-1', listenerName: 'New lead notifier' });
    const row = (id) => page.getByTestId(`run-log-row-${id}`);
    await row('notify_101').waitFor();
    assert.match(await row('notify_101').getAttribute('class'), /run-log-row--selected/);
    const order = await page.locator('[data-testid^="run-log-row-"]').evaluateAll((rows) => rows.map((r) => r.dataset.testid.slice('run-log-row-'.length)));
    assert.deepEqual(order, ['trigger_1', 'action_101', 'notify_101']);

    await node(page, 'action_101').click();
    assert.match(await row('action_101').getAttribute('class'), /run-log-row--selected/);
    assert.doesNotMatch(await row('notify_101').getAttribute('class'), /run-log-row--selected/);

    await row('notify_101').click();
    assert.match(await page.getByTestId('run-details-notify_101').textContent(), /Error\s*No recipients left/);
    await row('action_101').click();
    assert.match(await page.getByTestId('run-details-action_101').textContent(), /Output\s*ok/);
    await row('trigger_1').click();
    assert.equal((await page.getByTestId('run-details-trigger_1').textContent()).trim(), 'No additional details available for this step.');
    await row('trigger_1').click();
    assert.equal(await page.getByTestId('run-details-trigger_1').count(), 0);
  });
});

describe('a restored run tab', () => {
  test('loads after a reload from the ids kept in its state', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openRun(page, 'r-103', { listenerId: 'l-1', listenerName: 'New lead notifier' });
    await page.getByTestId('run-status').filter({ hasText: 'Failed' }).waitFor();
    await waitFor(async () => {
      const syncs = await requestsTo(env.sim, '/api/tabs/sync');
      const last = syncs.at(-1)?.body?.tabs?.find((t) => t.type === 'listener_run');
      return last?.state?.listenerId === 'l-1';
    }, 'the tab synced with its state');
    await page.reload();
    await page.getByTestId('staff-frame').waitFor();
    const data = await waitFor(() => inStore(page, 'tabs', (tabs) => tabs.activeTab?.type === 'listener_run' && { data: tabs.activeTab.data }), 'the restored tab');
    assert.equal(data.data?.listenerId, undefined, 'the server keeps no tab data');
    await page.getByTestId('run-status').filter({ hasText: 'Failed' }).waitFor();
    assert.equal(await page.getByTestId('run-listener-name').textContent(), 'New lead notifier');
  });

  test('stays empty without a listener id, and sends nothing for a run id of ".."', async () => {
    const page = await openSignedIn(env, acme, grace());
    await env.sim.control('DELETE', '/control/requests');
    await openRun(page, 'r-101', { name: 'Run' });
    await page.getByTestId('run-view').waitFor();
    await openRun(page, '..', { listenerId: 'l-1', listenerName: 'New lead notifier' });
    await page.getByTestId('run-view').waitFor();
    await page.waitForTimeout(500);
    assert.equal(await page.getByTestId('run-status').count(), 0);
    assert.equal(await page.getByTestId('run-loading').count(), 0);
    assert.deepEqual(await listenerRequests(), []);
    assert.deepEqual(page.errors, []);
  });
});
