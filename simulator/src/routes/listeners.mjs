// Listeners: the records, status changes, runs and the run engine, the AI
// designer and the catalogues. A webhook step's secret never leaves the
// server: answers say `webhook_secret_set` instead, and a save without the
// field keeps the stored one. `listener.<id>` and `listener.run.<id>` are
// joined only by users of the listener's own workspace.
import { ApiError, invalid, notFound } from '../http.mjs';
import {
  AVAILABLE_ACTIONS,
  AVAILABLE_NODES,
  AVAILABLE_ROUTES,
  AVAILABLE_TRIGGERS,
  BUDGET_PRESETS,
  designedFlow,
} from '../fixtures/listeners.mjs';

const now = () => new Date().toISOString();
const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);

const listenerChannel = (id) => `private-listener.${id}`;
const runChannel = (id) => `private-listener.run.${id}`;

/** A flow with every webhook secret replaced by whether one is set. */
function maskFlow(flow) {
  if (!isObject(flow) || !Array.isArray(flow.nodes)) return structuredClone(flow ?? null);
  const copy = structuredClone(flow);
  for (const node of copy.nodes) {
    if (!isObject(node?.config) || !('webhook_secret' in node.config)) continue;
    const set = typeof node.config.webhook_secret === 'string' && node.config.webhook_secret !== '';
    delete node.config.webhook_secret;
    node.config.webhook_secret_set = set;
  }
  return copy;
}

export const publicListener = (listener) => ({ ...structuredClone(listener), flow_schema: maskFlow(listener.flow_schema) });

/** A saved flow: an absent secret keeps the stored one, the set-marker is never stored. */
function mergeSecrets(incoming, stored) {
  if (!isObject(incoming) || !Array.isArray(incoming.nodes)) return incoming;
  const before = new Map((stored?.nodes ?? []).map((n) => [n?.id, n]));
  for (const node of incoming.nodes) {
    if (!isObject(node?.config)) continue;
    delete node.config.webhook_secret_set;
    const old = before.get(node.id)?.config?.webhook_secret;
    if (!('webhook_secret' in node.config) && old !== undefined) node.config.webhook_secret = old;
  }
  return incoming;
}

/** What keeps a flow from running: the steps' own problems and unreachable steps. */
export function flowIssues(flow) {
  const nodes = Array.isArray(flow?.nodes) ? flow.nodes.filter(isObject) : [];
  const edges = Array.isArray(flow?.edges) ? flow.edges.filter(isObject) : [];
  const from = (e) => e.from ?? e.source;
  const to = (e) => e.to ?? e.target;
  const reached = new Set();
  const queue = nodes.filter((n) => n.type === 'trigger').map((n) => n.id);
  while (queue.length) {
    const id = queue.shift();
    if (reached.has(id)) continue;
    reached.add(id);
    for (const e of edges) if (from(e) === id) queue.push(to(e));
  }
  const issues = [];
  for (const node of nodes) {
    if (node.type === 'trigger') continue;
    const c = isObject(node.config) ? node.config : {};
    const label = node.label || node.type;
    const blank = (v) => typeof v !== 'string' || v.trim() === '';
    const error = (message) => issues.push({ severity: 'error', message });
    if (!reached.has(node.id)) error(`Step "${label}" isn't connected to the trigger.`);
    if (node.type === 'action' && (!c.action_type || c.action_type === 'tool') && blank(c.tool_name))
      error(`Step "${label}" needs a tool selected.`);
    if (node.type === 'ai_step' && blank(c.prompt)) error(`AI step "${label}" needs a prompt.`);
    if (node.type === 'notify' && blank(c.recipient)) error(`Notify "${label}" needs a recipient.`);
    if (node.type === 'webhook_out' && blank(c.url)) error(`Webhook "${label}" needs a URL.`);
    if (node.type === 'condition') {
      const out = edges.filter((e) => from(e) === node.id);
      if (out.length === 0) error(`Condition "${label}" has no follow-up steps.`);
      else if (out.length === 1) issues.push({ severity: 'warning', message: `Condition "${label}" is missing a branch.` });
    }
  }
  return issues;
}

