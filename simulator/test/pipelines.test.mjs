// Deals and hiring candidates: pipelines and stages, paged stage columns,
// moves announced on both channels, create in a stage, whole-list stage saves.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, connected, user } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const send = (path, opts = {}) => call(sim, path, { token: user(sim, 'acme', 'ada@acme.test').token, ...opts });

async function listen(channel) {
  const s = await connected(sim);
  const auth = await send('/broadcasting/auth', { method: 'POST', body: { socket_id: s.socketId, channel_name: channel } });
  assert.equal(auth.status, 200, channel);
  s.send('pusher:subscribe', { channel, auth: auth.json.auth });
  await s.next('pusher_internal:subscription_succeeded');
  return { next: async (event) => JSON.parse((await s.next(event)).data), close: s.close };
}

describe('pipelines', () => {
  test('the 500 indexed deals page through the four sales stages', async () => {
    const pipelines = (await send('/api/pipelines')).json.data;
    assert.deepEqual(
      pipelines.map((p) => [p.name, p.is_default]),
      [
        ['Sales', true],
        ['Partnerships', false],
      ],
    );
    const stages = (await send('/api/pipelines/1/stages')).json.data;
    assert.deepEqual(
      stages.map((s) => [s.name, s.win_probability]),
      [
        ['Lead', 10],
        ['Qualified', 30],
        ['Proposal', 60],
        ['Closed Won', 100],
      ],
    );
    const last = (await send('/api/deals/stage/101?page=3&per_page=50')).json;
    assert.deepEqual([last.data.length, last.meta.total, last.meta.last_page], [25, 125, 3]);
    assert.equal(last.data[0].stage.name, 'Lead');
    assert.equal((await send('/api/deals/stage/999')).status, 404);
  });

  test('a move is announced on the tenant channel and the record channel', async () => {
    const tenant = await listen('private-tenant.acme_db.deals');
    const record = await listen('private-deal.deal-001');
    try {
      assert.equal((await send('/api/deals/deal-001/move', { method: 'POST', body: { stage_id: 'nope' } })).status, 422);
      const moved = await send('/api/deals/deal-001/move', { method: 'POST', body: { stage_id: 103 } });
      assert.equal(moved.json.data.stage_id, 103);
      assert.equal((await tenant.next('deal.updated')).display_entry.stage_id, 103);
      assert.equal((await record.next('deal.updated')).display_entry.stage_name, 'Proposal');
    } finally {
      tenant.close();
      record.close();
    }
    assert.equal((await send('/api/deals/stage/103?per_page=200')).json.meta.total, 126);
  });

  test('a candidate created in a stage lands there, and deleting takes it off the board', async () => {
    const made = await send('/api/hr', {
      method: 'POST',
      body: { name: 'Edsger', pipeline_id: 1, stage_id: 303, data: { role_title: 'Engineer' } },
    });
    assert.equal(made.status, 200);
    assert.deepEqual([made.json.data.stage_id, made.json.data.role_title], [303, 'Engineer']);
    const column = async () => (await send('/api/hr/stage/303')).json.data.map((c) => c.name);
    assert.deepEqual(await column(), ['Grace Hopper', 'Edsger']);
    assert.equal((await send(`/api/hr/${made.json.data.id}`, { method: 'DELETE' })).status, 200);
    assert.deepEqual(await column(), ['Grace Hopper']);
    assert.equal((await send('/api/hr', { method: 'POST', body: { name: 'X', pipeline_id: 1, stage_id: 101 } })).status, 422);
  });

  test('a change keeps a version to restore, sharing narrows who is listed, and a deal finds its mails', async () => {
    for (const family of ['/api/deals/deal-001', '/api/hr/cand-1']) {
      const before = (await send(family)).json.data;
      assert.equal((await send(family, { method: 'PUT', body: { data: { ...before.data, name: 'Renamed' } } })).status, 200);
      const versions = (await send(`${family}/history`)).json.data;
      assert.deepEqual([versions.length, versions[0].user.name, 'snapshot' in versions[0]], [1, 'Ada Staff', false]);
      const restored = await send(`${family}/restore`, { method: 'POST', body: { history_id: versions[0].id } });
      assert.equal(restored.json.data.name, before.name, family);
      assert.equal((await send(`${family}/restore`, { method: 'POST', body: { history_id: 99 } })).status, 422);

      const shared = await send(`${family}/share`, { method: 'POST', body: { is_shared_with_everyone: false, shared_with: [12] } });
      assert.deepEqual(
        [shared.json.data.is_shared_with_everyone, shared.json.data.shared_with.map((u) => u.id).sort()],
        [false, [12, 7].sort()],
        family,
      );
    }
    const page = async (n) => (await send(`/api/deals/deal-001/emails?page=${n}&per_page=25`)).json;
    const [first, second] = [await page(1), await page(2)];
    assert.deepEqual([first.data.length, second.data.length, first.meta.total], [25, 5, 30]);
    assert.equal(first.data[0].from_email, 'deal1@example.test');
    assert.equal((await send('/api/deals/nope/emails')).status, 404);
  });

  test('stages are saved as a whole list; a stage of another pipeline is refused', async () => {
    const rows = [
      { id: 102, name: 'Warm', display_order: 0 },
      { id: 101, name: 'Cold', display_order: 1 },
    ];
    assert.equal((await send('/api/pipelines/1/stages', { method: 'PUT', body: { stages: rows } })).status, 200);
    assert.deepEqual((await send('/api/pipelines/1/stages')).json.data.map((s) => s.name).slice(0, 2), ['Warm', 'Cold']);
    assert.equal((await send('/api/pipelines/1/stages', { method: 'PUT', body: { stages: [{ id: 201, name: 'X' }] } })).status, 422);
    assert.deepEqual((await send('/api/deals?_schema=1')).json, { schema: { fields: [] } });
  });
});
