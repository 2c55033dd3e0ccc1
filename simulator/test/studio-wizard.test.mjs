// The brief wizard's rows: drafts under the developer base, reference files
// under both bases, and the messaging channels.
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
  token = user(sim, 'acme', 'grace@acme.test').token;
});
const api = (path, opts = {}) => call(sim, `/api${path}`, { token, ...opts });

const boundary = 'wizardboundary';
const file = (name) =>
  `--${boundary}\r\nContent-Disposition: form-data; name="files[]"; filename="${name}"\r\nContent-Type: text/plain\r\n\r\nnotes\r\n`;
const upload = (path, names) =>
  api(path, {
    method: 'POST',
    headers: { 'Content-Type': `multipart/form-data; boundary=${boundary}` },
    body: names.map(file).join('') + `--${boundary}--\r\n`,
  });

describe('drafts under the developer base', () => {
  test('a draft is created, its name checked, saved with the wizard payload, submitted and deleted', async () => {
    assert.deepEqual((await api('/developer/studio/check-name', { method: 'POST', body: { name: 'Van Tracker' } })).json.data, {
      available: true,
      extension_id: 'ext_van_tracker',
    });
    const created = (
      await api('/developer/studio', { method: 'POST', body: { name: ' Van Tracker ', description: null, developer_extension_id: 101 } })
    ).json.data;
    assert.equal(created.name, 'Van Tracker');
    assert.equal(created.developer_extension_id, 101);
    assert.equal((await api('/developer/studio/check-name', { method: 'POST', body: { name: 'van tracker' } })).json.data.available, false);

    const payload = {
      name: 'Van Tracker',
      brief: { what_it_does: 'Tracks vans', needs_data_storage: true },
      ecosystem_extensions: ['ext_lib_01'],
      install_strategy: 'team_all',
      data_layer: { type: 'vask_managed', provider: null, description: 'Vans' },
    };
    assert.equal((await api(`/developer/studio/${created.id}`, { method: 'PUT', body: payload })).status, 200);
    const saved = (await api(`/developer/studio/${created.id}`)).json.data;
    assert.deepEqual(
      [saved.brief, saved.ecosystem_extensions, saved.install_strategy, saved.data_layer],
      [payload.brief, payload.ecosystem_extensions, payload.install_strategy, payload.data_layer],
    );

    assert.equal((await api(`/developer/studio/${created.id}/submit`, { method: 'POST' })).json.data.status, 'planning');
    assert.equal((await api(`/developer/studio/${created.id}/submit`, { method: 'POST' })).status, 422);
    assert.equal((await api(`/developer/studio/${created.id}`, { method: 'DELETE' })).status, 200);
  });

  test('refuses a blank name, a brief that is no object and a draft without a description', async () => {
    assert.equal((await api('/developer/studio', { method: 'POST', body: { name: '  ' } })).status, 422);
    assert.equal((await api('/developer/studio/check-name', { method: 'POST', body: {} })).status, 422);
    assert.equal((await api('/developer/studio/4', { method: 'PUT', body: { brief: [] } })).status, 422);
    assert.equal((await api('/developer/studio/4/submit', { method: 'POST' })).status, 422);
    assert.equal((await api('/developer/studio/999', { method: 'PUT', body: { name: 'x' } })).status, 404);
  });

  test('a deleted draft is gone from the list', async () => {
    await api('/developer/studio/4', { method: 'DELETE' });
    assert.ok(!(await api('/developer/studio')).json.data.some((b) => b.id === 4));
  });
});

describe('reference files', () => {
  for (const base of ['/extension-builder/501', '/developer/studio/4']) {
    test(`under ${base}: uploaded, listed on the brief, removed, and more than five refused`, async () => {
      const first = (await upload(`${base}/attachments`, ['a.txt', 'b.txt'])).json.data;
      assert.deepEqual(
        first.map((a) => [a.name, a.processing_status]),
        [
          ['a.txt', 'pending'],
          ['b.txt', 'pending'],
        ],
      );
      assert.equal((await api(base)).json.data.attachments.length, 2);
      const left = (await api(`${base}/attachments/${first[0].id}`, { method: 'DELETE' })).json.data;
      assert.deepEqual(
        left.map((a) => a.name),
        ['b.txt'],
      );
      assert.equal((await upload(`${base}/attachments`, ['1', '2', '3', '4', '5', '6'])).status, 422);
      assert.equal((await api(`${base}/attachments/9999`, { method: 'DELETE' })).status, 404);
    });
  }

  test('both bases list the messaging channels', async () => {
    for (const path of ['/extension-builder/messaging-channels', '/developer/studio/messaging-channels']) {
      assert.deepEqual(
        (await api(path)).json.data.map((c) => c.key),
        ['email', 'sms', 'slack'],
      );
    }
  });
});
