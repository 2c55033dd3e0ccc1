// The agent sidebar and the chat panel in the signed-in frame against the
// simulator: the chat list, widths, plan mode, the agents tab, the frame's
// hosts and the sidebar's agent tasks.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chatSuite, settled, typeAndSend } from './chatSuite.mjs';
import { inStore } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, grace, nextReply, requests, subscribedAgentChannels, openPanels } = await chatSuite({ keepSignedIn: true });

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

  test('a long chat draws its newest messages first and older ones as it is scrolled up, keeping the view in place', async () => {
    const page = await openPanels();
    await inStore(page, 'agent', (store) => {
      const at = Date.now() - 3_600_000;
      store.$patch({ messages: [] });
      store.$patch({
        messages: Array.from({ length: 300 }, (_, i) => ({
          id: 80_000 + i,
          role: i % 2 ? 'assistant' : 'user',
          content: i % 2 ? `**Reply ${i}**\n\n- a point\n- another` : `Message ${i}`,
          created_at: new Date(at + i * 1000).toISOString(),
        })),
      });
    });
    const drawn = () => page.getByTestId('chat-messages').locator('[data-testid$="-message"]');
    await waitFor(async () => ((await drawn().last().textContent()) ?? '').includes('Reply 299'), 'the newest message');
    const first = await drawn().count();
    assert.ok(first > 0 && first < 300, `${first} drawn`);

    // each scroll to the top draws more above, and what was at the top stays where it was
    for (let round = 0; (await drawn().count()) < 300; round += 1) {
      assert.ok(round < 20, 'all drawn after a few scrolls');
      const moved = await page.evaluate(async () => {
        const list = document.querySelector('[data-testid="chat-messages"]');
        const shown = () => list.querySelectorAll('[data-testid$="-message"]');
        const count = shown().length;
        const top = shown()[0];
        list.scrollTop = 0;
        const offset = () => top.getBoundingClientRect().top - list.getBoundingClientRect().top;
        const before = offset();
        for (let i = 0; i < 100 && shown().length === count; i += 1) await new Promise((r) => requestAnimationFrame(r));
        await new Promise((r) => requestAnimationFrame(r));
        return { grew: shown().length > count, shift: Math.abs(offset() - before) };
      });
      assert.ok(moved.grew, 'more drawn');
      assert.ok(moved.shift <= 2, `the view moved by ${moved.shift} px`);
    }
    assert.equal((await drawn().first().getByTestId('message-text').textContent()).trim(), 'Message 0');
  });

  test('the footer shows the balance a reply reports, or the last error until it is clicked', async () => {
    const page = await openPanels();
    await env.sim.control('DELETE', '/control/requests');
    await nextReply(301, { script: 'text' });
    await typeAndSend(page, 'Hi');
    await settled(page);
    const balance = page.getByTestId('agent-balance');
    await waitFor(async () => (await balance.textContent()).includes('9.88'), 'the balance the reply reported');
    assert.match((await balance.textContent()).replace(/\s+/g, ' ').trim(), /^Account Balance: \D*9\.88$/);
    assert.equal((await requests('/api/billing/balance', 'GET')).length, 0, 'the balance came with the reply');

    await env.sim.control('POST', '/control/faults', { method: 'POST', path: '/api/agents/301/messages', status: 500, body: { error: { message: 'Boom' } }, count: 1 });
    await typeAndSend(page, 'Again');
    const error = page.getByTestId('agent-error');
    await error.waitFor();
    assert.equal((await error.textContent()).trim(), 'Boom');
    await env.sim.control('DELETE', '/control/requests');
    await error.click();
    await error.waitFor({ state: 'detached' });
    await waitFor(async () => (await requests('/api/agents', 'GET')).length > 0, 'the chats reloaded');
    assert.deepEqual((await requests('/api/agents', 'GET')).map((r) => r.query), ['?per_page=10']);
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
    // one burst of keys: two calls can lie further apart than the search's pause on a loaded machine
    await page.getByTestId('agents-list-search').locator('input').pressSequentially('invo');
    await page.waitForTimeout(800);
    const lists = (await requests('/api/agents', 'GET')).map((r) => r.query);
    assert.deepEqual(lists, ['?page=1&per_page=25&search=invo']);
    await inStore(page, 'tabs', (store) => store.closeTab(store.activeTabId));
    await page.getByTestId('agents-list').waitFor({ state: 'detached' });
    assert.ok((await page.getByTestId('agent-list').locator('[data-testid^="agent-row-"][data-current]').count()) > 0);
  });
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

