// The agent browser panel in the signed-in frame, through the host stand-in,
// against the simulator: the plan, a web session's screencast and its input,
// session events, stops that keep the record, history and the menu's way in.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asUser, browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';
import { fakeMicrophone } from './microphone.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = user('grace@acme.test');
const CHANNEL = 'private-tenant.acme--test';

const sent = async (method, path) => (await requestsTo(env.sim, path)).filter((r) => r.method === method);
const broadcast = (data) => env.sim.control('POST', '/control/events', { channel: CHANNEL, event: 'agent_browser.session', data });

async function openPanel(data = {}, { fresh = false } = {}) {
  const page = await openSignedIn(env, acme, grace, { fresh });
  await inStore(page, 'tabs', (tabs, data) => void tabs.openTab('native_browser_tab', 'list', { name_key: 'frame.agentBrowser', ...data }, { preview: false }), data);
  await page.getByTestId('session-row').first().waitFor();
  // The panel listens on the tenant channel once it has loaded its lists.
  await page.waitForFunction((name) => {
    const channel = window.Echo?.connector?.pusher?.channel(name);
    return channel?.subscribed === true && Object.keys(channel.callbacks?._callbacks ?? {}).some((k) => k.includes('agent_browser.session'));
  }, CHANNEL);
  return page;
}

// The host's agent views, as far as a loop through the stand-in needs them:
// every view command succeeds and every read answers with an empty page.
function agentViewsStandIn() {
  let bridge;
  const EMPTY = JSON.stringify({ url: 'about:blank', title: '', nodes: [], count: 0, shown: 0, truncated: false });
  Object.defineProperty(window, '__VASK_BRIDGE__', {
    configurable: true,
    get: () => bridge,
    set(value) {
      const invoke = value.invoke;
      bridge = {
        ...value,
        invoke(cmd, args) {
          if (cmd === 'agent_browser_read') {
            setTimeout(() => window.__hostEmit('agent-browser:result', { reqId: args.reqId, result: EMPTY }), 0);
            return Promise.resolve(null);
          }
          if (/^(agent_browser_|open_agent_browser$|close_agent_browser$|close_all_agent_browser$)/.test(cmd)) return Promise.resolve(null);
          return invoke(cmd, args);
        },
      };
    },
  });
}

const row = (page, id) => page.locator(`[data-testid="session-row"][data-session="${id}"]`);

describe('start page', () => {
  test('typing on within 700 ms plans once for the final text; four characters never plan', async () => {
    const page = await openPanel();
    const input = page.getByTestId('task-input').locator('textarea');
    await input.pressSequentially('abcd');
    await page.waitForTimeout(900);
    assert.deepEqual(await sent('POST', '/api/agent-browser/plan'), []);
    await input.pressSequentially(' and email the invoice', { delay: 30 });
    await page.getByTestId('plan-summary').waitFor();
    const plans = await sent('POST', '/api/agent-browser/plan');
    assert.deepEqual(plans.map((r) => r.body.task), ['abcd and email the invoice']);
    assert.equal(await page.getByTestId('tool-send_email').locator('input').isChecked(), true);
    assert.equal(await page.getByTestId('tool-create_invoice').locator('input').isChecked(), true);
    assert.equal(await page.getByTestId('tool-create_task').locator('input').isChecked(), false);
    // Hidden tools have no box.
    assert.equal(await page.getByTestId('tool-browser_drive').count(), 0);
  });

  test('in the desktop the catalogue switches on driving and every tool needing the desktop, web search and reading off; Start waits for it', async () => {
    await env.sim.control('POST', '/control/faults', { method: 'GET', path: '/api/agent-browser/tool-catalogue', delayMs: 4000, count: 1 });
    const page = await openSignedIn(env, acme, grace);
    await inStore(page, 'tabs', (tabs) => void tabs.openTab('native_browser_tab', 'list', { name_key: 'frame.agentBrowser' }, { preview: false }));
    await page.getByTestId('task-input').locator('textarea').fill('Find the cheapest trail shoes');
    await page.getByTestId('plan-summary').waitFor();
    assert.equal(await inStore(page, 'browserSessions', (s) => s.catalogueLoaded), false);
    assert.equal(await page.getByTestId('start-session').isDisabled(), true);
    await page.locator('[data-testid="start-session"]:not([disabled])').waitFor();
    assert.deepEqual(await inStore(page, 'browserSessions', (s) => [...s.enabled].sort()), ['browser_drive', 'create_job']);
    assert.equal(await page.getByTestId('tool-create_job').locator('input').isChecked(), true);
    assert.equal(await page.getByTestId('tool-web_search').count(), 0);
  });
});

