// Briefings: a planner chat of its own for agreeing a task's or a team's
// brief. The chat is the caller's (so only they may join "agent.<id>"), is
// not listed with their chats, and its replies are the agent engine's as for
// any chat; the stream carries the briefing's own kinds (briefing_draft,
// briefing_feasibility, briefing_committed) beside content and finish. A
// commit answers as the control plane set it; cancel only before a commit.
import { ApiError, forbidden, invalid, notFound } from '../http.mjs';
import { hasAgents } from './agents.mjs';

const conflict = (message) => new ApiError(409, { message });

export function freshDraft(type) {
  const draft = {
    name: '',
    objective: '',
    acceptance_criteria: [],
    budget_usd: null,
    allowed_extensions: [],
    max_rework_rounds: 3,
    notes: '',
  };
  return type === 'team' ? { ...draft, members: [], methodology: null, initial_deliverable: '' } : draft;
}

export function register({ router }) {
  const agents = (ctx) => ctx.store('agents');
  const briefings = (ctx) => (agents(ctx).briefings ??= new Map());
  const guarded = (handler) => (ctx) => {
    if (!hasAgents(ctx.user)) throw forbidden();
    return handler(ctx);
  };
  const own = (ctx) => {
    const briefing = briefings(ctx).get(Number(ctx.params.id));
    if (!briefing || briefing.owner !== ctx.user.id) throw notFound('No such briefing.');
    return briefing;
  };

  router.post(
    '/api/agents/briefings/:type',
    guarded((ctx) => {
      const type = ctx.params.type;
      if (type !== 'task' && type !== 'team') throw notFound('No such briefing type.');
      const teamId = ctx.body?.team_id;
      if (teamId !== undefined && teamId !== null && !/^\d+$/.test(String(teamId)))
        throw invalid({ team_id: ['The team id must be a number.'] });
      const store = agents(ctx);
      const now = new Date().toISOString();
      const chat = {
        id: store.nextChatId++,
        owner: ctx.user.id,
        title: `${type === 'team' ? 'Team' : 'Task'} briefing`,
        status: 'active',
        mode: 'agent',
        tab_id: null,
        created_at: now,
        updated_at: now,
        briefing: type,
      };
      store.chats.set(chat.id, chat);
      store.messages.set(chat.id, []);
      const seeded = store.briefingSeed ?? {};
      const briefing = {
        id: chat.id,
        owner: ctx.user.id,
        type,
        team_id: teamId ?? null,
        draft: { ...freshDraft(type), ...(seeded.draft ?? {}) },
        feasibility: seeded.feasibility ?? null,
        status: 'open',
        commits: 0,
        cancels: 0,
      };
      briefings(ctx).set(chat.id, briefing);
      return { agent: { id: chat.id }, draft: structuredClone(briefing.draft), feasibility: structuredClone(briefing.feasibility) };
    }),
  );

  router.get(
    '/api/agents/briefings/:id/state',
    guarded((ctx) => {
      const briefing = own(ctx);
      return { draft: structuredClone(briefing.draft), feasibility: structuredClone(briefing.feasibility) };
    }),
  );

  router.post(
    '/api/agents/briefings/:id/commit',
    guarded((ctx) => {
      const briefing = own(ctx);
      if (briefing.status !== 'open') throw conflict('This briefing is closed.');
      briefing.status = 'committed';
      briefing.commits += 1;
      const answer = agents(ctx).briefingCommit ?? { task_id: 900 + briefing.id, project_id: null };
      return { name: briefing.draft.name || null, ...structuredClone(answer) };
    }),
  );

  router.post(
    '/api/agents/briefings/:id/cancel',
    guarded((ctx) => {
      const briefing = own(ctx);
      if (briefing.status === 'committed') throw conflict('A committed briefing cannot be cancelled.');
      briefing.status = 'cancelled';
      briefing.cancels += 1;
      return { cancelled: true };
    }),
  );
}

/** Control calls: what a new briefing starts with, what a commit answers, and each briefing's state. */
export function control({ router, workspace, object, ControlError }) {
  router.put('/control/briefings/seed', (ctx) => {
    const { draft, feasibility, workspace: ws } = object(ctx.body);
    if (draft !== undefined && (typeof draft !== 'object' || draft === null)) throw new ControlError('draft must be an object');
    workspace(ws).store.agents.briefingSeed = { draft: draft ?? {}, feasibility: feasibility ?? null };
    return {};
  });
  router.put('/control/briefings/commit', (ctx) => {
    const { answer, workspace: ws } = object(ctx.body);
    if (typeof answer !== 'object' || answer === null) throw new ControlError('answer must be an object');
    workspace(ws).store.agents.briefingCommit = answer;
    return {};
  });
  router.patch('/control/briefings/:id', (ctx) => {
    const { draft, feasibility, workspace: ws } = object(ctx.body);
    const briefing = workspace(ws).store.agents.briefings?.get(Number(ctx.params.id));
    if (!briefing) throw new ControlError('no such briefing');
    if (draft) Object.assign(briefing.draft, draft);
    if (feasibility !== undefined) briefing.feasibility = feasibility;
    return { draft: briefing.draft, feasibility: briefing.feasibility };
  });
  router.get('/control/briefings', (ctx) => ({
    briefings: [...(workspace(ctx.query.get('workspace') ?? undefined).store.agents.briefings?.values() ?? [])],
  }));
}
