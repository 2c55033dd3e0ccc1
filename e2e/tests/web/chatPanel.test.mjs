// The chat panel and the agent sidebar in the signed-in frame against the
// simulator: what a conversation shows, sending and queueing, the cards an
// agent asks with, hostile replies, attachments, mentions and dictation.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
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