describe('a web session', () => {
  test('its screencast: one address request, 1280 x 720 frames on one socket, and the canvas input as messages', async () => {
    const page = await openPanel();
    await row(page, 101).click();
    await page.getByTestId('session-dialog').waitFor();
    await page.getByTestId('cast-connecting').waitFor({ state: 'detached' });
    assert.deepEqual(await page.getByTestId('cast-canvas').evaluate((c) => [c.width, c.height]), [1280, 720]);
    assert.equal((await sent('GET', '/api/agent-browser/sessions/101/screencast-url')).length, 1);
    assert.equal((await sent('GET', '/api/agent-browser/sessions/101/screencast-url'))[0].query, '?quality=75&maxWidth=1280&fps=12');

    const canvas = page.getByTestId('cast-canvas');
    const box = await canvas.boundingBox();
    await canvas.click({ position: { x: box.width / 2, y: box.height / 4 } });
    await canvas.press('Shift');
    await canvas.press('a');
    // The pointer's move to the click goes too, so moves are left out of the count.
    const messages = await waitFor(async () => {
      const sent = (await env.sim.control('GET', '/control/screencast/inputs')).inputs.map((i) => i.message).filter((m) => m.type !== 'mousemove');
      return sent.length >= 3 && sent;
    }, 'three input messages besides moves');
    // Canvas pixels: the offset scaled from the displayed size to 1280 x 720.
    assert.equal(messages[0].type, 'click');
    assert.ok(Math.abs(messages[0].x - 640) <= 1 && Math.abs(messages[0].y - 180) <= 1, JSON.stringify(messages[0]));
    assert.deepEqual(messages.slice(1), [
      { type: 'key', key: 'Shift', code: 'ShiftLeft', keyCode: 16 },
      { type: 'text', text: 'a' },
    ]);
    // A status event for the open session does not start a second stream.
    await broadcast({ session_id: 101, kind: 'status', data: { status: 'running', tab_id: 'srv-101' } });
    await page.waitForTimeout(500);
    assert.equal((await sent('GET', '/api/agent-browser/sessions/101/screencast-url')).length, 1);
    await page.getByTestId('session-close').click();
    await page.getByTestId('session-dialog').waitFor({ state: 'detached' });
  });

  test('events: step labels, assets that open tabs, the budget, and done', async () => {
    const page = await openPanel();
    await env.sim.control('PUT', '/control/screencast/refuse', { on: true });
    await row(page, 101).click();
    assert.equal(await page.getByTestId('session-budget').textContent(), '$6.12 / $5.00 · 100%');
    assert.match(await page.getByTestId('budget-bar').getAttribute('class'), /budget-high/);
    await page.getByTestId('view-log').click();
    await broadcast({ session_id: 101, kind: 'step', data: { code: 'user_steer', kind: 'step', label: 'x', detail: 'check returns', t: '2026-01-01T10:00:00Z', ms: 12 } });
    await broadcast({ session_id: 101, kind: 'step', data: { code: 'brand_new_code', kind: 'step', label: 'x', detail: '<b>bold</b>', t: '2026-01-01T10:00:01Z', ms: 5 } });
    await waitFor(async () => (await page.getByTestId('action-step').count()) === 5, 'two more steps');
    const labels = await page.getByTestId('action-step').locator('.v-list-item-title').allTextContents();
    assert.deepEqual(labels.slice(-2), ['Steered by you', 'Working…']);
    // Page text is shown as text, never as markup.
    assert.equal(await page.getByTestId('action-step').last().locator('b').count(), 0);
    await broadcast({ session_id: 101, kind: 'asset', data: { type: 'file', id: 9002, label: 'Quote.pdf' } });
    await page.getByTestId('session-asset').filter({ hasText: 'Quote.pdf' }).click();
    await waitFor(async () => (await inStore(page, 'tabs', (tabs) => tabs.activeTab?.type + ':' + tabs.activeTab?.resource_id)) === 'file:9002', 'the file tab');
    await inStore(page, 'tabs', (tabs) => {
      const tab = tabs.tabs.find((t) => t.type === 'native_browser_tab');
      tabs.setActiveTab(tab.id);
    });
    await broadcast({ session_id: 101, kind: 'cost', data: { cost_usd_cents: 200 } });
    await broadcast({ session_id: 101, kind: 'status', data: { status: 'done', summary: 'Found the cheapest supplier.' } });
    await waitFor(async () => (await row(page, 101).getByTestId('session-row-status').textContent()).trim() === 'Done', 'the row done');
    assert.match(await row(page, 101).getByTestId('session-row-line').textContent(), /Cost: \$2\.00/);
  });
});

