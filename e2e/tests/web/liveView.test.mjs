// The live view of a server browser session against the simulator: its
// address rules, history and suggestions, the stream with its screenshot
// fallback and reconnect, input only in control, the agent's events of this
// session only, and End Session closing its own tab. Nothing is asked of the
// server once the view has ended or gone.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' } });
const grace = user('grace@acme.test');
const SESSION = '/api/browser-tab/sessions/bt-1';

const requests = async (prefix = SESSION) => (await env.sim.control('GET', '/control/requests')).requests.filter((r) => r.path.startsWith(prefix));
const sent = async (method, suffix) => (await requests()).filter((r) => r.method === method && r.path === SESSION + suffix);
const logEntries = (page) =>
  page.getByTestId('live-log-entry').evaluateAll((rows) =>
    rows.map((row) => ({
      action: row.querySelector('[data-testid="live-log-action"]').textContent.trim(),
      detail: row.querySelector('[data-testid="live-log-detail"]').textContent.trim(),
      success: row.querySelector('[data-success]').dataset.success === 'yes',
    })),
  );

async function openLive(page, id = 'bt-1') {
  await inStore(page, 'tabs', (tabs, id) => void tabs.openTab('browser_session', id, { name: 'Agent Browser', session: { id } }, { preview: false }), id);
  await page.getByTestId('live-view').waitFor();
}

async function openConnected() {
  const page = await openSignedIn(env, acme, grace, { width: 1000, height: 900 });
  await openLive(page);
  await page.getByTestId('live-badge').waitFor();
  await page.getByTestId('live-canvas').waitFor();
  // The picture is there; further frames would only keep the simulator's encoder busy.
  await env.sim.control('PUT', '/control/screencast/stall', { on: true });
  await page.getByTestId('live-log-toggle').click();
  return page;
}

const navigateTo = async (page, text) => {
  const field = page.getByTestId('live-address').locator('input');
  await field.fill(text);
  await field.press('Enter');
};

const sendSnapshot = (data) => env.sim.control('POST', '/control/events', { channel: 'private-tenant.acme--test', event: 'browser.snapshot', data });

describe('the address bar', () => {
  test('normalises what is typed, logs it without the scheme, and keeps a history without repeats', async () => {
    const page = await openConnected();
    assert.equal(await page.getByTestId('live-address').locator('input').inputValue(), 'shop.test/');
    const cases = [
      ['wikipedia', 'https://wikipedia.com'],
      ['shop.test/p?q=1', 'https://shop.test/p?q=1'],
      ['HTTP://Docs.test', 'HTTP://Docs.test'],
      ['wikipedia', 'https://wikipedia.com'],
    ];
    for (const [i, [text, url]] of cases.entries()) {
      await navigateTo(page, text);
      await waitFor(async () => (await sent('POST', '/navigate')).length === i + 1, `navigation ${i + 1}`);
      assert.deepEqual((await sent('POST', '/navigate'))[i].body, { url });
    }
    await page.getByTestId('live-navigating').waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('live-address').locator('input').inputValue(), 'wikipedia.com');
    const navigations = (await logEntries(page)).filter((e) => e.action === 'Navigate');
    assert.deepEqual(navigations.map((e) => e.detail), ['wikipedia.com', 'Docs.test', 'shop.test/p?q=1', 'wikipedia.com']);

    // Suggestions: the history entries holding the text, each once, newest first.
    const field = page.getByTestId('live-address').locator('input');
    await field.fill('');
    await field.focus();
    await field.fill('TEST');
    await page.getByTestId('live-suggestions').waitFor();
    assert.deepEqual(await page.getByTestId('live-suggestion').allInnerTexts(), ['Docs.test', 'shop.test/p?q=1']);
    await page.getByTestId('live-suggestion').nth(1).click();
    await waitFor(async () => (await sent('POST', '/navigate')).length === 5, 'the suggestion to navigate');
    assert.deepEqual((await sent('POST', '/navigate'))[4].body, { url: 'https://shop.test/p?q=1' });
  });

  test('a refused address is logged as failed with the server’s error; an empty field sends nothing', async () => {
    const page = await openConnected();
    await navigateTo(page, 'best shoes 2026');
    await waitFor(async () => (await logEntries(page)).some((e) => e.action === 'Navigate' && !e.success), 'the failed navigation');
    assert.deepEqual((await sent('POST', '/navigate'))[0].body, { url: 'https://best shoes 2026' });
    assert.equal((await logEntries(page)).find((e) => e.action === 'Navigate').detail, 'This address cannot be opened.');
    await navigateTo(page, '   ');
    await page.waitForTimeout(300);
    assert.equal((await sent('POST', '/navigate')).length, 1);
  });
});

