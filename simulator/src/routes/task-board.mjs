// A task's plan and output: its steps on the board, the board's columns, step
// attachments, output files and the task's own channel `task.<id>`, which only
// the task's creator and the people it is shared with may join. Step changes
// are announced there, as the server's worker does while it runs a task.
import { randomUUID } from 'node:crypto';
import { ApiError, invalid, notFound } from '../http.mjs';
import { Reply } from '../router.mjs';
import { disposition } from './files.mjs';
import { fullTask, taskDisplayEntry, taskOf } from './tasks.mjs';

const STEP_STATUSES = ['pending', 'processing', 'completed', 'failed', 'skipped'];
const META_FIELDS = ['priority', 'due_date', 'labels', 'checklist'];
const now = () => new Date().toISOString();

const taskChannel = (id) => `private-task.${id}`;

/** May this user join the task's own channel? */
export function mayHearTask(task, user) {
  if (!task || !user) return false;
  const creator = Number(task.created_by_id ?? 7);
  if (creator === user.id || task.is_shared_with_everyone === true) return true;
  return (task.shared_with ?? []).some((u) => Number(u.id) === user.id);
}

function allTasks(store) {
  return [...store.records.tasks, ...store.records.archivedTasks, ...(store.schedules?.templates ?? [])];
}

/** A step as GET /tasks/{id}/steps answers it. */
function stepRecord(step) {
  return {
    description: null,
    description_html: null,
    priority: 5,
    due_date: null,
    labels: [],
    checklist: [],
    result_summary: null,
    error_message: null,
    depends_on: [],
    started_at: null,
    completed_at: null,
    iteration_count: 0,
    cost_usd_cents: 0,
    ...step,
    meta: { links: [], attachments: [], activity: [], kits: [], ...(step.meta ?? {}) },
  };
}

/** A seeded or posted task's steps, with what the board needs filled in. */
export function seedSteps(steps) {
  return (Array.isArray(steps) ? steps : []).map((s, i) =>
    stepRecord({ id: `st-${i + 1}`, step_number: i + 1, title: `Step ${i + 1}`, status: 'pending', column: 'todo', order: i, ...s }),
  );
}

const blank = (value) => typeof value !== 'string' || value.trim() === '';

