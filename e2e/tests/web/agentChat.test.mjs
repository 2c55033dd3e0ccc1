// The agent chat in the signed-in frame against the simulator: messages sent
// through the agent store, replies streamed over the realtime channel, the
// progress chips, the tabs a reply opens and the merge conflict view.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = user('grace@acme.test');

const nextReply = (chat, plan) => env.sim.control('POST', `/control/agents/${chat}/next-reply`, plan);
const chips = (page) => page.locator('[data-testid^="agent-chip-"][data-status]');
const tabChip = (page, type, resource) => page.locator(`[data-testid="tab-chip"][data-type="${type}"][data-resource="${resource}"]`);

/** The frame with chat `chat` selected and its reply channel joined. */
async function openChat(chat = 301) {
  const page = await openSignedIn(env, acme, grace, { width: 1400, height: 900 });
  await inStore(page, 'agent', (store, id) => store.selectAgent(id), chat);
  await page.waitForFunction((name) => window.Echo?.connector?.pusher?.channel(name)?.subscribed === true, `private-agent.${chat}`, { timeout: 10_000 });
  return page;
}

const send = (page, text) => inStore(page, 'agent', (store, text) => store.sendMessage(text), text);
const settled = (page) =>
  page.waitForFunction(() => {
    const store = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('agent');
    return store.outstandingSends.length === 0 && store.streamStatus !== 'streaming';
  });

describe('progress chips', () => {
  test('a chip follows each message: cut text, the running tool, gone after the reply, failed on an error', async () => {
    const page = await openChat();
    // every text and detail a chip shows, however briefly: a short reply can
    // take its chip away before a loaded machine reads it, and one batch of
    // mutations can hold a text that came and went, so the texts are read out
    // of the records, not from the page as it stands at the callback
    await page.evaluate(() => {
      window.__chipDetails = [];
      window.__chipTexts = [];
      const watched = [
        [window.__chipDetails, '[data-testid="agent-chip-detail"]'],
        [window.__chipTexts, '[data-testid="agent-chip-text"]'],
      ];
      const note = (list, text) => {
        if (text != null && list.at(-1) !== text) list.push(text);
      };
      const within = (node, selector) => (node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement)?.closest(selector);
      window.__chipWatch = new MutationObserver((records) => {
        for (const record of records) {
          for (const [list, selector] of watched) {
            if (record.type === 'characterData') {
              if (within(record.target, selector)) note(list, record.oldValue);
              continue;
            }
            // removed before added: the old text, then the new
            for (const node of [...record.removedNodes, ...record.addedNodes]) {
              if (node.nodeType === Node.TEXT_NODE) {
                if (within(record.target, selector)) note(list, node.data);
              } else if (node.nodeType === Node.ELEMENT_NODE) {
                for (const el of [node, ...node.querySelectorAll(selector)]) if (el.matches(selector)) note(list, el.textContent);
              }
            }
          }
        }
        // the texts as they stand now, the last of each change
        for (const [list, selector] of watched) for (const el of document.querySelectorAll(selector)) note(list, el.textContent);
      });
      window.__chipWatch.observe(document.body, { subtree: true, childList: true, characterData: true, characterDataOldValue: true });
    });
    await nextReply(301, { script: 'contact-lookup' });
    await send(page, 'x'.repeat(70));
    await settled(page);
    assert.equal((await page.evaluate(() => window.__chipTexts))[0], `${'x'.repeat(57)}...`);
    const details = await page.evaluate(() => window.__chipDetails);
    assert.ok(details.includes('Running searchContacts...'), details.join(' | '));
    await page.evaluate(() => window.__chipWatch.disconnect());
    await waitFor(async () => (await chips(page).count()) === 0, 'no chip of chat 301 left');

    await nextReply(301, { script: 'model-error' });
    await send(page, 'and again');
    const failed = page.locator('[data-testid^="agent-chip-"][data-status="failed"]');
    await failed.waitFor();
    assert.equal(await failed.getByTestId('agent-chip-detail').textContent(), 'Model overloaded');
    assert.equal((await page.getByTestId('toggle-badge-chat').locator('.v-badge__badge').textContent()).trim(), '1');
    await failed.click();
    await waitFor(async () => (await chips(page).count()) === 0, 'the failed chip removed by a click');
    await page.getByTestId('toggle-badge-chat').locator('.v-badge__badge').waitFor({ state: 'hidden' });
    assert.deepEqual(page.errors, []);
  });

  test('a working chip opens its chat; a gone chat takes its chip', async () => {
    const page = await openChat();
    const add = (id, agentId, status) =>
      inStore(page, 'agentNotifications', (store, [id, agentId, status]) => {
        store.addNotification({ id, agentId, display_text: id });
        store.updateStatus(id, status);
      }, [id, agentId, status]);
    await add('n-work', 302, 'working');
    await page.getByTestId('agent-chip-n-work').getByTestId('agent-chip-thinking').waitFor();
    await page.getByTestId('agent-chip-n-work').click();
    await page.waitForFunction(() => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('agent').currentAgentId === 302);

    await add('n-gone', 9999, 'working');
    await page.getByTestId('agent-chip-n-gone').click();
    await page.getByTestId('agent-chip-n-gone').waitFor({ state: 'detached' });
  });

  test('the compact layout shows only the chips that need the user', async () => {
    const page = await openSignedIn(env, acme, grace, { width: 500, height: 800 });
    await inStore(page, 'agentNotifications', (store) => {
      for (const status of ['queued', 'working', 'done', 'awaiting', 'failed']) {
        store.addNotification({ id: `n-${status}`, agentId: 301, display_text: status });
        if (status !== 'queued') store.updateStatus(`n-${status}`, status);
      }
    });
    await chips(page).first().waitFor();
    assert.deepEqual((await chips(page).getByTestId('agent-chip-text').allTextContents()).sort(), ['awaiting', 'failed']);
  });

  test('after a reload only the chips still fresh come back', async () => {
    const page = await openSignedIn(env, acme, grace, { width: 1400, height: 900 });
    await page.evaluate((user) => {
      const ago = (minutes) => new Date(Date.now() - minutes * 60_000).toISOString();
      const chip = (id, status, minutes, text) => ({ id, agentId: 301, status, icon: 'mdi-cog', color: 'amber', display_text: text, detail: null, created_at: ago(minutes), updated_at: ago(minutes) });
      localStorage.setItem(
        'vask_agent_notifications',
        JSON.stringify({ scope: { workspace: 'acme.test', user: String(user) }, value: [chip('n-old', 'done', 11, 'Old and done'), chip('n-now', 'working', 4, 'Still working')] }),
      );
    }, grace.id);
    await page.reload();
    await page.getByTestId('staff-frame').waitFor();
    await chips(page).first().waitFor();
    assert.deepEqual(await chips(page).getByTestId('agent-chip-text').allTextContents(), ['Still working']);
  });
});

