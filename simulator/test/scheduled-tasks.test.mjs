// Scheduled tasks: the limits the server enforces, wall-clock times in the
// schedule's zone, calendar ranges and the pushes on the user's channel.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { zonedToUtc } from '../src/routes/scheduled-tasks.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const api = (path, options = {}) => call(sim, `/api${path}`, { token: user(sim, 'acme', 'grace@acme.test').token, ...options });
const tomorrow = () => new Date(Date.now() + 86_400_000).toISOString().slice(0, 10);
const payload = (over = {}) => ({
  name: 'Nightly report',
  description: null,
  template_task_id: 'tpl-s1',
  schedule: {
    frequency: 'daily',
    interval: 1,
    start_at: `${tomorrow()}T23:30:00`,
    end_at: null,
    excluded_days: [],
    time_windows: [],
    timezone: 'Asia/Tokyo',
  },
  execution: { max_budget_usd: 5 },
  ...over,
});

describe('schedule limits', () => {
  test('budgets and end dates out of range are refused with the message the page shows', async () => {
    const cases = [
      [0, 422, 'Budget must be at least $0.01'],
      [150, 422, 'Budget cannot exceed $100.00'],
      [null, 422, 'A budget is required for scheduled tasks'],
      [0.01, 200],
      [100, 200],
    ];
    for (const [budget, status, message] of cases) {
      const res = await api('/scheduled-tasks', { method: 'POST', body: payload({ execution: { max_budget_usd: budget } }) });
      assert.equal(res.status, status, String(budget));
      if (message) assert.equal(res.json.message, message);
    }
    const far = new Date(Date.now() + 400 * 86_400_000).toISOString().slice(0, 10);
    const res = await api('/scheduled-tasks', {
      method: 'POST',
      body: payload({ schedule: { ...payload().schedule, end_at: `${far}T23:59:00` } }),
    });
    assert.equal(res.status, 422);
    assert.equal(res.json.message, 'End date cannot be more than 12 months from now');
  });

  test('a template with a gated tool not yet approved cannot be scheduled', async () => {
    assert.equal((await api('/scheduled-tasks', { method: 'POST', body: payload({ template_task_id: 'tpl-s3' }) })).status, 422);
    assert.equal((await api('/scheduled-tasks', { method: 'POST', body: payload({ template_task_id: 'tpl-s2' }) })).status, 200);
    assert.deepEqual((await api('/tasks/tpl-s3/gated-tools')).json.gated_tools, ['post_social']);
    assert.deepEqual((await api('/tasks/tpl-s2')).json.data.meta.approved_tools, ['send_email']);
    assert.ok((await api('/tasks/templates')).json.data.some((t) => t.id === 'tpl-s3'));
  });
});

describe('times', () => {
  test('wall-clock times resolve in their zone, also across summer time', () => {
    for (const [text, zone, utc] of [
      ['2026-03-10T23:30:00', 'Asia/Tokyo', '2026-03-10T14:30:00.000Z'],
      ['2026-07-01T09:00:00', 'Europe/London', '2026-07-01T08:00:00.000Z'],
      ['2026-01-01T09:00:00', 'Europe/London', '2026-01-01T09:00:00.000Z'],
      ['2026-01-01T00:15:00', 'America/New_York', '2026-01-01T05:15:00.000Z'],
    ])
      assert.equal(new Date(zonedToUtc(text, zone)).toISOString(), utc, `${text} ${zone}`);
  });

  test('a schedule run once has at most its one occurrence, none once past', async () => {
    const past = { ...payload().schedule, frequency: 'once', start_at: '2020-01-01T09:00:00' };
    const made = (await api('/scheduled-tasks', { method: 'POST', body: payload({ schedule: past }) })).json.data;
    assert.equal(made.next_run_at, null);
    assert.deepEqual((await api(`/scheduled-tasks/${made.id}`)).json.data.next_occurrences, []);
    const soon = { ...past, start_at: `${tomorrow()}T09:00:00` };
    const later = (await api('/scheduled-tasks', { method: 'POST', body: payload({ schedule: soon }) })).json.data;
    assert.equal((await api(`/scheduled-tasks/${later.id}`)).json.data.next_occurrences.length, 1);
  });

  test('a schedule keeps its wall-clock start; its occurrences fill the asked range only', async () => {
    const created = (await api('/scheduled-tasks', { method: 'POST', body: payload() })).json.data;
    assert.equal(created.schedule.start_at, `${tomorrow()}T23:30:00`);
    const one = (await api(`/scheduled-tasks/${created.id}`)).json.data;
    assert.equal(one.next_occurrences.length, 5);
    assert.equal(one.next_occurrences[0], new Date(zonedToUtc(`${tomorrow()}T23:30:00`, 'Asia/Tokyo')).toISOString());
    const start = new Date(Date.now() + 86_400_000 * 2).toISOString();
    const end = new Date(Date.now() + 86_400_000 * 5).toISOString();
    const events = (await api(`/scheduled-tasks/calendar-events?start=${start}&end=${end}`)).json.data.filter(
      (e) => e.extendedProps.schedule_id === created.id,
    );
    assert.ok(events.length >= 2 && events.length <= 3, String(events.length));
    assert.ok(events.every((e) => e.start >= start && e.start <= end));
    assert.equal((await api('/scheduled-tasks/calendar-events')).status, 422);
  });
});

describe('schedule changes', () => {
  test('enable, disable, trigger and delete change the listed schedule', async () => {
    assert.equal((await api('/scheduled-tasks/sch-2/enable', { method: 'POST' })).json.data.enabled, true);
    assert.equal((await api('/scheduled-tasks/sch-2/disable', { method: 'POST' })).json.data.enabled, false);
    const run = (await api('/scheduled-tasks/sch-1/trigger', { method: 'POST' })).json.data;
    assert.equal(run.scheduled_task.stats.total_runs, 4);
    assert.equal((await api('/scheduled-tasks/sch-1/history')).json.data.length, 4);
    assert.equal((await api('/scheduled-tasks/sch-1', { method: 'DELETE' })).status, 200);
    assert.deepEqual(
      (await api('/scheduled-tasks')).json.data.map((s) => s.id),
      ['sch-2'],
    );
    assert.equal((await api('/scheduled-tasks/sch-1')).status, 404);
  });
});
