// The personal assistant: goals moved through their stages by answers, a
// readiness check, live tests and approval. Approving (and asking for
// permissions) of a goal that demands it needs a fresh step-up token from
// the authenticator, spent on use; each change is announced on the owner's
// channel as "pa.goal.updated".
import { ApiError, forbidden, invalid, notFound } from '../http.mjs';
import { userChannel } from '../realtime/channels.mjs';
import { spendStepUp } from './tasks.mjs';
import { goal as newGoal } from '../fixtures/personal-assistant.mjs';

const SETUP = ['brief', 'clarify', 'research', 'governance', 'channels', 'assembled'];
const LIST_FIELDS = [
  'id',
  'title',
  'stage',
  'status',
  'pending_question',
  'is_scheduled',
  'cadence',
  'next_run_at',
  'last_outcome',
  'channels',
  'managing',
  'primitive_mix',
  'tracked_count',
];
const PRIVATE = ['owner', 'archived', 'requires_step_up', 'live'];

const hasAssistant = (user) => user.has_god_mode || user.component_access.includes('component.personal_assistant');
const listEntry = (g) => Object.fromEntries(LIST_FIELDS.map((f) => [f, structuredClone(g[f])]));
const detail = (g) => Object.fromEntries(Object.entries(structuredClone(g)).filter(([k]) => !PRIVATE.includes(k)));

