// Personal-assistant goals: the list, a new goal through its set-up, the
// readiness check, and approval behind a one-time step-up token.
import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const grace = () => user(sim, 'acme', 'grace@acme.test');
const post = (path, body = {}) => call(sim, `/api/personal-assistant${path}`, { method: 'POST', token: grace().token, body });
const get = (path) => call(sim, `/api/personal-assistant${path}`, { token: grace().token });

test('the list, a short brief refused, and a new goal answered through to assembled', async () => {
  const list = (await get('')).json;
  assert.deepEqual(
    list.data.map((g) => g.id),
    [1, 2],
  );
  assert.equal(list.has_archived, true);
  assert.deepEqual(
    (await get('?archived=1')).json.data.map((g) => g.id),
    [3],
  );
  assert.equal((await post('', { brief: 'ab' })).status, 422);
  let goal = (await post('', { brief: 'Chase late invoices' })).json.data;
  assert.equal(goal.stage, 'clarify');
  while (goal.pending_question) goal = (await post(`/${goal.id}/answer`, { answer: 'Everyone' })).json.data;
  assert.equal(goal.stage, 'assembled');
  const tested = (await post(`/${goal.id}/run-test`)).json;
  assert.equal(tested.data.stage, 'testing');
  assert.equal(tested.audit.ready, true);
});

test('approval asks for the authenticator, and a step-up token is good once', async () => {
  const refused = await post('/1/approve');
  assert.equal(refused.status, 422);
  assert.equal(refused.json.requires_step_up, true);
  const code = grace().authenticatorCode;
  const token = (await call(sim, '/api/user/security/step-up', { method: 'POST', token: grace().token, body: { code } })).json
    .step_up_token;
  const approved = await post('/1/approve', { step_up_token: token });
  assert.equal(approved.json.data.stage, 'scheduled');
  assert.equal((await post('/1/approve', { step_up_token: token })).status, 422);
});
