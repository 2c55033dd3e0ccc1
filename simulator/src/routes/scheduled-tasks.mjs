// Scheduled agent tasks: the schedules, their occurrences on a calendar,
// runs on demand and the templates they run. The server is the authority on
// the limits, so out-of-range budgets and end dates are refused here too.
// Every change is announced on the user's own channel.
import { ApiError, invalid, notFound } from '../http.mjs';
import { tenantKey } from '../realtime/channels.mjs';

const FREQUENCIES = ['once', 'minutely', 'hourly', 'daily', 'weekly', 'monthly', 'yearly'];
const WALL_TIME = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})$/;
const HH_MM = /^([01]\d|2[0-3]):[0-5]\d$/;
const MAX_OCCURRENCES = 5000;

const refuse = (message) => new ApiError(422, { message });

function validZone(zone) {
  try {
    new Intl.DateTimeFormat('en-US', { timeZone: zone });
    return typeof zone === 'string' && zone !== '';
  } catch {
    return false;
  }
}

/** The instant at which the clocks of `zone` show the wall time `text`. */
export function zonedToUtc(text, zone) {
  const m = WALL_TIME.exec(text);
  if (!m) return null;
  const wall = Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]);
  const parts = new Intl.DateTimeFormat('en-US', {
    timeZone: zone,
    hourCycle: 'h23',
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
  });
  const shown = (t) => {
    const p = Object.fromEntries(parts.formatToParts(new Date(t)).map((x) => [x.type, x.value]));
    return Date.UTC(+p.year, +p.month - 1, +p.day, +p.hour, +p.minute, +p.second);
  };
  // two passes settle the offset, also across a change of summer time
  let guess = wall - (shown(wall) - wall);
  guess = wall - (shown(guess) - guess);
  return guess;
}

const STEP_MS = { minutely: 60_000, hourly: 3_600_000, daily: 86_400_000, weekly: 7 * 86_400_000 };

/** The occurrences of a schedule from `from` to `to` (ms), in order. */
function occurrences(s, from, to, limit = MAX_OCCURRENCES) {
  const zone = s.schedule.timezone;
  const start = zonedToUtc(s.schedule.start_at, zone);
  if (start === null) return [];
  const end = s.schedule.end_at ? zonedToUtc(s.schedule.end_at, zone) : Infinity;
  const interval = Math.max(1, s.schedule.interval ?? 1);
  const excluded = new Set(s.schedule.excluded_days ?? []);
  const out = [];
  const startDate = new Date(start);
  for (let n = 0, guard = 0; out.length < limit && guard < 100_000; n += 1, guard += 1) {
    let t;
    const f = s.schedule.frequency;
    if (f === 'once') {
      if (n > 0) break;
      t = start;
    } else if (STEP_MS[f]) t = start + n * interval * STEP_MS[f];
    else {
      const d = new Date(startDate);
      if (f === 'monthly') d.setUTCMonth(d.getUTCMonth() + n * interval);
      else d.setUTCFullYear(d.getUTCFullYear() + n * interval);
      t = d.getTime();
    }
    if (t > to || t > end) break;
    if (t < from) {
      // skip ahead for the fixed steps rather than walk minute by minute
      if (STEP_MS[f] && n === 0) n = Math.max(0, Math.floor((from - start) / (interval * STEP_MS[f])) - 1);
      continue;
    }
    if (excluded.has(new Date(t).getUTCDay())) continue;
    out.push(t);
  }
  return out;
}

