// The agent briefing dialog against the simulator: its own planner chat and
// stream, "Let's go" only for a brief that can be done, a commit that opens
// what it made, and cancel only for a briefing closed before its commit.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chatSuite } from './chatSuite.mjs';
import { inStore } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, requests, openPanels, nextReply } = await chatSuite({ keepSignedIn: true });
const sim = env.sim;

async function openBriefing() {
  const page = await openPanels({ chat: null });
  await page.getByTestId('agent-new').click();
  await page.getByTestId('agent-new-task').click();
  await page.getByTestId('briefing-dialog').waitFor();
  const [opened] = await waitFor(async () => {
    const posts = await requests('/api/agents/briefings/task', 'POST');
    return posts.length ? posts : null;
  }, 'the briefing opened');
  assert.equal(opened.status, 200);
  const { briefings } = await sim.control('GET', '/control/briefings');
  const id = briefings.at(-1).id;
  await page.waitForFunction((name) => window.Echo?.connector?.pusher?.channel(name)?.subscribed === true, `private-agent.${id}`);
  return { page, id };
}
const push = (id, event) => sim.control('POST', '/control/events', { channel: `private-agent.${id}`, event: 'agent.stream', data: event });

describe('the briefing dialog', () => {
  test('a verdict of no keeps "Let\'s go" disabled; a commit with only a project opens that project, and closing sends no cancel', async () => {
    await sim.control('PUT', '/control/briefings/seed', {
      draft: { name: 'Quarterly report', objective: 'Write it', acceptance_criteria: ['Sent to the board'] },
      feasibility: { achievable: 'no', explanation: 'No mail tool' },
    });
    await sim.control('PUT', '/control/briefings/commit', { answer: { project_id: 55, task_id: null } });
    const { page, id } = await openBriefing();
    const go = page.getByTestId('briefing-go');
    assert.equal(await page.getByTestId('briefing-verdict').getAttribute('data-verdict'), 'no');
    assert.ok(await go.isDisabled());
    assert.equal(
      (await page.getByTestId('briefing-not-ready').textContent()).trim(),
      'Need an objective, at least one acceptance criterion, and a feasibility verdict before we can go.',
    );

    await push(id, { type: 'briefing_feasibility', verdict: { achievable: 'partial' } });
    await waitFor(async () => !(await go.isDisabled()), '"Let\'s go" enabled');
    await go.click();
    await page.getByTestId('briefing-dialog').waitFor({ state: 'detached' });
    const tab = await waitFor(
      () => inStore(page, 'tabs', (store) => store.tabs.find((t) => t.type === 'task_manager_item') ?? null),
      'the project tab',
    );
    assert.equal(tab.resource_id, '55');
    assert.equal(tab.data.name, 'Quarterly report');
    // the stream's own commit event after the answer changes nothing more
    await push(id, { type: 'briefing_committed', project_id: 55 });
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await inStore(page, 'tabs', (store) => store.tabs.filter((t) => t.type === 'task_manager_item').length), 1);
    assert.deepEqual(await requests(`/api/agents/briefings/${id}/cancel`, 'POST'), []);
  });

  test('the conversation streams into one line, the state is reloaded at the end, and closing before a commit cancels once', async () => {
    const { page, id } = await openBriefing();
    await sim.control('PATCH', `/control/briefings/${id}`, { draft: { objective: 'Weekly digest' } });
    await nextReply(id, {
      steps: [
        { after_ms: 30, event: { type: 'content', content: 'Sounds good, ' } },
        { after_ms: 30, event: { type: 'content', content: 'who reads it?' } },
        { after_ms: 30, event: { type: 'finish', iterations: 1, tools_executed: 0, full_content: 'Sounds good, who reads it?' } },
      ],
    });
    await page.getByTestId('briefing-input').locator('textarea').first().fill('A weekly sales digest');
    await page.getByTestId('briefing-send').click();
    await waitFor(async () => (await requests(`/api/agents/${id}/messages`, 'POST')).length === 1, 'the message posted');
    await page.getByTestId('briefing-objective').filter({ hasText: 'Weekly digest' }).waitFor();
    const lines = await page.getByTestId('briefing-line').allTextContents();
    assert.deepEqual(lines.map((l) => l.trim()), ['A weekly sales digest', 'Sounds good, who reads it?']);
    await page.getByTestId('briefing-close').click();
    await page.getByTestId('briefing-dialog').waitFor({ state: 'detached' });
    await waitFor(async () => (await requests(`/api/agents/briefings/${id}/cancel`, 'POST')).length === 1, 'one cancel');
  });

  test('out of credits the briefing cannot be used until the balance comes back', async () => {
    await sim.control('PUT', '/control/billing/balance', { balance_local: 0 });
    const { page } = await openBriefing();
    const banner = page.getByTestId('briefing-credits');
    await banner.waitFor();
    assert.match(await banner.textContent(), /You're out of AI credits.*The briefing agent needs credits to respond\. Top up to continue planning\./s);
    assert.equal((await page.getByTestId('briefing-out-hint').textContent()).trim(), 'Out of credits, top up to continue.');
    const field = page.getByTestId('briefing-input').locator('textarea').first();
    assert.equal(await field.getAttribute('placeholder'), 'Top up to keep briefing…');
    assert.ok(await field.isDisabled());
    assert.ok(await page.getByTestId('briefing-dictate').isDisabled());

    await page.waitForFunction((name) => window.Echo?.connector?.pusher?.channel(name)?.subscribed === true, 'private-credit-balance.acme--test');
    await sim.control('PUT', '/control/billing/balance', { balance_local: 20 });
    await sim.control('POST', '/control/events', {
      channel: 'private-credit-balance.acme--test',
      event: 'credit.balance.changed',
      data: { balance_usd_cents: 2500, balance_local: 20, currency: 'GBP', currency_symbol: '£' },
    });
    await banner.waitFor({ state: 'detached' });
    assert.ok(!(await field.isDisabled()));
    assert.equal(await field.getAttribute('placeholder'), 'What would you like to do?');
  });

  test('with spoken replies on, a reply is read aloud once it ends; one from while they were off is not', async () => {
    const { page, id } = await openBriefing();
    const states = async () => (await requests(`/api/agents/briefings/${id}/state`, 'GET')).length;
    const say = async (text, reply) => {
      const before = await states();
      await nextReply(id, { steps: [{ after_ms: 30, event: { type: 'content', content: reply } }, { after_ms: 30, event: { type: 'finish', iterations: 1, tools_executed: 0, full_content: reply } }] });
      await page.getByTestId('briefing-input').locator('textarea').first().fill(text);
      await page.getByTestId('briefing-send').click();
      // the state is read again once the reply has ended
      await waitFor(async () => (await states()) > before, 'the reply ended');
    };
    await say('Hello', 'First answer.');
    await page.getByTestId('briefing-narration').click();
    await say('And then?', 'Second **answer**.');
    const speeches = await waitFor(async () => {
      const { speeches } = await sim.control('GET', '/control/voice');
      return speeches.some((s) => s.text === 'Second answer.') ? speeches : null;
    }, 'the second reply read aloud');
    assert.deepEqual(speeches.map((s) => [s.chat, s.text]), [[id, 'Second answer.']]);
  });
});
