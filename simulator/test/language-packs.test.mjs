// Language packs put through the control plane and served per level, with
// the empty default for a locale without one; text overrides per locale.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user, workspace } from '../test-support/helpers.mjs';

let sim;
let token;
before(async () => {
  sim = await startSimulator();
  token = user(sim, 'acme', 'ada@acme.test').token;
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const get = (path, opts = {}) => call(sim, path, { token, ...opts });
const putPack = (locale, body) => sim.control('PUT', `/control/language-packs/${locale}`, body);

describe('a locale without a pack', () => {
  test('has one empty core source at platform level', async () => {
    assert.deepEqual((await get('/api/language-packs/ga-IE/cascade-manifest')).json, { data: { platform: { sources: ['core'] } } });
    assert.deepEqual((await get('/api/language-packs/ga-IE/manifest')).json, { data: { sources: ['core'] } });
    assert.deepEqual((await get('/api/language-packs/ga-IE/file/core?level=platform')).json, { data: {} });
    assert.deepEqual((await get('/api/lang-overrides/ga-IE')).json, { data: {} });
  });

  for (const [path, status] of [
    ['/api/language-packs/..%2F..%2Fetc/cascade-manifest', 404],
    ['/api/language-packs/ga-IE/file/other?level=platform', 404],
    ['/api/language-packs/ga-IE/file/core?level=galaxy', 404],
    ['/api/language-packs/ga-IE/file/__proto__?level=platform', 404],
  ]) {
    test(`${path} answers ${status}`, async () => {
      assert.equal((await get(path)).status, status);
    });
  }
});

describe('a pack put through the control plane', () => {
  const platform = { contacts: { 'ext_contacts.title': 'Teagmhálacha' }, core: { common: { save: 'Sábháil' } } };

  test('lists each level with core first and serves each source as sent, hostile keys included', async () => {
    const hostile = JSON.parse('{"core":{"__proto__":{"polluted":"yes"},"common":{"save":"Coinnigh"}}}');
    await putPack('ga-IE', { levels: { platform, tenant: hostile } });
    assert.deepEqual((await get('/api/language-packs/ga-IE/cascade-manifest')).json.data, {
      platform: { sources: ['core', 'contacts'] },
      tenant: { sources: ['core'] },
    });
    assert.deepEqual((await get('/api/language-packs/ga-IE/manifest')).json.data, { sources: ['core'] });
    assert.deepEqual((await get('/api/language-packs/ga-IE/file/contacts?level=platform')).json.data, {
      'ext_contacts.title': 'Teagmhálacha',
    });
    const core = await get('/api/language-packs/ga-IE/file/core?level=tenant');
    assert.match(core.text, /"__proto__":\{"polluted":"yes"\}/);
    assert.equal({}.polluted, undefined);
  });

  test('belongs to one workspace when one is named, and reset removes it', async () => {
    await putPack('ga-IE', { workspace: 'globex', levels: { tenant: { core: { a: 'b' } } }, overrides: { a: 'c' } });
    const globexToken = user(sim, 'globex', 'gunnar@globex.test').token;
    const base = workspace(sim, 'globex').origin;
    assert.deepEqual((await call(sim, '/api/language-packs/ga-IE/manifest', { base, token: globexToken })).json.data, {
      sources: ['core'],
    });
    assert.deepEqual((await call(sim, '/api/lang-overrides/ga-IE', { base, token: globexToken })).json.data, { a: 'c' });
    assert.deepEqual((await get('/api/language-packs/ga-IE/cascade-manifest')).json.data, { platform: { sources: ['core'] } });
    await sim.control('POST', '/control/reset');
    assert.deepEqual((await call(sim, '/api/lang-overrides/ga-IE', { base, token: globexToken })).json.data, {});
  });

  test('malformed packs are refused', async () => {
    for (const body of [{ levels: [] }, { levels: { galaxy: {} } }, { levels: { platform: { core: 'x' } } }, { overrides: 'x' }]) {
      await assert.rejects(putPack('ga-IE', body), (err) => err.status === 422, JSON.stringify(body));
    }
  });
});

describe('the pack list of the settings and the user language', () => {
  test('lists what the control plane put, per workspace, until a reset', async () => {
    assert.deepEqual((await get('/api/language-packs')).json.data, []);
    const klingon = { locale: 'tlh', language_name: 'Klingon', native_name: 'tlhIngan Hol', level: 'platform' };
    await sim.control('PUT', '/control/workspaces/acme/language-pack-list', {
      inherited: [klingon],
      own: [{ id: 41, locale: 'tlh', status: 'completed' }],
    });
    assert.deepEqual((await get('/api/language-packs/inherited')).json.data, [klingon]);
    assert.equal((await get('/api/language-packs')).json.data[0].id, 41);
    const globex = user(sim, 'globex', 'gunnar@globex.test').token;
    assert.deepEqual((await call(sim, '/api/language-packs', { token: globex, base: workspace(sim, 'globex').origin })).json.data, []);
    await sim.control('POST', '/control/reset');
    assert.deepEqual((await get('/api/language-packs/inherited')).json.data, []);
    await assert.rejects(sim.control('PUT', '/control/workspaces/acme/language-pack-list', { own: {} }), /must be a list/);
  });

  test('PUT /user sets a well-formed language only, and a reset restores it', async () => {
    const put = (language) => get('/api/user', { method: 'PUT', body: { language } });
    assert.equal((await put('tlh')).json.data.language, 'tlh');
    assert.equal((await get('/api/user')).json.data.language, 'tlh');
    for (const bad of ['../x', '', 7]) assert.equal((await put(bad)).status, 422);
    await sim.control('POST', '/control/reset');
    assert.equal((await get('/api/user')).json.data.language, 'en-US');
  });
});
