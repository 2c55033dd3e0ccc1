// The brief detail with its developer agent in Chromium against the
// simulator: the "full" reply refreshing the brief, enabling the plan's
// approval and updating the credit chip; a 402 taking the message back and
// holding the next one until the balance is fetched again; the plan's markup
// from escaped text and the agent's words as text.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = () => user('grace@acme.test');

const FIRST = 'Please review this plan and let me know if you have any questions before I approve it.';
const REPLY = 'Looking at your brief — moving on.';

async function seedBrief(fields = {}) {
  await env.sim.control('PUT', '/control/developer-agents/briefs/31', {
    context: 'tenant',
    name: 'Agent Brief',
    status: 'plan_review',
    developer_extension_id: 101,
    plan_user: { summary: '# Plan\n- **Jobs** list\n<img src=x onerror="window.planRan = true">', pm_ready: false, pm_missing: ['audience'] },
    ...fields,
  });
}

async function openDetail(page) {
  await inStore(
    page,
    'tabs',
    (tabs) => void tabs.openTab('native_extension_studio', 'extension_builder', { name: 'Studio' }, { preview: false }),
  );
  await page.getByTestId('studio-workspace').waitFor();
  await inStore(page, 'devTabs', (tabs) => void tabs.openTab({ type: 'detail', resource_id: 31, title: 'Agent Brief' }));
  await page.locator('[data-testid="studio-detail"][data-status="plan_review"]').waitFor();
}

const messages = (page) => page.getByTestId('agent-message');
const messagePosts = async () => (await requestsTo(env.sim, '/api/developer/agents/1/messages')).filter((r) => r.method === 'POST');

describe('the brief detail and its developer agent', () => {
  test('"full" refreshes the brief, enables "Approve Plan & Build" and updates the credit chip', async () => {
    await seedBrief();
    const page = await openSignedIn(env, acme, grace(), { width: 1600 });
    const approve = page.getByTestId('detail-approve');
    const chip = page.getByTestId('agent-credit-chip');
    await openDetail(page);

    // The plan's markup is built from escaped text: the image is text, and never ran.
    const plan = page.getByTestId('detail-plan');
    await plan.locator('h3', { hasText: 'Plan' }).waitFor();
    assert.equal(await plan.locator('li strong').textContent(), 'Jobs');
    assert.equal(await plan.locator('img').count(), 0);
    assert.match(await plan.textContent(), /<img src=x onerror="window.planRan = true">/);
    assert.equal(await page.evaluate(() => window.planRan), undefined);

    // The plan review's agent opens with its first message; the reply is the "full" script.
    await waitFor(async () => (await messages(page).count()) === 2, 'the first exchange');
    assert.equal(await messages(page).nth(0).locator('.agent-chat__text').textContent(), FIRST);
    await page.locator('[data-testid="agent-message"][data-role="assistant"]', { hasText: REPLY }).waitFor();
    const [sent] = await messagePosts();
    assert.equal(sent.bearer, true);
    assert.deepEqual(sent.body, { content: FIRST, mentions: [], step_context: 'plan_review' });

    await waitFor(async () => (await requestsTo(env.sim, '/api/extension-builder/31')).length >= 2, 'GET of brief 31 after the event');
    await waitFor(() => approve.isEnabled(), '"Approve Plan & Build" enabled');
    assert.equal((await approve.textContent()).trim(), 'Approve Plan & Build');
    await waitFor(async () => (await chip.textContent()).includes('£9.87'), 'the credit chip with the new balance');
    await page.locator('[data-testid="agent-chat"][data-status="complete"]').waitFor();
    assert.equal(await page.getByTestId('detail-pm-reviewing').count(), 0);
    assert.deepEqual(page.errors, []);
  });

  test('"status-402" removes the message and blocks the next send until the balance is fetched', async () => {
    await seedBrief();
    const page = await openSignedIn(env, acme, grace(), { width: 1600 });
    await openDetail(page);
    await page.locator('[data-testid="agent-chat"][data-status="complete"]').waitFor();
    await env.sim.control('POST', '/control/sse/agent', { script: 'status-402' });

    const input = page.getByTestId('agent-input').locator('textarea').first();
    const send = page.getByTestId('agent-send');
    await input.fill('Can you add <b>reminders</b>?');
    await send.click();
    await page.getByTestId('agent-no-credits').waitFor();
    await page.locator('[data-testid="agent-chat"][data-status="error"]').waitFor();
    assert.equal(await messages(page).count(), 2);
    assert.equal(await page.getByTestId('agent-messages').getByText('reminders').count(), 0);
    assert.equal((await messagePosts()).length, 2);

    // Without credit nothing goes out, whatever is typed.
    await input.fill('Still there?');
    assert.equal(await send.isDisabled(), true);
    await input.press('Enter');
    assert.equal((await messagePosts()).length, 2);

    // The balance fetched again lets the message go.
    await env.sim.control('PUT', '/control/developer-agents/balance', { balance_usd_cents: 700, balance_local: 7, currency_symbol: '$' });
    await env.sim.control('POST', '/control/sse/agent', { script: 'full' });
    await page.getByTestId('agent-credit-chip').click();
    await waitFor(() => send.isEnabled(), 'send enabled once the balance is back');
    await send.click();
    await waitFor(async () => (await messagePosts()).length === 3, 'the next message sent');
    await page.locator('[data-testid="agent-message"][data-role="user"]', { hasText: 'Still there?' }).waitFor();
    await page.locator('[data-testid="agent-chat"][data-status="complete"]').waitFor();
    assert.deepEqual(page.errors, []);
  });
});
