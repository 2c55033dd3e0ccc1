// The extension runtime's fixtures: resolve answers whose digest vouches for
// exactly the bytes served, the control plane's changes to them, translation
// files and the fixture bundles' report endpoints.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
let ada;
before(async () => {
  sim = await startSimulator();
  ada = user(sim, 'acme', 'ada@acme.test');
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const resolve = async (id) => (await call(sim, `/api/installed-extensions/${id}/resolve`, { token: ada.token })).json.data;
const bytes = async (path) => (await call(sim, `/api${path}`, { token: ada.token })).text;
const digest = (text) => `sha384-${createHash('sha384').update(text, 'utf8').digest('base64')}`;

describe('extension bundles', () => {
  test('the known bundle is served with its fixed digest', async () => {
    const data = await resolve('ext_fx_hello');
    assert.equal(data.urls.bundle_integrity, 'sha384-HVaxtroDLHrw9yMdo1kPpGT9eheiZkeS6gxjSURWQokpCfZiV3Wfw1efic91p6et');
    const res = await call(sim, `/api${data.urls.bundle}`, { token: ada.token });
    assert.match(res.headers['content-type'], /^text\/javascript; charset=utf-8/);
    assert.equal(Buffer.byteLength(res.text), 478);
    assert.equal(data.library.id, 'ext_fx_hello');
    assert.deepEqual(Object.keys(data.lang_urls), ['en-US', 'de-DE']);
  });

  test('each fixture vouches for its bytes as its row says', async () => {
    for (const id of ['ext_fx_throw', 'ext_fx_nomount', 'ext_fx_interval', 'ext_fx_probe', 'ext_fx_tamper']) {
      const data = await resolve(id);
      assert.equal(data.urls.bundle_integrity, digest(await bytes(data.urls.bundle)), id);
    }
    assert.equal('bundle_integrity' in (await resolve('ext_fx_nodigest')).urls, false);
    const bad = await resolve('ext_fx_baddigest');
    assert.notEqual(bad.urls.bundle_integrity, digest(await bytes(bad.urls.bundle)));
    assert.match((await resolve('ext_fx_http')).urls.bundle, /^http:\/\//);
  });

  test('a swap changes the bytes and keeps the digest, until the reset', async () => {
    const before = await resolve('ext_fx_tamper');
    await sim.control('POST', '/control/bundles/ext_fx_tamper', { swap_bytes: true });
    const after = await resolve('ext_fx_tamper');
    assert.equal(after.urls.bundle_integrity, before.urls.bundle_integrity);
    assert.notEqual(digest(await bytes(after.urls.bundle)), after.urls.bundle_integrity);
    await sim.control('POST', '/control/bundles/ext_fx_hello', { drop_integrity: true });
    assert.equal('bundle_integrity' in (await resolve('ext_fx_hello')).urls, false);
    await sim.control('POST', '/control/reset');
    assert.equal(digest(await bytes(after.urls.bundle)), before.urls.bundle_integrity);
    await assert.rejects(sim.control('POST', '/control/bundles/ext_nothing', { swap_bytes: true }), /422/);
  });

  test('an extension without a bundle is not installed, and nothing answers without the bearer', async () => {
    assert.equal((await call(sim, '/api/installed-extensions/ext_fx_portal_only/resolve', { token: ada.token })).status, 404);
    assert.equal((await call(sim, '/api/installed-extensions/ext_fx_hello/resolve')).status, 401);
    assert.equal((await call(sim, '/api/installed-extensions/ext_fx_hello/bundle')).status, 401);
  });

  test('translation files answer per locale, and the report endpoints are logged', async () => {
    const lang = await call(sim, '/api/installed-extensions/ext_fx_hello/lang/de-DE/frontend', { token: ada.token });
    assert.deepEqual(lang.json, { 'ext_fx_hello.greeting': 'Hallo' });
    assert.equal((await call(sim, '/api/installed-extensions/ext_fx_hello/lang/fr-FR/frontend', { token: ada.token })).status, 404);
    await call(sim, '/api/fx/ran', { method: 'POST', token: ada.token, body: { id: 'x' } });
    const { requests } = await sim.control('GET', '/control/requests');
    assert.deepEqual(
      requests.filter((r) => r.path === '/api/fx/ran').map((r) => r.body),
      [{ id: 'x' }],
    );
  });
});

describe('extension settings', () => {
  const post = (who, path, body) => call(sim, `/api/installed-extensions/ext_fx_hello/${path}`, { method: 'POST', token: who.token, body });

  test("a user's credentials are theirs alone; the workspace's are shared, by name only", async () => {
    const grace = user(sim, 'acme', 'grace@acme.test');
    assert.equal((await post(ada, 'user-credentials', { credentials: { pin: '1234' } })).status, 200);
    assert.equal((await post(grace, 'credentials', { credentials: { api_key: 'k-1' } })).status, 200);
    const mine = (await resolve('ext_fx_hello')).credentials;
    assert.deepEqual(mine, { saved_keys: ['api_key'], has_credentials: true, has_user_credentials: true, user_saved_keys: ['pin'] });
    const theirs = (await call(sim, '/api/installed-extensions/ext_fx_hello/resolve', { token: grace.token })).json.data.credentials;
    assert.deepEqual(theirs.user_saved_keys, []);
    assert.doesNotMatch(JSON.stringify(await sim.control('GET', '/control/requests')), /1234|k-1/);
  });

  test('a bad body or an uninstalled extension is refused with its message', async () => {
    for (const credentials of [null, ['a'], { n: 5 }]) {
      const res = await post(ada, 'credentials', { credentials });
      assert.equal(res.status, 422);
      assert.equal(res.json.error.message, 'The credentials must be an object of texts.');
    }
    const none = await call(sim, '/api/installed-extensions/ext_slack/whitelist', { token: ada.token });
    assert.deepEqual([none.status, none.json.error.message], [404, 'The extension is not installed.']);
  });
});

describe('the extension library', () => {
  const page = async (query) => (await call(sim, `/api/extensions-library?${new URLSearchParams(query)}`, { token: ada.token })).json;

  test('pages of thirty over the whole catalogue, while the store still reads the library whole', async () => {
    const first = await page({ page: 1, per_page: 30, type: 'all' });
    assert.equal(first.data.length, 30);
    assert.equal(first.meta.last_page, 3);
    assert.ok(first.meta.total >= 70);
    const last = await page({ page: 3, per_page: 30, type: 'all' });
    assert.equal(last.data.length, first.meta.total - 60);
    const whole = (await call(sim, '/api/extensions-library', { token: ada.token })).json;
    assert.equal(whole.meta, undefined);
    assert.ok(whole.data.every((r) => !r.id.startsWith('ext_cat_')));
  });

  test('filters by type, install state and search, and marks what is installed', async () => {
    const portals = await page({ page: 1, per_page: 30, type: 'client_portal' });
    assert.ok(portals.data.length > 0 && portals.data.every((r) => r.type === 'client_portal'));
    const installed = await page({ page: 1, per_page: 30, type: 'all', filter: 'installed' });
    assert.deepEqual(installed.data.map((r) => r.id).sort(), ['ext_demo', 'ext_fx_mandatory', 'ext_trades', 'ext_whatsapp', 'ext_wrenvo']);
    const found = await page({ page: 1, per_page: 30, type: 'all', filter: 'available', search: ' CREDENTIALS fix ' });
    assert.deepEqual(
      found.data.map((r) => [r.id, r.is_installed]),
      [['ext_fx_creds', false]],
    );
  });

  test('a library extension previews before its install and resolves after it', async () => {
    const preview = (await call(sim, '/api/extensions-library/ext_fx_creds/preview', { token: ada.token })).json.data;
    assert.equal(preview.is_installed, false);
    assert.equal(preview.urls.bundle, null);
    assert.equal((await call(sim, '/api/installed-extensions/ext_fx_creds/resolve', { token: ada.token })).status, 404);
    const schema = JSON.parse(await bytes(preview.urls.credentials));
    assert.deepEqual(Object.keys(schema.credentials_schema), ['account', 'legacy', 'api_key', 'region', 'signup']);
    assert.match(await bytes(preview.urls.readme), /^# Keysmith/);
    await call(sim, '/api/installed-extensions', { method: 'POST', token: ada.token, body: { extension_id: 'ext_fx_creds' } });
    const data = await resolve('ext_fx_creds');
    assert.equal(data.urls.bundle_integrity, digest(await bytes(data.urls.bundle)));
    const removed = await call(sim, '/api/installed-extensions/ext_fx_mandatory', { method: 'DELETE', token: ada.token });
    assert.deepEqual([removed.status, removed.json.error.message], [422, 'This extension cannot be removed.']);
    assert.equal((await call(sim, '/api/extensions-library/ext_nothing/preview', { token: ada.token })).status, 404);
  });
});
