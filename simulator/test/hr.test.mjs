// Human resources: the rules the HR tab's sections lean on.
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

describe('human resources', () => {
  test('a review cycle is made a draft and activated only from draft', async () => {
    const grace = as('grace@acme.test');
    const made = (await grace('/api/hr-reviews/cycles', { method: 'POST', body: { name: 'Q3', type: 'quarterly', status: 'active' } })).json
      .data;
    assert.deepEqual([made.status, made.rating_scale], ['draft', 5]);
    const activate = () => grace(`/api/hr-reviews/cycles/${made.id}`, { method: 'PUT', body: { status: 'active' } });
    assert.equal((await activate()).json.data.status, 'active');
    const again = await activate();
    assert.equal(again.status, 422);
    assert.equal(again.json.message, 'Only a draft cycle can be activated.');
    assert.equal((await as('sam@acme.test')(`/api/hr-reviews/cycles/2`, { method: 'PUT', body: { status: 'active' } })).status, 403);
  });

  test('onboarding templates keep only items with a title; a checklist ticks by position', async () => {
    const grace = as('grace@acme.test');
    const items = [
      { title: ' Badge ', due_days_offset: '3' },
      { title: '  ', description: 'dropped' },
      { title: 'Tour', due_days_offset: '' },
    ];
    const template = (await grace('/api/hr-onboarding/templates', { method: 'POST', body: { name: 'Short', items } })).json.data;
    assert.deepEqual(
      template.items.map((i) => [i.title, i.due_days_offset]),
      [
        ['Badge', 3],
        ['Tour', null],
      ],
    );
    const none = await grace('/api/hr-onboarding/templates', { method: 'POST', body: { name: 'Empty', items: [{ title: '' }] } });
    assert.equal(none.status, 422);
    const run = (
      await grace('/api/hr-onboarding', { method: 'POST', body: { employee_id: 3, template_id: template.id, start_date: '2026-02-03' } })
    ).json.data;
    assert.deepEqual(
      run.items.map((i) => i.due_date),
      ['2026-02-06', null],
    );
    const ticked = (await grace(`/api/hr-onboarding/${run.id}/toggle`, { method: 'POST', body: { item_index: 1 } })).json.data;
    assert.deepEqual(
      ticked.items.map((i) => i.done),
      [false, true],
    );
  });

  test('leave is decided once, and a policy is acknowledged only as oneself', async () => {
    const grace = as('grace@acme.test');
    assert.equal((await grace('/api/hr-leave/1/approve', { method: 'POST' })).json.data.status, 'approved');
    assert.equal((await grace('/api/hr-leave/1/deny', { method: 'POST' })).status, 422);
    const bad = await grace('/api/hr-leave', {
      method: 'POST',
      body: { employee_id: 2, leave_type_id: 1, start_date: '2026-05-05', end_date: '2026-05-01' },
    });
    assert.deepEqual(Object.keys(bad.json.errors), ['end_date']);
    assert.equal((await grace('/api/hr-policies/1/acknowledge', { method: 'POST', body: { employee_id: 1 } })).status, 403);
    const acked = (await grace('/api/hr-policies/1/acknowledge', { method: 'POST', body: { employee_id: 2 } })).json.data;
    assert.deepEqual(
      acked.acknowledgements.map((a) => a.employee_id),
      [2],
    );
    assert.deepEqual((await grace('/api/hr-policies/pending')).json.data, []);
  });

  test('a policy converted to a document prints as a PDF', async () => {
    const grace = as('grace@acme.test');
    const { document_id: id } = (await grace('/api/hr-policies/1/convert-to-document', { method: 'POST' })).json.data;
    assert.equal((await grace('/api/hr-policies/1')).json.data.document_id, id);
    const pdf = await grace(`/api/documents/${id}/pdf-preview`);
    assert.equal(pdf.status, 200);
    assert.match(pdf.headers['content-type'], /application\/pdf/);
  });
});
