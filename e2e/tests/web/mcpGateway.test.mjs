// The MCP gateway's list and editor in the signed-in frame against the
// simulator: what each save sends, the tool selection, the connection test,
// OAuth through the system browser, the history and managed servers. No
// OAuth secret may appear in any request or answer.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { request } from 'node:https';
import { browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';
import { openedAddresses, recordShellOpen } from './shellOpen.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = user('grace@acme.test');

const SECRETS = ['client_secret', 'access_token', 'refresh_token', 'seeded-client-secret-value', 'shop-api-key-value'];

const openTab = (page, type, id, data = {}) =>
  inStore(page, 'tabs', (tabs, [type, id, data]) => void tabs.openTab(type, id, data, { preview: false }), [type, id, data]);
const activeTab = (page) => inStore(page, 'tabs', (tabs) => ({ type: tabs.activeTab?.type, id: tabs.activeTab?.resource_id, data: tabs.activeTab?.data }));
const sent = async (method, path) => (await requestsTo(env.sim, path)).filter((r) => r.method === method);

/** Every MCP and vault answer the page reads, and every body it sends, kept for the secret check. */
function watchTraffic(page) {
  const seen = [];
  // The simulator's log blanks secret-named fields ("oauth" among them), so bodies are read here.
  seen.bodies = [];
  page.on('request', (req) => {
    if (/\/api\/mcp-servers/.test(req.url()) && req.postData()) seen.bodies.push({ method: req.method(), url: req.url(), body: req.postDataJSON() });
  });
  page.on('response', async (response) => {
    const url = response.url();
    if (!/\/api\/(mcp-servers|password-vault)/.test(url)) return;
    seen.push(`${response.request().method()} ${url} ${response.request().postData() ?? ''}`);
    try {
      seen.push(await response.text());
    } catch {}
  });
  return seen;
}

const assertNoSecrets = (seen) => {
  for (const text of seen) for (const word of SECRETS) assert.equal(text.includes(word), false, `${word} in ${text.slice(0, 200)}`);
};

async function openEditor(page, id, name = 'Server') {
  await openTab(page, 'mcp_server_item', id, { name });
  await page.getByTestId('mcp-server-view').waitFor();
}

async function choose(page, field, option) {
  await page.getByTestId(field).click();
  await page.getByRole('option', { name: option, exact: true }).click();
}

describe('the server list', () => {
  test('lists every server, filters by status and opens a server as a preview tab', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'native_mcp_gateway', 'native_mcp_gateway', { name: 'MCP Gateway' });
    const table = page.getByTestId('mcp-table');
    await table.getByTestId('mcp-row-mcp-4').waitFor();
    const rows = () => table.locator('[data-testid^="mcp-row-"]').evaluateAll((els) => els.map((e) => e.dataset.testid));
    assert.equal((await rows()).length, 4);
    assert.equal(await page.getByTestId('mcp-status-mcp-2').innerText(), 'Error');
    assert.match(await table.getByTestId('mcp-row-mcp-1').innerText(), /Fixture Shop\s+https:\/\/127\.0\.0\.1:\d+\/__fixture\/mcp/);

    for (const [filter, expected] of [
      ['active', ['mcp-row-mcp-1', 'mcp-row-mcp-3']],
      ['error', ['mcp-row-mcp-2']],
      ['all', ['mcp-row-mcp-1', 'mcp-row-mcp-2', 'mcp-row-mcp-3', 'mcp-row-mcp-4']],
    ]) {
      await page.getByTestId(`mcp-filter-${filter}`).click();
      await waitFor(async () => JSON.stringify((await rows()).sort()) === JSON.stringify(expected), `the ${filter} filter`);
    }

    await table.getByTestId('mcp-row-mcp-2').click();
    await page.getByTestId('mcp-server-view').waitFor();
    const tab = await inStore(page, 'tabs', (tabs) => ({ type: tabs.activeTab.type, id: tabs.activeTab.resource_id, name: tabs.activeTab.data.name, preview: tabs.activeTab.is_preview }));
    assert.deepEqual(tab, { type: 'mcp_server_item', id: 'mcp-2', name: 'Web Search', preview: true });
    assert.deepEqual(page.errors, []);
  });

  test('with no servers it says so and offers Add Server, which opens a new editor', async () => {
    await env.sim.control('POST', '/control/faults', { method: 'GET', path: '/api/mcp-servers', status: 200, body: { data: [] } });
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'native_mcp_gateway', 'native_mcp_gateway');
    await page.getByTestId('mcp-empty').getByText('No MCP servers configured').waitFor();
    await page.getByTestId('mcp-empty-add').click();
    await page.getByTestId('mcp-presets').waitFor();
    assert.deepEqual(await activeTab(page), { type: 'mcp_server_item', id: 'new', data: { name: 'New Server', isNew: true } });
  });
});

