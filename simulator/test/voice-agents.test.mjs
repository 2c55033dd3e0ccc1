// Voice agents: saving an agent per direction, settings with pronunciations,
// drafting a brief and the limits a campaign must keep.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const as =
  (email) =>
  (path, options = {}) =>
    call(sim, `/api/ext_dialer${path}`, { token: user(sim, 'acme', email).token, ...options });
const api = as('grace@acme.test');
const post = (path, body) => api(path, { method: 'POST', body });
const campaign = (over = {}) => ({
  name: 'Follow up',
  purpose: 'Outbound campaign',
  objective: 'Follow up',
  items: [{ contact_id: '2', phone_number: '+44 20 7946 0000' }],
  enabled_tools: ['send_sms'],
  max_cost_usd_cents: 500,
  per_call_max_minutes: 10,
  ...over,
});

describe('agents', () => {
  test('an outbound agent is created once and an agent is changed in place', async () => {
    const body = { type: 'outbound', voice_id: 'v-ara', greeting: 'Hi', data: { enabled_tools: { place_order: true } } };
    const created = await post('/agents', body);
    assert.equal(created.json.agent.name, 'Outbound Agent');
    assert.equal((await post('/agents', body)).status, 422);
    const changed = await api('/agents/va-1', {
      method: 'PUT',
      body: { voice_id: 'v-rex', greeting: 'Hello', data: { enabled_tools: {}, pin_bypass: true } },
    });
    assert.deepEqual([changed.json.agent.voice_name, changed.json.agent.data.pin_bypass], ['Rex', true]);
    assert.equal((await post('/agents', { ...body, type: 'inbound', data: { enabled_tools: { place_order: true } } })).status, 422);
  });

  test('without the dialer nothing is answered', async () => {
    assert.equal((await as('sam@acme.test')('/agents')).status, 403);
  });
});

describe('settings', () => {
  test('pronunciations are saved only whole, and a replaced one goes to the history', async () => {
    assert.equal((await api('/settings', { method: 'PUT', body: { pronunciations: [{ word: 'Acme', say_as: '' }] } })).status, 422);
    const saved = await api('/settings', { method: 'PUT', body: { pronunciations: [{ word: 'Acme', say_as: 'ak-mee' }] } });
    assert.deepEqual(
      saved.json.settings.pronunciations.map((p) => p.say_as),
      ['ak-mee'],
    );
    assert.equal(saved.json.settings.pronunciation_history[0].say_as, 'ack-mee');
    const all = (await api('/settings')).json;
    assert.equal(all.settings.pronunciations[0].added_by_name, 'Grace Owner');
    assert.equal(all.numbers[0].phone_number, '447700900001');
  });
});

describe('outbound campaigns', () => {
  test('a brief needs a task of 10 characters and credit', async () => {
    assert.equal((await post('/outbound/plan', { task: 'x'.repeat(9) })).status, 422);
    assert.equal((await post('/outbound/plan', { task: 'Confirm next week’s visits' })).json.brief.talking_points.length, 2);
    await sim.control('PUT', '/control/workspaces/acme/dialer', { insufficient_credits: true });
    const short = await post('/outbound/plan', { task: 'Confirm next week’s visits' });
    assert.deepEqual([short.status, short.json.error], [402, 'insufficient_credits']);
  });

  for (const [what, over, message] of [
    ['0 minutes', { per_call_max_minutes: 0 }, 'Minutes per call must be between 1 and 60.'],
    ['61 minutes', { per_call_max_minutes: 61 }, 'Minutes per call must be between 1 and 60.'],
    ['a budget of $0.50', { max_cost_usd_cents: 50 }, 'The campaign budget must be between $1 and $10,000.'],
    ['a budget of $10,000.01', { max_cost_usd_cents: 1_000_001 }, 'The campaign budget must be between $1 and $10,000.'],
    ['no calls', { items: [] }, 'Choose at least one contact with a phone number.'],
    [
      'a numeric contact id',
      { items: [{ contact_id: 2, phone_number: '+44 20 7946 0000' }] },
      'Every call needs a contact and a phone number.',
    ],
    ['an objective of 1,001 characters', { objective: 'x'.repeat(1001) }, 'The objective may be at most 1,000 characters.'],
  ])
    test(`a campaign with ${what} is refused`, async () => {
      const answer = await post('/batches', campaign(over));
      assert.deepEqual([answer.status, answer.json.message], [422, message]);
    });

  test('a campaign within the limits is queued', async () => {
    const answer = await post('/batches', campaign({ per_call_max_minutes: null, max_cost_usd_cents: null }));
    assert.deepEqual([answer.json.success, answer.json.batch.items_count], [true, 1]);
  });
});
