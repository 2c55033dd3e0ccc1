// Connecting outside agents from the settings against the simulator: the
// configuration the page writes works against the workspace's MCP server,
// the credentials stay out of every storage and the tab list, install links
// carry no secret, and the diagnosis offers its reset.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { request } from 'node:https';
import { browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';
import { openedAddresses, recordShellOpen } from './shellOpen.mjs';

const { env, acme, user } = await browserSuite({
  keepSignedIn: true,
  simulator: { wsScheme: 'http' },
  context: async (context) => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await context.addInitScript(recordShellOpen);
  },
});
const grace = user('grace@acme.test');

async function openSection(page) {
  await inStore(page, 'tabs', (tabs) => void tabs.openTab('settings', 'settings', { initialSection: 'connectAgent' }, { preview: false }));
  await page.getByTestId('connect-agent-settings').waitFor();
}

async function generate(page) {
  await page.getByTestId('connect-generate').click();
  await page.getByTestId('client-tile-generic').waitFor();
}

const textOf = (page, testid) => page.getByTestId(testid).getByTestId('copy-text').innerText();

/** The generic configuration as the user would copy it. */
async function genericConfig(page) {
  await page.getByTestId('client-tile-generic').click();
  const config = JSON.parse(await textOf(page, 'settings-manual'));
  const token = await textOf(page, 'settings-token');
  const apiKey = await textOf(page, 'settings-key');
  await page.getByTestId('client-back').click();
  return { config, token, apiKey };
}

/** A JSON-RPC call to the workspace MCP server, as an outside client makes it. */
function rpc({ url, headers }, body) {
  return new Promise((resolve, reject) => {
    const req = request(url, { method: 'POST', ca: readFileSync(env.sim.caPath), headers: { ...headers, 'Content-Type': 'application/json' } }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString();
        resolve({ status: res.statusCode, json: text ? JSON.parse(text) : null });
      });
    });
    req.on('error', reject);
    req.end(JSON.stringify({ jsonrpc: '2.0', id: 1, ...body }));
  });
}

