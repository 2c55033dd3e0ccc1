// MCP servers of the workspace, the fake OAuth provider, the vault list and
// the workspace's own MCP server for outside agents.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
let grace;
let ada;
before(async () => {
  sim = await startSimulator();
  grace = user(sim, 'acme', 'grace@acme.test');
  ada = user(sim, 'acme', 'ada@acme.test');
});
afterEach(() => sim.control('POST', '/control/reset'));
after(() => sim?.stop());

const api = (path, opts = {}) => call(sim, path, { token: grace.token, ...opts });
const SECRET_WORDS = ['client_secret', 'access_token', 'refresh_token', 'seeded-client-secret-value', 'shop-api-key-value'];

describe('MCP servers', () => {
  test('answers never carry an OAuth secret or a vault value, and a token shows only as a marker', async () => {
    for (const path of ['/api/mcp-servers?all=true', '/api/mcp-servers/mcp-4', '/api/password-vault/entries?limit=100']) {
      const res = await api(path);
      assert.equal(res.status, 200, path);
      for (const word of SECRET_WORDS) assert.equal(res.text.includes(word), false, `${path} holds ${word}`);
    }
    const { json } = await api('/api/mcp-servers?all=true');
    assert.deepEqual(
      json.data.map((s) => [s.id, s.status, s.transport_type]),
      [
        ['mcp-1', 'active', 'streamable_http'],
        ['mcp-2', 'error', 'sse'],
        ['mcp-3', 'active', 'managed'],
        ['mcp-4', 'inactive', 'streamable_http'],
      ],
    );
    assert.equal(json.data[0].endpoint_url, `${sim.origin}/__fixture/mcp`);
    assert.equal(json.data[2].data.managed_by, 'Slack');
  });

  test('a create keeps a typed secret server-side; a PUT without it keeps it and merges data', async () => {
    const created = await api('/api/mcp-servers', {
      method: 'POST',
      body: {
        name: 'CRM',
        endpoint_url: 'https://crm.example.com/mcp',
        transport_type: 'streamable_http',
        auth_type: 'oauth2',
        vault_entry_id: 've-1',
        data: { oauth: { client_id: 'c1', client_secret: 'typed-secret', scopes: ['a', 'b'], access_token: 'forged' } },
      },
    });
    assert.equal(created.status, 200);
    const id = created.json.data.id;
    assert.equal(created.json.data.vault_entry_id, null, 'oauth2 keeps no vault entry');
    assert.deepEqual(created.json.data.data.oauth, { client_id: 'c1', scopes: ['a', 'b'] });
    assert.equal(created.json.data.oauth_token, null, 'a token the page sends is not taken');
    assert.equal(created.text.includes('typed-secret'), false);

    const put = await api(`/api/mcp-servers/${id}`, { method: 'PUT', body: { data: { enabled_tools: ['x'], oauth: { scopes: ['c'] } } } });
    assert.equal(put.status, 200);
    assert.deepEqual(put.json.data.data.enabled_tools, ['x']);
    assert.deepEqual(put.json.data.data.oauth, { client_id: 'c1', scopes: ['c'] });
    // The token exchange needs the secret: it is still there.
    assert.equal(await approveOAuth(id), 200);
  });

  test('a server whose secret was never typed cannot finish OAuth', async () => {
    const created = await api('/api/mcp-servers', {
      method: 'POST',
      body: {
        name: 'No secret',
        endpoint_url: 'https://x.example.com/mcp',
        auth_type: 'oauth2',
        data: { oauth: { client_id: 'c', client_secret: '' } },
      },
    });
    assert.equal(await approveOAuth(created.json.data.id), 400);
  });

  test('refuses bad fields and leaves managed servers alone', async () => {
    for (const body of [
      { endpoint_url: 'https://x.test' },
      { name: 'a', endpoint_url: 'file:///etc/passwd' },
      { name: 'a', endpoint_url: 'https://x.test', transport_type: 'managed' },
    ]) {
      assert.equal((await api('/api/mcp-servers', { method: 'POST', body })).status, 422, JSON.stringify(body));
    }
    for (const [method, path] of [
      ['PUT', '/api/mcp-servers/mcp-3'],
      ['DELETE', '/api/mcp-servers/mcp-3'],
      ['POST', '/api/mcp-servers/mcp-3/test'],
    ]) {
      assert.equal((await api(path, { method, body: method === 'PUT' ? { name: 'x' } : undefined })).status, 422, `${method} ${path}`);
    }
  });

  test('a test connects to the loopback fixture only', async () => {
    const fixture = await api('/api/mcp-servers/mcp-1/test', { method: 'POST' });
    assert.deepEqual(fixture.json.data, { status: 'connected', tool_count: 5, resource_count: 2, error: null });
    const outside = await api('/api/mcp-servers/mcp-2/test', { method: 'POST' });
    assert.deepEqual(outside.json.data, {
      status: 'error',
      tool_count: 0,
      resource_count: 0,
      error: 'outside network disabled in simulator',
    });
  });

  test('the call history is newest first with a total, and the two newest are 30 s and 90 min old', async () => {
    const { json } = await api('/api/mcp-servers/mcp-1/calls?per_page=50');
    assert.equal(json.meta.total, 60);
    assert.equal(json.data.length, 50);
    const ages = json.data.slice(0, 2).map((c) => Math.round((Date.now() - Date.parse(c.created_at)) / 1000));
    assert.ok(ages[0] >= 29 && ages[0] <= 32, String(ages[0]));
    assert.ok(ages[1] >= 5399 && ages[1] <= 5402, String(ages[1]));
    const oldest = Date.now() - Date.parse(json.data.at(-1).created_at);
    assert.ok(oldest < 3 * 24 * 3600_000);
  });

  test('OAuth: the provider approves and the callback takes its state once', async () => {
    const start = await api('/api/mcp-servers/mcp-4/oauth/initiate', { method: 'POST' });
    const address = new URL(start.json.authorization_url);
    assert.equal(address.origin, sim.origin);
    assert.equal(address.pathname, '/__fixture/oauth/authorize');
    assert.equal(address.searchParams.get('client_id'), 'vask-crm-client');
    assert.equal(address.searchParams.get('redirect_uri'), `${sim.origin}/api/mcp-servers/oauth/callback`);
    assert.equal(start.text.includes('secret'), false);

    const approve = await call(sim, address.pathname + address.search);
    assert.equal(approve.status, 302);
    const callback = new URL(approve.headers.location);
    assert.equal((await call(sim, callback.pathname + callback.search)).status, 200);
    assert.equal((await call(sim, callback.pathname + callback.search)).status, 400, 'a state is single use');

    const { json } = await api('/api/mcp-servers/mcp-4');
    assert.equal(json.data.oauth_token, true);
    assert.equal(json.data.status, 'active');
    assert.ok(Date.parse(json.data.data.oauth.expires_at) > Date.now());
    assert.equal(JSON.stringify(json).includes('access_token'), false);
  });
});

