// The chat panel and the agent sidebar in the signed-in frame against the
// simulator: what a conversation shows, sending and queueing, the cards an
// agent asks with, hostile replies, attachments, mentions and dictation.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { hostState } from './pageHost.mjs';
import { waitFor } from '../../lib/wait.mjs';
import { fakeMicrophone } from './microphone.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' } });
const grace = user('grace@acme.test');

const nextReply = (chat, plan) => env.sim.control('POST', `/control/agents/${chat}/next-reply`, plan);
const requests = async (path, method) =>
  (await env.sim.control('GET', '/control/requests')).requests.filter((r) => r.path === path && (!method || r.method === method));
const steps = (events, gap = 30) => events.map((event) => ({ after_ms: gap, event }));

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

/** Drops files from outside the page (as a browser hands them) onto the element. */
async function dropFiles(page, testId, files) {
  await page.getByTestId(testId).evaluate((el, files) => {
    const transfer = new DataTransfer();
    for (const f of files) transfer.items.add(new File([new Uint8Array(f.size)], f.name, { type: f.type }));
    for (const type of ['dragenter', 'dragover', 'drop']) el.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
  }, files);
}

describe('attachments', () => {
  test('10 of 12 dropped files are taken; size and type limits; two files post as one multipart message', async () => {
    const page = await openPanels();
    await dropFiles(page, 'chat-panel', Array.from({ length: 12 }, (_, i) => ({ name: `f${i}.pdf`, type: 'application/pdf', size: 10 })));
    await waitFor(async () => (await page.getByTestId('pending-attachment').count()) === 10, 'ten attachments');
    assert.equal((await page.getByTestId('chat-error').textContent()).trim(), 'Maximum 10 files allowed');
    for (let i = 0; i < 10; i += 1) await page.getByTestId('pending-attachment').first().locator('.v-chip__close').click();
    const picker = page.getByTestId('file-picker');
    await picker.setInputFiles({ name: 'big.pdf', mimeType: 'application/pdf', buffer: Buffer.alloc(21 * 1024 * 1024) });
    await waitFor(async () => (await page.getByTestId('chat-error').textContent()).trim() === 'File "big.pdf" exceeds 20MB limit', 'the size limit');
    await picker.setInputFiles({ name: 'x.exe', mimeType: 'application/x-msdownload', buffer: Buffer.from('MZ') });
    await waitFor(async () => (await page.getByTestId('chat-error').textContent()).trim() === 'File type "x.exe" not supported', 'the type limit');
    await picker.setInputFiles({ name: 'notes.MD', mimeType: '', buffer: Buffer.from('# hi') });
    await waitFor(async () => (await page.getByTestId('pending-attachment').allTextContents()).map((s) => s.trim()).join() === 'notes.MD', 'Markdown by extension');
    await page.getByTestId('pending-attachment').first().locator('.v-chip__close').click();

    const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64');
    await picker.setInputFiles([
      { name: 'a.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4') },
      { name: 'b.png', mimeType: 'image/png', buffer: png },
    ]);
    await waitFor(async () => (await page.getByTestId('pending-attachment').count()) === 2, 'two attachments');
    await typeAndSend(page, 'see files');
    await settled(page);
    const [post] = await requests('/api/agents/301/messages', 'POST');
    assert.deepEqual(post.body.files.map((f) => [f.field, f.filename]), [['files[0]', 'a.pdf'], ['files[1]', 'b.png']]);
    assert.equal(post.body.fields.content, 'see files');
    assert.ok(!('catalog_version' in post.body.fields));
    assert.ok(typeof post.body.fields.open_tabs === 'string' || !('open_tabs' in post.body.fields));
    const bubble = page.getByTestId('user-message').last();
    await waitFor(async () => (await bubble.getByTestId('attachment-card').count()) + (await bubble.getByTestId('attachment-thumb').count()) >= 1, 'the sent files');
    assert.ok((await bubble.getByTestId('message-text').textContent()).includes('see files'));
  });

  test('explorer drags become mentions only when this page started them; a folder inserts nothing', async () => {
    const page = await openPanels();
    await page.getByTestId('mention-input').click();
    // a drop that no dragstart of this page produced
    await page.getByTestId('mention-input').evaluate((el) => {
      const transfer = new DataTransfer();
      transfer.setData('application/x-vask-file', JSON.stringify({ id: 5, type: 'file', name: 'Forged.xlsx' }));
      transfer.setData('application/x-vask-drag-token', 'made-up');
      el.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    });
    assert.equal(await page.getByTestId('mention-chip').count(), 0);
    // the explorer's own drags: a file becomes a chip, a folder inserts nothing
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('set-layout', { detail: { layout: 'default' } })));
    await inStore(page, 'frameLayout', (store) => store.setToggle('chat', true));
    const node = (path) => page.locator(`[data-testid="tree-node"][data-path="${path}"]`);
    await node('/files').locator('.tree-twisty').click();
    await node('/files/ff-1').dragTo(page.getByTestId('mention-input'));
    await node('/files/fi-1').dragTo(page.getByTestId('mention-input'));
    const chip = page.getByTestId('mention-chip');
    await chip.waitFor();
    assert.equal(await chip.count(), 1);
    assert.equal(await chip.getAttribute('data-display'), 'logo.png');
    await input(page).press('End');
    await input(page).pressSequentially('please');
    await input(page).press('Enter');
    await settled(page);
    const [post] = await requests('/api/agents/301/messages', 'POST');
    assert.deepEqual(post.body.mentions, [{ type: 'file', id: 'fi-1', display: 'logo.png' }]);
  });
});