/** Steps in the order the engine runs them: first edge out, "yes" for conditions, each node once. */
function runOrder(flow) {
  const nodes = Array.isArray(flow?.nodes) ? flow.nodes.filter(isObject) : [];
  const edges = Array.isArray(flow?.edges) ? flow.edges.filter(isObject) : [];
  const byId = new Map(nodes.map((n) => [n.id, n]));
  const start = nodes.find((n) => n.type === 'trigger');
  const order = [];
  const seen = new Set();
  let at = start;
  while (at && !seen.has(at.id)) {
    seen.add(at.id);
    order.push(at);
    const out = edges.filter((e) => (e.from ?? e.source) === at.id);
    const next = at.type === 'condition' ? (out.find((e) => e.sourceHandle === 'yes') ?? out[0]) : out[0];
    at = next ? byId.get(next.to ?? next.target) : null;
  }
  return order;
}

const FINISHED = ['completed', 'failed', 'cancelled', 'timed_out'];

/**
 * Runs a flow node by node and tells the run's channel. In "auto" mode each
 * node takes `stepMs`; in "step" mode the control plane moves it on.
 */
export class RunEngine {
  constructor(ws, send, signal) {
    Object.assign(this, { ws, send, signal });
  }

  get store() {
    return this.ws.store.listeners;
  }

  findRun(runId) {
    return this.store.runs.find((r) => r.id === runId) ?? null;
  }

  emitNode(run, nodeId, data) {
    this.send(this.ws, runChannel(run.id), 'listener.node.updated', { run_id: run.id, node_id: nodeId, ...data });
  }

  emitRun(run) {
    const { logs: _logs, node_states: nodeStates, ...fields } = run;
    this.send(this.ws, runChannel(run.id), 'listener.run.updated', {
      run: structuredClone(fields),
      node_states: structuredClone(nodeStates),
    });
  }

  later(ms, fn) {
    if (this.signal?.aborted) return;
    const timer = setTimeout(() => {
      this.store.timers.delete(timer);
      if (!this.signal?.aborted) fn();
    }, ms);
    timer.unref?.();
    this.store.timers.add(timer);
  }

  start(run, flow) {
    run.plan = runOrder(flow).map((n) => n.id);
    this.later(this.store.engine.stepMs, () => {
      if (run.status !== 'pending') return;
      run.status = 'running';
      run.started_at = now();
      this.emitRun(run);
      if (this.store.engine.mode === 'auto') this.autoStep(run);
    });
  }

  autoStep(run) {
    this.later(this.store.engine.stepMs, () => {
      if (this.step(run) && this.store.engine.mode === 'auto') this.autoStep(run);
    });
  }

  nextNode(run) {
    if (!run.plan) {
      const listener = this.store.listeners.find((l) => l.id === run.listener_id);
      run.plan = runOrder(listener?.flow_schema).map((n) => n.id);
    }
    return run.plan.find((id) => !['completed', 'failed', 'skipped'].includes(run.node_states[id]?.status)) ?? null;
  }

  finish(run, status, errorMessage = null) {
    run.status = status;
    run.completed_at = now();
    if (errorMessage) run.error_message = errorMessage;
    this.emitRun(run);
  }