// Approves an OAuth sign-in as the provider's page would; resolves the callback's status.
async function approveOAuth(id) {
  const start = await api(`/api/mcp-servers/${id}/oauth/initiate`, { method: 'POST' });
  const address = new URL(start.json.authorization_url);
  const approve = await call(sim, address.pathname + address.search);
  const back = new URL(approve.headers.location);
  return (await call(sim, back.pathname + back.search)).status;
}

const rpc = (credentials, body) =>
  call(sim, '/mcp/v1', {
    method: 'POST',
    headers: { Authorization: `Bearer ${credentials.token}`, 'X-Api-Key': credentials.api_key },
    body: { jsonrpc: '2.0', id: 1, ...body },
  });

const quickSetup = async (who, body = { client: 'generic', mode: 'agent' }) =>
  (await call(sim, '/api/mcp/quick-setup', { method: 'POST', token: who.token, body })).json.data;

describe('the workspace MCP server for outside agents', () => {
  test('serves initialize, 12 tools and a contact search to the latest credentials', async () => {
    const creds = await quickSetup(grace);
    assert.equal(creds.mcp_url, `${sim.origin}/mcp/v1`);
    const init = await rpc(creds, { method: 'initialize', params: {} });
    assert.equal(init.json.result.serverInfo.name, 'vask-sim');
    assert.equal((await rpc(creds, { method: 'notifications/initialized' })).status, 202);
    const list = await rpc(creds, { method: 'tools/list' });
    assert.equal(list.json.result.tools.length, 12);
    const found = await rpc(creds, { method: 'tools/call', params: { name: 'contact.search', arguments: { query: 'ada' } } });
    assert.equal(found.json.result.content.length, 1);
    assert.equal(found.json.result.content[0].type, 'text');
  });

  test('a wrong header, a missing one and a replaced pair are refused', async () => {
    const first = await quickSetup(grace);
    const second = await quickSetup(grace);
    const cases = [
      ['a wrong token', { ...second, token: `${second.token}x` }],
      ['a wrong key', { ...second, api_key: first.api_key }],
      ['the replaced pair', first],
      ['no key', { ...second, api_key: '' }],
    ];
    for (const [what, creds] of cases) {
      const res = await rpc(creds, { method: 'tools/list' });
      assert.equal(res.status, 401, what);
      assert.equal(typeof res.json.error, 'string');
    }
    assert.equal((await rpc(second, { method: 'tools/list' })).status, 200);
  });

  test('each user and mode has its own pair; site credentials see only site tools', async () => {
    const graceCreds = await quickSetup(grace);
    const build = await quickSetup(grace, { client: 'generic', mode: 'build' });
    const adaCreds = await quickSetup(ada);
    const site = await quickSetup(grace, { client: 'generic', site_id: 'site-1' });
    for (const creds of [graceCreds, build, adaCreds])
      assert.equal((await rpc(creds, { method: 'tools/list' })).json.result.tools.length, 12);
    const names = (await rpc(site, { method: 'tools/list' })).json.result.tools.map((t) => t.name);
    assert.deepEqual(names, ['site.list_sites', 'site.get_page', 'site.update_page']);
    assert.equal((await rpc(site, { method: 'tools/call', params: { name: 'contact.search' } })).json.error.code, -32602);
  });

  test('the connection test reports the allowlist verdict until permissions are reset', async () => {
    const test = () => call(sim, '/api/mcp/test', { method: 'POST', token: grace.token });
    assert.equal((await test()).json.data.connected, false, 'no credentials yet');
    await quickSetup(grace);
    assert.equal((await test()).json.data.tool_count, 12);
    await sim.control('POST', '/control/mcp/allowlist-none', { workspace: 'acme' });
    assert.deepEqual((await test()).json.data, {
      connected: true,
      tool_count: 0,
      error: null,
      diagnostics: { verdict: 'permission_allowlist_excludes_every_tool', permission_list_size: 3, registered_tools: 12 },
    });
    await call(sim, '/api/mcp/reset-permissions', { method: 'POST', token: grace.token });
    assert.equal((await test()).json.data.tool_count, 12);
  });

  test('the tool reference lists every tool with its family under both paths', async () => {
    for (const path of ['/api/mcp/tools', '/api/network/mcp-tools']) {
      const { json } = await api(path);
      assert.equal(json.tools.length, 12);
      assert.deepEqual([...new Set(json.tools.map((t) => t.family))], ['site', 'contact', 'task', 'invoice', 'extension']);
    }
  });
});
