// Briefings: a planner chat of the caller's own, its state, and a commit
// that closes it for cancelling.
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
const sam = () => user(sim, 'acme', 'sam@acme.test');
const post = (path, body, who = grace()) => call(sim, path, { method: 'POST', token: who.token, body });
const get = (path, who = grace()) => call(sim, path, { token: who.token });

test('opening gives a planner chat with the default draft, kept out of the chat list and of other users', async () => {
  const opened = await post('/api/agents/briefings/team', { team_id: 5 });
  assert.equal(opened.status, 200);
  const id = opened.json.agent.id;
  assert.deepEqual(opened.json.draft.acceptance_criteria, []);
  assert.equal(opened.json.draft.max_rework_rounds, 3);
  assert.deepEqual(opened.json.draft.members, []);
  assert.equal(opened.json.feasibility, null);
  assert.ok(!(await get('/api/agents?per_page=100')).json.data.some((c) => c.id === id));
  assert.equal((await get(`/api/agents/briefings/${id}/state`, sam())).status, 404);
  assert.equal((await post('/api/agents/briefings/other', {})).status, 404);
  await sim.control('PATCH', `/control/briefings/${id}`, { draft: { objective: 'Ship it' }, feasibility: { achievable: 'no' } });
  assert.deepEqual((await get(`/api/agents/briefings/${id}/state`)).json.feasibility, { achievable: 'no' });
});

test('a commit answers as set and then refuses a cancel; an open one cancels', async () => {
  await sim.control('PUT', '/control/briefings/commit', { answer: { project_id: 55, task_id: null } });
  const first = (await post('/api/agents/briefings/task', {})).json.agent.id;
  assert.deepEqual((await post(`/api/agents/briefings/${first}/commit`, {})).json, { name: null, project_id: 55, task_id: null });
  assert.equal((await post(`/api/agents/briefings/${first}/cancel`, {})).status, 409);
  const second = (await post('/api/agents/briefings/task', {})).json.agent.id;
  assert.equal((await post(`/api/agents/briefings/${second}/cancel`, {})).status, 200);
  const { briefings } = await sim.control('GET', '/control/briefings');
  assert.deepEqual(
    briefings.map((b) => [b.status, b.commits, b.cancels]),
    [
      ['committed', 1, 0],
      ['cancelled', 0, 1],
    ],
  );
});
