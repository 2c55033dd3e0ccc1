// Shared by the live view's browser tests: one signed-in suite against the
// simulator's server browser session bt-1, and the ways to open and read it.
import { browserSuite } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';

export async function liveSuite() {
  const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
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

  return { env, acme, grace, SESSION, requests, sent, logEntries, openLive, openConnected, navigateTo, sendSnapshot };
}