describe('mentions', () => {
  const rows = (page) => page.getByTestId('mention-list').locator('.mention-row');
  const rowNames = async (page) => rows(page).getByTestId('mention-row-name').allTextContents();

  test('an "@" after a letter opens nothing; "@ta" offers the task commands', async () => {
    const page = await openPanels();
    await input(page).click();
    await input(page).pressSequentially('a@b');
    await page.waitForTimeout(400);
    assert.equal(await page.getByTestId('mention-list').count(), 0);
    await input(page).press('Control+A');
    await input(page).press('Backspace');
    await input(page).pressSequentially('@ta');
    await page.getByTestId('mention-list').waitFor();
    const commands = page.getByTestId('mention-row-command');
    await commands.first().waitFor();
    const shown = await commands.evaluateAll((els) =>
      els.map((el) => [el.querySelector('[data-testid="mention-row-name"]').textContent, el.textContent]),
    );
    const described = Object.fromEntries(shown.map(([name, text]) => [name, text]));
    for (const [name, description] of [
      ['@tasks', 'List or search Tasks'],
      ['@task', 'Search / query Tasks'],
      ['@agenttask', 'Create a new background task'],
      ['@newtask', 'Create a task immediately'],
    ])
      assert.ok(described[name]?.includes(description), `${name}: ${described[name]}`);
    await input(page).press('Escape');
    await page.getByTestId('mention-list').waitFor({ state: 'detached' });
  });

  test('a server-indexed workspace searches once after the last key; Slack keeps its three rows after 12 of 15', async () => {
    await env.sim.control('PUT', '/control/agents/mention-fixture', { count: 15 });
    const page = await openPanels();
    await env.sim.control('DELETE', '/control/requests');
    await input(page).click();
    await input(page).pressSequentially('@a');
    await page.waitForTimeout(700);
    const slack = async () => (await env.sim.control('GET', '/control/requests')).requests.filter((r) => r.path.startsWith('/api/slack/'));
    assert.deepEqual(await slack(), [], 'one character asks Slack nothing');
    await input(page).pressSequentially('d');
    await waitFor(async () => (await rowNames(page)).at(-1) === 'Adele Slack' && (await rowNames(page))[0] === 'ad result 1', 'the rows for "ad"');
    const searches = (await requests('/api/init/mention-search', 'GET')).map((r) => r.query);
    assert.deepEqual(searches, ['?limit=15&q=a', '?limit=15&q=ad'], 'one search per settled query');
    assert.deepEqual((await slack()).map((r) => `${r.path}${r.query}`).sort(), ['/api/slack/channels/search?q=ad&limit=10', '/api/slack/users/search?q=ad&limit=10']);
    const names = await rowNames(page);
    assert.deepEqual(names.slice(0, 12), Array.from({ length: 12 }, (_, i) => `ad result ${i + 1}`));
    assert.deepEqual(names.slice(12), ['#ad-campaigns · Acme Slack', '#admin · Acme Slack', 'Adele Slack']);
    assert.equal(await rows(page).last().getAttribute('data-active'), 'true', 'the row nearest the input is highlighted');
  });

  test('the same contact twice gives two chips and one reference; Backspace takes a chip; a markup name stays text', async () => {
    await env.sim.control('PUT', '/control/agents/mention-fixture', { count: 1, name: '<img src=x onerror="window.__m=1">' });
    const page = await openPanels();
    await input(page).click();
    for (let i = 0; i < 2; i += 1) {
      await input(page).pressSequentially('@zz');
      await page.getByTestId('mention-row-contact').first().waitFor();
      await page.getByTestId('mention-row-contact').first().dispatchEvent('mousedown');
      await page.getByTestId('mention-list').waitFor({ state: 'detached' });
    }
    const chips = page.getByTestId('mention-chip');
    assert.equal(await chips.count(), 2);
    assert.equal(await chips.first().textContent(), '<img src=x onerror="window.__m=1">');
    assert.equal(await page.locator('.mention-input img').count(), 0);
    await input(page).press('Backspace');
    assert.equal(await chips.count(), 1, 'the chip before the caret went');
    await input(page).pressSequentially('hello');
    await input(page).press('Enter');
    await settled(page);
    const [post] = await requests('/api/agents/301/messages', 'POST');
    assert.deepEqual(post.body.mentions, [{ type: 'contact', id: 7000, display: '<img src=x onerror="window.__m=1">' }]);
    assert.equal(await page.evaluate(() => window.__m), undefined);
  });
});