describe('the connection section', () => {
  test('the generic configuration is exact and works against the MCP server; a new pair revokes the old', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openSection(page);
    await page.getByTestId('connect-no-creds').getByText('Generate credentials to connect your agent.').waitFor();
    await generate(page);
    const { config, token, apiKey } = await genericConfig(page);
    assert.deepEqual(config, { url: `${acme.origin}/mcp/v1`, headers: { Authorization: `Bearer ${token}`, 'X-Api-Key': apiKey } });
    assert.match(token, /^vmcp_/);

    assert.equal((await rpc(config, { method: 'initialize', params: {} })).json.result.serverInfo.name, 'vask-sim');
    assert.equal((await rpc(config, { method: 'tools/list' })).json.result.tools.length, 12);
    const wrong = { ...config, headers: { ...config.headers, Authorization: `Bearer ${token}x` } };
    assert.equal((await rpc(wrong, { method: 'tools/list' })).status, 401);

    // A second generation asks first, then replaces the pair.
    await page.getByTestId('connect-generate').click();
    await page.getByTestId('confirm-message').getByText(/replace the current ones/).waitFor();
    await page.getByTestId('confirm-accept').click();
    await waitFor(async () => (await requestsTo(env.sim, '/api/mcp/quick-setup')).length === 2, 'the second quick setup');
    const second = await genericConfig(page);
    assert.notEqual(second.token, token);
    assert.equal((await rpc(config, { method: 'tools/list' })).status, 401, 'the old pair');
    assert.equal((await rpc(second.config, { method: 'tools/list' })).status, 200);
    assert.deepEqual(page.errors, []);
  });

  test('the credentials are in no storage, no store and no tab sync', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openSection(page);
    await generate(page);
    const { token, apiKey } = await genericConfig(page);
    // Give the tab list its sync.
    await page.waitForTimeout(1500);
    const kept = await page.evaluate(() => {
      const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;
      const stores = JSON.stringify([...pinia._s.values()].map((s) => s.$state));
      const storage = (s) => JSON.stringify(Object.fromEntries(Object.keys(s).map((k) => [k, s.getItem(k)])));
      return [stores, storage(localStorage), storage(sessionStorage), document.cookie].join('\n');
    });
    for (const secret of [token, apiKey]) assert.equal(kept.includes(secret), false);
    const syncs = await requestsTo(env.sim, '/api/tabs/sync');
    assert.ok(syncs.length > 0, 'the tab list was synced');
    for (const sync of syncs) for (const secret of [token, apiKey]) assert.equal(JSON.stringify(sync.body).includes(secret), false);

    // Leaving the section drops them: coming back shows none.
    await inStore(page, 'tabs', (tabs) => void tabs.openTab('native_mcp_gateway', 'native_mcp_gateway', {}, { preview: false }));
    await page.getByTestId('connect-agent-settings').waitFor({ state: 'detached' });
    await openSection(page);
    await page.getByTestId('connect-no-creds').waitFor();
  });

  test('npx texts pin mcp-remote and pass the secrets by environment; a workspace on loopback gets the CA hint', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openSection(page);
    await generate(page);
    const { token, apiKey } = await genericConfig(page);
    await page.getByTestId('all-configs').getByRole('button').click();
    const claude = JSON.parse(await textOf(page, 'config-claude'));
    assert.deepEqual(claude, {
      mcpServers: {
        'vask-workspace': {
          command: 'npx',
          args: ['-y', 'mcp-remote@0.15.1', `${acme.origin}/mcp/v1`, '--header', 'Authorization:${VASK_AUTH}', '--header', 'X-Api-Key:${VASK_API_KEY}'],
          // the simulator's workspaces are on 127.0.0.1: a local development server
          env: { VASK_AUTH: `Bearer ${token}`, VASK_API_KEY: apiKey, NODE_EXTRA_CA_CERTS: '~/.config/vask/caddy-root.pem' },
        },
      },
    });
    assert.equal(await page.getByTestId('config-codex').count(), 0, 'codex is the panel’s');
    const vscode = JSON.parse(await textOf(page, 'config-vscode'));
    assert.deepEqual(vscode.mcp.servers['vask-workspace'].headers, { Authorization: `Bearer ${token}`, 'X-Api-Key': apiKey });
  });

  test('"Add to Cursor" copies the token first and hands on a link without either secret', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openSection(page);
    await generate(page);
    const { token, apiKey } = await genericConfig(page);
    await page.getByTestId('client-tile-cursor').click();
    assert.equal(await page.getByTestId('settings-token').count(), 0, 'no token block for install-link clients');
    await page.getByTestId('install-cursor').click();
    await page.getByTestId('install-token-copied').waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), token);
    const [link] = await openedAddresses(page);
    assert.ok(link.startsWith('cursor://anysphere.cursor-deeplink/mcp/install?name=vask-workspace&config='));
    const config = JSON.parse(Buffer.from(new URL(link).searchParams.get('config'), 'base64').toString());
    assert.equal(config.url, `${acme.origin}/mcp/v1`);
    for (const secret of [token, apiKey]) {
      for (const form of [secret, encodeURIComponent(secret), Buffer.from(secret).toString('base64'), Buffer.from(`Bearer ${secret}`).toString('base64')]) {
        assert.equal(link.includes(form), false);
        assert.equal(decodeURIComponent(link).includes(form), false);
      }
      assert.equal(JSON.stringify(config).includes(secret), false);
    }
  });

  test('a test with no tools shows the diagnosis; the reset tests again by itself', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openSection(page);
    await generate(page);
    await page.getByTestId('connect-test').click();
    await page.getByTestId('connect-result').getByText('Connected! 12 tools available.').waitFor();

    await env.sim.control('POST', '/control/mcp/allowlist-none', { workspace: 'acme' });
    await page.getByTestId('connect-test').click();
    const result = page.getByTestId('connect-result');
    await result.getByText('Connected, but no tools are available.').waitFor();
    assert.match(await page.getByTestId('connect-diagnosis').innerText(), /allow list has 3 entries/);
    await page.getByTestId('connect-details-toggle').click();
    assert.deepEqual(JSON.parse(await page.getByTestId('connect-details').innerText()).verdict, 'permission_allowlist_excludes_every_tool');
    const testsBefore = (await requestsTo(env.sim, '/api/mcp/test')).length;
    await page.getByTestId('connect-reset').click();
    await result.getByText('Connected! 12 tools available.').waitFor();
    assert.equal((await requestsTo(env.sim, '/api/mcp/reset-permissions')).length, 1);
    assert.equal((await requestsTo(env.sim, '/api/mcp/test')).length, testsBefore + 1);

    await env.sim.control('POST', '/control/faults', { method: 'POST', path: '/api/mcp/test', status: 500, body: { data: { error: 'MCP server down' } }, count: 1 });
    await page.getByTestId('connect-test').click();
    await result.getByText('MCP server down').waitFor();
  });

  test('the tool reference is loaded once however often it opens, and searches', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openSection(page);
    for (let i = 0; i < 2; i += 1) {
      await page.getByTestId('connect-browse-tools').click();
      await page.getByTestId('tools-wiki').getByText('All tools (12)').waitFor();
      await page.getByTestId('tools-wiki-close').click();
      await page.getByTestId('tools-wiki').waitFor({ state: 'detached' });
    }
    assert.equal((await requestsTo(env.sim, '/api/mcp/tools')).length, 1);
    await page.getByTestId('connect-browse-tools').click();
    await page.getByTestId('family-contact').getByText('Contacts (3)').waitFor();
    await page.getByTestId('family-contact').click();
    await page.getByTestId('tools-search').locator('input').fill('  E-MAIL ');
    await page.getByTestId('tools-count').getByText('1 tools').waitFor();
    await page.getByTestId('tool-contact.search').click();
    await page.getByTestId('tool-copy-name').click();
    await page.getByTestId('tool-copy-name').getByText('Copied').waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'contact.search');
  });
});