function checkedSchedule(body, templates, base) {
  const name = body.name !== undefined ? (typeof body.name === 'string' ? body.name.trim() : '') : base?.name;
  if (!name) throw invalid({ name: ['The name field is required.'] });
  const templateId = body.template_task_id ?? base?.template_task_id;
  const template = templates.find((t) => String(t.id) === String(templateId));
  if (!template) throw invalid({ template_task_id: ['The template does not exist.'] });
  const unapproved = template.gated_tools.filter((tool) => !template.meta.approved_tools.includes(tool));
  if (unapproved.length) throw refuse('This template has high-risk tools that need approval before scheduling.');
  const sched = body.schedule ?? base?.schedule;
  if (!sched || typeof sched !== 'object') throw invalid({ schedule: ['The schedule is required.'] });
  if (!FREQUENCIES.includes(sched.frequency)) throw invalid({ 'schedule.frequency': ['The frequency is not valid.'] });
  if (!validZone(sched.timezone)) throw invalid({ 'schedule.timezone': ['The time zone is not valid.'] });
  if (typeof sched.start_at !== 'string' || !WALL_TIME.test(sched.start_at))
    throw invalid({ 'schedule.start_at': ['The start must be a date and time.'] });
  if (sched.end_at !== null && sched.end_at !== undefined) {
    const end = typeof sched.end_at === 'string' ? zonedToUtc(sched.end_at, sched.timezone) : null;
    if (end === null) throw invalid({ 'schedule.end_at': ['The end must be a date and time.'] });
    const limit = new Date();
    limit.setUTCFullYear(limit.getUTCFullYear() + 1);
    if (end > limit.getTime() + 86_400_000) throw refuse('End date cannot be more than 12 months from now');
  }
  const interval = sched.interval ?? 1;
  if (!Number.isInteger(interval) || interval < 1) throw invalid({ 'schedule.interval': ['The interval must be at least 1.'] });
  const days = sched.excluded_days ?? [];
  if (!Array.isArray(days) || days.some((d) => !Number.isInteger(d) || d < 0 || d > 6))
    throw invalid({ 'schedule.excluded_days': ['The excluded days must be weekdays 0 to 6.'] });
  const windows = sched.time_windows ?? [];
  if (!Array.isArray(windows) || windows.some((w) => !HH_MM.test(w?.start) || !HH_MM.test(w?.end)))
    throw invalid({ 'schedule.time_windows': ['Each window needs a start and an end time.'] });
  const budget = (body.execution ?? base?.execution)?.max_budget_usd;
  if (typeof budget !== 'number' || !Number.isFinite(budget)) throw refuse('A budget is required for scheduled tasks');
  if (budget < 0.01) throw refuse('Budget must be at least $0.01');
  if (budget > 100) throw refuse('Budget cannot exceed $100.00');
  return {
    name,
    description: typeof (body.description ?? base?.description) === 'string' ? (body.description ?? base.description) : null,
    template_task_id: template.id,
    template_name: template.name,
    schedule: {
      frequency: sched.frequency,
      interval,
      start_at: sched.start_at,
      end_at: sched.end_at ?? null,
      excluded_days: [...days],
      time_windows: windows.map((w) => ({ start: w.start, end: w.end })),
      timezone: sched.timezone,
    },
    execution: { max_budget_usd: budget },
  };
}

const iso = (t) => new Date(t).toISOString();

function withNextRun(s) {
  const [next] = s.enabled ? occurrences(s, Date.now(), Infinity, 1) : [];
  return { ...structuredClone(s), next_run_at: next === undefined ? null : iso(next) };
}

