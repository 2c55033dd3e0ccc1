// The deal finder: briefs checked and saved as runs or templates, status
// actions allowed only from their statuses, candidates with their counts,
// and the control call that moves a search on.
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

const as = (email) => {
  const { token } = user(sim, 'acme', email);
  return (path, opts = {}) => call(sim, path, { token, ...opts });
};

describe('deal finders', () => {
  test('a brief needs a name, a criterion and a stage; it is saved as a running finder or a template', async () => {
    const grace = as('grace@acme.test');
    const bad = await grace('/api/deals/finders', { method: 'POST', body: { name: ' ', criteria: [{ label: ' ' }], stage_id: 999 } });
    assert.deepEqual(Object.keys(bad.json.errors).sort(), ['criteria', 'name', 'stage_id']);
    const body = {
      name: ' Bakers ',
      stage_id: 102,
      target_count: 5,
      budget_cents: 250,
      criteria: [{ label: ' Phone ', kind: 'phone', mandatory: true, weight: 12 }, { label: '' }],
    };
    const run = (await grace('/api/deals/finders', { method: 'POST', body: { ...body, start: true } })).json.data;
    assert.deepEqual(
      [run.name, run.status, run.criteria],
      ['Bakers', 'running', [{ label: 'Phone', kind: 'phone', mandatory: true, weight: 10 }]],
    );
    const template = (await grace('/api/deals/finders', { method: 'POST', body: { ...body, is_template: true, start: true } })).json.data;
    assert.equal(template.status, 'draft');
    const templates = (await grace('/api/deals/finders?templates=1')).json.data.map((f) => f.name);
    assert.ok(templates.includes('Bakers') && !(await grace('/api/deals/finders')).json.data.some((f) => f.is_template));
    const started = (await grace(`/api/deals/finders/${template.id}/run-template`, { method: 'POST' })).json.data;
    assert.deepEqual([started.is_template, started.status, started.budget_cents], [false, 'running', 250]);
  });

  test('actions follow the status; the control call moves a finder to completed at its target', async () => {
    const grace = as('grace@acme.test');
    const act = (id, action) => grace(`/api/deals/finders/${id}/${action}`, { method: 'POST' });
    assert.equal((await act(1, 'resume')).status, 422);
    assert.equal((await act(1, 'pause')).json.data.status, 'paused');
    assert.equal((await act(1, 'resume')).json.data.status, 'running');
    const moved = await sim.control('POST', '/control/deal-finders/1/advance', { found: 7, evaluated: 9, spent_cents: 100 });
    assert.deepEqual([moved.found_count, moved.evaluated_count, moved.spent_cents, moved.status], [10, 21, 223, 'completed']);
    assert.equal((await act(1, 'cancel')).status, 422);
  });

  test('candidates page with the counts of every status', async () => {
    const grace = as('grace@acme.test');
    const all = (await grace('/api/deals/finders/1/candidates?per_page=2')).json;
    assert.deepEqual([all.data.length, all.meta.total, all.meta.status_counts.qualified, all.meta.status_counts.error], [2, 3, 1, 0]);
    const rejected = (await grace('/api/deals/finders/1/candidates?status=rejected')).json;
    assert.deepEqual(
      rejected.data.map((c) => c.company_name),
      ['Leaky Ltd'],
    );
  });
});