describe('the stream', () => {
  test('a refused stream shows the overlay and polls screenshots every 3 s; a click on the overlay connects', async () => {
    await env.sim.control('PUT', '/control/screencast/refuse', { on: true });
    const page = await openSignedIn(env, acme, grace);
    await openLive(page);
    await page.getByTestId('live-error').getByText('Stream disconnected. Click to retry.').waitFor();
    await page.getByTestId('live-screenshot').waitFor();
    const first = (await sent('GET', '/screenshot')).length;
    await waitFor(async () => (await sent('GET', '/screenshot')).length >= first + 2, 'two more screenshots', 9000);
    await env.sim.control('PUT', '/control/screencast/refuse', { on: false });
    await page.getByTestId('live-error').click();
    await page.getByTestId('live-badge').waitFor();
    await page.getByTestId('live-canvas').waitFor();
    // Polling stops once the socket is open.
    const settled = (await sent('GET', '/screenshot')).length;
    await page.waitForTimeout(3500);
    assert.equal((await sent('GET', '/screenshot')).length, settled);
    assert.equal(await page.getByTestId('live-canvas').evaluate((c) => `${c.width}x${c.height}`), '1280x720');
  });

  test('a connected stream that drops connects again after 3 s', async () => {
    const page = await openConnected();
    assert.equal((await sent('GET', '/screencast-url')).length, 1);
    const [url] = await sent('GET', '/screencast-url');
    assert.deepEqual(Object.fromEntries(new URLSearchParams(url.query)), { quality: '80', maxWidth: '1280', fps: '15' });
    await env.sim.control('POST', '/control/screencast/drop');
    await page.getByTestId('live-badge').waitFor({ state: 'detached' });
    const dropped = Date.now();
    await waitFor(async () => (await sent('GET', '/screencast-url')).length === 2, 'the reconnect', 8000);
    assert.ok(Date.now() - dropped >= 2500, `reconnected after ${Date.now() - dropped} ms`);
    await page.getByTestId('live-badge').waitFor();
    // The socket is receive-only: nothing was sent on it.
    const { inputs } = await env.sim.control('GET', '/control/screencast/inputs');
    assert.deepEqual(inputs.filter((i) => i.kind === 'bt'), []);
  });

  test('after unmount nothing more is asked, not even by the reconnect of our own close', async () => {
    const page = await openConnected();
    await inStore(page, 'tabs', (tabs) => tabs.closeTab(tabs.getTab('browser_session', 'bt-1').id));
    await page.getByTestId('live-view').waitFor({ state: 'detached' });
    const after = (await requests()).length;
    await page.waitForTimeout(4500);
    assert.equal((await requests()).length, after);
  });
});

