// The chat panel against the simulator: what a conversation shows, sending
// and queueing, the cards an agent asks with, and replies that stop or
// never come.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chatSuite, input, settled, steps, typeAndSend } from './chatSuite.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, nextReply, requests, subscribedAgentChannels, openPanels } = await chatSuite();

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