describe('tabs a reply opens', () => {
  test('the contact lookup opens contact 42 and makes it active when the reply ends', async () => {
    const page = await openChat();
    const open = { type: 'tool_result', tool: 'openContact', success: true, iteration: 1, result: { action: 'open_entity', entity_type: 'contact', entity_id: 42, entity_data: { id: 42, name: 'Ada Lovelace', company: 'Analytical Ltd' } } };
    await nextReply(301, {
      steps: [
        { after_ms: 0, event: { type: 'tool_start', tool: 'openContact' } },
        { after_ms: 100, event: open },
        // long enough for the click below on a loaded machine
        { after_ms: 4000, event: { type: 'content', content: 'I opened Ada.' } },
        { after_ms: 40, event: { type: 'finish', primary_entity: { type: 'contact', id: 42 } } },
      ],
    });
    await inStore(page, 'tabs', (store) => store.openTab('deal', '3', { name: 'Deal three' }));
    await send(page, 'open Ada');
    await tabChip(page, 'contact', '42').waitFor();
    // the user moves on while the reply is still coming
    await tabChip(page, 'deal', '3').click();
    await page.locator('[data-testid="tab-chip"][data-type="deal"][data-active="true"]').waitFor();
    await settled(page);
    await page.locator('[data-testid="tab-chip"][data-type="contact"][data-resource="42"][data-active="true"]').waitFor();
  });

  test('the agent browser opens its session tab for good; the contact tab flashes green, then red', async () => {
    const page = await openChat();
    await inStore(page, 'tabs', (store) => store.openTab('contact', '42', { name: 'Ada' }, { preview: false }));
    await nextReply(301, { script: 'browser-session' });
    await send(page, 'look it up');
    const session = tabChip(page, 'browser_session', 'bs-9');
    await session.waitFor();
    assert.equal(await session.getAttribute('data-preview'), 'false');
    await page.locator('[data-testid="tab-chip"][data-type="contact"][data-resource="42"][data-halo="green"]').waitFor();
    await settled(page);

    await nextReply(301, { script: 'browser-session' });
    await send(page, 'fail');
    await page.locator('[data-testid="tab-chip"][data-type="contact"][data-resource="42"][data-halo="red"]').waitFor();
    await settled(page);
  });
});