  /** Ends one node as `status`; answers whether the run goes on. */
  settle(run, status, extra = {}) {
    if (FINISHED.includes(run.status)) return false;
    if (run.status === 'pending') {
      run.status = 'running';
      run.started_at = now();
    }
    const nodeId = this.nextNode(run);
    if (!nodeId) {
      this.finish(run, 'completed');
      return false;
    }
    this.emitNode(run, nodeId, { node_status: 'running' });
    const cost = status === 'completed' ? 0.25 : 0;
    const duration = 120;
    const preview = status === 'completed' ? `Output of ${nodeId}` : null;
    run.node_states[nodeId] = { status, output_preview: preview, cost_usd_cents: cost, duration_ms: duration };
    run.cost_usd_cents = Number(run.cost_usd_cents ?? 0) + cost;
    run.logs.push({
      node_id: nodeId,
      status,
      error_message: extra.error_message ?? null,
      output_data: preview,
      duration_ms: duration,
      cost_usd_cents: cost,
      created_at: now(),
    });
    this.emitNode(run, nodeId, { node_status: status, output_preview: preview, cost_usd_cents: cost, duration_ms: duration });
    if (status === 'failed' && !extra.continue) {
      this.finish(run, 'failed', extra.error_message ?? null);
      return false;
    }
    if (!this.nextNode(run)) {
      this.finish(run, 'completed');
      return false;
    }
    this.emitRun(run);
    return true;
  }

  step(run) {
    return this.settle(run, 'completed');
  }

  fail(run, { error_message: message = 'The step failed', continue: goOn = false } = {}) {
    return this.settle(run, 'failed', { error_message: message, continue: goOn });
  }

  skip(run) {
    return this.settle(run, 'skipped');
  }

  timeout(run) {
    if (FINISHED.includes(run.status)) return false;
    this.finish(run, 'timed_out', 'The run took too long');
    return false;
  }

  cancel(run) {
    if (FINISHED.includes(run.status)) return;
    run.status = 'cancelled';
    run.completed_at = now();
    this.emitRun(run);
  }
}

export const engineOf = (ctx) => new RunEngine(ctx.workspace, ctx.sim.broadcast, ctx.sim.signal);

const publicRun = ({ plan: _plan, ...run }) => structuredClone(run);