export function register({ router, channels }) {
  channels.allow((name, { user, workspace }) => {
    const m = /^task\.(.+)$/.exec(name);
    if (!m || !workspace) return null;
    const task = allTasks(workspace.store).find((t) => String(t.id) === m[1]);
    return mayHearTask(task, user) ? 'allow' : 'deny';
  });

  const announce = (ctx, task, event, data) => ctx.sim.broadcast(ctx.workspace, taskChannel(task.id), event, data);

  const stepsOf = (task) => {
    if (!Array.isArray(task.steps)) task.steps = [];
    return task.steps;
  };
  const findStep = (task, id) => {
    const step = stepsOf(task).find((s) => String(s.id) === id);
    if (!step) throw notFound('No such step.');
    return step;
  };

  router.get('/api/tasks/:id/steps', (ctx) => {
    const task = taskOf(ctx, ctx.params.id);
    return { data: stepsOf(task).map(stepRecord) };
  });

  router.post('/api/tasks/:id/steps', (ctx) => {
    const task = taskOf(ctx, ctx.params.id);
    if (blank(ctx.body.title)) throw invalid({ title: ['The title field is required.'] });
    const steps = stepsOf(task);
    const column = blank(ctx.body.column) ? 'todo' : ctx.body.column;
    const priority = Number(ctx.body.meta?.priority);
    const step = stepRecord({
      id: `st-${randomUUID().slice(0, 8)}`,
      step_number: steps.reduce((n, s) => Math.max(n, Number(s.step_number) || 0), 0) + 1,
      title: ctx.body.title.trim(),
      description: blank(ctx.body.description) ? null : ctx.body.description,
      status: 'pending',
      column,
      order: steps.filter((s) => s.column === column).reduce((n, s) => Math.max(n, (Number(s.order) || 0) + 1), 0),
      priority: Number.isFinite(priority) ? priority : 5,
    });
    steps.push(step);
    return { data: step };
  });

  router.put('/api/tasks/:id/steps/:stepId', (ctx) => {
    const task = taskOf(ctx, ctx.params.id);
    const step = findStep(task, ctx.params.stepId);
    const body = ctx.body ?? {};
    if (body.title !== undefined) {
      if (blank(body.title)) throw invalid({ title: ['The title field is required.'] });
      step.title = body.title.trim();
    }
    if (body.description !== undefined) step.description = body.description;
    if (body.column !== undefined) {
      if (blank(body.column)) throw invalid({ column: ['The column field is required.'] });
      step.column = body.column;
    }
    if (body.status !== undefined) {
      if (!STEP_STATUSES.includes(body.status)) throw invalid({ status: ['The status is not valid.'] });
      step.status = body.status;
    }
    const meta = body.meta && typeof body.meta === 'object' ? body.meta : {};
    for (const key of META_FIELDS) if (meta[key] !== undefined) step[key] = meta[key];
    if (meta.links !== undefined) step.meta = { ...(step.meta ?? {}), links: Array.isArray(meta.links) ? meta.links : [] };
    const record = stepRecord(step);
    announce(ctx, task, '.task.step.updated', { ...record, step_id: step.id, action: 'updated' });
    return { data: record };
  });

  router.delete('/api/tasks/:id/steps/:stepId', (ctx) => {
    const task = taskOf(ctx, ctx.params.id);
    const step = findStep(task, ctx.params.stepId);
    task.steps = stepsOf(task).filter((s) => s !== step);
    return { data: { deleted: true } };
  });

  router.post('/api/tasks/:id/steps/:stepId/attachments', (ctx) => {
    const task = taskOf(ctx, ctx.params.id);
    const step = findStep(task, ctx.params.stepId);
    const part = Array.isArray(ctx.body?.files) ? ctx.body.files.find((f) => f.field === 'file') : undefined;
    if (!part || part.bytes.length === 0) throw invalid({ file: ['The file field is required.'] });
    const attachment = { id: `sa-${randomUUID().slice(0, 8)}`, filename: part.filename, size: part.bytes.length };
    step.meta = { ...(step.meta ?? {}), attachments: [...(step.meta?.attachments ?? []), attachment] };
    return { data: attachment };
  });

  router.delete('/api/tasks/:id/steps/:stepId/attachments/:attachmentId', (ctx) => {
    const task = taskOf(ctx, ctx.params.id);
    const step = findStep(task, ctx.params.stepId);
    const list = step.meta?.attachments ?? [];
    if (!list.some((a) => a.id === ctx.params.attachmentId)) throw notFound('No such attachment.');
    step.meta = { ...step.meta, attachments: list.filter((a) => a.id !== ctx.params.attachmentId) };
    return { data: { deleted: true } };
  });

  router.put('/api/tasks/:id/board-columns', (ctx) => {
    const task = taskOf(ctx, ctx.params.id);
    const columns = ctx.body?.board_columns;
    if (!Array.isArray(columns) || columns.length === 0) throw invalid({ board_columns: ['At least one column is required.'] });
    if (columns.some((c) => !c || blank(String(c.id ?? '')) || blank(c.name))) {
      throw invalid({ board_columns: ['Every column needs an id and a name.'] });
    }
    if (new Set(columns.map((c) => String(c.id))).size !== columns.length) throw invalid({ board_columns: ['Column ids must differ.'] });
    task.meta = { ...(task.meta ?? {}), board_columns: columns };
    return { data: { board_columns: columns } };
  });

  router.post('/api/tasks/:id/design-plan', (ctx) => {
    const task = taskOf(ctx, ctx.params.id);
    if (task.status !== 'draft') throw new ApiError(422, { message: 'Only a draft can be planned again.' });
    task.steps = [];
    task.planning_status = 'designing';
    return { data: fullTask(task) };
  });

  router.post('/api/tasks/:id/rerun', (ctx) => {
    const task = taskOf(ctx, ctx.params.id);
    if (!['completed', 'cancelled', 'failed'].includes(task.status))
      throw new ApiError(422, { message: 'Only an ended task can run again.' });
    task.status = 'draft';
    task.stop_reason = null;
    task.error_message = null;
    for (const step of stepsOf(task)) Object.assign(step, { status: 'pending', result_summary: null, error_message: null });
    task.updated_at = now();
    return { data: fullTask(task) };
  });

  const fileOf = (task, id) => {
    const file = (task.files ?? []).find((f) => String(f.id) === id);
    if (!file) throw notFound('No such file.');
    return file;
  };
  const contentOf = (task, file) => file.content ?? `# ${file.name.split('/').pop()}\n\nOutput of ${task.display_name}.\n`;

  router.get('/api/tasks/:id/files/:fileId', (ctx) => {
    const task = taskOf(ctx, ctx.params.id);
    const file = fileOf(task, ctx.params.fileId);
    return { content: contentOf(task, file), task: { id: task.id, name: task.display_name } };
  });

  router.get('/api/tasks/:id/files/:fileId/download', (ctx) => {
    const task = taskOf(ctx, ctx.params.id);
    const file = fileOf(task, ctx.params.fileId);
    const name = file.name.split('/').pop();
    return Reply.bytes(200, Buffer.from(contentOf(task, file), 'utf8'), file.mime_type ?? 'application/octet-stream', {
      'Content-Disposition': disposition('attachment', name),
      'Access-Control-Expose-Headers': 'Content-Disposition',
    });
  });
}

