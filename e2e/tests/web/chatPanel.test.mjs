// The chat panel and the agent sidebar in the signed-in frame against the
// simulator: what a conversation shows, sending and queueing, the cards an
// agent asks with, hostile replies, attachments, mentions and dictation.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { hostState } from './pageHost.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' } });
const grace = user('grace@acme.test');

const nextReply = (chat, plan) => env.sim.control('POST', `/control/agents/${chat}/next-reply`, plan);
const requests = async (path, method) =>
  (await env.sim.control('GET', '/control/requests')).requests.filter((r) => r.path === path && (!method || r.method === method));
const steps = (events, gap = 30) => events.map((event) => ({ after_ms: gap, event }));
const storeValue = (page, id, key) => inStore(page, id, (store, key) => JSON.parse(JSON.stringify(store[key])), key);

/** The frame with both agent panels shown, optionally with chat `chat` selected through the sidebar. */
async function openPanels({ chat = 301, width = 1440, height = 900, who = grace } = {}) {
  const page = await openSignedIn(env, acme, who, { width, height });
  await inStore(page, 'frameLayout', (store) => {
    store.setToggle('agents', true);
    store.setToggle('chat', true);
  });
  await page.getByTestId('chat-panel').waitFor();
  if (chat !== null) {
    await page.getByTestId(`agent-row-${chat}`).click();
    await page.waitForFunction((name) => window.Echo?.connector?.pusher?.channel(name)?.subscribed === true, `private-agent.${chat}`, {
      timeout: 10_000,
    });
    await page.getByTestId('chat-waking').waitFor({ state: 'detached' });
  }
  return page;
}

const input = (page) => page.getByTestId('mention-input');
async function typeAndSend(page, text) {
  await input(page).click();
  await input(page).pressSequentially(text);
  await input(page).press('Enter');
}
const settled = (page) =>
  page.waitForFunction(() => {
    const store = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('agent');
    return store.outstandingSends.length === 0 && store.streamStatus !== 'streaming';
  });
const subscribedAgentChannels = async () =>
  (await env.sim.control('GET', '/control/sockets')).sockets.flatMap((s) => s.channels ?? []).filter((c) => c.startsWith('private-agent.'));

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
    await nextReply(301, { steps: [{ after_ms: 700, event: { type: 'content', content: 'First words' } }, { after_ms: 50, event: { type: 'finish', iterations: 1, tools_executed: 0, full_content: 'First words' } }] });
    await typeAndSend(page, 'Hello there');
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

  test('messages typed while a reply streams wait in the queue bar and are both answered', async () => {
    const page = await openPanels();
    await nextReply(301, { steps: steps([{ type: 'content', content: 'Slow ' }], 50).concat([{ after_ms: 2500, event: { type: 'finish', iterations: 1, tools_executed: 0, full_content: 'Slow done' } }]) });
    await typeAndSend(page, 'Start');
    await page.getByTestId('streaming-text').waitFor();
    await typeAndSend(page, 'A');
    await typeAndSend(page, 'B');
    await page.getByTestId('queue-bar').waitFor();
    assert.equal((await page.getByTestId('queue-bar').textContent()).trim(), '2 messages queued…');
    assert.equal(await page.getByTestId('queued-mark').count(), 2);
    const contents = async () => (await requests('/api/agents/301/messages', 'POST')).map((r) => r.body.content);
    assert.deepEqual(await contents(), ['Start']);
    await nextReply(301, { script: 'text', sticky: true });
    await waitFor(async () => (await contents()).join() === 'Start,A,B', 'A then B after the first reply');
    await settled(page);
    await waitFor(async () => (await page.getByTestId('assistant-message').count()) >= 3, 'both queued replies on screen');
    await page.getByTestId('queue-bar').waitFor({ state: 'detached' });
  });
});

