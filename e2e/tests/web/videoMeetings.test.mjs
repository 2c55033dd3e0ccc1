// The video-meeting connection panels in Chromium against the simulator: what
// each provider state shows, the status read again when the window regains
// focus, and Disconnect.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { request } from 'node:https';
import { readFileSync } from 'node:fs';
import { requestsTo, setUp } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';

let env;
let acme;
let grace;
before(async () => {
  env = await setUp({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
  acme = env.sim.workspaces[0];
  grace = acme.users.find((u) => u.email === 'grace@acme.test');
});
afterEach(() => env.reset());
after(() => env?.tearDown());

const openTab = (page, type, id, data = {}) => inStore(page, 'tabs', (tabs, [type, id, data]) => void tabs.openTab(type, id, data, { preview: false }), [type, id, data]);
const statusLoads = async () => (await requestsTo(env.sim, '/api/video-meetings/status')).length;

function call(method, path, body, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = request(new URL(path, acme.origin), { method, ca: readFileSync(env.sim.caPath), headers }, (res) => {
      let text = '';
      res.on('data', (c) => (text += c));
      res.on('end', () => resolve({ status: res.statusCode, text }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

/** Connects Zoom for Grace the way the provider's sign-in page does, outside the page. */
async function connectZoomElsewhere() {
  const { text } = await call('GET', '/api/video-meetings/zoom/connect', undefined, { Authorization: `Bearer ${grace.token}`, Accept: 'application/json' });
  const state = new URL(JSON.parse(text).redirect).searchParams.get('state');
  const done = await call('POST', '/__provider/meetings/zoom', `state=${state}`, { 'Content-Type': 'application/x-www-form-urlencoded' });
  assert.equal(done.status, 302);
}

describe('video-meeting panels', () => {
  test('a provider not set up says so; one not connected offers Connect', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'native_teams', 'teams', { name: 'Teams' });
    await page.getByTestId('video-meeting-not-configured').filter({ hasText: 'Not set up yet. Ask your administrator.' }).waitFor();
    assert.equal(await page.getByTestId('video-meeting-title').textContent(), 'Microsoft Teams');
    await openTab(page, 'native_zoom', 'zoom', { name: 'Zoom' });
    await page.getByTestId('video-meeting-not-connected').filter({ hasText: 'No Zoom account connected' }).waitFor();
    assert.equal((await page.getByTestId('video-meeting-connect').textContent()).trim(), 'Connect to Zoom');
    assert.equal(await page.locator('[data-testid="video-meeting"] img').first().getAttribute('src'), '/img/extensions/zoom.svg');
    assert.deepEqual(page.errors, []);
  });

  test('the status is read again when the window regains focus; Disconnect ends the connection', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'native_zoom', 'zoom', { name: 'Zoom' });
    await page.getByTestId('video-meeting-connect').waitFor();
    const before = await statusLoads();
    await connectZoomElsewhere();
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.getByTestId('video-meeting-email').filter({ hasText: 'grace@acme.test' }).waitFor();
    assert.equal(await statusLoads(), before + 1);

    await page.getByTestId('video-meeting-disconnect').click();
    await page.getByTestId('video-meeting-connect').waitFor();
    assert.equal((await requestsTo(env.sim, '/api/video-meetings/zoom')).filter((r) => r.method === 'DELETE').length, 1);

    // once the panel is closed, focus reads nothing
    await inStore(page, 'tabs', (tabs) => tabs.closeTab(tabs.activeTabId));
    await page.getByTestId('video-meeting').waitFor({ state: 'detached' });
    const closed = await statusLoads();
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.waitForTimeout(300);
    assert.equal(await statusLoads(), closed);
  });
});