describe('the panels', () => {
  test('the sidebar lists 10 of 14 chats with More, filters by search, and a disabled AI covers the chat', async () => {
    const page = await openPanels({ chat: null });
    const listed = page.getByTestId('agent-list').locator('[data-testid^="agent-row-"][data-current]');
    await waitFor(async () => (await listed.count()) === 10, 'ten chats');
    await page.getByTestId('agent-more').click();
    await page.locator('[data-testid="tab-chip"][data-type="agents"][data-resource="agents"]').waitFor();
    await page.getByTestId('agent-search').locator('input').fill('quart');
    await waitFor(async () => {
      const titles = await listed.getByTestId('agent-row-title').allTextContents();
      return titles.length > 0 && titles.every((t) => t.toLowerCase().includes('quart'));
    }, 'only matching titles');
    assert.equal((await page.getByTestId('chat-cover').innerText()).replace(/\s+/g, ' ').trim(), 'No Chat Selected Select a chat or start a new one');
    await inStore(page, 'tenant', (store) => store.setAccountStatus({ ...(store.accountStatus ?? {}), ai_enabled: false }));
    await waitFor(async () => (await page.getByTestId('chat-cover').textContent()).includes('AI is Disabled'), 'the AI notice');
    assert.ok((await page.getByTestId('chat-cover').textContent()).includes('Enable AI to start chatting'));
    assert.equal(await page.getByTestId('agent-search').locator('input').isDisabled(), true);
    assert.equal(await page.getByTestId('agent-new').isDisabled(), true);
  });

  test('a narrow chat offers "Expand to type" until it is wider than 420 px; the width is saved once', async () => {
    const page = await openPanels();
    await env.sim.control('DELETE', '/control/requests');
    // 1440 px wide: the lg breakpoint
    const breakpoint = 'lg';
    const resize = (px) => inStore(page, 'frameLayout', (store, [bp, px]) => store.resize('chat', bp, px), [breakpoint, px]);
    await resize(370);
    await page.getByTestId('expand-to-type').waitFor();
    await resize(400);
    await page.waitForTimeout(300);
    assert.equal(await page.getByTestId('expand-to-type').count(), 1, 'still narrow at 400 px');
    await resize(421);
    await page.getByTestId('expand-to-type').waitFor({ state: 'detached' });
    await page.getByTestId('mention-input').waitFor();
    await page.waitForTimeout(900);
    const puts = (await requests('/api/user/preferences', 'PUT')).map((r) => r.body.panel_widths?.[breakpoint]?.chat);
    assert.deepEqual(puts, [421]);
  });

  test('in plan mode a finished reply offers Go with Ctrl+E, which sends "Execute the plan" in agent mode', async () => {
    const page = await openPanels();
    await page.getByTestId('mode-plan').click();
    await nextReply(301, { script: 'text' });
    await typeAndSend(page, 'Plan the week');
    await settled(page);
    const go = page.getByTestId('plan-go');
    await go.waitFor();
    assert.ok((await go.textContent()).includes('Ctrl+E'));
    await page.keyboard.press('Control+e');
    await waitFor(async () => (await requests('/api/agents/301/messages', 'POST')).length === 2, 'the plan sent');
    const last = (await requests('/api/agents/301/messages', 'POST')).at(-1).body;
    assert.deepEqual([last.content, last.mode], ['Execute the plan', 'agent']);
    assert.ok((await page.getByTestId('mode-agent').getAttribute('class')).includes('v-btn--active'));
  });

  test('the agents tab loads once for a quick search and leaving it keeps the sidebar list', async () => {
    const page = await openPanels({ chat: null });
    await page.getByTestId('agent-more').click();
    await page.getByTestId('agents-list').waitFor();
    // the tab's own first load must have reached the server before the log is cleared
    await waitFor(async () => (await requests('/api/agents', 'GET')).some((r) => r.query === '?page=1&per_page=25'), 'the first load');
    await env.sim.control('DELETE', '/control/requests');
    await page.getByTestId('agents-list-search').locator('input').pressSequentially('inv');
    await page.getByTestId('agents-list-search').locator('input').pressSequentially('o');
    await page.waitForTimeout(800);
    const lists = (await requests('/api/agents', 'GET')).map((r) => r.query);
    assert.deepEqual(lists, ['?page=1&per_page=25&search=invo']);
    await inStore(page, 'tabs', (store) => store.closeTab(store.activeTabId));
    await page.getByTestId('agents-list').waitFor({ state: 'detached' });
    assert.ok((await page.getByTestId('agent-list').locator('[data-testid^="agent-row-"][data-current]').count()) > 0);
  });
});

