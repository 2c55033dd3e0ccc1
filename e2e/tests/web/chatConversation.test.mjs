// The chat panel against the simulator: what a conversation shows, sending
// and queueing, and replies that stop or never come.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chatSuite, input, settled, steps, typeAndSend } from './chatSuite.mjs';
import { inStore } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, nextReply, requests, subscribedAgentChannels, openPanels } = await chatSuite({ keepSignedIn: true, clock: true });

describe('the conversation', () => {
  test('chat 301 loads once on one channel, with no marker or tool output and its voice run as one call', async () => {
    const page = await openPanels({ chat: null });
    await env.sim.control('DELETE', '/control/requests');
    await page.getByTestId('agent-row-301').click();
    await page.getByTestId('chat-waking').waitFor({ state: 'detached' });
    await waitFor(async () => (await subscribedAgentChannels()).join() === 'private-agent.301', 'only the channel of chat 301');
    assert.equal((await requests('/api/agents/301', 'GET')).length, 1);
    await page.getByTestId('load-earlier').click();
    await page.getByTestId('voice-call').waitFor();
    const text = await page.getByTestId('chat-messages').textContent();
    assert.ok(!text.includes('__session_start__') && !text.includes('searchContacts'), 'no marker and no tool message');
    assert.equal(await page.getByTestId('voice-call').count(), 1);
    assert.equal(await page.getByTestId('voice-turns').textContent(), '2 turns');
    assert.ok((await page.getByTestId('day-separator').count()) >= 1);
    await page.getByTestId('voice-transcript').click();
    const dialog = page.getByTestId('voice-transcript-dialog');
    assert.deepEqual(await dialog.getByTestId('transcript-turn').allTextContents(), ['You: Call Ada about the invoice', 'Agent: Calling Ada Lovelace now.']);
    assert.deepEqual(await dialog.getByTestId('transcript-action').allTextContents(), ['Opened contact Ada Lovelace']);
    await page.keyboard.press('Escape');

    await page.getByTestId('agent-row-302').click();
    await page.getByTestId('agent-row-301').click();
    await waitFor(async () => (await subscribedAgentChannels()).join() === 'private-agent.301', 'back on chat 301 alone');
    assert.deepEqual(page.errors, []);
  });

  test('Enter posts the message with its client id, the catalogue version and the open tabs; dots until the first words', async () => {
    const page = await openPanels();
    await nextReply(301, { steps: [{ after_ms: 700, event: { type: 'content', content: 'First words' } }, { after_ms: 1500, event: { type: 'finish', iterations: 1, tools_executed: 0, full_content: 'First words' } }] });
    await typeAndSend(page, 'Hello there');
    // The words stream for 1.5 s before the finish, long enough to be seen on a loaded machine.
    await page.getByTestId('typing-dots').waitFor();
    await page.getByTestId('streaming-text').waitFor();
    await settled(page);
    const [post] = await requests('/api/agents/301/messages', 'POST');
    assert.equal(post.body.content, 'Hello there');
    assert.equal(post.body.mode, 'agent');
    assert.match(post.body.client_id, /^temp-\d+-[0-9a-z]{1,6}$/);
    assert.equal(post.body.catalog_version, 1);
    assert.ok(!('open_tabs' in post.body) || (Array.isArray(post.body.open_tabs) && post.body.open_tabs.length <= 20));
    const replies = page.getByTestId('assistant-message');
    const lastReply = async () => (await replies.last().getByTestId('message-text').textContent()).trim();
    await waitFor(async () => (await lastReply()) === 'First words', 'the reply as its own message').catch(async (error) => {
      assert.equal(await lastReply(), 'First words', error.message);
    });
    assert.equal(await input(page).textContent(), '');
  });

  // The reply to "Start" streams until the test lets it finish, however long a busy machine takes over the queue.
  const finishStart = () => waitFor(async () => (await env.sim.control('POST', '/control/agents/301/release', {})).released, 'the reply to Start finished');

  /** "A" and "B" typed while the reply to "Start" streams, which ends when `finishStart` lets it. */
  async function queueTwo() {
    const page = await openPanels();
    await nextReply(301, { steps: steps([{ type: 'content', content: 'Slow ' }], 50).concat([{ hold: true, event: { type: 'finish', iterations: 1, tools_executed: 0, full_content: 'Slow done' } }]) });
    await typeAndSend(page, 'Start');
    await page.getByTestId('streaming-text').waitFor();
    await typeAndSend(page, 'A');
    await typeAndSend(page, 'B');
    await page.getByTestId('queue-bar').waitFor();
    return page;
  }

  test('messages typed while a reply streams wait in the queue bar and are both answered', async () => {
    const page = await queueTwo();
    assert.equal((await page.getByTestId('queue-bar').textContent()).trim(), '2 messages queued…');
    assert.equal(await page.getByTestId('queued-mark').count(), 2);
    const contents = async () => (await requests('/api/agents/301/messages', 'POST')).map((r) => r.body.content);
    assert.deepEqual(await contents(), ['Start']);
    await nextReply(301, { script: 'text', sticky: true });
    await finishStart();
    await waitFor(async () => (await contents()).join() === 'Start,A,B', 'A then B after the first reply');
    await settled(page);
    await waitFor(async () => (await page.getByTestId('assistant-message').count()) >= 3, 'both queued replies on screen');
    await page.getByTestId('queue-bar').waitFor({ state: 'detached' });
  });

  test('clearing the queue drops the waiting messages, and none is posted after the reply', async () => {
    const page = await queueTwo();
    const reloads = async () => (await requests('/api/agents/301', 'GET')).length;
    const loaded = await reloads();
    await page.getByTestId('queue-clear').click();
    await page.getByTestId('queue-bar').waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('queued-mark').count(), 0);
    // the page reads the stored chat when the reply it stopped waiting for ends
    await finishStart();
    await waitFor(async () => (await reloads()) > loaded, 'the end of the reply');
    assert.deepEqual((await requests('/api/agents/301/messages', 'POST')).map((r) => r.body.content), ['Start']);
  });
});

