// The dialer's call log, the call engine's control calls, batches, SMS with
// the out-of-credit answer, replies, and who may join a call's channel.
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

const as = (email, slug = 'acme') => {
  const { token } = user(sim, slug, email);
  return (path, opts = {}) => call(sim, path, { token, base: workspace(sim, slug).origin, ...opts });
};
const ada = () => as('ada@acme.test');

describe('the call log', () => {
  test('filters by keyword, direction, number and date, and counts directions of the match', async () => {
    const cases = [
      ['', ['call-live', 'call-done', 'call-failed', 'dc-2', 'dc-1'], { inbound: 1, outbound: 4 }],
      ['?keyword=leo', ['call-done'], { inbound: 1, outbound: 0 }],
      ['?direction=outbound', ['call-live', 'call-failed', 'dc-2', 'dc-1'], { inbound: 0, outbound: 4 }],
      ['?contact_id=2', ['dc-2', 'dc-1'], { inbound: 0, outbound: 2 }],
      ['?status=failed', ['call-failed'], { inbound: 0, outbound: 1 }],
      ['?phone_number=%2B447700900789', ['call-failed'], { inbound: 0, outbound: 1 }],
      [`?date_from=${new Date().toISOString().slice(0, 10)}`, ['call-live', 'call-done'], null],
      ['?limit=1', ['call-live'], { inbound: 1, outbound: 4 }],
    ];
    for (const [query, ids, counts] of cases) {
      const { calls, direction_counts: seen } = (await ada()(`/api/ext_dialer/calls${query}`)).json;
      // a run just after midnight has the finished call on the day before
      if (counts === null && new Date().getUTCHours() < 2) continue;
      assert.deepEqual(
        calls.map((c) => c.id),
        ids,
        query,
      );
      if (counts) assert.deepEqual(seen, counts, query);
    }
  });

  test('a call, its transcript and recording; a call without one refuses its recording', async () => {
    const done = (await ada()('/api/ext_dialer/calls/call-done')).json;
    assert.equal(done.call.qa.objective_met, 'partial');
    assert.equal(done.transcript.length, 2);
    assert.match((await ada()('/api/ext_dialer/calls/call-done/recording')).json.url, /\.wav$/);
    assert.equal((await ada()('/api/ext_dialer/calls/call-live/recording')).status, 403);
    assert.equal((await ada()('/api/ext_dialer/calls/nope')).status, 404);
  });

  test('without the dialer every route refuses; the set-up answer follows the control plane', async () => {
    const carl = as('carl@acme.test');
    assert.equal((await carl('/api/ext_dialer/calls')).status, 403);
    assert.equal((await carl('/api/ext_dialer/onboarding-status')).status, 403);
    assert.equal((await ada()('/api/ext_dialer/onboarding-status')).json.onboarded, true);
    await sim.control('PUT', '/control/workspaces/acme/dialer/state', { onboarded: false });
    assert.equal((await ada()('/api/ext_dialer/onboarding-status')).json.onboarded, false);
  });
});

describe('the call engine', () => {
  test('control events change the call; ending a live call cancels it once', async () => {
    const made = await sim.control('POST', '/control/workspaces/acme/dialer/calls', {
      id: 'call-x',
      status: 'ringing',
      started_at: '2026-01-01 10:00:00',
    });
    assert.equal(made.call.started_at, '2026-01-01 10:00:00');
    const events = [
      { type: 'call_connected', payload: { status: 'in_progress' } },
      { type: 'transcript_partial', payload: { speaker: 'agent', text: 'Hel', partial: true } },
      { type: 'transcript_partial', payload: { speaker: 'agent', text: 'Hello', partial: false } },
    ];
    const played = await sim.control('POST', '/control/workspaces/acme/dialer/calls/call-x/events', { events });
    assert.equal(played.call.status, 'in_progress');
    assert.deepEqual((await ada()('/api/ext_dialer/calls/call-x')).json.transcript, [{ speaker: 'agent', text: 'Hello' }]);
    assert.equal((await ada()('/api/ext_dialer/calls/call-x/end', { method: 'POST' })).json.call.status, 'cancelled');
    assert.equal((await ada()('/api/ext_dialer/calls/call-x/end', { method: 'POST' })).json.call.status, 'cancelled');
  });

  test('a call channel is joined only for a call of the tenant by a user with the dialer', async () => {
    const auth = (who, channel) => who('/broadcasting/auth', { method: 'POST', body: { socket_id: '1.2', channel_name: channel } });
    assert.equal((await auth(ada(), 'private-dialer-call.call-live')).status, 200);
    assert.equal((await auth(ada(), 'private-dialer-call.call-unknown')).status, 403);
    assert.equal((await auth(as('carl@acme.test'), 'private-dialer-call.call-live')).status, 403);
    assert.equal((await auth(as('gunnar@globex.test', 'globex'), 'private-dialer-call.call-live')).status, 403);
  });
});

describe('batches and texts', () => {
  test('a batch action changes its status; an unknown action is not a route', async () => {
    assert.equal((await ada()('/api/ext_dialer/batches/batch-spring/pause', { method: 'POST' })).json.batch.status, 'paused');
    assert.equal((await ada()('/api/ext_dialer/batches/batch-spring/delete', { method: 'POST' })).status, 404);
    assert.equal((await ada()('/api/ext_dialer/batches/constructor/pause', { method: 'POST' })).status, 404);
  });

  test('an SMS is sent, refused without a number, and answers insufficient credits when switched', async () => {
    const send = (body) => ada()('/api/ext_dialer/sms', { method: 'POST', body });
    assert.equal((await send({ to_number: '+447700900123', body: 'Hi' })).json.success, true);
    assert.equal((await send({ to_number: '', body: 'Hi' })).status, 422);
    await sim.control('PUT', '/control/workspaces/acme/dialer/state', { sms_out_of_credit: true });
    const short = await send({ to_number: '+447700900123', body: 'Hi' });
    assert.deepEqual([short.status, short.json.error], [402, 'insufficient_credits']);
    assert.equal((await ada()('/api/ext_dialer/sms')).json.messages.length, 3);
  });

  test('replies page, filter and are marked read', async () => {
    const page = (await ada()('/api/ext_dialer/sms/replies?unread_only=1')).json;
    assert.deepEqual([page.replies.map((r) => r.id), page.unread_count], [[951], 1]);
    assert.equal((await ada()('/api/ext_dialer/sms/replies?q=sunday')).json.total, 1);
    assert.equal((await ada()('/api/ext_dialer/sms/mark-read', { method: 'POST', body: {} })).json.unread_count, 0);
  });
});

describe('placing calls', () => {
  test('a person call is logged and answers the number to dial; an agent call needs a brief of 10 characters', async () => {
    const human = (
      await ada()('/api/ext_dialer/human-call', { method: 'POST', body: { contact_id: 1, to_number: '07700 900123', record: true } })
    ).json;
    assert.deepEqual([human.success, human.to_number, human.record], [true, '+447700900123', true]);
    assert.match(human.call_id, /^call-/);
    assert.equal((await ada()('/api/ext_dialer/human-call', { method: 'POST', body: { to_number: 'x' } })).json.success, false);

    const agent = (body) => ada()('/api/ext_dialer/calls', { method: 'POST', body });
    assert.equal((await agent({ phone_number: '+447700900123', purpose: 'Hi', objective: '123456789' })).status, 422);
    const placed = (await agent({ phone_number: '+447700900123', purpose: 'Hi', objective: '1234567890' })).json;
    assert.equal(placed.call.status, 'pending');
  });
});