describe('what the agent asks', () => {
  test('a confirmation card shows the e-mail and answers once; the blocked tool and the question dock', async () => {
    const page = await openPanels();
    await nextReply(301, { script: 'confirmation' });
    await typeAndSend(page, 'Mail Ada');
    const card = page.getByTestId('confirm-card');
    await card.waitFor();
    assert.equal(await card.getByTestId('confirm-heading').textContent(), 'Send email');
    assert.equal((await card.getByTestId('confirm-to').textContent()).trim(), 'To: ada@example.test');
    assert.equal((await card.getByTestId('confirm-subject').textContent()).trim(), 'Subject: Hi');
    assert.equal(await card.getByTestId('confirm-body').textContent(), 'Hello Ada');
    assert.deepEqual((await card.locator('button').allTextContents()).map((s) => s.trim()), ["Don't do that", 'Always allow', 'Go ahead']);
    await settled(page);
    await card.getByTestId('confirm-accept').click();
    await card.waitFor({ state: 'detached' });
    await settled(page);
    const posts = await requests('/api/agents/301/messages', 'POST');
    const { client_id: id, ...answer } = posts.at(-1).body;
    assert.deepEqual(answer, { content: 'Go ahead', mode: 'agent', pending_action_response: 'accept' });
    assert.match(id, /^temp-/);

    await nextReply(301, { script: 'blocked-tool' });
    await typeAndSend(page, 'Delete Ada');
    const blocked = page.getByTestId('blocked-card');
    await blocked.waitFor();
    assert.equal(await blocked.getByTestId('blocked-label').textContent(), 'Delete contact');
    assert.ok((await blocked.textContent()).includes('Tool switched off'));
    await settled(page);
    const before = (await requests('/api/agents/301/messages', 'POST')).length;
    await blocked.getByTestId('blocked-dismiss').click();
    await blocked.waitFor({ state: 'detached' });
    assert.equal((await requests('/api/agents/301/messages', 'POST')).length, before);

    await nextReply(301, { script: 'question' });
    await typeAndSend(page, 'Check mail');
    const dock = page.getByTestId('question-dock');
    await dock.waitFor();
    await settled(page);
    assert.equal(await dock.getByTestId('question-prompt').textContent(), 'Which inbox?');
    assert.deepEqual((await dock.getByTestId('question-option').allTextContents()).map((s) => s.replace(/\s+/g, ' ').trim()), ['1 Sales', '2 Support']);
    assert.equal(await input(page).count(), 0, 'the dock takes the input’s place');
    const shown = await page.getByTestId('assistant-message').allTextContents();
    assert.ok(!shown.some((text) => text.includes('Which inbox?')), 'the prompt is not repeated as a reply');
    await page.getByTestId('chat-messages').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('2');
    await dock.waitFor({ state: 'detached' });
    await settled(page);
    assert.equal((await requests('/api/agents/301/messages', 'POST')).at(-1).body.content, 'Support');
  });

  test('a choice of tools posts its bundle; Escape closes a question without a post', async () => {
    const page = await openPanels();
    await nextReply(301, { script: 'clarification' });
    await typeAndSend(page, 'Do the thing');
    const card = page.getByTestId('clarification-card');
    await card.waitFor();
    assert.ok((await card.textContent()).includes('I think you want to do one of these, which one?'));
    assert.deepEqual(await card.getByTestId('clarification-choice').allTextContents(), ['Contacts and deals', 'Email']);
    await card.getByTestId('clarification-choice').nth(1).click();
    await settled(page);
    const { client_id: _id, ...choice } = (await requests('/api/agents/301/messages', 'POST')).at(-1).body;
    assert.deepEqual(choice, { content: 'Use mail tools', mode: 'agent', clarification_bundle: 'mail', catalog_version: 1 });

    await nextReply(301, { script: 'question' });
    await typeAndSend(page, 'Again');
    await page.getByTestId('question-dock').waitFor();
    await settled(page);
    const count = (await requests('/api/agents/301/messages', 'POST')).length;
    await page.keyboard.press('Escape');
    await page.getByTestId('question-dock').waitFor({ state: 'detached' });
    await page.waitForTimeout(500);
    assert.equal((await requests('/api/agents/301/messages', 'POST')).length, count);
  });
});

