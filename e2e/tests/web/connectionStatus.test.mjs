// The connection status against the simulator: three server failures within
// 30 s cover the page with "Service unavailable"; two do not.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite } from './harness.mjs';
import { frameServicesUp, openSignedIn } from './signedIn.mjs';

const { env, acme, user } = await browserSuite();
const ada = user('ada@acme.test');

/** Calls the workspace through the page's global client, as its own views do. */
const hitBalance = (page) => page.evaluate(() => window.axios.get('/api/billing/balance').then(() => 'ok', (e) => e.response?.status ?? 'network'));

describe('connection status', () => {
  test('"Service unavailable" after the third server failure, "Try now" lifts it once the server answers', async () => {
    // The detector stays quiet for 20 s after it starts, with the frame's
    // other services (the extensions store among them), a moment after the frame.
    const page = await openSignedIn(env, acme, ada);
    await frameServicesUp(page);
    await page.waitForTimeout(21_000);

    await env.sim.control('POST', '/control/faults', { method: 'GET', path: '/api/billing/balance', status: 502 });
    assert.equal(await hitBalance(page), 502);
    assert.equal(await hitBalance(page), 502);
    assert.equal(await page.getByTestId('outage-overlay').count(), 0, 'two failures are not an outage');
    assert.equal(await hitBalance(page), 502);
    await page.getByTestId('outage-overlay').waitFor();
    assert.equal(await page.getByTestId('outage-title').textContent(), 'Service unavailable');

    await env.sim.control('DELETE', '/control/faults');
    await page.getByTestId('outage-retry').click();
    await page.getByTestId('outage-overlay').waitFor({ state: 'detached' });
  });
});
