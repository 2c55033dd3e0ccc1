// Agent-browser sessions: the tool catalogue, plans, sessions and their
// controls, history, screencast addresses, steer transcription and the
// next-step planner that the desktop page's own loop asks. Every change is
// announced as `agent_browser.session` on the plain tenant channel.
import { ApiError, invalid, notFound } from '../http.mjs';
import { CATALOGUES } from '../fixtures/agent-browser.mjs';
import { dashed } from '../realtime/channels.mjs';
import { Reply } from '../router.mjs';

const STATUSES = { pause: 'paused', resume: 'running', cancel: 'cancelled' };
const ACTIVE = new Set(['queued', 'running', 'paused']);
const PAGE_SIZE = 10;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Words of a task that make the plan switch a tool on.
const PLAN_WORDS = [
  ['send_email', /\b(e-?mail|send)\b/i],
  ['create_invoice', /\binvoice/i],
  ['create_task', /\btasks?\b/i],
  ['create_document', /\b(document|report|pdf)\b/i],
  ['create_job', /\bjobs?\b/i],
];

export function register({ router }) {
  const store = (ctx) => ctx.store('agentBrowser');
  const channel = (ctx) => `private-tenant.${dashed(ctx.tenant.id)}`;
  const announce = (ctx, sessionId, kind, data) =>
    ctx.sim.broadcast(ctx.workspace, channel(ctx), 'agent_browser.session', { session_id: sessionId, kind, data });
  const find = (ctx) => {
    const session = store(ctx).sessions.find((s) => String(s.id) === ctx.params.id);
    if (!session) throw notFound('No such session.');
    return session;
  };

  router.get('/api/agent-browser/tool-catalogue', (ctx) => ({ data: structuredClone(CATALOGUES[store(ctx).catalogue]) }));

  router.post('/api/agent-browser/plan', (ctx) => {
    const task = typeof ctx.body.task === 'string' ? ctx.body.task.trim() : '';
    if (task.length < 5) throw invalid({ task: ['The task is too short.'] });
    const tools = PLAN_WORDS.filter(([, words]) => words.test(task)).map(([key]) => key);
    return { success: true, summary: `I'll work on: ${task}`, tools: ['web_search', 'web_read', ...tools] };
  });

  router.get('/api/agent-browser/sessions', (ctx) => ({ data: structuredClone(store(ctx).sessions) }));

  router.post('/api/agent-browser/sessions', (ctx) => {
    const { task, enabled_tools: tools, env } = ctx.body;
    if (typeof task !== 'string' || task.trim() === '') throw invalid({ task: ['The task is required.'] });
    if (!Array.isArray(tools) || !tools.every((t) => typeof t === 'string'))
      throw invalid({ enabled_tools: ['The tools must be a list of keys.'] });
    if (env !== 'desktop' && env !== 'web') throw invalid({ env: ['The env must be desktop or web.'] });
    const s = store(ctx);
    const session = {
      id: s.nextId++,
      user_id: ctx.user.id,
      task: task.trim(),
      status: env === 'desktop' ? 'running' : 'queued',
      env,
      enabled_tools: tools,
      step_log: [],
      assets: [],
      cost_usd_cents: 0,
      current_url: '',
      summary: '',
      blocked: false,
      tab_id: null,
    };
    s.sessions.unshift(session);
    // A web session gets its server-side browser a moment later, as the real one does.
    if (env === 'web') {
      setTimeout(() => {
        if (session.status !== 'queued') return;
        session.status = 'running';
        session.tab_id = `srv-${session.id}`;
        announce(ctx, session.id, 'status', { status: 'running', tab_id: session.tab_id });
      }, 400);
    }
    return { success: true, data: structuredClone(session) };
  });

  router.get('/api/agent-browser/sessions/:id', (ctx) => ({ success: true, data: structuredClone(find(ctx)) }));

  router.post('/api/agent-browser/sessions/:id/control', (ctx) => {
    const session = find(ctx);
    const status = STATUSES[ctx.body.action];
    if (!status) throw invalid({ action: ['The action must be pause, resume or cancel.'] });
    if (!ACTIVE.has(session.status)) return { success: false, error: `The session is ${session.status}.` };
    session.status = status;
    announce(ctx, session.id, 'status', { status });
    return { success: true, data: { status } };
  });

  router.delete('/api/agent-browser/sessions/:id', (ctx) => {
    const s = store(ctx);
    const session = find(ctx);
    s.sessions = s.sessions.filter((x) => x !== session);
    return Reply.json(204, null);
  });

  router.get('/api/agent-browser/sessions/:id/screencast-url', (ctx) => {
    const session = find(ctx);
    const cast = ctx.sim.agentBrowser.screencast;
    if (cast.hooks.refuse || !session.tab_id) return { success: false };
    const url = cast.issue(ctx.workspace, 'ab', session.id, {
      quality: ctx.query.get('quality') ?? 75,
      maxWidth: ctx.query.get('maxWidth') ?? 1280,
      fps: ctx.query.get('fps') ?? 12,
    });
    cast.stateOf(ctx.workspace.slug, 'ab', String(session.id)).url = session.current_url;
    return { success: true, url };
  });

  router.get('/api/agent-browser/history', (ctx) => {
    const rows = store(ctx).history;
    const lastPage = Math.max(1, Math.ceil(rows.length / PAGE_SIZE));
    const page = Math.min(lastPage, Math.max(1, Number.parseInt(ctx.query.get('page') ?? '1', 10) || 1));
    return { success: true, data: structuredClone(rows.slice((page - 1) * PAGE_SIZE, page * PAGE_SIZE)), page, last_page: lastPage };
  });

  router.post('/api/agent-browser/sessions/:id/next-step', async (ctx) => {
    const session = find(ctx);
    const body = ctx.body && typeof ctx.body === 'object' ? ctx.body : {};
    const step = ctx.sim.agentBrowser.planner.next(ctx.workspace.slug, session, body);
    if (step.delayMs) await sleep(step.delayMs);
    if (step.held) await step.held;
    if (step.status >= 400) throw new ApiError(step.status, step.body);
    const answer = step.body;
    if (step.events) {
      const action = answer.action;
      if (action) {
        const record = {
          code: 'working',
          kind: 'step',
          label: `${action.tool} ${action.args?.action ?? ''}`.trim(),
          detail: '',
          t: new Date().toISOString(),
          ms: 0,
        };
        session.step_log.push(record);
        announce(ctx, session.id, 'step', record);
      }
      const url = body.snapshot?.url;
      if (typeof url === 'string' && url) {
        session.current_url = url;
        announce(ctx, session.id, 'url', { current_url: url });
      }
      session.cost_usd_cents = 7 * step.pass;
      announce(ctx, session.id, 'cost', { cost_usd_cents: session.cost_usd_cents });
    }
    if (answer.done && answer.success) {
      session.status = 'done';
      session.summary = typeof answer.summary === 'string' ? answer.summary : 'Done.';
      announce(ctx, session.id, 'status', { status: 'done', summary: session.summary });
    }
    return answer;
  });
}
