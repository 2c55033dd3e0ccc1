// Agent teams of the tenant: teams and their design, members and avatars,
// projects, prompts and messages, boards with cards (comments, links,
// attachments, deleted cards, output, executive summary, trace logs) and
// meetings with transcripts. Team events go out on "private-agent-team.<id>"
// as "agent-team.event", which only the team's own tenant may join; the
// control plane pushes any of them and plays a scripted "team at work".
import { ApiError, forbidden, invalid, notFound } from '../http.mjs';
import { card as newCard, member as newMember, team as newTeam } from '../fixtures/agent-teams.mjs';

const hasTeams = (user) => user.has_god_mode || user.component_access.includes('component.agent_team');
const now = () => new Date().toISOString();
const text = (v) => (typeof v === 'string' ? v.trim() : '');
const DESIGNED_AFTER_POLLS = 2;

export const teamChannel = (id) => `private-agent-team.${id}`;

export function teamEvent(type, payload = {}) {
  return { type, payload, timestamp: now() };
}

function teamRecord(store, t) {
  const members = [...store.members.values()].filter((m) => m.team_id === t.id);
  const { design_polls, ...shown } = t;
  void design_polls;
  return {
    ...structuredClone(shown),
    members: structuredClone(members),
    member_states: structuredClone(store.memberStates.get(t.id) ?? {}),
    member_count: members.filter((m) => m.status !== 'fired').length,
    active_project_count: [...store.projects.values()].filter((p) => p.team_id === t.id && p.status === 'active').length,
    boards_count: [...store.boards.values()].filter((b) => b.team_id === t.id && b.is_active).length,
  };
}

const cardCounts = (c) => ({
  comment_count: c.comments.length,
  link_count: c.links.filter((l) => l.link_type !== 'attachment').length,
  attachment_count: c.links.filter((l) => l.link_type === 'attachment').length,
});
const cardFace = (c) => {
  const { comments, links, deleted_at, deleted_by, ...face } = structuredClone(c);
  void [comments, links, deleted_at, deleted_by];
  return { ...face, ...cardCounts(c) };
};

function boardRecord(store, b) {
  return {
    id: b.id,
    name: b.name,
    project_id: b.project_id,
    is_active: b.is_active,
    data: structuredClone(b.data),
    columns: structuredClone(b.data.columns),
    cards: [...store.cards.values()].filter((c) => c.board_id === b.id && !c.deleted_at).map(cardFace),
  };
}