export function control({ router, workspace, object, ControlError, realtime }) {
  const tasksOf = (ws) => ws.store.records.tasks;
  const findIn = (ws, id) => {
    const task = allTasks(ws.store).find((t) => String(t.id) === id);
    if (!task) throw new ControlError(`no task ${id}`);
    return task;
  };
  const send = (ws, task, event, data) => realtime.broadcast({ channel: taskChannel(task.id), event, data, workspace: ws.slug });

  // A task with its steps, columns, gated tools and files, in place of one of the same id.
  router.post('/control/workspaces/:workspace/tasks', (ctx) => {
    const ws = workspace(ctx.params.workspace);
    const input = object(ctx.body);
    if (typeof input.id !== 'string' || input.id === '') throw new ControlError('id is required');
    const name = typeof input.name === 'string' ? input.name : input.id;
    const task = {
      display_name: name,
      sort_key: name.toLowerCase(),
      status: 'draft',
      is_template: false,
      created_at: now(),
      updated_at: now(),
      files: [],
      files_count: 0,
      meta: {},
      // Made by the workspace's owner unless the test says otherwise.
      created_by_id: (ws.users.find((u) => u.has_god_mode) ?? ws.users[0]).id,
      ...structuredClone(input),
      steps: seedSteps(input.steps),
    };
    ws.store.records.tasks = tasksOf(ws).filter((t) => t.id !== task.id);
    ws.store.records.tasks.push(task);
    return { task: fullTask(task) };
  });

  // Changes a task as its worker would and tells its channel: each entry of
  // `updates` is {fields, markdown?}; all are sent at once, in order.
  router.post('/control/workspaces/:workspace/tasks/:id/updates', (ctx) => {
    const ws = workspace(ctx.params.workspace);
    const task = findIn(ws, ctx.params.id);
    const { updates } = object(ctx.body);
    if (!Array.isArray(updates) || updates.length === 0) throw new ControlError('updates must be a non-empty list');
    let delivered = 0;
    for (const update of updates) {
      Object.assign(task, update.fields ?? {});
      task.updated_at = now();
      const data = { display_entry: taskDisplayEntry(task) };
      if (typeof update.markdown === 'string') data.markdown = update.markdown;
      delivered += send(ws, task, '.task.updated', data);
    }
    return { delivered };
  });

  // A step's progress as the worker reports it: {step_id, action, fields}.
  router.post('/control/workspaces/:workspace/tasks/:id/step', (ctx) => {
    const ws = workspace(ctx.params.workspace);
    const task = findIn(ws, ctx.params.id);
    const { step_id: stepId, action = 'updated', fields = {}, task_fields: taskFields = {} } = object(ctx.body);
    const step = (task.steps ?? []).find((s) => s.id === stepId);
    if (!step) throw new ControlError(`no step ${stepId}`);
    Object.assign(step, fields);
    Object.assign(task, taskFields);
    return { delivered: send(ws, task, '.task.step.updated', { ...fields, step_id: stepId, action }) };
  });
}