export function register({ router }) {
  const pa = (ctx) => ctx.store('personalAssistant');
  const guarded = (handler) => (ctx) => {
    if (!hasAssistant(ctx.user)) throw forbidden();
    return handler(ctx);
  };
  const own = (ctx) => {
    const found = pa(ctx).goals.get(Number(ctx.params.id));
    if (!found || found.owner !== ctx.user.id) throw notFound('No such goal.');
    return found;
  };
  const announce = (ctx, g) =>
    ctx.sim.broadcast(ctx.workspace, `private-${userChannel(ctx.tenant, ctx.user.id)}`, 'pa.goal.updated', { goal: { id: g.id } });
  const changed = (ctx, g, extra = {}) => {
    announce(ctx, g);
    return { data: detail(g), ...extra };
  };
  const stepUp = (ctx, g) => {
    if (!g.requires_step_up) return;
    if (!spendStepUp(ctx.user, ctx.body?.step_up_token))
      throw new ApiError(422, { message: 'Please confirm with your authenticator.', requires_step_up: true });
  };
  const action = (path, handler) =>
    router.post(
      `/api/personal-assistant/:id/${path}`,
      guarded((ctx) => handler(ctx, own(ctx))),
    );

  router.get(
    '/api/personal-assistant',
    guarded((ctx) => {
      const archived = ctx.query.get('archived') === '1';
      const mine = [...pa(ctx).goals.values()].filter((g) => g.owner === ctx.user.id);
      return { data: mine.filter((g) => g.archived === archived).map(listEntry), has_archived: mine.some((g) => g.archived) };
    }),
  );

  router.post(
    '/api/personal-assistant',
    guarded((ctx) => {
      const brief = typeof ctx.body?.brief === 'string' ? ctx.body.brief.trim() : '';
      if (brief.length < 3) throw invalid({ brief: ['The brief needs at least 3 characters.'] });
      const store = pa(ctx);
      const g = newGoal(store.nextId++, ctx.user.id, {
        title: brief.slice(0, 60),
        raw_brief: brief,
        stage: 'clarify',
        pending_question: { text: 'Who should this involve?' },
      });
      store.goals.set(g.id, g);
      return changed(ctx, g);
    }),
  );

  router.post(
    '/api/personal-assistant/archive',
    guarded((ctx) => {
      const ids = ctx.body?.ids;
      if (!Array.isArray(ids) || ids.length === 0) throw invalid({ ids: ['Choose at least one goal.'] });
      for (const id of ids) {
        const g = pa(ctx).goals.get(Number(id));
        if (g && g.owner === ctx.user.id) g.archived = true;
      }
      return { archived: ids.length };
    }),
  );

  router.get(
    '/api/personal-assistant/:id',
    guarded((ctx) => ({ data: detail(own(ctx)) })),
  );
  router.get(
    '/api/personal-assistant/:id/watch',
    guarded((ctx) => ({ data: { audit: structuredClone(own(ctx).audit) } })),
  );
  router.get(
    '/api/personal-assistant/:id/watch-live',
    guarded((ctx) => ({ data: structuredClone(own(ctx).live) })),
  );
  router.get(
    '/api/personal-assistant/:id/files/:task/:file',
    guarded((ctx) => {
      const task = own(ctx).tracked_tasks.find((t) => String(t.id) === ctx.params.task);
      const file = task?.files.find((f) => String(f.id) === ctx.params.file);
      if (!file) throw notFound('No such file.');
      return { data: { ...structuredClone(file), url: `${ctx.workspace.origin}/api/files/${file.id}/download` } };
    }),
  );

  action('answer', (ctx, g) => {
    const answer = typeof ctx.body?.answer === 'string' ? ctx.body.answer.trim() : '';
    if (!answer) throw invalid({ answer: ['An answer is required.'] });
    if (!g.pending_question) throw new ApiError(409, { message: 'There is no question to answer.' });
    g.refinements.push(answer);
    const next = SETUP[Math.min(SETUP.indexOf(g.stage) + 1, SETUP.length - 1)];
    g.stage = next;
    g.pending_question = next === 'assembled' ? null : { text: `Anything else about ${next}?` };
    return changed(ctx, g);
  });
  action('steer', (ctx, g) => {
    const instruction = typeof ctx.body?.instruction === 'string' ? ctx.body.instruction.trim() : '';
    if (!instruction) throw invalid({ instruction: ['An instruction is required.'] });
    g.refinements.push(instruction);
    g.last_steer_changes = /daily/i.test(instruction) ? ['cadence: daily'] : [];
    if (g.last_steer_changes.length) g.cadence = 'Daily';
    return changed(ctx, g);
  });
  action('request-permissions', (ctx, g) => {
    stepUp(ctx, g);
    g.governance.missing = [];
    return changed(ctx, g);
  });
  action('recheck-credentials', (ctx, g) => {
    for (const c of g.governance.credentials) c.status = 'available';
    return changed(ctx, g);
  });
  action('run-test', (ctx, g) => {
    if (g.stage !== 'assembled' && g.stage !== 'testing') throw new ApiError(409, { message: 'This goal is not ready for a test.' });
    g.stage = 'testing';
    g.audit = {
      ready: true,
      checks: [
        { key: 'tools', status: 'pass', detail: 'All tools enabled' },
        { key: 'budget', status: 'warn', detail: 'No budget set' },
      ],
    };
    return changed(ctx, g, { audit: structuredClone(g.audit) });
  });
  action('live-test', (ctx, g) => {
    g.live = { outcome: 'success', reason: 'The digest was drafted.' };
    return changed(ctx, g, { data: { ...detail(g), outcome: 'running', reason: '' } });
  });
  action('approve', (ctx, g) => {
    stepUp(ctx, g);
    g.stage = g.is_one_off ? 'approved' : 'scheduled';
    g.is_scheduled = !g.is_one_off;
    g.status = 'active';
    return changed(ctx, g);
  });
  action('approve-run', (ctx, g) => {
    stepUp(ctx, g);
    g.awaiting_approval = false;
    return changed(ctx, g);
  });
  action('reject-run', (ctx, g) => {
    g.awaiting_approval = false;
    return changed(ctx, g);
  });
  action('pause', (ctx, g) => {
    g.status = 'paused';
    return changed(ctx, g);
  });
  action('resume', (ctx, g) => {
    g.status = 'active';
    return changed(ctx, g);
  });
}