describe('the sidebar kept up to date', () => {
  test('a chat created elsewhere comes first; the selected chat deleted elsewhere leaves the panel and its channel', async () => {
    const page = await openPanels();
    const channel = `private-tenant.acme_db.user.${grace.id}`;
    const push = (data) => env.sim.control('POST', '/control/events', { channel, event: '.agent.chat', data });
    const titles = page.getByTestId('agent-list').getByTestId('agent-row-title');
    // the frame listens for chat changes a moment after it starts; a repeated event changes nothing
    await waitFor(async () => {
      await push({ type: 'chat_created', agent: { id: 400, title: 'From phone', status: 'active' } });
      await page.waitForTimeout(300);
      return (await titles.first().textContent()).trim() === 'From phone';
    }, 'the new chat first');
    assert.equal((await titles.allTextContents()).filter((t) => t.trim() === 'From phone').length, 1);
    await push({ type: 'chat_deleted', agent_id: 301 });
    const cover = page.getByTestId('chat-cover');
    await waitFor(
      async () => (await cover.count()) > 0 && (await cover.innerText()).replace(/\s+/g, ' ').trim() === 'No Chat Selected Select a chat or start a new one',
      'the panel without a chat',
    );
    await waitFor(async () => !(await subscribedAgentChannels()).includes('private-agent.301'), 'the chat’s channel left');
    assert.equal(await page.getByTestId('agent-row-301').count(), 0);
  });

  test('a draft task is deleted only once confirmed, and its tabs close with it', async () => {
    const page = await openPanels({ chat: null });
    const draft = page.getByTestId('agent-task-t-2');
    const chip = (type, resource) => page.locator(`[data-testid="tab-chip"][data-type="${type}"]${resource ? `[data-resource="${resource}"]` : ''}`);
    await draft.locator('.v-list-item-title').click();
    await chip('task', 't-2').waitFor();
    await inStore(page, 'tabs', (store) => store.openTab('task_file', 'tf-9', { taskId: 't-2', name: 'notes.md' }));
    await chip('task_file').waitFor();
    const dialog = page.getByTestId('confirm-dialog');
    const deletes = async () => (await requests('/api/tasks/t-2', 'DELETE')).length;

    await draft.getByTestId('task-delete').click();
    await dialog.waitFor();
    assert.ok((await dialog.textContent()).includes('Delete task'));
    assert.equal((await dialog.getByTestId('confirm-message').textContent()).trim(), 'Delete the task "Draft newsletter"? This cannot be undone.');
    await dialog.getByTestId('confirm-close').click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await deletes(), 0);
    assert.equal(await draft.count(), 1);

    await draft.getByTestId('task-delete').click();
    await dialog.getByTestId('confirm-accept').click();
    await draft.waitFor({ state: 'detached' });
    assert.equal(await deletes(), 1);
    await chip('task', 't-2').waitFor({ state: 'detached' });
    assert.equal(await chip('task_file').count(), 0);
  });

  test('a paused task resumes, completes or stops', async () => {
    const page = await openPanels({ chat: null });
    for (const [id, action, status] of [
      ['t-1', 'resume', 'queued'],
      ['t-5', 'stop', 'cancelled'],
      ['t-1', 'complete', 'completed'],
    ]) {
      const row = page.getByTestId(`agent-task-${id}`);
      const shows = (state) => page.locator(`[data-testid="agent-task-${id}"][data-status="${state}"]`).waitFor();
      await row.getByTestId('task-pause').click();
      await shows('paused');
      await row.getByTestId(`task-${action}`).click();
      await waitFor(async () => (await requests(`/api/tasks/${id}/${action}`, 'POST')).length === 1, `${action} ${id}`);
      await shows(status);
    }
  });
});
