// The personal assistant against the simulator: a brief too short to send,
// approval that asks for the authenticator and goes on by itself after the
// code, and a push for another goal that reloads only the list.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite } from './harness.mjs';
import { openSignedIn, inStore } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = user('grace@acme.test');
const sim = env.sim;
const requests = async (path, method) =>
  (await sim.control('GET', '/control/requests')).requests.filter((r) => r.path === path && (!method || r.method === method));

async function openAssistant(goalId) {
  const page = await openSignedIn(env, acme, grace);
  await inStore(page, 'tabs', (store, goal) => store.openTab('native_personal_assistant', 'personal_assistant', goal ? { goalId: goal } : {}), goalId);
  await page.getByTestId('pa-view').waitFor();
  return page;
}

describe('the personal assistant', () => {
  test('a brief of two characters cannot be sent; three can', async () => {
    const page = await openAssistant();
    await page.getByTestId('pa-goal-card').first().waitFor();
    await page.getByTestId('pa-new').click();
    const brief = page.getByTestId('pa-brief').locator('textarea').first();
    await brief.fill('ab');
    assert.ok(await page.getByTestId('pa-start').isDisabled());
    await brief.fill('abc');
    await page.getByTestId('pa-start').click();
    await page.getByTestId('pa-goal-title').filter({ hasText: 'abc' }).waitFor();
  });

  test('approving a goal that demands step-up asks for the code and then approves without another click', async () => {
    const page = await openAssistant(1);
    await page.getByTestId('pa-run-check').click();
    await page.getByTestId('pa-enable').click();
    await page.getByTestId('pa-enable-confirm').click();
    await page.getByTestId('step-up-dialog').waitFor();
    await page.getByTestId('step-up-code').locator('input').first().fill(grace.authenticatorCode);
    await page.getByTestId('step-up-verify').click();
    await page.getByTestId('pa-stage').and(page.locator('[data-stage="scheduled"]')).waitFor();
    assert.equal((await requests('/api/user/security/step-up', 'POST')).length, 1);
    const approvals = await requests('/api/personal-assistant/1/approve', 'POST');
    assert.deepEqual(approvals.map((r) => r.status), [422, 200]);
    assert.ok(approvals[1].body.step_up_token, 'the repeat carries the token');
  });

  test('a live test shows its outcome, read again when a task changes', async () => {
    const page = await openAssistant(1);
    await page.getByTestId('pa-run-check').click();
    await page.getByTestId('pa-audit').waitFor();
    await page.getByTestId('pa-live-test').click();
    await page.locator('[data-testid="pa-live-outcome"][data-outcome="success"]').waitFor();
    const reads = (await requests('/api/personal-assistant/1/watch-live', 'GET')).length;
    await sim.control('POST', '/control/events', { channel: 'private-tenant.acme_db.tasks', event: 'task.updated', data: { id: 501 } });
    await waitFor(async () => (await requests('/api/personal-assistant/1/watch-live', 'GET')).length === reads + 1, 'the outcome read again');
  });

  test("a tracked task's file opens its preview from the file record, and its document opens in a document tab", async () => {
    const page = await openAssistant(1);
    await page.getByTestId('pa-file').filter({ hasText: 'digest.pdf' }).click();
    await page.locator('[data-testid="chat-file-preview"][data-mode="pdf"]').waitFor();
    assert.equal((await requests('/api/personal-assistant/1/files/71/9', 'GET')).length, 1);
    await page.keyboard.press('Escape');
    await page.getByTestId('chat-file-preview').waitFor({ state: 'detached' });
    await page.getByTestId('pa-open-document').click();
    const tab = await waitFor(() => inStore(page, 'tabs', (store) => store.tabs.find((t) => t.type === 'document') ?? null), 'the document tab');
    assert.equal(tab.resource_id, '33');
  });

  test('closed, it stops hearing task updates while the shared tasks channel still serves the others', async () => {
    const page = await openAssistant(1);
    await page.getByTestId('pa-goal-title').filter({ hasText: 'Weekly sales digest' }).waitFor();
    const channel = 'private-tenant.acme_db.tasks';
    await page.waitForFunction((name) => window.Echo?.connector?.pusher?.channel(name)?.subscribed === true, channel);
    await inStore(page, 'tabs', (store) => store.openTab('task', '501', { name: 'Digest run' }));
    await inStore(page, 'tabs', (store) => store.closeTab(store.tabs.find((t) => t.type === 'native_personal_assistant').id));
    await page.getByTestId('pa-view').waitFor({ state: 'detached' });
    await sim.control('DELETE', '/control/requests');
    await sim.control('POST', '/control/events', { channel, event: 'task.updated', data: { id: 501 } });
    await sim.control('POST', '/control/events', { channel, event: 'task.deleted', data: { id: 501 } });
    // the tabs' own listener on the channel closes the deleted task's tab, after the update has been heard
    await waitFor(() => inStore(page, 'tabs', (store) => !store.tabs.some((t) => t.type === 'task')), 'the deleted task tab closed');
    assert.ok(await page.evaluate((name) => window.Echo.connector.pusher.channel(name)?.subscribed === true, channel));
    await new Promise((r) => setTimeout(r, 600));
    const assistantReads = (await sim.control('GET', '/control/requests')).requests.filter((r) => r.path.startsWith('/api/personal-assistant'));
    assert.deepEqual(assistantReads, []);
  });

  test('an update of another goal reloads only the list, once, after 400 ms', async () => {
    const page = await openAssistant(1);
    await page.getByTestId('pa-goal-title').filter({ hasText: 'Weekly sales digest' }).waitFor();
    const channel = `private-tenant.acme_db.user.${grace.id}`;
    await page.waitForFunction((name) => window.Echo?.connector?.pusher?.channel(name)?.subscribed === true, channel);
    await sim.control('DELETE', '/control/requests');
    await sim.control('POST', '/control/events', { channel, event: 'pa.goal.updated', data: { goal: { id: 2 } } });
    await new Promise((r) => setTimeout(r, 200));
    assert.deepEqual(await requests('/api/personal-assistant', 'GET'), [], 'nothing before 400 ms');
    await waitFor(async () => (await requests('/api/personal-assistant', 'GET')).length === 1, 'the list reloaded');
    await new Promise((r) => setTimeout(r, 800));
    assert.equal((await requests('/api/personal-assistant', 'GET')).length, 1);
    assert.deepEqual(await requests('/api/personal-assistant/1', 'GET'), []);
  });
});