export function register({ router, channels }) {
  const teams = (ctx) => ctx.store('agentTeams');
  const guarded = (handler) => (ctx) => {
    if (!hasTeams(ctx.user)) throw forbidden();
    return handler(ctx);
  };
  const get = (path, handler) => router.get(`/api${path}`, guarded(handler));
  const post = (path, handler) => router.post(`/api${path}`, guarded(handler));
  const put = (path, handler) => router.put(`/api${path}`, guarded(handler));
  const del = (path, handler) => router.delete(`/api${path}`, guarded(handler));

  // A team's channel is for its own tenant only.
  channels.allow((name, { user, workspace }) => {
    const m = /^agent-team\.(\d+)$/.exec(name);
    if (!m) return null;
    return workspace?.store.agentTeams.teams.has(Number(m[1])) && hasTeams(user) ? 'allow' : 'deny';
  });

  const teamOf = (ctx) => {
    const t = teams(ctx).teams.get(Number(ctx.params.id));
    if (!t) throw notFound('Agent team not found.');
    return t;
  };
  const memberOf = (ctx, t) => {
    const m = teams(ctx).members.get(Number(ctx.params.memberId));
    if (!m || m.team_id !== t.id) throw notFound('Member not found.');
    return m;
  };
  const boardOf = (ctx, t) => {
    const b = teams(ctx).boards.get(Number(ctx.params.boardId));
    if (!b || b.team_id !== t.id) throw notFound('Board not found.');
    return b;
  };
  const cardOf = (ctx, b) => {
    const c = teams(ctx).cards.get(Number(ctx.params.cardId));
    if (!c || c.board_id !== b.id || c.deleted_at) throw notFound('Card not found.');
    return c;
  };
  const announce = (ctx, t, type, payload) =>
    ctx.sim.broadcast(ctx.workspace, teamChannel(t.id), 'agent-team.event', teamEvent(type, payload));
  const nextId = (ctx) => teams(ctx).nextId++;

  // --- teams ----------------------------------------------------------------

  // The team defaults and the tool summary are the settings' routes.

  get('/agent-teams', (ctx) => ({ data: [...teams(ctx).teams.values()].map((t) => teamRecord(teams(ctx), t)) }));

  post('/agent-teams/design', (ctx) => {
    const name = text(ctx.body?.name);
    if (!name) throw invalid({ name: ['The name field is required.'] });
    const store = teams(ctx);
    const t = newTeam(nextId(ctx), {
      name,
      purpose: text(ctx.body?.purpose),
      methodology: ctx.body?.methodology ?? 'scrum',
      status: 'designing',
    });
    store.teams.set(t.id, t);
    return { data: { id: t.id } };
  });

  get('/agent-teams/:id/design-status', (ctx) => {
    const store = teams(ctx);
    const t = teamOf(ctx);
    t.design_polls += 1;
    if (t.status === 'designing' && store.design !== 'stuck' && t.design_polls >= DESIGNED_AFTER_POLLS) {
      t.status = 'draft';
      const lead = newMember(nextId(ctx), t.id, 'Ari Quinn', 'Team Lead', { is_lead: true, avatar_url: null });
      const analyst = newMember(nextId(ctx), t.id, 'Bo Hart', 'Analyst', { avatar_url: null });
      for (const m of [lead, analyst]) store.members.set(m.id, m);
    }
    const members = t.status === 'designing' ? [] : [...store.members.values()].filter((m) => m.team_id === t.id);
    return { data: { status: t.status, members: structuredClone(members) } };
  });

  post('/agent-teams', (ctx) => {
    const name = text(ctx.body?.name);
    if (!name) throw invalid({ name: ['The name field is required.'] });
    const t = newTeam(nextId(ctx), {
      name,
      purpose: text(ctx.body?.purpose),
      methodology: ctx.body?.methodology ?? 'scrum',
      status: 'draft',
    });
    teams(ctx).teams.set(t.id, t);
    return { data: teamRecord(teams(ctx), t) };
  });

  get('/agent-teams/:id', (ctx) => ({ data: teamRecord(teams(ctx), teamOf(ctx)) }));

  put('/agent-teams/:id', (ctx) => {
    const t = teamOf(ctx);
    const body = ctx.body ?? {};
    if (body.status !== undefined) {
      if (!['draft', 'designing', 'active', 'paused', 'archived'].includes(body.status))
        throw invalid({ status: ['The status is invalid.'] });
      t.status = body.status;
    }
    if (body.name !== undefined) {
      if (!text(body.name)) throw invalid({ name: ['The name field is required.'] });
      t.name = text(body.name);
    }
    const data = body.data ?? {};
    if (typeof data.purpose === 'string') t.purpose = data.purpose;
    if (['scrum', 'kanban'].includes(data.methodology)) t.methodology = data.methodology;
    if (typeof data.extended_mode === 'boolean') t.extended_mode = data.extended_mode;
    return { data: teamRecord(teams(ctx), t) };
  });

  del('/agent-teams/:id', (ctx) => {
    const t = teamOf(ctx);
    teams(ctx).teams.delete(t.id);
    return {};
  });

  get('/agent-teams/:id/budget', (ctx) => {
    const t = teamOf(ctx);
    const members = [...teams(ctx).members.values()].filter((m) => m.team_id === t.id);
    return {
      data: {
        daily_budget_usd_cents: t.daily_budget_usd_cents,
        daily_budget_local: t.daily_budget_local,
        daily_spent_usd_cents: t.daily_spent_usd_cents,
        daily_spent_local: t.daily_spent_local,
        currency_symbol: t.currency_symbol,
        timezone: 'Europe/London',
        measured_at: now(),
        last_reset_at: '2026-12-14T00:00:00Z',
        members: members.map((m, i) => ({
          member_id: m.id,
          name: m.name,
          spent_local: i === 0 ? t.daily_spent_local : 0,
          spent_usd_cents: i === 0 ? t.daily_spent_usd_cents : 0,
        })),
      },
    };
  });

  put('/agent-teams/:id/budget', (ctx) => {
    const t = teamOf(ctx);
    const local = Number(ctx.body?.daily_budget_local);
    if (!Number.isFinite(local) || local < 0) throw invalid({ daily_budget_local: ['The budget must be 0 or more.'] });
    t.daily_budget_local = local;
    t.daily_budget_usd_cents = Math.round(local * 100);
    return { data: { daily_budget_local: local } };
  });

  get('/agent-teams/:id/action-logs', (ctx) => {
    const t = teamOf(ctx);
    return { logs: teams(ctx).actionLogs.filter((l) => l.team_id === t.id) };
  });

  // --- members --------------------------------------------------------------

  post('/agent-teams/:id/members', (ctx) => {
    const t = teamOf(ctx);
    const name = text(ctx.body?.name);
    if (!name) throw invalid({ name: ['The name field is required.'] });
    const m = newMember(nextId(ctx), t.id, name, text(ctx.body?.role_title), {
      is_lead: ctx.body?.is_lead === true,
      specializations: Array.isArray(ctx.body?.specializations) ? ctx.body.specializations : [],
      personality_traits: Array.isArray(ctx.body?.personality_traits) ? ctx.body.personality_traits : [],
      avatar_url: null,
    });
    teams(ctx).members.set(m.id, m);
    return { data: structuredClone(m) };
  });
  put('/agent-teams/:id/members/:memberId', (ctx) => {
    const m = memberOf(ctx, teamOf(ctx));
    if (text(ctx.body?.name)) m.name = text(ctx.body.name);
    if (typeof ctx.body?.role_title === 'string') m.role_title = ctx.body.role_title;
    if (ctx.body?.data && typeof ctx.body.data === 'object') {
      if (typeof ctx.body.data.role_prompt === 'string') m.data.role_prompt = ctx.body.data.role_prompt;
      if (Array.isArray(ctx.body.data.specializations)) m.specializations = ctx.body.data.specializations;
    }
    return { data: structuredClone(m) };
  });
  del('/agent-teams/:id/members/:memberId', (ctx) => {
    const t = teamOf(ctx);
    const m = memberOf(ctx, t);
    if (m.is_lead) throw new ApiError(422, { message: 'The lead cannot be removed.' });
    teams(ctx).members.delete(m.id);
    return {};
  });
  get('/agent-teams/:id/members/:memberId', (ctx) => ({ data: structuredClone(memberOf(ctx, teamOf(ctx))) }));
  post('/agent-teams/:id/members/:memberId/regenerate-avatar', (ctx) => {
    const m = memberOf(ctx, teamOf(ctx));
    m.avatar_url = null;
    // the picture is ready a moment later
    teams(ctx).timers.push(setTimeout(() => (m.avatar_url = `/avatars/member-${m.id}-${Date.now()}.png`), 500));
    return { data: { queued: true } };
  });
  post('/agent-teams/:id/avatars', (ctx) => {
    const t = teamOf(ctx);
    for (const m of teams(ctx).members.values()) if (m.team_id === t.id && !m.avatar_url) m.avatar_url = `/avatars/member-${m.id}.png`;
    return { data: { queued: true } };
  });

  // --- projects and messages -------------------------------------------------

  get('/agent-teams/:id/projects', (ctx) => {
    const t = teamOf(ctx);
    return { data: [...teams(ctx).projects.values()].filter((p) => p.team_id === t.id) };
  });
  del('/agent-teams/:id/projects/:projectId', (ctx) => {
    const t = teamOf(ctx);
    const p = teams(ctx).projects.get(Number(ctx.params.projectId));
    if (!p || p.team_id !== t.id) throw notFound('Project not found.');
    teams(ctx).projects.delete(p.id);
    return {};
  });
  const messagesOf = (ctx, t, projectId) => {
    const limit = Math.min(Math.max(Number(ctx.query.get('limit')) || 50, 1), 200);
    const project = projectId === null ? null : Number(projectId);
    return teams(ctx)
      .messages.filter((m) => m.team_id === t.id && (m.project_id ?? null) === project)
      .sort((a, b) => b.created_at.localeCompare(a.created_at))
      .slice(0, limit)
      .map((m) => structuredClone(m));
  };
  get('/agent-teams/:id/messages', (ctx) => ({ data: messagesOf(ctx, teamOf(ctx), null) }));
  get('/agent-teams/:id/projects/:projectId/messages', (ctx) => ({ data: messagesOf(ctx, teamOf(ctx), ctx.params.projectId) }));
  post('/agent-teams/:id/prompt', (ctx) => {
    const t = teamOf(ctx);
    const prompt = text(ctx.body?.prompt);
    if (!prompt) throw invalid({ prompt: ['The prompt field is required.'] });
    const project = ctx.body?.project_id ?? null;
    teams(ctx).messages.push({
      id: nextId(ctx),
      team_id: t.id,
      project_id: project === null ? null : Number(project),
      type: 'user_prompt',
      content: prompt,
      is_user: true,
      user_name: ctx.user.name,
      created_at: now(),
      data: {},
    });
    return { data: { queued: true } };
  });

  // --- boards and cards -------------------------------------------------------

  get('/agent-teams/:id/boards', (ctx) => {
    const t = teamOf(ctx);
    const archived = ctx.query.get('include_archived') === '1';
    return {
      data: [...teams(ctx).boards.values()]
        .filter((b) => b.team_id === t.id && (archived || b.is_active))
        .map((b) => boardRecord(teams(ctx), b)),
    };
  });
  post('/agent-teams/:id/boards', (ctx) => {
    const t = teamOf(ctx);
    const name = text(ctx.body?.name);
    if (!name) throw invalid({ name: ['The name field is required.'] });
    const b = {
      id: nextId(ctx),
      team_id: t.id,
      name,
      project_id: null,
      is_active: true,
      data: { columns: [{ id: `col-${Date.now()}`, name: 'To Do', order: 1, color: 'grey', wip_limit: null }] },
    };
    teams(ctx).boards.set(b.id, b);
    return { data: boardRecord(teams(ctx), b) };
  });
  put('/agent-teams/:id/boards/:boardId', (ctx) => {
    const b = boardOf(ctx, teamOf(ctx));
    if (typeof ctx.body?.is_active === 'boolean') b.is_active = ctx.body.is_active;
    const columns = ctx.body?.data?.columns;
    if (columns !== undefined) {
      if (!Array.isArray(columns) || columns.length === 0 || columns.some((c) => !c || typeof c.id !== 'string' || !text(c.name))) {
        throw invalid({ 'data.columns': ['Every column needs an id and a name.'] });
      }
      b.data.columns = structuredClone(columns);
    }
    return { data: boardRecord(teams(ctx), b) };
  });
  get('/agent-teams/:id/boards/:boardId/deleted-cards', (ctx) => {
    const b = boardOf(ctx, teamOf(ctx));
    return {
      data: [...teams(ctx).cards.values()]
        .filter((c) => c.board_id === b.id && c.deleted_at)
        .map((c) => ({ ...cardFace(c), deleted_at: c.deleted_at, deleted_by: c.deleted_by })),
    };
  });
  post('/agent-teams/:id/boards/:boardId/cards', (ctx) => {
    const b = boardOf(ctx, teamOf(ctx));
    const title = text(ctx.body?.title);
    if (!title) throw invalid({ title: ['The title field is required.'] });
    const columnId = ctx.body?.column_id;
    if (!b.data.columns.some((c) => c.id === columnId)) throw invalid({ column_id: ['No such column.'] });
    const order = [...teams(ctx).cards.values()].filter((c) => c.board_id === b.id && c.column_id === columnId).length;
    const human = typeof ctx.body?.assigned_member_id === 'string' && ctx.body.assigned_member_id.startsWith('user:');
    const c = newCard(nextId(ctx), b.id, columnId, order, title, {
      priority: Number(ctx.body?.priority) || 5,
      assigned_member_id: ctx.body?.assigned_member_id ?? null,
      assigned_to_human: human,
      human_owner: human ? { name: ctx.user.name, avatar_url: null } : null,
      activity: [{ action: 'card_created', member_name: ctx.user.name, timestamp: now() }],
    });
    teams(ctx).cards.set(c.id, c);
    return { data: cardFace(c) };
  });
  const cardPath = '/agent-teams/:id/boards/:boardId/cards/:cardId';
  get(cardPath, (ctx) => {
    const c = cardOf(ctx, boardOf(ctx, teamOf(ctx)));
    // newest first, as the workspace answers
    return {
      data: {
        ...cardFace(c),
        comments: structuredClone(c.comments).reverse(),
        links: structuredClone(c.links),
        activity: structuredClone(c.activity),
      },
    };
  });
  put(cardPath, (ctx) => {
    const b = boardOf(ctx, teamOf(ctx));
    const c = cardOf(ctx, b);
    const body = ctx.body ?? {};
    if (body.column_id !== undefined) {
      if (!b.data.columns.some((col) => col.id === body.column_id)) throw invalid({ column_id: ['No such column.'] });
      c.column_id = body.column_id;
    }
    if (body.display_order !== undefined) c.display_order = Number(body.display_order) || 0;
    if (body.title !== undefined) {
      if (!text(body.title)) throw invalid({ title: ['The title field is required.'] });
      c.title = text(body.title);
    }
    if (body.assigned_member_id !== undefined) c.assigned_member_id = body.assigned_member_id;
    const data = body.data ?? {};
    for (const field of ['description', 'priority', 'due_date', 'labels', 'checklist'])
      if (field in data) c[field] = structuredClone(data[field]);
    return { data: cardFace(c) };
  });
  del(cardPath, (ctx) => {
    const c = cardOf(ctx, boardOf(ctx, teamOf(ctx)));
    c.deleted_at = now();
    c.deleted_by = ctx.user.name;
    return {};
  });
  post(`${cardPath}/comments`, (ctx) => {
    const c = cardOf(ctx, boardOf(ctx, teamOf(ctx)));
    const content = typeof ctx.body?.content === 'string' ? ctx.body.content : '';
    if (!content.trim()) throw invalid({ content: ['The content field is required.'] });
    const comment = { id: nextId(ctx), content, author_name: ctx.user.name, created_at: now() };
    c.comments.push(comment);
    return { data: comment };
  });
  post(`${cardPath}/links`, (ctx) => {
    const c = cardOf(ctx, boardOf(ctx, teamOf(ctx)));
    const { entity_type: type, entity_id: id, display_name: name } = ctx.body ?? {};
    if (typeof type !== 'string' || (typeof id !== 'string' && typeof id !== 'number'))
      throw invalid({ entity_type: ['The entity is required.'] });
    const link = { id: nextId(ctx), link_type: 'entity', entity_type: type, entity_id: id, display_name: name ?? String(id), data: {} };
    c.links.push(link);
    return { data: link };
  });
  del(`${cardPath}/links/:linkId`, (ctx) => {
    const c = cardOf(ctx, boardOf(ctx, teamOf(ctx)));
    const at = c.links.findIndex((l) => l.id === Number(ctx.params.linkId));
    if (at < 0) throw notFound('Link not found.');
    c.links.splice(at, 1);
    return {};
  });
  post(`${cardPath}/attachments`, (ctx) => {
    const c = cardOf(ctx, boardOf(ctx, teamOf(ctx)));
    const file = Array.isArray(ctx.body?.files) ? ctx.body.files.find((f) => f.field === 'file') : null;
    if (!file) throw invalid({ file: ['The file field is required.'] });
    const link = {
      id: nextId(ctx),
      link_type: 'attachment',
      entity_type: 'file',
      entity_id: nextId(ctx),
      display_name: file.filename,
      data: { display_name: file.filename, size: file.size },
    };
    c.links.push(link);
    return { data: link };
  });

  get('/directory/search', (ctx) => {
    const q = (ctx.query.get('q') ?? '').toLowerCase();
    const type = ctx.query.get('type');
    if (q.length < 2) throw invalid({ q: ['The query needs at least 2 characters.'] });
    const limit = Math.min(Number(ctx.query.get('limit')) || 10, 50);
    const found = teams(ctx).directory.filter(
      (r) =>
        (!type || r.type === type) &&
        String(r.display_name ?? r.name ?? r.title ?? '')
          .toLowerCase()
          .includes(q),
    );
    return { data: found.slice(0, limit) };
  });

  get('/agent-teams/:id/boards/:boardId/output', (ctx) => {
    const b = boardOf(ctx, teamOf(ctx));
    const project = b.project_id ? teams(ctx).projects.get(b.project_id) : null;
    const cards = [...teams(ctx).cards.values()].filter((c) => c.board_id === b.id && !c.deleted_at);
    const columnName = (id) => b.data.columns.find((col) => col.id === id)?.name ?? '';
    return {
      data: {
        board_name: b.name,
        project_status: project?.status ?? null,
        executive_summary: b.executive_summary ?? null,
        cards: cards.map((c) => ({
          title: c.title,
          column_name: columnName(c.column_id),
          assignee: teams(ctx).members.get(c.assigned_member_id)?.name ?? null,
          checklist_done: c.checklist.filter((i) => i.done).length,
          checklist_total: c.checklist.length,
          links: structuredClone(c.links),
          comments: c.comments.length,
        })),
        totals: {
          links: cards.reduce((n, c) => n + c.links.length, 0),
          comments: cards.reduce((n, c) => n + c.comments.length, 0),
          cards_with_output: cards.filter((c) => c.links.length || c.comments.length).length,
        },
      },
    };
  });
  post('/agent-teams/:id/boards/:boardId/executive-summary', (ctx) => {
    const t = teamOf(ctx);
    const b = boardOf(ctx, t);
    teams(ctx).timers.push(
      setTimeout(() => {
        b.executive_summary = '## Summary\nThe work is **done**.';
        announce(ctx, t, 'executive_summary_ready', { board_id: b.id });
      }, 300),
    );
    return { data: { status: 'generating', executive_summary: null } };
  });
  get('/agent-teams/:id/trace-logs', (ctx) => {
    teamOf(ctx);
    return {
      data: {
        totals: { api_calls: 3, total_tokens: 15_360, input_tokens: 12_000, output_tokens: 3_360, total_cost_usd_cents: 42 },
        traces: [
          {
            trace_id: 't1',
            member_name: 'Cody Reeves',
            agent_role: 'Specialist',
            work_type: 'card',
            slave_function: 'research',
            started_at: '2026-12-14T09:10:00Z',
            total_cost_usd_cents: 42,
            tool_count: 2,
            iterations: 3,
            input_tokens: 12_000,
            output_tokens: 3_360,
            card_title: 'Write the landing copy',
            entries: [],
          },
        ],
        card_costs: [{ card_title: 'Write the landing copy', total_cost_usd_cents: 42 }],
        entries: [],
      },
    };
  });

  // --- meetings ----------------------------------------------------------------

  const meetingOf = (ctx, t) => {
    const m = teams(ctx).meetings.get(Number(ctx.params.meetingId));
    if (!m || m.team_id !== t.id) throw notFound('Meeting not found.');
    return m;
  };
  const meetingFace = ({ transcript, ...m }) => (void transcript, structuredClone(m));
  get('/agent-teams/:id/meetings', (ctx) => {
    const t = teamOf(ctx);
    return { data: [...teams(ctx).meetings.values()].filter((m) => m.team_id === t.id).map(meetingFace) };
  });
  post('/agent-teams/:id/meetings', (ctx) => {
    const t = teamOf(ctx);
    const body = ctx.body ?? {};
    const errors = {};
    const agenda = Array.isArray(body.agenda) ? body.agenda.map(text).filter(Boolean) : [];
    if (!text(body.title)) errors.title = ['The title field is required.'];
    if (agenda.length === 0) errors.agenda = ['At least one agenda item is required.'];
    if (Number.isNaN(Date.parse(body.scheduled_at))) errors.scheduled_at = ['The time is invalid.'];
    const rounds = Number(body.max_rounds ?? 3);
    if (!Number.isInteger(rounds) || rounds < 1 || rounds > 5) errors.max_rounds = ['Rounds must be 1 to 5.'];
    if (!['standup', 'planning', 'retrospective', 'ad_hoc'].includes(body.meeting_type ?? 'ad_hoc'))
      errors.meeting_type = ['The type is invalid.'];
    if (Object.keys(errors).length) throw invalid(errors);
    const m = {
      id: nextId(ctx),
      team_id: t.id,
      title: text(body.title),
      meeting_type: body.meeting_type ?? 'ad_hoc',
      agenda,
      scheduled_at: new Date(body.scheduled_at).toISOString(),
      max_rounds: rounds,
      attendee_member_ids: Array.isArray(body.attendee_member_ids) ? body.attendee_member_ids : [],
      status: 'scheduled',
      recurrence: body.recurrence ?? null,
      running_summary: null,
      final_summary: null,
      transcript: [],
    };
    teams(ctx).meetings.set(m.id, m);
    return { data: meetingFace(m) };
  });
  get('/agent-teams/:id/meetings/:meetingId', (ctx) => {
    const t = teamOf(ctx);
    const m = meetingOf(ctx, t);
    const attendees = m.attendee_member_ids.map((id) => teams(ctx).members.get(Number(id))).filter(Boolean);
    return { data: { ...meetingFace(m), attendees: structuredClone(attendees) } };
  });
  get('/agent-teams/:id/meetings/:meetingId/messages', (ctx) => ({ data: structuredClone(meetingOf(ctx, teamOf(ctx)).transcript) }));
  del('/agent-teams/:id/meetings/:meetingId', (ctx) => {
    const m = meetingOf(ctx, teamOf(ctx));
    if (m.status !== 'scheduled') throw new ApiError(422, { message: 'Only a scheduled meeting can be cancelled.' });
    m.status = 'cancelled';
    return {};
  });
}

