// The agent tasks of the workspace: the list, one task in full, its state
// changes, sharing, steering and templates. Every change is announced on the
// tenant's "tasks" channel with the task's display entry, as the server does.
import { randomBytes } from 'node:crypto';
import { ApiError, invalid, notFound } from '../http.mjs';
import { metaPage } from '../paging.mjs';
import { tenantKey } from '../realtime/channels.mjs';
import { publicUser } from '../world.mjs';

const DISPLAY_FIELDS = [
  'id',
  'display_name',
  'sort_key',
  'status',
  'is_template',
  'created_at',
  'updated_at',
  'planning_status',
  'files',
  'files_count',
];

/** What the index and the channel carry of a task. */
export function taskDisplayEntry(task) {
  const entry = Object.fromEntries(DISPLAY_FIELDS.filter((k) => task[k] !== undefined).map((k) => [k, task[k]]));
  entry.display_name = task.display_name ?? task.name ?? '';
  entry.sort_key = task.sort_key ?? entry.display_name.toLowerCase();
  return entry;
}

const now = () => new Date().toISOString();

// Step-up tokens the authenticator route handed out, good for one start each.
const stepUpTokens = new WeakMap();

export function rememberStepUp(user, token) {
  if (!stepUpTokens.has(user)) stepUpTokens.set(user, new Set());
  stepUpTokens.get(user).add(token);
}

export function spendStepUp(user, token) {
  const known = stepUpTokens.get(user);
  return typeof token === 'string' && known?.delete(token) === true;
}

/** The full record of a task as GET /tasks/{id} answers it. */
export function fullTask(task) {
  const { gated_tools: _gated, requires_step_up: _stepUp, steering: _steering, steps, ...rest } = task;
  return {
    name: task.display_name,
    created_by_id: 7,
    has_steps: Array.isArray(steps) && steps.length > 0,
    markdown: '',
    stop_reason: null,
    error_message: null,
    usage: { estimated_cost_usd: 0, total_tokens: 0, iterations: 0 },
    budget: { amount_usd: 5 },
    estimated_cost_usd: 0,
    is_shared_with_everyone: false,
    shared_with: [],
    meta: {},
    ...rest,
    files: task.files ?? [],
  };
}

/** A task of the workspace by id (live, archived or a template), or a 404. */
export function taskOf(ctx, id) {
  const records = ctx.store('records');
  const task =
    records.tasks.find((t) => t.id === id) ??
    records.archivedTasks.find((t) => t.id === id) ??
    ctx.store('schedules').templates.find((t) => t.id === id);
  if (!task) throw notFound('No such task.');
  return task;
}

function nextTaskId(records) {
  records.nextTaskId = (records.nextTaskId ?? 100) + 1;
  return `t-${records.nextTaskId}`;
}

