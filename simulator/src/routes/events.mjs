// Event pipelines, their stages and the events list and board. Every change
// is announced on the tenant's "events" channel, as the server does, so open
// lists reload.
import { ApiError, invalid, notFound } from '../http.mjs';
import { metaPage } from '../paging.mjs';
import { tenantKey } from '../realtime/channels.mjs';

const HEX = /^#[0-9a-f]{6}$/i;
const text = (value) => (typeof value === 'string' ? value.trim() : '');
const sameId = (a, b) => String(a) === String(b);

// Earliest start first, events without one last.
const byStart = (a, b) =>
  (a.start_date ?? '9999') < (b.start_date ?? '9999') ? -1 : (a.start_date ?? '9999') > (b.start_date ?? '9999') ? 1 : a.id - b.id;

export function register({ router }) {
  const announce = (ctx) =>
    ctx.sim.broadcast(ctx.workspace, `private-tenant.${tenantKey(ctx.workspace.tenant)}.events`, '.event_planning.updated', {});

  const planner = (ctx) => ctx.store('events');
  // A cancelled event is archived: it leaves the active lists.
  const active = (ctx) => planner(ctx).events.filter((e) => e.status !== 'cancelled');
  const nextId = (ctx) => ++planner(ctx).nextId;
  const findPipeline = (ctx) => {
    const found = planner(ctx).pipelines.find((p) => sameId(p.id, ctx.params.id));
    if (!found) throw notFound('No such pipeline.');
    return found;
  };
  const stagesOf = (ctx, pipeline) =>
    planner(ctx)
      .stages.filter((s) => s.pipeline_id === pipeline.id)
      .sort((a, b) => a.display_order - b.display_order);
  const countIn = (ctx, stageIds) => planner(ctx).events.filter((e) => stageIds.includes(e.stage_id)).length;
  const stageRow = (ctx, s) => ({ ...s, event_count: countIn(ctx, [s.id]) });
  const pipelineRow = (ctx, p) => ({
    ...p,
    event_count: countIn(
      ctx,
      stagesOf(ctx, p).map((s) => s.id),
    ),
  });

  router.get('/api/events', (ctx) => {
    const search = text(ctx.query.get('search')).toLowerCase();
    const rows = active(ctx).filter((e) => !search || e.name.toLowerCase().includes(search));
    const sorted = [...rows].sort(byStart);
    return { data: ctx.query.get('sort') === '-start_date' ? sorted.reverse() : sorted };
  });

  router.get('/api/events/stage/:stageId', (ctx) => {
    const stage = planner(ctx).stages.find((s) => sameId(s.id, ctx.params.stageId));
    if (!stage) throw notFound('No such stage.');
    const rows = active(ctx)
      .filter((e) => e.stage_id === stage.id)
      .sort(byStart);
    const page = metaPage(rows, ctx.query, { perPage: 50 });
    return { data: page.data, meta: { current_page: page.meta.current_page, last_page: page.meta.last_page, total: page.meta.total } };
  });

  router.post('/api/events/:id/move', (ctx) => {
    const event = planner(ctx).events.find((e) => sameId(e.id, ctx.params.id));
    if (!event) throw notFound('No such event.');
    const target = planner(ctx).stages.find((s) => sameId(s.id, ctx.body.stage_id));
    if (!target) throw invalid({ stage_id: ['The selected stage is invalid.'] });
    event.stage_id = target.id;
    event.updated_at = new Date().toISOString();
    announce(ctx);
    return { data: event };
  });

  router.get('/api/event-pipelines', (ctx) => ({ data: planner(ctx).pipelines.map((p) => pipelineRow(ctx, p)) }));

  router.post('/api/event-pipelines', (ctx) => {
    const name = text(ctx.body.name);
    if (!name) throw invalid({ name: ['The name field is required.'] });
    const pipeline = { id: nextId(ctx), name, is_default: planner(ctx).pipelines.length === 0 };
    planner(ctx).pipelines.push(pipeline);
    announce(ctx);
    return { data: pipelineRow(ctx, pipeline) };
  });

  router.put('/api/event-pipelines/:id', (ctx) => {
    const pipeline = findPipeline(ctx);
    if (ctx.body.name !== undefined) {
      const name = text(ctx.body.name);
      if (!name) throw invalid({ name: ['The name field is required.'] });
      pipeline.name = name;
    }
    if (ctx.body.is_default === true) {
      for (const p of planner(ctx).pipelines) p.is_default = p === pipeline;
    }
    announce(ctx);
    return { data: pipelineRow(ctx, pipeline) };
  });

  router.delete('/api/event-pipelines/:id', (ctx) => {
    const pipeline = findPipeline(ctx);
    const stageIds = stagesOf(ctx, pipeline).map((s) => s.id);
    if (countIn(ctx, stageIds) > 0) throw new ApiError(422, { message: 'Move the events out of this pipeline first.' });
    const store = planner(ctx);
    store.pipelines = store.pipelines.filter((p) => p !== pipeline);
    store.stages = store.stages.filter((s) => s.pipeline_id !== pipeline.id);
    if (pipeline.is_default && store.pipelines[0]) store.pipelines[0].is_default = true;
    announce(ctx);
    return { data: null };
  });

  router.get('/api/event-pipelines/:id/stages', (ctx) => ({ data: stagesOf(ctx, findPipeline(ctx)).map((s) => stageRow(ctx, s)) }));

  router.post('/api/event-pipelines/:id/stages', (ctx) => {
    const pipeline = findPipeline(ctx);
    const name = text(ctx.body.name);
    if (!name) throw invalid({ name: ['The name field is required.'] });
    const last = stagesOf(ctx, pipeline).at(-1);
    const stage = {
      id: nextId(ctx),
      pipeline_id: pipeline.id,
      name,
      display_order: (last?.display_order ?? 0) + 1,
      color: '#9E9E9E',
      is_terminal: false,
      completion_pct: 0,
    };
    planner(ctx).stages.push(stage);
    announce(ctx);
    return { data: stageRow(ctx, stage) };
  });

  // Only the stages sent change; the whole list is checked before any of it is applied.
  router.put('/api/event-pipelines/:id/stages', (ctx) => {
    const pipeline = findPipeline(ctx);
    const own = stagesOf(ctx, pipeline);
    const sent = Array.isArray(ctx.body.stages) ? ctx.body.stages : null;
    if (!sent) throw invalid({ stages: ['The stages field is required.'] });
    const changes = sent.map((row, i) => {
      const stage = own.find((s) => sameId(s.id, row?.id));
      const order = Number(row?.display_order);
      if (!stage || !Number.isInteger(order)) throw invalid({ [`stages.${i}`]: ['Each stage needs its id and position.'] });
      const change = { display_order: order };
      if (row.name !== undefined) {
        if (!text(row.name)) throw invalid({ [`stages.${i}.name`]: ['The name field is required.'] });
        change.name = text(row.name);
      }
      if (row.is_terminal !== undefined) change.is_terminal = Boolean(row.is_terminal);
      if (row.completion_pct !== undefined) {
        const pct = Number(row.completion_pct);
        if (!Number.isFinite(pct) || pct < 0 || pct > 100) throw invalid({ [`stages.${i}.completion_pct`]: ['Between 0 and 100.'] });
        change.completion_pct = pct;
      }
      if (row.color !== undefined) {
        if (!HEX.test(String(row.color))) throw invalid({ [`stages.${i}.color`]: ['A colour like #2196F3.'] });
        change.color = row.color;
      }
      return [stage, change];
    });
    for (const [stage, change] of changes) Object.assign(stage, change);
    announce(ctx);
    return { data: stagesOf(ctx, pipeline).map((s) => stageRow(ctx, s)) };
  });

  router.delete('/api/event-pipelines/:id/stages/:stageId', (ctx) => {
    const pipeline = findPipeline(ctx);
    const stage = stagesOf(ctx, pipeline).find((s) => sameId(s.id, ctx.params.stageId));
    if (!stage) throw notFound('No such stage.');
    if (countIn(ctx, [stage.id]) > 0) throw new ApiError(422, { message: 'Events must be moved first.' });
    planner(ctx).stages = planner(ctx).stages.filter((s) => s !== stage);
    announce(ctx);
    return { data: null };
  });
}
