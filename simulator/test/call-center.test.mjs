// The call centre's routes: the calls being worked now, a call logged by hand
// and counted in the report, the report's ranges, deals for calling with their
// key contacts, and a campaign over deals listed as a deal campaign.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user, workspace } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const grace = (path, opts = {}) =>
  call(sim, path, { token: user(sim, 'acme', 'grace@acme.test').token, base: workspace(sim, 'acme').origin, ...opts });
const post = (path, body) => grace(path, { method: 'POST', body });

describe('the call centre', () => {
  test('lists live calls only, and a call logged by hand is a human call in the report', async () => {
    assert.deepEqual(
      (await grace('/api/ext_dialer/active-calls')).json.calls.map((c) => [c.id, c.placed_by]),
      [['call-live', 'agent']],
    );
    const before = (await grace('/api/ext_dialer/call-center/report?range=7')).json;
    assert.equal(before.success, true);
    assert.deepEqual(
      (await post('/api/ext_dialer/manual-call', { to_number: '+447700900321', duration_seconds: 90, outcome: 'completed', note: null }))
        .json,
      {
        success: true,
      },
    );
    const afterLog = (await grace('/api/ext_dialer/call-center/report?range=7')).json;
    assert.equal(afterLog.activity.total_calls, before.activity.total_calls + 1);
    assert.equal(afterLog.activity.human_calls, before.activity.human_calls + 1);
    for (const [body, field] of [
      [{ to_number: 'x', duration_seconds: 0, outcome: 'completed' }, 'to_number'],
      [{ to_number: '+447700900321', duration_seconds: 0, outcome: 'busy' }, 'outcome'],
      [{ to_number: '+447700900321', duration_seconds: 1.5, outcome: 'completed' }, 'duration_seconds'],
    ]) {
      const answer = await post('/api/ext_dialer/manual-call', body);
      assert.equal(answer.status, 422, field);
      assert.ok(answer.json.errors[field], field);
    }
    assert.equal((await grace('/api/ext_dialer/call-center/report?range=14')).status, 422);
  });

  test('deals for calling carry their key contacts; a campaign over deals is a deal campaign', async () => {
    const plain = (await grace('/api/deals/stage/101?per_page=2')).json.data[0];
    assert.equal(plain.key_contacts, undefined);
    const [deal] = (await grace('/api/deals/stage/101?per_page=2&for_calling=1')).json.data;
    assert.deepEqual(deal.key_contacts, []);
    assert.equal(deal.call_count, null);
    const launched = await post('/api/ext_dialer/batches', {
      name: 'Call the leads',
      purpose: 'Outbound campaign',
      objective: 'Call the leads',
      items: [{ phone_number: '+447700900321', deal_id: String(deal.id) }],
      max_cost_usd_cents: null,
      per_call_max_minutes: 10,
    });
    assert.equal(launched.json.success, true);
    const listed = (await grace('/api/ext_dialer/batches')).json.batches.find((b) => b.id === launched.json.batch.id);
    assert.equal(listed.deal_campaign, true);
    assert.equal(listed.status, 'pending');
  });
});