export function register({ router }) {
  const announce = (ctx, event, data) =>
    ctx.sim.broadcast(ctx.workspace, `private-tenant.${tenantKey(ctx.workspace.tenant)}.tasks`, event, data);

  const findTask = (ctx) => taskOf(ctx, ctx.params.id);

  const changed = (ctx, task) => {
    task.updated_at = now();
    announce(ctx, '.task.updated', { display_entry: taskDisplayEntry(task) });
    return { data: fullTask(task) };
  };

  router.get('/api/tasks', (ctx) => {
    const records = ctx.store('records');
    // Templates come as a bare list, without paging.
    if (ctx.query.get('is_template') === 'true' || ctx.query.get('is_template') === '1') {
      return { data: records.taskTemplates.map((t) => ({ ...t, display_name: t.name, is_template: true })) };
    }
    const search = (ctx.query.get('search') ?? '').trim().toLowerCase();
    const status = ctx.query.get('filter[status]');
    const rows = records.tasks
      .filter((t) => !search || t.display_name.toLowerCase().includes(search))
      .filter((t) => !status || t.status === status)
      .map(taskDisplayEntry);
    return metaPage(rows, ctx.query, { perPage: 25 });
  });

  router.get('/api/tasks/shareable-users', (ctx) => {
    const search = (ctx.query.get('search') ?? '').trim().toLowerCase();
    const users = ctx.workspace.users
      .filter((u) => u.id !== ctx.user.id)
      .filter((u) => !search || u.name.toLowerCase().includes(search) || u.email.toLowerCase().includes(search))
      .map((u) => ({ id: u.id, name: u.name, email: u.email }));
    return { data: users };
  });

  router.post('/api/tasks', (ctx) => {
    const records = ctx.store('records');
    let name;
    if (ctx.body.template_id !== undefined) {
      const template = records.taskTemplates.find((t) => String(t.id) === String(ctx.body.template_id));
      if (!template) throw notFound('No such template.');
      name = template.name.replace(/\s*template\s*$/i, '').trim() || template.name;
    } else {
      name = typeof ctx.body.name === 'string' ? ctx.body.name.trim() : '';
      if (!name) throw invalid({ name: ['The name field is required.'] });
    }
    const task = {
      id: nextTaskId(records),
      display_name: name,
      sort_key: name.toLowerCase(),
      status: 'draft',
      is_template: false,
      planning_status: 'designing',
      created_at: now(),
      updated_at: now(),
      created_by_id: ctx.user.id,
      markdown: typeof ctx.body.markdown === 'string' ? ctx.body.markdown : '',
      meta: ctx.body.meta && typeof ctx.body.meta === 'object' ? ctx.body.meta : {},
      files: [],
      files_count: 0,
    };
    records.tasks.push(task);
    announce(ctx, '.task.created', { display_entry: taskDisplayEntry(task) });
    return { data: fullTask(task) };
  });

  router.get('/api/tasks/:id', (ctx) => ({ data: fullTask(findTask(ctx)) }));

  router.put('/api/tasks/:id', (ctx) => {
    const task = findTask(ctx);
    for (const key of ['markdown', 'meta', 'budget']) if (ctx.body[key] !== undefined) task[key] = ctx.body[key];
    const limits = task.meta?.limits;
    if (ctx.body.meta?.budget?.amount_usd !== undefined)
      task.budget = { ...(task.budget ?? {}), amount_usd: ctx.body.meta.budget.amount_usd };
    if (limits && typeof limits === 'object' && limits.max_cost_usd !== undefined)
      task.budget = { ...(task.budget ?? {}), amount_usd: limits.max_cost_usd };
    if (typeof ctx.body.name === 'string') {
      const name = ctx.body.name.trim();
      if (!name) throw invalid({ name: ['The name field is required.'] });
      Object.assign(task, { name, display_name: name, sort_key: name.toLowerCase() });
    }
    return changed(ctx, task);
  });

  router.delete('/api/tasks/:id', (ctx) => {
    const records = ctx.store('records');
    const task = findTask(ctx);
    records.tasks = records.tasks.filter((t) => t !== task);
    records.archivedTasks = records.archivedTasks.filter((t) => t !== task);
    announce(ctx, '.task.deleted', { id: task.id });
    return { data: { deleted: true } };
  });

  router.get('/api/tasks/:id/gated-tools', (ctx) => ({ gated_tools: [...(findTask(ctx).gated_tools ?? [])] }));

  router.post('/api/tasks/:id/start', (ctx) => {
    const task = findTask(ctx);
    if (task.status !== 'draft') throw new ApiError(422, { message: 'Only a draft can be started.' });
    const approved = Array.isArray(ctx.body.approved_tools) ? ctx.body.approved_tools : [];
    const missing = (task.gated_tools ?? []).filter((tool) => !approved.includes(tool));
    if (missing.length > 0) {
      throw new ApiError(422, { message: 'Some tools need your approval.', error: { code: 'UNAPPROVED_TOOLS', tools: missing } });
    }
    if (task.requires_step_up && !spendStepUp(ctx.user, ctx.body.step_up_token)) {
      throw new ApiError(422, { message: 'Confirm with your authenticator to start this task.', requires_step_up: true });
    }
    task.status = 'queued';
    task.meta = { ...(task.meta ?? {}), approved_tools: approved };
    return changed(ctx, task);
  });

  const STATE_CHANGES = {
    pause: { from: ['running', 'queued'], to: 'paused' },
    resume: { from: ['paused', 'failed'], to: 'queued' },
    stop: { from: ['running', 'queued', 'paused'], to: 'cancelled' },
    complete: { from: ['running', 'queued', 'paused', 'failed'], to: 'completed' },
  };
  for (const [action, { from, to }] of Object.entries(STATE_CHANGES)) {
    router.post(`/api/tasks/:id/${action}`, (ctx) => {
      const task = findTask(ctx);
      if (!from.includes(task.status)) throw new ApiError(422, { message: `A ${task.status} task cannot ${action}.` });
      task.status = to;
      return changed(ctx, task);
    });
  }

  router.post('/api/tasks/:id/archive', (ctx) => {
    const records = ctx.store('records');
    const task = findTask(ctx);
    task.status = 'archived';
    task.unhooked_schedule = ctx.body?.unhook_schedule === true;
    if (records.tasks.includes(task)) {
      records.tasks = records.tasks.filter((t) => t !== task);
      records.archivedTasks.push(task);
    }
    return changed(ctx, task);
  });

  router.post('/api/tasks/:id/share', (ctx) => {
    const task = findTask(ctx);
    const ids = Array.isArray(ctx.body.user_ids) ? ctx.body.user_ids.map(Number) : [];
    const everyone = ctx.body.share_with_everyone === true;
    task.is_shared_with_everyone = everyone;
    task.shared_with = everyone
      ? []
      : ctx.workspace.users
          .filter((u) => ids.includes(u.id))
          .map((u) => {
            const { id, name, email } = publicUser(u);
            return { id, name, email };
          });
    return changed(ctx, task);
  });

  router.post('/api/tasks/:id/steer', (ctx) => {
    const task = findTask(ctx);
    const instructions = typeof ctx.body.instructions === 'string' ? ctx.body.instructions.trim() : '';
    if (!instructions) throw invalid({ instructions: ['The instructions field is required.'] });
    task.steering = [...(task.steering ?? []), instructions];
    return { data: { id: task.id, instructions, accepted: true } };
  });

  router.post('/api/tasks/:id/save-template', (ctx) => {
    const records = ctx.store('records');
    const task = findTask(ctx);
    const name = typeof ctx.body.template_name === 'string' ? ctx.body.template_name.trim() : '';
    if (!name) throw invalid({ template_name: ['The template name field is required.'] });
    const template = {
      id: `tpl-${randomBytes(4).toString('hex')}`,
      name,
      slug: name.toLowerCase().replace(/[^a-z0-9]+/g, '-'),
      source_task_id: task.id,
      updated_at: now(),
    };
    records.taskTemplates.push(template);
    return { data: { ...template, is_template: true } };
  });
}
