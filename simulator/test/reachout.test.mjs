// Reach-out campaigns: the recipients preview counted from the deals with
// complete filters only, the campaign controls and their announcements, the
// throttle's ranges, and SES sender verification.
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
  call(sim, `/api/ext_reachout/campaigns${path}`, {
    token: user(sim, 'acme', 'grace@acme.test').token,
    base: workspace(sim, 'acme').origin,
    ...opts,
  });
const preview = (query) => grace(`/recipients-preview?${query}`);
const filters = (list) => `filters=${encodeURIComponent(JSON.stringify(list))}`;

describe('the recipients preview', () => {
  test('counts the pipeline’s deals by stage and complete filters, and flags more than the campaign may take', async () => {
    const cases = [
      ['pipeline_id=1&stage_ids[]=101&stage_ids[]=102', { total: 250, emailable: 250, skipped_no_email: 0, over_limit: false }],
      ['pipeline_id=1', { total: 500, emailable: 500, over_limit: true, max_recipients: 400 }],
      [`pipeline_id=1&${filters([{ field: 'has_phone' }])}`, { total: 0 }],
      [
        `pipeline_id=1&stage_ids[]=101&${filters([{ field: 'has_email' }, { field: 'value', op: 'gte', value: 9000 }])}`,
        { total: 13, emailable: 13 },
      ],
    ];
    for (const [query, expected] of cases) {
      const answer = await preview(query);
      assert.equal(answer.status, 200, query);
      assert.deepEqual({ ...answer.json, ...expected }, answer.json, query);
    }
    for (const bad of [
      [{ field: 'value', op: 'gte', value: '' }],
      [{ field: 'has_email', value: 'yes' }],
      [{ field: 'country', op: 'contains', value: 'GB' }],
    ]) {
      assert.equal((await preview(`pipeline_id=1&${filters(bad)}`)).status, 422, JSON.stringify(bad));
    }
  });
});

describe('campaigns', () => {
  test('controls move a campaign only from the states they fit, and saves refuse throttles out of range', async () => {
    assert.deepEqual(
      (await grace('')).json.data.map((c) => [c.id, c.status]),
      [
        ['rc-1', 'active'],
        ['rc-2', 'paused'],
        ['rc-3', 'draft'],
      ],
    );
    assert.equal((await grace('/rc-2/resume', { method: 'POST' })).json.data.status, 'active');
    assert.equal((await grace('/rc-3/resume', { method: 'POST' })).status, 422);
    assert.equal((await grace('/rc-1/pause', { method: 'POST' })).json.data.pause_detail, 'Paused by Grace Owner');
    assert.equal((await grace('/rc-1/explode', { method: 'POST' })).status, 404);

    const data = { throttle: { max_per_window: 0, window_minutes: 60, min_hours_between_same_deal: 48 } };
    const refused = await grace('/rc-3', { method: 'PUT', body: { name: 'Fair', data } });
    assert.deepEqual([refused.status, Object.keys(refused.json.errors)], [422, ['data.throttle.max_per_window']]);
    const made = await grace('', { method: 'POST', body: { name: '  New  ', data: { throttle: { max_per_window: 20 } }, start: true } });
    assert.deepEqual([made.json.data.name, made.json.data.status], ['New', 'active']);
  });

  test('a sender is pending on SES until the provider says otherwise', async () => {
    assert.equal((await grace('/sender-status?email=out@acme.test')).status, 404);
    assert.equal((await grace('/verify-sender', { method: 'POST', body: { email: 'out@acme.test' } })).json.status, 'Pending');
    await sim.control('PUT', '/control/workspaces/acme/reachout/senders', { email: 'out@acme.test', status: 'Success' });
    assert.deepEqual((await grace('/sender-status?email=out@acme.test')).json, { data: { status: 'Success' } });
  });
});