// The "team at work" script: each step changes the team's records first, so a
// reload the event causes sees the change.
function atWork(store, t) {
  const card = [...store.cards.values()].find(
    (c) => c.board_id && store.boards.get(c.board_id)?.team_id === t.id && !c.deleted_at && c.column_id === 'col-todo',
  );
  const board = card ? store.boards.get(card.board_id) : null;
  const lead = [...store.members.values()].find((m) => m.team_id === t.id && m.is_lead);
  const worker = [...store.members.values()].find((m) => m.team_id === t.id && !m.is_lead) ?? lead;
  const project = [...store.projects.values()].find((p) => p.team_id === t.id && p.status === 'active');
  const meetingId = store.nextId++;
  const messageId = store.nextId++;
  return [
    () => ['member_working', { member_id: worker?.id, task_type: 'research', member_name: worker?.name }],
    () => ['member_tool_use', { member_id: worker?.id, tool_label: 'Web search' }],
    () => ['member_tool_result', { member_id: worker?.id, success: true }],
    () => {
      if (!card || !board) return null;
      const from = card.column_id;
      const to = board.data.columns.find((c) => c.name.toLowerCase() === 'done')?.id ?? from;
      card.column_id = to;
      card.display_order = 0;
      card.activity.push({ action: 'card_moved', member_name: worker?.name, to_column: 'Done', timestamp: now() });
      return ['card_moved', { card_id: card.id, board_id: board.id, from_column: from, to_column: to }];
    },
    () => {
      const content = `${card?.title ?? 'The task'} is done.`;
      store.messages.push({
        id: messageId,
        team_id: t.id,
        project_id: project?.id ?? null,
        type: 'status_update',
        content,
        member_id: worker?.id,
        member_name: worker?.name,
        member_role: worker?.role_title,
        created_at: now(),
        data: {},
      });
      return [
        'message_posted',
        {
          project_id: project?.id ?? null,
          member_id: worker?.id,
          member_name: worker?.name,
          message_id: messageId,
          message_preview: content,
          message_type: 'status_update',
        },
      ];
    },
    () => ['budget_updated', {}],
    () => {
      store.meetings.set(meetingId, {
        id: meetingId,
        team_id: t.id,
        title: 'Quick sync',
        meeting_type: 'standup',
        agenda: ['Progress'],
        scheduled_at: now(),
        max_rounds: 1,
        attendee_member_ids: [lead?.id, worker?.id].filter(Boolean),
        status: 'in_progress',
        recurrence: null,
        running_summary: null,
        final_summary: null,
        transcript: [],
      });
      return ['meeting_starting', { meeting_id: meetingId }];
    },
    () => {
      const preview = 'The landing copy is ready for review.';
      store.meetings.get(meetingId).transcript = [{ round: 1, messages: [{ member_name: worker?.name, content: preview }] }];
      return [
        'meeting_message_posted',
        { meeting_id: meetingId, member_id: worker?.id, member_name: worker?.name, message_preview: preview },
      ];
    },
    () => {
      Object.assign(store.meetings.get(meetingId), { status: 'completed', final_summary: '**Done.**' });
      return ['meeting_completed', { meeting_id: meetingId }];
    },
    () => ['executive_summary_ready', { board_id: board?.id }],
  ];
}

