// A developer extension's databases, pricing and single files.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
let token;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(async () => {
  await sim.control('POST', '/control/reset');
  token = user(sim, 'acme', 'ada@acme.test').token;
});
const api = (path, opts = {}) => call(sim, `/api/developer/extensions${path}`, { token, ...opts });

describe('databases', () => {
  test('adds, lists without credentials, tests and removes a database', async () => {
    const kinds = (await api('/data-layer-flavors')).json.data;
    assert.ok(kinds.postgres.fields.some((f) => f.key === 'password' && f.secret));
    const added = await api('/104/data-layers', {
      method: 'POST',
      body: { name: 'Ledger', flavor: 'postgres', credentials: { host: 'db.test', database: 'l', username: 'u', password: 'pw-secret' } },
    });
    assert.equal(added.status, 200);
    const list = await api('/104/data-layers');
    assert.deepEqual(
      list.json.data.map((l) => [l.name, l.flavor_label, l.connection.host]),
      [['Ledger', 'PostgreSQL', 'db.test']],
    );
    assert.ok(!list.text.includes('pw-secret'));
    assert.equal((await api(`/104/data-layers/${added.json.data.id}/test`, { method: 'POST' })).json.data.ok, true);
    assert.equal((await api(`/104/data-layers/${added.json.data.id}`, { method: 'DELETE' })).status, 200);
    assert.deepEqual((await api('/104/data-layers')).json.data, []);
  });

  test('refuses a database without a name, of an unknown kind or missing a field', async () => {
    for (const body of [
      { name: '', flavor: 'postgres', credentials: {} },
      { name: 'X', flavor: 'oracle', credentials: {} },
      { name: 'X', flavor: 'mysql', credentials: { host: 'h' } },
    ]) {
      assert.equal((await api('/104/data-layers', { method: 'POST', body })).status, 422, JSON.stringify(body));
    }
  });
});

describe('request deploy', () => {
  test('waits for the database an extension asks for, then moves its brief on', async () => {
    const first = await api('/104/request-deploy', { method: 'POST' });
    assert.equal(first.status, 422);
    assert.match(first.json.message, /database/);
    await api('/104/data-layers', { method: 'POST', body: { name: 'L', flavor: 'mysql', credentials: { host: 'h', password: 'p' } } });
    assert.equal((await api('/104/request-deploy', { method: 'POST' })).json.data.status, 'pending_publish');
    assert.equal((await api('/101/request-deploy', { method: 'POST' })).status, 422);
  });
});

describe('pricing', () => {
  test('is free by default; free takes no prices; paid keeps unset ones as null', async () => {
    assert.deepEqual((await api('/101/pricing')).json.data.model, 'free');
    assert.equal((await api('/101/pricing', { method: 'PUT', body: { model: 'free', prices: { create: 1 } } })).status, 422);
    assert.equal((await api('/101/pricing', { method: 'PUT', body: { model: 'paid', prices: { create: -1 } } })).status, 422);
    const paid = await api('/101/pricing', { method: 'PUT', body: { model: 'paid', prices: { create: 0.5 } } });
    assert.deepEqual(paid.json.data, {
      model: 'paid',
      prices: { create: 0.5, read: null, update: null, delete: null },
      pending_approval: false,
    });
    const live = await api('/102/pricing', { method: 'PUT', body: { model: 'free', prices: null } });
    assert.equal(live.json.data.pending_approval, true);
  });
});

describe('files', () => {
  test('answers a file by its path with "/" kept, and refuses dot segments', async () => {
    assert.equal((await api('/102/files/lang/fr-FR.json')).json.data.contents, '{"routes.title": "Itinéraires"}\n');
    assert.equal((await api('/102/files/lang%2Ffr-FR.json')).json.data.contents, '{"routes.title": "Itinéraires"}\n');
    assert.equal((await api('/102/files/none.md')).status, 404);
    assert.equal((await api('/102/files/lang%2F..%2FREADME.md')).status, 422);
  });
});

describe('reset', () => {
  test("puts a preview's digest and an added database back as seeded", async () => {
    const before = (await api('/101/preview-resolve')).json.data;
    const layersBefore = (await api('/104/data-layers')).json.data;
    await sim.control('PUT', '/control/developer-studio/previews/101', { digest: 'wrong' });
    await api('/104/data-layers', { method: 'POST', body: { name: 'L', flavor: 'mysql', credentials: { host: 'h', password: 'p' } } });
    assert.notDeepEqual((await api('/101/preview-resolve')).json.data, before);
    await sim.control('POST', '/control/reset');
    assert.deepEqual((await api('/101/preview-resolve')).json.data, before);
    assert.deepEqual((await api('/104/data-layers')).json.data, layersBefore);
  });
});