describe('control and input', () => {
  test('clicks, wheel and keys do nothing until the user takes control; clicks go in canvas pixels', async () => {
    const page = await openConnected();
    const canvas = page.getByTestId('live-canvas');
    const box = await canvas.boundingBox();
    assert.ok(box.width < 1280, 'the canvas is shown smaller than its pixels');
    await canvas.click({ position: { x: box.width / 2, y: box.height / 4 } });
    await page.mouse.wheel(0, 300);
    await page.getByTestId('live-view').press('a');
    await page.waitForTimeout(300);
    assert.deepEqual([...(await sent('POST', '/click-at')), ...(await sent('POST', '/scroll')), ...(await sent('POST', '/keyboard'))], []);

    await page.getByTestId('live-control').click();
    await page.getByTestId('live-banner').getByText("You're in control").waitFor();
    await canvas.click({ position: { x: box.width / 2, y: box.height / 4 } });
    await waitFor(async () => (await sent('POST', '/click-at')).length === 1, 'the click');
    const { x, y } = (await sent('POST', '/click-at'))[0].body;
    assert.ok(Math.abs(x - 640) <= 2 && Math.abs(y - 180) <= 2, `clicked at ${x}, ${y}`);
    await canvas.hover();
    await page.mouse.wheel(0, 120.4);
    await waitFor(async () => (await sent('POST', '/scroll')).length === 1, 'the scroll');
    assert.deepEqual((await sent('POST', '/scroll'))[0].body, { deltaX: 0, deltaY: 120 });

    // The typed text is sent; the log says only how long it was.
    const keys = page.getByTestId('live-key-text').locator('input');
    await keys.fill('hunter2-secret');
    await keys.press('Enter');
    await keys.press('Enter');
    await page.getByTestId('live-key-esc').click();
    await waitFor(async () => (await sent('POST', '/keyboard')).length === 3, 'the keys');
    assert.deepEqual((await sent('POST', '/keyboard')).map((r) => r.body), [{ text: 'hunter2-secret' }, { key: 'Enter' }, { key: 'Escape' }]);
    const log = await logEntries(page);
    assert.deepEqual(log.find((e) => e.action === 'Type'), { action: 'Type', detail: '14 characters', success: true });
    assert.equal(JSON.stringify(log).includes('hunter2'), false);
    assert.deepEqual(log.find((e) => e.action === 'Take Control'), { action: 'Take Control', detail: 'User', success: true });
    assert.match(log.find((e) => e.action === 'Click').detail, /^\(\d+, \d+\)$/);
  });
});

describe('agent events and ending', () => {
  test('only this session’s events are logged; one with an address updates the field and history', async () => {
    const page = await openConnected();
    const before = (await logEntries(page)).length;
    await sendSnapshot({ session_id: 'bt-2', payload: { action: 'Click', success: true, url: 'https://other.test/' } });
    await sendSnapshot({ session_id: 'bt-1', payload: { action: 'Fill', success: false, ref: 'e12' } });
    await sendSnapshot({ session_id: 'bt-1', payload: { url: 'https://shop.test/basket' } });
    await waitFor(async () => (await logEntries(page)).length === before + 2, 'two entries');
    const [update, fill] = await logEntries(page);
    assert.deepEqual(update, { action: 'Update', detail: 'shop.test/basket', success: true });
    assert.deepEqual(fill, { action: 'Fill', detail: 'e12', success: false });
    assert.equal(await page.getByTestId('live-address').locator('input').inputValue(), 'shop.test/basket');
    // The stream is up, so no screenshot follows.
    const shots = (await sent('GET', '/screenshot')).length;
    await page.waitForTimeout(2500);
    assert.equal((await sent('GET', '/screenshot')).length, shots);
  });

  test('End Session deletes the session and closes its own tab even after a switch; nothing is asked after', async () => {
    const page = await openConnected();
    await inStore(page, 'tabs', (tabs) => void tabs.openTab('native_mcp_gateway', 'native_mcp_gateway', {}, { preview: false }));
    await inStore(page, 'tabs', (tabs) => void tabs.openTab('browser_session', 'bt-1', {}, { preview: false }));
    await page.getByTestId('live-badge').waitFor();
    await env.sim.control('POST', '/control/faults', { method: 'DELETE', path: SESSION, delayMs: 800, count: 1 });
    await page.getByTestId('live-end').click();
    await inStore(page, 'tabs', (tabs) => void tabs.openTab('native_mcp_gateway', 'native_mcp_gateway', {}, { preview: false }));
    await waitFor(async () => (await sent('DELETE', '')).length === 1, 'the delete');
    await waitFor(async () => !(await inStore(page, 'tabs', (tabs) => tabs.hasTab('browser_session', 'bt-1'))), 'its tab to close');
    const active = await inStore(page, 'tabs', (tabs) => [tabs.activeTab?.type, tabs.hasTab('native_mcp_gateway', 'native_mcp_gateway')]);
    assert.deepEqual(active, ['native_mcp_gateway', true]);
    const after = (await requests()).length;
    await page.waitForTimeout(4000);
    assert.equal((await requests()).length, after);
  });
});
