// What the page keeps after the flows that handle secrets, all in one browser
// profile against the simulator: signed in, a webhook step given a secret,
// MCP credentials generated, an authenticator set up, the studio's developer
// signed in with two-factor and a database added with its password. Local
// storage, session storage (of every page) and every IndexedDB object store
// must then hold none of the secrets the simulator issued or was given.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { request } from 'node:https';
import { browserSuite, requestsTo } from './harness.mjs';
import { emitHostEvent, inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';
import { totp } from '../../../simulator/test-support/totp.mjs';
import { WORKSPACES } from '../../../simulator/src/fixtures/workspaces.mjs';

const { env, acme, user } = await browserSuite({
  simulator: { wsScheme: 'http' },
  context: (context) => context.grantPermissions(['clipboard-read', 'clipboard-write']),
});
const grace = () => user('grace@acme.test');
const SECURITY = ['component.settings', 'component.settings.security'];
const seededAccess = (id) => WORKSPACES.find((w) => w.slug === 'acme').users.find((u) => u.id === id).component_access;

/** The workspace's answer to a GET as `who`, as text. */
function answerTo(who, path) {
  return new Promise((resolve, reject) => {
    const req = request(new URL(path, acme.origin), { ca: readFileSync(env.sim.caPath), headers: { Authorization: `Bearer ${who.token}`, Accept: 'application/json' } }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve(Buffer.concat(chunks).toString()));
    });
    req.on('error', reject);
    req.end();
  });
}

/** Every entry of both web storages and every record of every IndexedDB store, as text. */
function readStorages() {
  return (async () => {
    const asText = async (value) => {
      if (value instanceof Blob) return value.text();
      if (value instanceof ArrayBuffer || ArrayBuffer.isView(value)) {
        const bytes = value instanceof ArrayBuffer ? new Uint8Array(value) : new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
        return new TextDecoder('latin1').decode(bytes);
      }
      if (Array.isArray(value)) return (await Promise.all(value.map(asText))).join('\n');
      if (value && typeof value === 'object') {
        const parts = await Promise.all(Object.entries(value).map(async ([k, v]) => `${k}=${await asText(v)}`));
        return parts.join('\n');
      }
      return String(value);
    };
    // The test's stand-in for the desktop host keeps the host's credential storage and store files
    // in the tab's session storage; that is the host's, not the page's. Its store files are read apart.
    const HOST = '__test_host';
    const webStorage = (store) =>
      Object.keys(store)
        .filter((key) => store !== sessionStorage || key !== HOST)
        .map((key) => `${key}=${store.getItem(key)}`);
    const hostFiles = JSON.stringify(JSON.parse(sessionStorage.getItem(HOST) ?? '{}').files ?? {});
    const request = (req) => new Promise((resolve, reject) => ((req.onsuccess = () => resolve(req.result)), (req.onerror = () => reject(req.error))));
    const databases = [];
    for (const { name } of await indexedDB.databases()) {
      const db = await request(indexedDB.open(name));
      const stores = [];
      for (const storeName of db.objectStoreNames) {
        const tx = db.transaction(storeName, 'readonly');
        const [keys, values] = await Promise.all([request(tx.objectStore(storeName).getAllKeys()), request(tx.objectStore(storeName).getAll())]);
        stores.push({ store: storeName, count: values.length, text: `${await asText(keys)}\n${await asText(values)}` });
      }
      db.close();
      databases.push({ name, stores });
    }
    return { local: webStorage(localStorage), session: webStorage(sessionStorage), hostFiles, databases };
  })();
}