export function register({ router }) {
  const channel = (ctx) => `private-tenant.${tenantKey(ctx.workspace.tenant)}.user.${ctx.user.id}`;
  const announce = (ctx, event, data) => ctx.sim.broadcast(ctx.workspace, channel(ctx), event, data);
  const store = (ctx) => ctx.store('schedules');
  const templates = (ctx) => [
    ...ctx.store('records').taskTemplates.map((t) => ({ gated_tools: [], meta: { approved_tools: [] }, ...t })),
    ...store(ctx).templates,
  ];
  const find = (ctx) => {
    const found = store(ctx).schedules.find((s) => s.id === ctx.params.id);
    if (!found) throw notFound('No such schedule.');
    return found;
  };
  const changed = (ctx, s, action) => {
    const entry = withNextRun(s);
    announce(ctx, '.scheduled_task.updated', { scheduled_task: entry, action });
    return { data: entry };
  };

  // before the task routes, which would read "templates" as a task id
  router.get('/api/tasks/templates', (ctx) => ({
    data: templates(ctx).map((t) => ({ id: t.id, name: t.name, display_name: t.display_name ?? t.name, is_template: true })),
  }));

  router.get('/api/scheduled-tasks', (ctx) => ({ data: store(ctx).schedules.map(withNextRun) }));

  router.get('/api/scheduled-tasks/calendar-events', (ctx) => {
    const from = Date.parse(ctx.query.get('start') ?? '');
    const to = Date.parse(ctx.query.get('end') ?? '');
    if (Number.isNaN(from) || Number.isNaN(to) || to < from) throw invalid({ start: ['A start and an end are required.'] });
    const events = [];
    for (const s of store(ctx).schedules.filter((x) => x.enabled))
      for (const t of occurrences(s, from, to))
        events.push({ id: `${s.id}@${t}`, title: s.name, start: iso(t), allDay: false, extendedProps: { schedule_id: s.id } });
    return { data: events };
  });

  router.post('/api/scheduled-tasks', (ctx) => {
    const st = store(ctx);
    st.nextId += 1;
    const s = {
      id: `sch-${st.nextId}`,
      enabled: true,
      last_run_at: null,
      last_error: null,
      stats: { total_runs: 0, successful_runs: 0, failed_runs: 0 },
      ...checkedSchedule(ctx.body, templates(ctx)),
    };
    st.schedules.unshift(s);
    return changed(ctx, s, 'created');
  });

  router.get('/api/scheduled-tasks/:id', (ctx) => {
    const s = find(ctx);
    const next = s.enabled ? occurrences(s, Date.now(), Infinity, 5) : [];
    return { data: { ...withNextRun(s), next_occurrences: next.map(iso) } };
  });

  router.put('/api/scheduled-tasks/:id', (ctx) => {
    const s = find(ctx);
    Object.assign(s, checkedSchedule(ctx.body, templates(ctx), s));
    return changed(ctx, s, 'updated');
  });

  router.delete('/api/scheduled-tasks/:id', (ctx) => {
    const s = find(ctx);
    store(ctx).schedules = store(ctx).schedules.filter((x) => x !== s);
    announce(ctx, '.scheduled_task.updated', { scheduled_task: { id: s.id }, action: 'deleted' });
    return { data: { deleted: true } };
  });

  for (const [action, enabled] of [
    ['enable', true],
    ['disable', false],
  ])
    router.post(`/api/scheduled-tasks/:id/${action}`, (ctx) => {
      const s = find(ctx);
      s.enabled = enabled;
      return changed(ctx, s, action === 'enable' ? 'enabled' : 'disabled');
    });

  router.post('/api/scheduled-tasks/:id/cancel-all', (ctx) => {
    const s = find(ctx);
    const cancelled = s.stats.total_runs - s.stats.successful_runs - s.stats.failed_runs;
    return { data: { cancelled: Math.max(0, cancelled), scheduled_task: withNextRun(s) } };
  });

  router.post('/api/scheduled-tasks/:id/trigger', (ctx) => {
    const s = find(ctx);
    s.last_run_at = new Date().toISOString();
    s.stats = { ...s.stats, total_runs: s.stats.total_runs + 1, successful_runs: s.stats.successful_runs + 1 };
    const entry = withNextRun(s);
    announce(ctx, '.scheduled_task.triggered', { scheduled_task: entry });
    return { data: { scheduled_task: entry, task_id: `t-run-${s.id}-${s.stats.total_runs}` } };
  });

  router.get('/api/scheduled-tasks/:id/history', (ctx) => {
    const s = find(ctx);
    const runs = Array.from({ length: s.stats.total_runs }, (_, i) => ({
      id: `${s.id}-run-${i + 1}`,
      status: i < s.stats.failed_runs ? 'failed' : 'completed',
      started_at: iso(Date.now() - (i + 1) * 86_400_000),
    }));
    return { data: runs };
  });
}