describe('stops', () => {
  test('from a row and from the dialog a stop cancels and keeps the record', async () => {
    const page = await openPanel();
    await row(page, 101).getByTestId('session-row-stop').click();
    await page.getByTestId('stop-confirm-action').click();
    await waitFor(async () => (await row(page, 101).getByTestId('session-row-status').textContent()).trim() === 'Stopped', 'stopped');
    assert.deepEqual(await sent('DELETE', '/api/agent-browser/sessions/101'), []);
    assert.deepEqual((await sent('POST', '/api/agent-browser/sessions/101/control')).map((r) => r.body), [{ action: 'cancel' }]);

    await asUser(env.sim, acme, grace, 'POST', '/api/agent-browser/sessions', { task: 'Find a tiler', enabled_tools: ['web_search'], env: 'web' });
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('agent-browser:open-session', { detail: { id: 103 } })));
    await page.getByTestId('session-cancel').click();
    await page.getByTestId('stop-confirm-action').click();
    await waitFor(async () => (await page.getByTestId('session-status').textContent()).trim() === 'Stopped', 'the dialog shows Stopped');
    assert.equal((await page.getByTestId('session-task').textContent()).trim(), 'Find a tiler');
    assert.deepEqual(await sent('DELETE', '/api/agent-browser/sessions/103'), []);
  });
});

describe('ways in', () => {
  test('history pages through its rows; a row opens that session', async () => {
    const page = await openPanel();
    await page.getByTestId('history-open').click();
    await page.getByTestId('history-row').first().waitFor();
    assert.equal((await page.getByTestId('history-page').textContent()).trim(), '1 / 3');
    assert.equal(await page.getByTestId('history-prev').isDisabled(), true);
    await page.getByTestId('history-next').click();
    await page.getByTestId('history-next').click();
    await waitFor(async () => (await page.getByTestId('history-page').textContent()).trim() === '3 / 3', 'page 3');
    assert.equal(await page.getByTestId('history-next').isDisabled(), true);
    assert.equal(await page.getByTestId('history-row').count(), 3);
    await page.getByTestId('history-row').first().click();
    await page.getByTestId('session-dialog').waitFor();
    assert.deepEqual((await sent('GET', '/api/agent-browser/history')).map((r) => r.query), ['?page=1', '?page=2', '?page=3']);
  });

  test('the menu opens a session by its id, and an event for an unknown session reloads the list once', async () => {
    const page = await openPanel();
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('agent-browser:open-session', { detail: { id: '102' } })));
    await page.getByTestId('session-dialog').waitFor();
    assert.equal((await page.getByTestId('session-task').textContent()).trim(), 'Download the March statements');
    await page.getByTestId('session-close').click();
    const before = (await sent('GET', '/api/agent-browser/sessions')).length;
    for (let i = 0; i < 5; i++) await broadcast({ session_id: 7000 + i, kind: 'step', data: { code: 'working', t: String(i) } });
    await broadcast({ session_id: 7000, kind: 'status', data: { status: 'running' } });
    await waitFor(async () => (await sent('GET', '/api/agent-browser/sessions')).length > before, 'a reload');
    await page.waitForTimeout(600);
    // The panel's reload and the navigation menu's, each at most once.
    assert.ok((await sent('GET', '/api/agent-browser/sessions')).length - before <= 2);
  });

  test('an open-session event while the panel loads its lists still opens that session; a panel closed while loading adds no channel handler', async () => {
    const page = await openSignedIn(env, acme, grace);
    const handlers = () =>
      page.evaluate((name) => {
        const callbacks = window.Echo?.connector?.pusher?.channel(name)?.callbacks?._callbacks ?? {};
        return Object.entries(callbacks)
          .filter(([key]) => key.includes('agent_browser.session'))
          .reduce((n, [, list]) => n + list.length, 0);
      }, CHANNEL);
    const openTab = () => inStore(page, 'tabs', (tabs) => void tabs.openTab('native_browser_tab', 'list', { name_key: 'frame.agentBrowser' }, { preview: false }));
    const closeTab = () => inStore(page, 'tabs', (tabs) => tabs.closeTab(tabs.getTab('native_browser_tab', 'list').id));
    const slowList = () => env.sim.control('POST', '/control/faults', { method: 'GET', path: '/api/agent-browser/sessions', delayMs: 3000, count: 1 });
    // The navigation menu's own handler may be there before the panel's.
    await page.waitForFunction((name) => window.Echo?.connector?.pusher?.channel(name)?.subscribed === true, CHANNEL);
    const before = await handlers();

    await slowList();
    await openTab();
    await page.getByTestId('browser-tab').waitFor();
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('agent-browser:open-session', { detail: { id: '102' } })));
    await page.getByTestId('session-dialog').waitFor();
    // the dialog may open before the slow list has brought the session's record
    await page.getByTestId('session-task').filter({ hasText: 'Download the March statements' }).waitFor();
    assert.equal((await page.getByTestId('session-task').textContent()).trim(), 'Download the March statements');
    await page.getByTestId('session-close').click();
    await closeTab();
    await page.getByTestId('browser-tab').waitFor({ state: 'detached' });
    assert.equal(await handlers(), before);

    await slowList();
    await openTab();
    await page.getByTestId('browser-tab').waitFor();
    await closeTab();
    await page.getByTestId('browser-tab').waitFor({ state: 'detached' });
    await waitFor(async () => (await sent('GET', '/api/agent-browser/sessions')).length >= 2, 'the slow list asked for');
    await page.waitForTimeout(3500);
    assert.equal(await handlers(), before);
  });
});