export function control({ router, workspace, object, ControlError, realtime }) {
  const teamIn = (ctx) => {
    const input = object(ctx.body ?? {});
    const ws = workspace(input.workspace);
    const t = ws.store.agentTeams.teams.get(Number(ctx.params.id));
    if (!t) throw new ControlError('no such agent team');
    return { ws, t, input };
  };
  const push = (ws, t, type, payload) =>
    realtime.broadcast({ channel: teamChannel(t.id), event: 'agent-team.event', data: teamEvent(type, payload), workspace: ws.slug });

  // Any event type, even one the page does not know: {type, payload?, count?}.
  router.post('/control/agent-teams/:id/events', (ctx) => {
    const { ws, t, input } = teamIn(ctx);
    if (typeof input.type !== 'string' || input.type === '') throw new ControlError('type is required');
    const count = input.count ?? 1;
    if (!Number.isInteger(count) || count < 1 || count > 1000) throw new ControlError('count must be 1 to 1000');
    let delivered = 0;
    for (let i = 0; i < count; i++) delivered += push(ws, t, input.type, object(input.payload ?? {}));
    return { delivered };
  });

  // Plays the scripted sequence, `gap_ms` apart (default 150).
  router.post('/control/agent-teams/:id/at-work', (ctx) => {
    const { ws, t, input } = teamIn(ctx);
    const gap = input.gap_ms ?? 150;
    if (!Number.isInteger(gap) || gap < 0 || gap > 5000) throw new ControlError('gap_ms must be 0 to 5000');
    const steps = atWork(ws.store.agentTeams, t);
    const timers = ws.store.agentTeams.timers;
    steps.forEach((step, i) => {
      const run = () => {
        const event = step();
        if (event) push(ws, t, ...event);
      };
      timers.push(setTimeout(run, gap * (i + 1)));
    });
    return { steps: steps.length };
  });

  // How design-status answers: "done" (after two polls) or "stuck" (designing for ever).
  router.put('/control/agent-teams/design', (ctx) => {
    const input = object(ctx.body ?? {});
    if (!['done', 'stuck'].includes(input.mode)) throw new ControlError('mode must be "done" or "stuck"');
    workspace(input.workspace).store.agentTeams.design = input.mode;
    return {};
  });

  // Bulk cards on one board for benchmarks: {board, columns, cards}.
  router.post('/control/agent-teams/:id/big-board', (ctx) => {
    const { ws, t, input } = teamIn(ctx);
    const store = ws.store.agentTeams;
    const columns = input.columns ?? 5;
    const cards = input.cards ?? 400;
    if (!Number.isInteger(columns) || columns < 1 || columns > 20) throw new ControlError('columns must be 1 to 20');
    if (!Number.isInteger(cards) || cards < 0 || cards > 5000) throw new ControlError('cards must be 0 to 5000');
    const id = store.nextId++;
    const cols = Array.from({ length: columns }, (_, i) => ({
      id: `big-${id}-${i}`,
      name: `Stage ${i + 1}`,
      order: i + 1,
      color: 'grey',
      wip_limit: null,
    }));
    store.boards.set(id, { id, team_id: t.id, name: 'Big board', project_id: null, is_active: true, data: { columns: cols } });
    for (let i = 0; i < cards; i++) {
      const c = newCard(store.nextId++, id, cols[i % columns].id, Math.floor(i / columns), `Card ${i + 1}`);
      store.cards.set(c.id, c);
    }
    return { board_id: id };
  });
}