describe('the storage audit', () => {
  test('after the secret-handling flows no storage of the page holds a token, key, secret or password', async () => {
    const who = grace();
    const secrets = { 'workspace token': who.token };
    const pages = [];
    const open = async () => {
      const page = await openSignedIn(env, acme, who);
      pages.push(page);
      return page;
    };

    // A webhook step given its secret, saved to the server.
    const flows = await open();
    secrets['webhook secret'] = 'whsec_audit_5f1c9a7e';
    await inStore(flows, 'tabs', (tabs) => void tabs.openTab('listener', 'l-7', { name: 'l-7' }, { preview: false }));
    await flows.locator('.vue-flow__node[data-id="webhook_out_101"]').click();
    await flows.getByText('Advanced').click();
    await flows.getByTestId('panel-secret').locator('input').fill(secrets['webhook secret']);
    // The request log keeps no secrets, so the server's own answer tells that one is stored.
    await waitFor(async () => (await requestsTo(env.sim, '/api/listeners/l-7')).some((r) => r.method === 'PUT' && r.status === 200), 'the flow saved', 20_000);
    assert.match(await answerTo(who, '/api/listeners/l-7'), /"webhook_secret_set":true/);

    // MCP credentials for an outside agent: a token and an API key.
    const connect = await open();
    await inStore(connect, 'tabs', (tabs) => void tabs.openTab('settings', 'settings', { initialSection: 'connectAgent' }, { preview: false }));
    await connect.getByTestId('connect-generate').click();
    await connect.getByTestId('client-tile-generic').click();
    secrets['MCP token'] = (await connect.getByTestId('settings-token').getByTestId('copy-text').innerText()).trim();
    secrets['MCP API key'] = (await connect.getByTestId('settings-key').getByTestId('copy-text').innerText()).trim();
    assert.match(secrets['MCP token'], /^vmcp_/);
    assert.ok(secrets['MCP API key'].length >= 16, secrets['MCP API key']);

    // An authenticator set up from the key the wizard shows.
    await env.sim.control('PATCH', `/control/workspaces/acme/users/${who.id}`, { component_access: [...seededAccess(who.id), ...SECURITY] });
    const security = await open();
    await emitHostEvent(security, 'menu:open-settings', '"security"');
    await security.getByTestId('security-method').waitFor();
    await security.getByTestId('totp-setup').click();
    secrets['TOTP secret'] = (await security.getByTestId('totp-secret').textContent()).trim();
    assert.match(secrets['TOTP secret'], /^[A-Z2-7]{16,}$/);
    await security.getByTestId('totp-next').click();
    await security.getByTestId('totp-code').locator('input').fill(totp(secrets['TOTP secret']));
    await security.getByTestId('totp-confirm').click();
    await security.getByTestId('recovery-code').first().waitFor();

    // The studio: the developer signed in with two-factor, then a database added with its password.
    const studio = await open();
    await inStore(studio, 'tabs', (tabs) => void tabs.openTab('native_extension_studio', 'extension_builder', { name: 'Studio' }, { preview: false }));
    // The extension's tab is what brings up the developer's sign-in store in the workspace studio.
    await studio.getByTestId('studio-building-104').click();
    await studio.getByTestId('dev-extension-tab').waitFor();
    const verified = studio.waitForResponse((r) => r.url().endsWith('/api/login/verify-2fa') && r.ok());
    const signIn = await inStore(
      studio,
      'developerAuth',
      async (auth, [email, password, code]) => {
        const first = await auth.login(email, password);
        return first.pendingToken ? auth.verifyTwoFactor(first.pendingToken, code) : first;
      },
      [who.email, who.password, who.authenticatorCode],
    );
    assert.deepEqual(signIn, { success: true });
    secrets['developer token'] = (await (await verified).json()).token;
    assert.ok(secrets['developer token']);

    secrets['database password'] = 'pw-audit-93be21';
    await studio.getByTestId('studio-explorer-panel-databases').click();
    await studio.getByTestId('data-layer-add').click();
    await studio.getByTestId('data-layer-name').locator('input').fill('Audit ledger');
    await studio.getByTestId('data-layer-flavor-postgres').locator('input').check();
    for (const [key, value] of [
      ['host', 'db.audit.test'],
      ['database', 'ledger'],
      ['username', 'audit'],
      ['password', secrets['database password']],
    ]) {
      await studio.getByTestId(`data-layer-field-${key}`).locator('input').fill(value);
    }
    await studio.getByTestId('data-layer-save').click();
    await waitFor(
      async () => (await requestsTo(env.sim, '/api/developer/extensions/104/data-layers')).some((r) => r.method === 'POST' && r.status === 200),
      'the database saved',
    );
    await studio.getByTestId('data-layer-form').waitFor({ state: 'detached' });

    // Everything each page keeps: its own session storage, the shared local storage and IndexedDB.
    const kept = [];
    for (const page of pages) kept.push(await page.evaluate(readStorages));
    const databases = kept[kept.length - 1].databases;
    const found = [];
    for (const [what, value] of Object.entries(secrets)) {
      for (const [i, { local, session, hostFiles }] of kept.entries()) {
        if (hostFiles.includes(value)) found.push(`${what} in the desktop store files of page ${i}`);
        for (const entry of local) if (entry.includes(value)) found.push(`${what} in local storage: ${entry.split('=')[0]}`);
        for (const entry of session) if (entry.includes(value)) found.push(`${what} in session storage of page ${i}: ${entry.split('=')[0]}`);
      }
      for (const { name, stores } of databases)
        for (const { store, text } of stores) if (text.includes(value)) found.push(`${what} in IndexedDB ${name}/${store}`);
    }
    assert.deepEqual(found, []);
    // The audit read real stores, not empty ones.
    assert.ok(kept[0].local.length > 0, 'local storage read');
    assert.deepEqual(
      pages.flatMap((p) => p.errors),
      [],
    );
  });
});
