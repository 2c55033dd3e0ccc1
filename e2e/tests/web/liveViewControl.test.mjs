// The live view's input only while the user is in control, the agent's events
// of this session only, and End Session closing its own tab with nothing
// asked of the server after.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { inStore } from './signedIn.mjs';
import { liveSuite } from './liveViewSuite.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, SESSION, sent, requests, logEntries, openConnected, sendSnapshot } = await liveSuite();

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