describe('merge conflicts', () => {
  const openConflict = (page, id) => inStore(page, 'tabs', (store, id) => store.openTab('merge_conflict', id, {}, { preview: false }), id);

  test('a cancelled conflict closes its tab without an error', async () => {
    const page = await openSignedIn(env, acme, grace, { width: 1400, height: 900 });
    await openConflict(page, 'mc-9');
    await waitFor(async () => (await tabChip(page, 'merge_conflict', 'mc-9').count()) === 0, 'the conflict tab closed');
    assert.equal(await page.getByTestId('conflict-error').count(), 0);
  });

  test('an unknown conflict says the session expired and closes on request; one without conflicting fields says so', async () => {
    const page = await openSignedIn(env, acme, grace, { width: 1400, height: 900 });
    await openConflict(page, 'mc-404');
    await page.getByTestId('conflict-expired').getByText('This merge session has expired').waitFor();
    await page.getByTestId('conflict-close').click();
    await waitFor(async () => (await tabChip(page, 'merge_conflict', 'mc-404').count()) === 0, 'the expired tab closed');
    await openConflict(page, 'mc-3');
    await page.getByTestId('conflict-none').getByText('These contacts can be merged without any issues. Click "Proceed with Merge" to continue.').waitFor();
  });

  test('cancelling closes the tab, even when the server fails the cancel', async () => {
    const page = await openSignedIn(env, acme, grace, { width: 1400, height: 900 });
    await env.sim.control('POST', '/control/faults', { method: 'POST', path: '/api/merge-conflicts/mc-2/cancel', status: 500, count: 1 });
    await openConflict(page, 'mc-2');
    await page.getByTestId('conflict-view').waitFor();
    await page.getByTestId('conflict-cancel').click();
    await waitFor(async () => (await tabChip(page, 'merge_conflict', 'mc-2').count()) === 0, 'the conflict tab closed');
    await openConflict(page, 'mc-1');
    await page.getByTestId('conflict-cancel').click();
    await waitFor(async () => (await tabChip(page, 'merge_conflict', 'mc-1').count()) === 0, 'the cancelled conflict closed');
    const { requests } = await env.sim.control('GET', '/control/requests');
    assert.deepEqual(
      requests.filter((r) => r.path.endsWith('/cancel')).map((r) => [r.path, r.status]),
      [['/api/merge-conflicts/mc-2/cancel', 500], ['/api/merge-conflicts/mc-1/cancel', 200]],
    );
  });

  test('executing a merge that deleted contact 42 also closes that contact tab', async () => {
    const page = await openSignedIn(env, acme, grace, { width: 1400, height: 900 });
    await inStore(page, 'tabs', (store) => store.openTab('contact', '42', { name: 'Ada' }, { preview: false }));
    await openConflict(page, 'mc-1');
    await page.getByTestId('conflict-view').waitFor();
    assert.equal(await page.getByTestId('conflict-count').textContent(), '3 issue(s) need your attention');
    assert.equal(await page.getByTestId('conflict-field-email').locator('.text-subtitle-2').textContent(), 'Email Address');
    await page.getByTestId('conflict-email-source').click();
    await waitFor(async () => {
      const { requests } = await env.sim.control('GET', '/control/requests');
      return requests.some((r) => r.method === 'PUT' && r.path === '/api/merge-conflicts/mc-1' && r.body?.resolutions?.email === 'use_source');
    }, 'the choice stored');
    await page.getByTestId('conflict-proceed').click();
    await waitFor(async () => (await tabChip(page, 'merge_conflict', 'mc-1').count()) === 0, 'the conflict tab closed');
    await waitFor(async () => (await tabChip(page, 'contact', '42').count()) === 0, 'the deleted contact tab closed');
  });

  test("an agent's choice for another conflict leaves the open one as it is", async () => {
    const page = await openChat();
    await openConflict(page, 'mc-1');
    await page.getByTestId('conflict-view').waitFor();
    const chosen = () => page.locator('[data-testid="conflict-field-email"] .v-btn--active').textContent();
    assert.equal(await chosen(), 'ada.king@analytical.test');
    await nextReply(301, {
      steps: [
        { after_ms: 0, event: { type: 'tool_result', tool: 'resolveMergeConflict', success: true, iteration: 1, result: { action: 'update_conflict_resolution', conflict_id: 'mc-2', field: 'email', choice: 'use_source' } } },
        { after_ms: 40, event: { type: 'finish' } },
      ],
    });
    await send(page, 'resolve the other one');
    await settled(page);
    assert.equal(await chosen(), 'ada.king@analytical.test');

    await nextReply(301, { script: 'merge-resolution' });
    await send(page, 'now this one');
    await settled(page);
    await waitFor(async () => (await chosen()) === 'ada@analytical.test', "the agent's choice shown");
  });
});