export function register({ router, channels }) {
  const store = (ctx) => ctx.store('listeners');
  const find = (ctx, id = ctx.params.id) => {
    const listener = store(ctx).listeners.find((l) => l.id === id);
    if (!listener) throw notFound('Listener not found.');
    return listener;
  };
  const announce = (ctx, listener) =>
    ctx.sim.broadcast(ctx.workspace, listenerChannel(listener.id), 'listener.updated', { listener: publicListener(listener) });
  // Open shapes answer `{data}`, or the record alone when the control plane
  // makes that route bare ("show", "create", "status", "design").
  const wrap = (ctx, route, body) => (store(ctx).bare.has(route) ? body : { data: body });
  const answer = (listener, ctx, route) => (ctx && route ? wrap(ctx, route, publicListener(listener)) : { data: publicListener(listener) });
  const audit = (ctx, listener, action, from) => {
    const log = store(ctx).audit.get(listener.id) ?? [];
    log.unshift({ action, from_status: from, to_status: listener.status, reason: null, created_at: now() });
    store(ctx).audit.set(listener.id, log);
  };

  channels.allow((name, { workspace }) => {
    const run = /^listener\.run\.(.+)$/.exec(name);
    if (run) return workspace?.store.listeners.runs.some((r) => r.id === run[1]) ? 'allow' : 'deny';
    const own = /^listener\.(.+)$/.exec(name);
    if (own) return workspace?.store.listeners.listeners.some((l) => l.id === own[1]) ? 'allow' : 'deny';
    return null;
  });

  // The fixed catalogues come first: "available-routes" is no listener id.
  router.get('/api/listeners/available-routes', () => ({ data: structuredClone(AVAILABLE_ROUTES) }));
  router.get('/api/listeners/available-actions', () => ({ data: structuredClone(AVAILABLE_ACTIONS) }));
  router.get('/api/listeners/budget-presets', () => ({ data: structuredClone(BUDGET_PRESETS) }));
  router.get('/api/listeners/available-triggers', () => ({ data: structuredClone(AVAILABLE_TRIGGERS) }));
  router.get('/api/listeners/available-nodes', () => ({ data: structuredClone(AVAILABLE_NODES) }));

  router.get('/api/listeners', (ctx) => {
    const status = ctx.query.get('filter[status]');
    return {
      data: store(ctx)
        .listeners.filter((l) => !status || l.status === status)
        .map(publicListener),
    };
  });

  router.post('/api/listeners', (ctx) => {
    const name = typeof ctx.body.name === 'string' ? ctx.body.name.trim() : '';
    if (!name) throw invalid({ name: ['The name field is required.'] });
    const s = store(ctx);
    s.nextId += 1;
    const id = `l-${s.nextId}`;
    const listener = {
      id,
      name,
      description: typeof ctx.body.description === 'string' ? ctx.body.description : '',
      status: 'draft',
      trigger_type: typeof ctx.body.trigger_type === 'string' ? ctx.body.trigger_type : 'manual',
      trigger_config: isObject(ctx.body.trigger_config) ? ctx.body.trigger_config : {},
      flow_schema: isObject(ctx.body.flow_schema) ? mergeSecrets(structuredClone(ctx.body.flow_schema), null) : null,
      meta: { budget_preset: 'small', allowed_extensions: [], approved_tools: [] },
      webhook_url: `${ctx.workspace.origin}/hooks/${id}`,
      budget_info: { is_unlimited: false, remaining_usd: 5 },
      last_run_status: null,
      last_triggered_at: null,
      total_runs: 0,
      created_at: now(),
      updated_at: now(),
    };
    s.listeners.unshift(listener);
    return answer(listener, ctx, 'create');
  });

  router.get('/api/listeners/:id', (ctx) => answer(find(ctx), ctx, 'show'));

  router.put('/api/listeners/:id', (ctx) => {
    const listener = find(ctx);
    for (const key of ['name', 'description', 'trigger_type', 'trigger_config', 'meta', 'status']) {
      if (ctx.body[key] !== undefined) listener[key] = structuredClone(ctx.body[key]);
    }
    if (ctx.body.flow_schema !== undefined)
      listener.flow_schema = mergeSecrets(structuredClone(ctx.body.flow_schema), listener.flow_schema);
    listener.updated_at = now();
    announce(ctx, listener);
    return answer(listener);
  });

  router.delete('/api/listeners/:id', (ctx) => {
    const listener = find(ctx);
    const s = store(ctx);
    s.listeners = s.listeners.filter((l) => l !== listener);
    return { data: { deleted: true } };
  });

  const refuse = (message, errors) => new ApiError(422, { message, errors: errors.map((m) => ({ message: m })) });

  router.post('/api/listeners/:id/activate', (ctx) => {
    const listener = find(ctx);
    const nodes = listener.flow_schema?.nodes ?? [];
    if (nodes.filter((n) => n?.type !== 'trigger').length === 0)
      throw refuse('This listener cannot be activated.', ['Add at least one step.']);
    const errors = flowIssues(listener.flow_schema).filter((i) => i.severity === 'error');
    if (errors.length > 0)
      throw refuse(
        'This listener cannot be activated.',
        errors.map((i) => i.message),
      );
    const from = listener.status;
    listener.status = 'active';
    audit(ctx, listener, 'active', from);
    return answer(listener, ctx, 'status');
  });

  for (const [action, status] of [
    ['pause', 'paused'],
    ['disable', 'disabled'],
  ]) {
    router.post(`/api/listeners/:id/${action}`, (ctx) => {
      const listener = find(ctx);
      const from = listener.status;
      listener.status = status;
      audit(ctx, listener, status, from);
      return answer(listener, ctx, 'status');
    });
  }

  const startRun = (ctx, testRun) => {
    const listener = find(ctx);
    const s = store(ctx);
    s.nextId += 1;
    const run = {
      id: `r-${s.nextId}`,
      listener_id: listener.id,
      status: 'pending',
      is_test_run: testRun,
      triggered_by_name: ctx.user.name,
      created_at: now(),
      started_at: null,
      completed_at: null,
      cost_usd_cents: 0,
      error_message: null,
      logs: [],
      node_states: {},
      payload: isObject(ctx.body.payload) ? ctx.body.payload : {},
    };
    s.runs.unshift(run);
    listener.total_runs = (listener.total_runs ?? 0) + 1;
    listener.last_triggered_at = run.created_at;
    engineOf(ctx).start(run, listener.flow_schema);
    return { data: publicRun(run) };
  };
  router.post('/api/listeners/:id/trigger', (ctx) => startRun(ctx, false));
  router.post('/api/listeners/:id/test-run', (ctx) => startRun(ctx, true));

  router.get('/api/listeners/:id/validate', (ctx) => ({ data: { issues: flowIssues(find(ctx).flow_schema) } }));

  // The gated tools that apply to this workspace; deleting ones first.
  router.get('/api/listeners/:id/gated-tools', (ctx) => {
    find(ctx);
    return { data: { gated_tools: ['sendDraft', 'deleteContact', 'createContact', 'purchaseLabel'] } };
  });

  router.get('/api/listeners/:id/audit-logs', (ctx) => {
    const limit = Math.max(1, Math.min(Number(ctx.query.get('limit')) || 50, 200));
    return { data: (store(ctx).audit.get(find(ctx).id) ?? []).slice(0, limit) };
  });

  router.get('/api/listeners/:id/analytics', (ctx) => {
    const runs = store(ctx).runs.filter((r) => r.listener_id === find(ctx).id);
    return {
      data: {
        total_runs: runs.length,
        success_rate_pct: runs.length ? 85 : null,
        duration_ms: { median: 0 },
        total_cost_usd_cents: runs.reduce((sum, r) => sum + Number(r.cost_usd_cents ?? 0), 0),
      },
    };
  });

  router.post('/api/listeners/:id/duplicate', (ctx) => {
    const source = find(ctx);
    const s = store(ctx);
    s.nextId += 1;
    const copy = {
      ...structuredClone(source),
      id: `l-${s.nextId}`,
      name: `${source.name} (copy)`,
      status: 'draft',
      total_runs: 0,
      created_at: now(),
    };
    s.listeners.unshift(copy);
    return answer(copy);
  });

  router.post('/api/listeners/:id/design-flow', async (ctx) => {
    const listener = find(ctx);
    const prompt = typeof ctx.body.prompt === 'string' ? ctx.body.prompt.trim() : '';
    if (!prompt) throw invalid({ prompt: ['The prompt field is required.'] });
    const { delayMs, flow } = store(ctx).design;
    if (delayMs > 0) await new Promise((resolve) => setTimeout(resolve, delayMs).unref?.());
    listener.flow_schema = mergeSecrets(structuredClone(flow ?? designedFlow(prompt)), null);
    listener.updated_at = now();
    announce(ctx, listener);
    const shown = publicListener(listener);
    return wrap(ctx, 'design', { listener: shown, flow_schema: shown.flow_schema });
  });

  const findRun = (ctx) => {
    const listener = find(ctx);
    const run = store(ctx).runs.find((r) => r.id === ctx.params.runId && r.listener_id === listener.id);
    if (!run) throw notFound('Run not found.');
    return run;
  };

  router.get('/api/listeners/:id/runs', (ctx) => {
    const listener = find(ctx);
    return {
      data: store(ctx)
        .runs.filter((r) => r.listener_id === listener.id)
        .map(publicRun),
    };
  });

  router.get('/api/listeners/:id/runs/:runId', (ctx) => ({ data: publicRun(findRun(ctx)) }));

  router.post('/api/listeners/:id/runs/:runId/cancel', (ctx) => {
    const run = findRun(ctx);
    engineOf(ctx).cancel(run);
    return { data: publicRun(run) };
  });
}
