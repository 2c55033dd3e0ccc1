// Business stories: the limits the server enforces, a run writing its
// sections step by step until its budget or its plan ends, templates and
// the guidance match.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { SECTION_COST_CENTS } from '../src/routes/generative-ui.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(async () => {
  await sim.control('POST', '/control/reset');
  await sim.control('PUT', '/control/workspaces/acme/stories', { step_ms: 0 });
});

const as =
  (email) =>
  (path, options = {}) =>
    call(sim, `/api${path}`, { token: user(sim, 'acme', email).token, ...options });
const api = as('grace@acme.test');
const start = (config) =>
  api('/generative-ui/story', { method: 'POST', body: { extension_ids: ['invoices'], budget_cents: 50, ...config } });
const step = (id) => sim.control('POST', `/control/workspaces/acme/stories/${id}/step`);

describe('story limits', () => {
  for (const [what, config, status, message] of [
    ['a budget below the minimum', { budget_cents: 4 }, 422, 'The budget must be between $0.05 and $20.00.'],
    ['a budget above the maximum', { budget_cents: 2001 }, 422, 'The budget must be between $0.05 and $20.00.'],
    [
      'a thirteenth domain',
      {
        extension_ids: [
          'contacts',
          'tasks',
          'deals',
          'invoices',
          'mail',
          'calendar',
          'files',
          'events',
          'support',
          'stock',
          'payroll',
          'marketing',
          'fleet',
        ],
      },
      422,
      'A story covers at most 12 data domains.',
    ],
    ['no domain', { extension_ids: [] }, 422, undefined],
    ['an unknown domain', { extension_ids: ['__proto__'] }, 422, undefined],
  ])
    test(`${what} is refused`, async () => {
      const answer = await start(config);
      assert.equal(answer.status, status);
      if (message) assert.equal(answer.json.message, message);
    });

  test('a user without the permission may not start a run', async () => {
    const answer = await as('ada@acme.test')('/generative-ui/story', {
      method: 'POST',
      body: { extension_ids: ['invoices'], budget_cents: 50 },
    });
    assert.equal(answer.status, 403);
  });
});

describe('a story run', () => {
  test('writes a section per step and stops before it would pass its budget', async () => {
    const { run } = (await start({ extension_ids: ['invoices', 'contacts', 'deals', 'tasks'], budget_cents: 3 * SECTION_COST_CENTS + 5 }))
      .json;
    assert.equal(run.status, 'queued');
    const counts = [];
    for (let more = true; more;) {
      more = (await step(run.id)).more;
      counts.push((await api(`/generative-ui/story/${run.id}`)).json.sections.length);
    }
    assert.deepEqual(counts, [0, 1, 2, 3, 3]);
    const done = (await api(`/generative-ui/story/${run.id}`)).json;
    assert.equal(done.run.status, 'capped');
    assert.equal(done.run.credits_spent_cents, 3 * SECTION_COST_CENTS);
    assert.deepEqual(
      done.sections.map((s) => s.flow_index),
      [...done.sections.map((s) => s.flow_index)].sort((a, b) => a - b),
    );
  });

  test('with enough budget it writes every planned section, leaving out the excluded, and ends done', async () => {
    const { run } = (
      await start({
        extension_ids: ['invoices', 'contacts'],
        budget_cents: 500,
        market_analysis: true,
        excluded: [{ type: 'domain_analysis', extension_id: 'contacts' }],
      })
    ).json;
    while ((await step(run.id)).more);
    const done = (await api(`/generative-ui/story/${run.id}`)).json;
    assert.equal(done.run.status, 'done');
    assert.deepEqual(
      done.sections.map((s) => [s.type, s.extension_id]),
      [
        ['exec_summary', null],
        ['domain_analysis', 'invoices'],
        ['web_comparison', null],
      ],
    );
    await assert.rejects(step(run.id), /404/);
  });

  test('a cancelled run stops and is listed newest first', async () => {
    const { run } = (await start()).json;
    assert.equal((await api(`/generative-ui/story/${run.id}/cancel`, { method: 'POST' })).json.run.status, 'cancelled');
    assert.deepEqual(
      (await api('/generative-ui/story')).json.runs.map((r) => r.id),
      [run.id, 'story-1'],
    );
  });
});

describe('templates and matching', () => {
  test('a run saved as a template keeps its configuration with the removed blocks; a template can be deleted', async () => {
    const saved = await api('/generative-ui/story/story-1/template', {
      method: 'POST',
      body: { name: 'Money', excluded: [{ type: 'exec_summary', extension_id: null }] },
    });
    assert.equal(saved.json.template.config.extension_ids.join(), 'invoices,contacts');
    assert.deepEqual(saved.json.template.config.excluded, [{ type: 'exec_summary', extension_id: null }]);
    assert.equal((await api('/generative-ui/story/story-1/template', { method: 'POST', body: { name: ' ' } })).status, 422);
    assert.equal((await api(`/generative-ui/story/templates/${saved.json.template.id}`, { method: 'DELETE' })).status, 200);
    assert.deepEqual(
      (await api('/generative-ui/story/templates')).json.templates.map((t) => t.id),
      ['stpl-1'],
    );
  });

  test('guidance matches the prompts of the domains it names', async () => {
    const { prompts } = (await api('/generative-ui/match', { method: 'POST', body: { text: 'Which invoices are unpaid?' } })).json;
    assert.deepEqual([...new Set(prompts.map((p) => p.extension_id))], ['invoices']);
    assert.equal((await api('/generative-ui/match', { method: 'POST', body: { text: 'x'.repeat(301) } })).status, 422);
  });
});