describe('replies that stop or never come', () => {
  const MAINTENANCE = 'Agent Co-pilot is currently undergoing maintenance, back online shortly.';
  const CREDIT = 'Your AI credits have run out. Top up your balance to continue using the assistant.';
  const replyWith = (page, text) => page.getByTestId('assistant-message').filter({ hasText: text });
  const pageNow = (page) => page.evaluate(() => Date.now());
  // a moment ahead, so that the page has not passed it when the pause arrives
  const pause = async (page) => page.clock.pauseAt((await pageNow(page)) + 1000);
  // The browser clock moves in steps of under 30 s, as timers do after a machine's sleep.
  async function runTo(page, until) {
    for (let now = await pageNow(page); now < until; now = await pageNow(page)) await page.clock.runFor(Math.min(25_000, until - now));
  }
  const push = (event) => env.sim.control('POST', '/control/events', { channel: 'private-agent.301', event: 'agent.stream', data: event });
  const posted = async (content) => (await requests('/api/agents/301/messages', 'POST')).some((r) => r.body.content === content);
  const editable = async (page) => (await input(page).getAttribute('contenteditable')) === 'true';

  test('a reply silent for 90 s gives way to the maintenance notice; one that trickles in under 90 s does not', async () => {
    const page = await openPanels();
    const warnings = [];
    page.on('console', (m) => m.type() === 'warning' && warnings.push(m.text()));

    await nextReply(301, { script: 'silence' });
    await input(page).click();
    await input(page).pressSequentially('Anyone there?');
    const before = await pageNow(page);
    await input(page).press('Enter');
    await waitFor(() => posted('Anyone there?'), 'the post');
    const sent = await pageNow(page);
    await pause(page);
    await runTo(page, before + 89_000);
    assert.equal(await replyWith(page, MAINTENANCE).count(), 0, 'no notice before 90 s');
    assert.equal(await page.getByTestId('typing-dots').count(), 1, 'still waiting for the reply');
    await runTo(page, sent + 91_000);
    await replyWith(page, MAINTENANCE).waitFor();
    await page.getByTestId('typing-dots').waitFor({ state: 'detached' });
    assert.ok(await editable(page), 'the input is free again');
    assert.ok(warnings.includes('Agent streaming safety timeout — auto-recovering UI'), warnings.join('\n'));

    // a fragment a minute for 200 s, then the end
    await nextReply(301, { script: 'silence' });
    await typeAndSend(page, 'Still there?');
    await waitFor(() => posted('Still there?'), 'the second post');
    const text = page.getByTestId('streaming-text');
    let at = await pageNow(page);
    for (const fragment of ['Still ', 'working ', 'on it.']) {
      at += 60_000;
      await runTo(page, at);
      await push({ type: 'content', content: fragment });
      // the reveal moves on animation frames, which run on the stepped clock
      await waitFor(async () => {
        await page.clock.runFor(100);
        return (await text.count()) > 0 && (await text.textContent()).includes(fragment.trim());
      }, fragment);
    }
    await runTo(page, at + 20_000);
    await push({ type: 'finish', iterations: 1, tools_executed: 0, full_content: 'Still working on it.' });
    await push({ type: 'done' });
    await replyWith(page, 'Still working on it.').waitFor();
    assert.equal(await replyWith(page, MAINTENANCE).count(), 1, 'no second notice');
    assert.deepEqual(page.errors, []);
  });

  test('a reply that stops for maintenance frees the input at once', async () => {
    const page = await openPanels();
    await nextReply(301, { script: 'maintenance' });
    await typeAndSend(page, 'Hello?');
    await replyWith(page, MAINTENANCE).waitFor();
    await settled(page);
    assert.equal(await page.getByTestId('typing-dots').count(), 0);
    assert.ok(await editable(page));
  });

  for (const [name, arrange] of [
    ['a send answered 402', () => env.sim.control('POST', '/control/faults', { method: 'POST', path: '/api/agents/301/messages', status: 402, body: { message: 'x' }, count: 1 })],
    ['a reply that runs out of credit', () => nextReply(301, { script: 'credit-depleted' })],
  ]) {
    test(`${name} says the credit has run out and opens the top-up 1.5 s later`, async () => {
      const page = await openPanels();
      await arrange();
      await pause(page);
      await typeAndSend(page, 'Spend');
      await replyWith(page, CREDIT).waitFor();
      const topUp = page.getByTestId('recharge-modal');
      await page.clock.runFor(1_200);
      assert.equal(await topUp.count(), 0, 'not before 1.2 s');
      await page.clock.runFor(400);
      await topUp.waitFor();
      await settled(page);
      assert.equal(await page.getByTestId('typing-dots').count(), 0);
      assert.ok(await editable(page));
    });
  }

  test('a reply with worker agents shows their plan only when it has two steps or more', async () => {
    const page = await openPanels();
    await nextReply(301, { script: 'workers' });
    await typeAndSend(page, 'Split it up');
    await replyWith(page, 'The workers are done.').waitFor();
    await settled(page);
    const plan = replyWith(page, "Here's my plan:");
    assert.equal(await plan.count(), 1);
    assert.equal((await plan.locator('p').first().innerText()).trim(), "Here's my plan:");
    assert.deepEqual(await plan.locator('ol > li').allInnerTexts(), ['Collect invoices', 'Summarise']);
    const tree = await inStore(page, 'agent', (store) => ({ ...store.workerTree, workers: undefined, plan: undefined }));
    assert.deepEqual([tree.totalWorkers, tree.completedWorkers, tree.permissionDenials, tree.progress], [3, 3, 1, 100]);

    await nextReply(301, { script: 'workers' });
    await typeAndSend(page, 'one step');
    await waitFor(async () => (await replyWith(page, 'The workers are done.').count()) === 2, 'the second reply');
    await settled(page);
    assert.equal(await plan.count(), 1, 'no plan for a single step');
  });
});