describe('dictation', () => {
  const microphone = (options) => fakeMicrophone(env.context, options);
  const record = async (page, ms = 1000) => {
    await page.getByTestId('dictate').click();
    await page.locator('[data-testid="dictate"][data-recording="true"]').waitFor();
    await page.waitForTimeout(ms);
    await page.getByTestId('dictate').click();
  };
  const error = (page) => page.getByTestId('chat-error');

  test('a recording is sent as recording.webm with its length and its text joins what was typed', async () => {
    await microphone();
    const page = await openPanels();
    await input(page).click();
    await input(page).pressSequentially('Note:');
    await record(page);
    await waitFor(async () => (await input(page).textContent()).trim() === 'Note: hello world', 'the transcript typed in');
    const [sent] = await requests('/api/agents/301/transcribe', 'POST');
    assert.deepEqual(sent.body.files.map((f) => [f.field, f.filename]), [['audio', 'recording.webm']]);
    assert.ok(Math.abs(Number(sent.body.fields.duration_seconds) - 1) < 0.5, sent.body.fields.duration_seconds);

    await env.sim.control('PUT', '/control/agents/transcript', { text: '' });
    await record(page, 600);
    await waitFor(async () => (await error(page).count()) && (await error(page).textContent()).trim() === "We didn't hear anything. Try recording again.", 'no speech');
    await env.sim.control('POST', '/control/faults', { method: 'POST', path: '/api/agents/301/transcribe', status: 402, body: { message: 'x' } });
    await record(page, 600);
    await waitFor(async () => (await error(page).textContent()).trim() === 'Not enough AI credits to transcribe. Top up to continue.', 'no credits');
  });

  for (const [name, options, text] of [
    ['a machine without a microphone', { devices: false }, 'No microphone was detected. Plug one in and try again.'],
    [
      'a refused permission',
      { permission: 'denied' },
      'Microphone access is blocked for this site. Click the lock or site-info icon in the address bar, set Microphone to Allow, then reload the page.',
    ],
  ]) {
    test(`${name} is told so and nothing is recorded`, async () => {
      await microphone(options);
      const page = await openPanels();
      await page.getByTestId('dictate').click();
      await waitFor(async () => (await error(page).count()) > 0 && (await error(page).textContent()).trim() === text, text);
      assert.equal(await page.locator('[data-testid="dictate"][data-recording="true"]').count(), 0);
    });
  }
});

describe('the frame’s hosts and the sidebar’s tasks', () => {
  const userChannel = () => `private-tenant.acme_db.user.${grace.id}`;

  test('a preview pushed to the user shows its PDF; one of a document opens the document tab', async () => {
    const page = await openPanels({ chat: null });
    // the frame listens on the user's channel a moment after it starts
    const push = (data) => env.sim.control('POST', '/control/events', { channel: userChannel(), event: '.pdf-preview.open', data });
    const dialog = page.getByTestId('pdf-preview-dialog');
    await waitFor(async () => {
      await push({ file_name: 'warmup.pdf', document_id: 9 });
      await page.waitForTimeout(300);
      return dialog.isVisible();
    }, 'the frame on the user channel', 15000);
    assert.equal(await dialog.getByTestId('pdf-preview-title').textContent(), 'warmup.pdf');
    await dialog.getByTestId('pdf-preview-open').click();
    await dialog.waitFor({ state: 'detached' });
    await page.locator('[data-testid="tab-chip"][data-type="document"][data-resource="9"]').waitFor();

    const { url } = await inStore(page, 'files', (store) => store.previewFile('fi-2'));
    await push({ file_name: 'march.pdf', url });
    await dialog.waitFor();
    assert.equal(await dialog.getByTestId('pdf-preview-title').textContent(), 'march.pdf');
    await dialog.locator('canvas').first().waitFor({ timeout: 15000 });
    await dialog.getByTestId('pdf-preview-close').click();
    await dialog.waitFor({ state: 'detached' });
  });

  test('agent tasks in the sidebar: a running one pauses, a finished one leaves the list', async () => {
    const page = await openPanels({ chat: null });
    const running = page.getByTestId('agent-task-t-1');
    await running.waitFor();
    await running.getByTestId('task-pause').click();
    await waitFor(async () => (await requests('/api/tasks/t-1/pause', 'POST')).length === 1, 'the pause');
    await page.locator('[data-testid="agent-task-t-1"][data-status="paused"]').waitFor();
    await page.getByTestId('agent-task-t-3').getByTestId('task-unpin').click();
    await page.getByTestId('agent-task-t-3').waitFor({ state: 'detached' });
  });
});
