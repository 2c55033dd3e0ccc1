// The live view's stream: the screenshot fallback while it is refused, the
// reconnect after a drop, and nothing asked of the server once the view has gone.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { inStore, openSignedIn } from './signedIn.mjs';
import { liveSuite } from './liveViewSuite.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, grace, sent, requests, openLive, openConnected } = await liveSuite();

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