describe('saving a server', () => {
  test('a new server is posted once for a double Save, its tab takes the id, and the next Save is a PUT', async () => {
    const page = await openSignedIn(env, acme, grace);
    const seen = watchTraffic(page);
    await env.sim.control('POST', '/control/faults', { method: 'POST', path: '/api/mcp-servers', delayMs: 600, count: 1 });
    await openTab(page, 'mcp_server_item', 'new', { name: 'New Server', isNew: true });
    await page.getByTestId('mcp-preset-github').click();
    assert.equal(await page.getByTestId('mcp-endpoint').locator('input').inputValue(), 'https://api.githubcopilot.com/mcp/');
    await page.getByTestId('mcp-preset-custom').click();
    assert.equal(await page.getByTestId('mcp-name').locator('input').inputValue(), '');
    await page.getByTestId('mcp-name').locator('input').fill('Docs');
    await page.getByTestId('mcp-endpoint').locator('input').fill('https://docs.example.com/mcp');
    await page.getByTestId('mcp-save').dblclick();
    await page.getByTestId('mcp-saving').waitFor({ state: 'detached' });
    await waitFor(async () => (await activeTab(page)).id !== 'new', 'the tab to take the new id');
    const posts = await sent('POST', '/api/mcp-servers');
    assert.equal(posts.length, 1);
    const tab = await activeTab(page);
    assert.match(tab.id, /^mcp-\d+$/);
    assert.equal(tab.data.isNew, false);
    assert.equal(tab.data.name, 'Docs');

    await page.getByTestId('mcp-name').locator('input').fill('Docs 2');
    await page.getByTestId('mcp-save').click();
    await waitFor(async () => (await sent('PUT', `/api/mcp-servers/${tab.id}`)).length === 1, 'the PUT');
    assert.equal((await sent('POST', '/api/mcp-servers')).length, 1);
    assertNoSecrets(seen);
  });

  test('an oauth2 server is saved with no vault entry, split scopes and no secret unless one is typed', async () => {
    const page = await openSignedIn(env, acme, grace);
    const seen = watchTraffic(page);
    await openEditor(page, 'mcp-1', 'Fixture Shop');
    await waitFor(async () => (await page.getByTestId('mcp-vault').innerText()).includes('Shop API key (shop.example.com)'), 'the vault entry');
    await choose(page, 'mcp-auth', 'OAuth 2.0');
    await page.getByTestId('mcp-oauth-authorize').locator('input').fill('https://auth.example.com/authorize');
    await page.getByTestId('mcp-oauth-token-endpoint').locator('input').fill('https://auth.example.com/token');
    await page.getByTestId('mcp-oauth-client-id').locator('input').fill('client-1');
    await page.getByTestId('mcp-oauth-scopes').locator('input').fill(' read  write\tadmin ');
    await page.getByTestId('mcp-save').click();
    await waitFor(async () => (await sent('PUT', '/api/mcp-servers/mcp-1')).length === 1, 'the save');
    const puts = () => seen.bodies.filter((r) => r.method === 'PUT').map((r) => r.body);
    const [put] = puts();
    assert.equal(put.vault_entry_id, null);
    assert.deepEqual(put.data.oauth, {
      authorization_endpoint: 'https://auth.example.com/authorize',
      token_endpoint: 'https://auth.example.com/token',
      client_id: 'client-1',
      scopes: ['read', 'write', 'admin'],
    });
    assertNoSecrets(seen);

    // A typed secret goes along once; the log shows the field, never its value.
    await page.getByTestId('mcp-oauth-client-secret').locator('input').fill('typed-secret');
    await page.getByTestId('mcp-save').click();
    await waitFor(async () => (await sent('PUT', '/api/mcp-servers/mcp-1')).length === 2, 'the second save');
    assert.equal(puts()[1].data.oauth.client_secret, 'typed-secret');
    assert.equal(seen.some((text) => text.includes('typed-secret') && !text.startsWith('PUT')), false, 'no answer echoes it');
    // After the save the field is empty again, and the next save keeps the stored secret by leaving it out.
    await page.getByTestId('mcp-name').locator('input').fill('Fixture Shop 2');
    await page.getByTestId('mcp-save').click();
    await waitFor(async () => puts().length === 3, 'the third save');
    assert.equal('client_secret' in puts()[2].data.oauth, false);
  });
});