describe('steering', () => {
  test('the task field keeps the focus and the keys when the chat panel opens late', async () => {
    // The chat panel's code is held back, as on a loaded machine, until the user is in the task field.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await env.context.route(/\/ChatPanel-[^/]*\.js$/, async (route) => {
      await held;
      await route.continue();
    });
    // a page loaded under the held route
    const page = await openSignedIn(env, acme, grace, { fresh: true });
    await inStore(page, 'tabs', (tabs) => void tabs.openTab('native_browser_tab', 'list', { name_key: 'frame.agentBrowser' }, { preview: false }));
    // A chosen chat opens the panel.
    await inStore(page, 'agent', (agent) => agent.selectAgent(301));
    const field = page.getByTestId('task-input').locator('textarea');
    await field.click();
    release();
    await page.getByTestId('chat-panel').waitFor();
    assert.equal(await field.evaluate((el) => el === document.activeElement), true);
    await page.keyboard.insertText('A steered errand');
    assert.equal(await field.inputValue(), 'A steered errand');
  });

  test('a steer recorded on the microphone is sent as steer.webm with its length, lands in the field and goes with the next request', async () => {
    await fakeMicrophone(env.context);
    await env.context.addInitScript(agentViewsStandIn);
    await env.sim.control('POST', '/control/planner', { script: 'never-done', task_contains: 'steered errand' });
    await env.sim.control('PUT', '/control/agents/transcript', { text: ' take the cheapest ' });
    // the microphone and the views' stand-in come with a newly loaded page
    const page = await openPanel({}, { fresh: true });
    // Recording needs a current agent.
    await inStore(page, 'agent', (agent) => agent.selectAgent(301));
    await page.getByTestId('task-input').locator('textarea').fill('A steered errand');
    // the plan waits out the typing pause and a planner round trip, slow on a loaded machine
    await page.getByTestId('plan-summary').waitFor({ timeout: 30000 }).catch(async (error) => {
      const plans = (await requestsTo(env.sim, '/api/agent-browser/plan')).map((r) => [r.status, r.body]);
      const state = await inStore(page, 'browserSessions', (s) => ({ plan: s.plan, planning: s.planning, catalogue: s.catalogueLoaded, desktop: s.desktop }));
      // Whether the typed task is still in the field the panel reads, and the panel still the active tab.
      const field = await page.evaluate(() => [...document.querySelectorAll('[data-testid="task-input"] textarea')].map((t) => t.value));
      const active = await inStore(page, 'tabs', (tabs) => tabs.activeTab?.type);
      throw new Error(
        `no plan shown; plan requests ${JSON.stringify(plans)}, store ${JSON.stringify(state)}, field ${JSON.stringify(field)}, active tab ${active}, page errors ${JSON.stringify(page.errors)}`,
        { cause: error },
      );
    });
    await page.locator('[data-testid="start-session"]:not([disabled])').click();
    await page.getByTestId('steer-form').waitFor();
    const field = page.getByTestId('steer-input').locator('input');
    const from = Date.now();
    await page.locator('[data-testid="steer-record"]:not([disabled])').click();
    await page.locator('[data-testid="steer-input"] input[placeholder="Listening…"]').waitFor();
    await page.waitForTimeout(1000);
    await page.getByTestId('steer-record').click();
    const took = (Date.now() - from) / 1000;
    await waitFor(async () => (await field.inputValue()) === 'take the cheapest', 'the transcript in the field');
    const [recording] = await sent('POST', '/api/agents/301/transcribe');
    assert.deepEqual(recording.body.files.map((f) => [f.field, f.filename]), [['audio', 'steer.webm']]);
    // At least the second it was left listening, at most the time from one click to the other.
    const seconds = Number(recording.body.fields.duration_seconds);
    assert.ok(seconds >= 0.9 && seconds <= took + 0.2, `${seconds} s recorded in ${took} s`);

    await page.getByTestId('steer-send').click();
    assert.equal(await field.inputValue(), '');
    const steers = async () => (await env.sim.control('GET', '/control/planner/runs')).runs.map((r) => r.body.steer);
    await waitFor(async () => (await steers()).includes('take the cheapest'), 'the steer sent');
    // Sent once: the requests after it carry none.
    await waitFor(async () => (await steers()).lastIndexOf('take the cheapest') < (await steers()).length - 1, 'a later request');
    assert.deepEqual((await steers()).filter((s) => s !== null), ['take the cheapest']);
  });
});
