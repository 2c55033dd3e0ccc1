// The chat panel against the simulator: the cards an agent asks with, a tool
// switched off, and what replies show and run.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chatSuite, input, settled, steps, typeAndSend } from './chatSuite.mjs';
import { hostState } from './pageHost.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, nextReply, requests, openPanels } = await chatSuite({ keepSignedIn: true });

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

  for (const [name, fault] of [
    ['is saved before the accept is posted', null],
    ['that the server fails to save still posts the accept', { method: 'PUT', path: '/api/agent-tool-permissions/mode', status: 500, body: { message: 'down' }, count: 1 }],
  ]) {
    test(`"Always allow" ${name}`, async () => {
      const page = await openPanels();
      const warnings = [];
      page.on('console', (m) => m.type() === 'warning' && warnings.push(m.text()));
      if (fault) await env.sim.control('POST', '/control/faults', fault);
      await nextReply(301, { script: 'confirmation' });
      await typeAndSend(page, 'Mail Ada');
      const card = page.getByTestId('confirm-card');
      await card.waitFor();
      await settled(page);
      await card.getByTestId('confirm-always').click();
      await card.waitFor({ state: 'detached' });
      await settled(page);
      const writes = (await env.sim.control('GET', '/control/requests')).requests
        .filter((r) => r.path === '/api/agent-tool-permissions/mode' || (r.path === '/api/agents/301/messages' && r.method === 'POST'))
        .map((r) => (r.method === 'PUT' ? `PUT ${r.body.tool} ${r.body.mode}` : `POST ${r.body.pending_action_response ?? r.body.content}`));
      assert.deepEqual(writes, ['POST Mail Ada', 'PUT sendEmail always', 'POST accept']);
      if (fault) await waitFor(() => warnings.some((w) => w.startsWith('[Agent] always-allow persist failed')), 'the warning');
    });
  }

  test('a post the server answers with a need for clarification frees the input at once', async () => {
    const page = await openPanels();
    await nextReply(301, { script: 'clarification-on-post' });
    await typeAndSend(page, 'Do it');
    await settled(page);
    assert.equal(await page.getByTestId('typing-dots').count(), 0);
    assert.equal(await input(page).getAttribute('contenteditable'), 'true');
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

describe('a tool switched off', () => {
  const modePuts = async () => (await requests('/api/agent-tool-permissions/mode', 'PUT')).map((r) => r.body);
  const posts = async () => (await requests('/api/agents/301/messages', 'POST')).map((r) => r.body.content);
  async function blockedCard(page) {
    await nextReply(301, { script: 'blocked-tool' });
    await typeAndSend(page, 'Delete Ada');
    await page.getByTestId('blocked-card').waitFor();
    await settled(page);
    return page.getByTestId('blocked-card');
  }

  for (const [button, mode] of [
    ['blocked-enable', 'ask'],
    ['blocked-always', 'always'],
  ]) {
    test(`"${button === 'blocked-enable' ? 'Enable (ask first)' : 'Always allow'}" switches it on as "${mode}" and asks again`, async () => {
      const page = await openPanels();
      const card = await blockedCard(page);
      assert.deepEqual((await card.locator('button').allTextContents()).map((s) => s.trim()), ['Not now', 'Enable (ask first)', 'Always allow']);
      await card.getByTestId(button).click();
      await card.waitFor({ state: 'detached' });
      await waitFor(async () => (await posts()).length === 2, 'the message asked again');
      assert.deepEqual(await modePuts(), [{ tool: 'deleteContact', mode }]);
      assert.deepEqual(await posts(), ['Delete Ada', 'Delete Ada']);
      const order = (await env.sim.control('GET', '/control/requests')).requests
        .filter((r) => r.method !== 'GET' && (r.path === '/api/agent-tool-permissions/mode' || r.path === '/api/agents/301/messages'))
        .map((r) => r.method);
      assert.deepEqual(order, ['POST', 'PUT', 'POST'], 'switched on before it is asked again');
      await settled(page);
    });
  }

  test('a refusal to switch it on is shown and nothing is asked again', async () => {
    const page = await openPanels();
    const card = await blockedCard(page);
    await env.sim.control('POST', '/control/faults', {
      method: 'PUT',
      path: '/api/agent-tool-permissions/mode',
      status: 403,
      body: { error: { message: 'Nope' } },
      count: 1,
    });
    await card.getByTestId('blocked-enable').click();
    await waitFor(async () => (await page.getByTestId('chat-error').count()) > 0 && (await page.getByTestId('chat-error').textContent()).trim() === 'Nope', 'the refusal');
    await page.waitForTimeout(500);
    assert.deepEqual(await posts(), ['Delete Ada']);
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