describe('tools, test and history', () => {
  test('switching one of five tools off sends four names; on again sends null and the Save goes', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openEditor(page, 'mcp-1');
    const tools = page.getByTestId('mcp-tools');
    await tools.getByText('Available Tools (5/5)').waitFor();
    await tools.getByTestId('mcp-tool-refund_order').getByTestId('mcp-tool-switch').locator('input').click();
    await tools.getByText('Available Tools (4/5)').waitFor();
    await page.getByTestId('mcp-tools-save').click();
    await waitFor(async () => (await sent('PUT', '/api/mcp-servers/mcp-1')).length === 1, 'the first selection');
    assert.deepEqual((await sent('PUT', '/api/mcp-servers/mcp-1'))[0].body.data.enabled_tools, ['search_products', 'get_product', 'list_orders', 'create_order']);
    await page.getByTestId('mcp-tools-save').waitFor({ state: 'detached' });

    await tools.getByTestId('mcp-tool-refund_order').getByTestId('mcp-tool-switch').locator('input').click();
    await page.getByTestId('mcp-tools-save').click();
    await waitFor(async () => (await sent('PUT', '/api/mcp-servers/mcp-1')).length === 2, 'the second selection');
    const second = (await sent('PUT', '/api/mcp-servers/mcp-1'))[1].body;
    assert.equal(second.data.enabled_tools, null);
    assert.deepEqual(Object.keys(second), ['data']);
    await page.getByTestId('mcp-tools-save').waitFor({ state: 'detached' });
  });

  test('the connection test reports tools and resources, or the failure', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openEditor(page, 'mcp-1');
    await page.getByTestId('mcp-test').click();
    await page.getByTestId('mcp-test-result').getByText('Connected successfully. 5 tools, 2 resources').waitFor();

    await openEditor(page, 'mcp-2');
    await page.getByTestId('mcp-test').click();
    await page.getByTestId('mcp-test-result').getByText('Connection failed: outside network disabled in simulator').waitFor();

    await env.sim.control('POST', '/control/faults', { method: 'POST', path: '/api/mcp-servers/mcp-2/test', status: 500, body: { message: 'Gateway unavailable' }, count: 1 });
    await page.getByTestId('mcp-test').click();
    await page.getByTestId('mcp-test-result').getByText('Gateway unavailable').waitFor();
  });

  test('history shows the total, "just now" and "1h ago"; resources fall back to their address', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openEditor(page, 'mcp-1');
    const history = page.getByTestId('mcp-history');
    await history.getByText('History (60)').waitFor();
    const times = await history.getByTestId('mcp-call-time').allInnerTexts();
    assert.equal(times.length, 10);
    assert.deepEqual(times.slice(0, 2), ['just now', '1h ago']);
    assert.match(times[2], /^(\d+h ago|.+, .+)$/);
    const resource = page.getByTestId('mcp-resource-fixture://price-list');
    assert.deepEqual((await resource.innerText()).split('\n'), ['fixture://price-list', 'fixture://price-list']);
  });

  test('delete asks first and closes the editor tab', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openEditor(page, 'mcp-2');
    await page.getByTestId('mcp-menu').click();
    await page.getByTestId('mcp-delete').click();
    await page.getByTestId('confirm-message').getByText('Are you sure you want to delete this MCP server?').waitFor();
    await page.getByTestId('confirm-accept').click();
    await waitFor(async () => (await sent('DELETE', '/api/mcp-servers/mcp-2')).length === 1, 'the delete');
    await waitFor(async () => !(await inStore(page, 'tabs', (tabs) => tabs.hasTab('mcp_server_item', 'mcp-2'))), 'the tab to close');
  });

  test('a managed server is read-only with "Managed by Slack"', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openEditor(page, 'mcp-3');
    await page.getByTestId('mcp-managed-chip').getByText('Managed by Slack').waitFor();
    await page.getByTestId('mcp-auto-configured').waitFor();
    for (const id of ['mcp-test', 'mcp-save', 'mcp-menu']) assert.equal(await page.getByTestId(id).count(), 0, id);
    assert.equal(await page.getByTestId('mcp-name').locator('input').getAttribute('readonly'), '');
  });
});

/** Follows an address as the system browser would, through the provider's redirect; resolves the last status. */
function browse(address, hops = 3) {
  return new Promise((resolve, reject) => {
    request(address, { ca: readFileSync(env.sim.caPath) }, (res) => {
      res.resume();
      if (res.statusCode === 302 && hops > 0) return browse(new URL(res.headers.location, address).href, hops - 1).then(resolve, reject);
      resolve(res.statusCode);
    })
      .on('error', reject)
      .end();
  });
}

describe('OAuth', () => {
  test('the https authorization address goes to the system browser, and the editor asks until connected', async () => {
    // The recorder wraps the bridge as the page loads.
    await env.context.addInitScript(recordShellOpen);
    const page = await openSignedIn(env, acme, grace, { fresh: true });
    const seen = watchTraffic(page);
    await openEditor(page, 'mcp-4');
    await page.getByTestId('mcp-oauth-connect').getByText('Connect with OAuth').click();
    const [address] = await openedAddresses(page);
    const url = new URL(address);
    assert.equal(url.origin, acme.origin);
    assert.equal(url.pathname, '/__fixture/oauth/authorize');
    assert.match(url.searchParams.get('state'), /^[0-9a-f]{32}$/);
    assert.equal(address.includes('secret'), false);

    const polledBefore = (await sent('GET', '/api/mcp-servers/mcp-4')).length;
    assert.equal(await browse(address), 200);
    await page.getByTestId('mcp-oauth-connected').waitFor({ timeout: 8000 });
    await page.getByTestId('mcp-oauth-expires').getByText(/^Token Expires: /).waitFor();
    await page.getByTestId('mcp-oauth-connect').getByText('Reconnect').waitFor();
    assert.ok((await sent('GET', '/api/mcp-servers/mcp-4')).length > polledBefore);
    // Once connected, nobody asks again.
    const settled = (await sent('GET', '/api/mcp-servers/mcp-4')).length;
    await page.waitForTimeout(2500);
    assert.equal((await sent('GET', '/api/mcp-servers/mcp-4')).length, settled);
    assertNoSecrets(seen);
  });
});