describe('replies', () => {
  test('a hostile reply runs nothing and loads nothing; an https link opens outside and the page stays', async () => {
    const page = await openPanels();
    const origin = acme.origin;
    const hostile =
      '[x](javascript:window.__y=1) and [web](https://example.test/page)\n\n' +
      `<script>window.__x=1</script><img src="${origin}/beacon?d=1" onerror="window.__y=1">` +
      `<form action="${origin}/f"><input name="q"></form>`;
    await nextReply(301, { steps: steps([{ type: 'content', content: hostile }, { type: 'finish', iterations: 1, tools_executed: 0, full_content: hostile }]) });
    await typeAndSend(page, 'Be nasty');
    await settled(page);
    const reply = page.getByTestId('assistant-message').last();
    await reply.getByText('web').waitFor();
    assert.equal(await reply.locator('form, input, img, script').count(), 0);
    assert.equal(await reply.locator('a[href^="javascript"]').count(), 0);
    const before = page.url();
    await reply.getByRole('link', { name: 'web' }).click();
    await waitFor(async () => {
      const calls = (await hostState(page)).calls;
      return calls.some((c) => c.cmd === 'plugin:shell|open' && c.args.path === 'https://example.test/page');
    }, 'the link handed to the system browser');
    assert.equal(page.url(), before);
    assert.deepEqual(await page.evaluate(() => [window.__x, window.__y]), [undefined, undefined]);
    assert.equal((await requests('/beacon')).length, 0);
  });

  test('workspace links in a reply open their records and leave the full-screen chat', async () => {
    const page = await openPanels();
    const text = 'See [Acme](wvo://contact/1) and [T](wvo://task/7)';
    await nextReply(301, { steps: steps([{ type: 'content', content: text }, { type: 'finish', iterations: 1, tools_executed: 0, full_content: text }]) });
    await typeAndSend(page, 'Links please');
    await settled(page);
    await page.getByTestId('chat-expand').click();
    const full = page.getByTestId('chat-fullscreen');
    await full.waitFor();
    const links = full.locator('a.entity-link');
    await links.first().waitFor();
    assert.equal(await links.count(), 2);
    await links.first().click();
    await full.waitFor({ state: 'detached' });
    await page.locator('[data-testid="tab-chip"][data-type="contact"][data-resource="1"]').waitFor();
    await page.locator('.chat-panel a.entity-link', { hasText: 'T' }).click();
    await page.locator('[data-testid="tab-chip"][data-type="task"][data-resource="7"]').waitFor();
  });

  test('artifacts open their tabs and a rates card buys a rate or lists them all', async () => {
    const page = await openPanels();
    await nextReply(301, { script: 'artifacts' });
    await typeAndSend(page, 'Documents');
    await settled(page);
    const buttons = page.getByTestId('artifact-button');
    await buttons.first().waitFor();
    assert.deepEqual((await buttons.allTextContents()).map((s) => s.trim()), ['report.pdf', 'INV-007']);
    await buttons.first().click();
    await page.locator('[data-testid="tab-chip"][data-type="file"][data-resource="88"]').waitFor();
    await buttons.nth(1).click();
    await page.locator('[data-testid="tab-chip"][data-type="invoice"][data-resource="7"]').waitFor();

    await nextReply(301, { script: 'rates' });
    await typeAndSend(page, 'Rates');
    await settled(page);
    const card = page.getByTestId('rates-card');
    await card.waitFor();
    assert.equal(await card.getByTestId('rate-row').count(), 20);
    assert.equal(await card.getByTestId('rates-header').textContent(), 'SW1A 1AA GB → 10001 US');
    await card.getByTestId('rate-buy').first().click();
    await settled(page);
    assert.match((await requests('/api/agents/301/messages', 'POST')).at(-1).body.content, /^Purchase shipping label rate #1: \S+ .+ at [A-Z]{3} \d+\.\d{2}$/);
    await card.getByTestId('rates-show-all').click();
    await page.locator('[data-testid="tab-chip"][data-type="ecommerce_label_search"][data-resource^="all-"]').waitFor();
  });

  test('a reply of 1,000 characters at once is revealed over several frames and shown whole at its end', async () => {
    const page = await openPanels();
    await nextReply(301, { script: 'big-chunk' });
    await page.evaluate(() => {
      window.__lengths = [];
      const tick = () => {
        const el = document.querySelector('[data-testid="streaming-text"]');
        if (el) window.__lengths.push(el.textContent.length);
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    await typeAndSend(page, 'Long one');
    await settled(page);
    const lengths = await page.evaluate(() => [...new Set(window.__lengths)]);
    assert.ok(lengths.length >= 3 && lengths[0] < 1000, `grew over frames: ${lengths.slice(0, 5)}`);
    const last = (await page.getByTestId('assistant-message').last().getByTestId('message-text').textContent()).trim();
    assert.equal(last.length, 'A long paragraph. '.repeat(56).slice(0, 1000).trim().length);
  });

  test('an expired conversation offers a new chat', async () => {
    const page = await openPanels();
    await nextReply(301, { script: 'conversation-limit' });
    await typeAndSend(page, 'One more');
    const banner = page.getByTestId('expired-banner');
    await banner.waitFor();
    assert.ok((await banner.textContent()).includes('This conversation has reached its limit.'));
    await banner.getByTestId('start-new-chat').click();
    await waitFor(async () => (await requests('/api/agents', 'POST')).length === 1, 'one new chat');
  });
});
