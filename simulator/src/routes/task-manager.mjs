// Project boards: projects with their life cycle, templates and sharing, and
// the cards, columns, labels, comments, attachments and members of each.
// Changes are announced on the module's tenant channel with both payload
// shapes in one: {table, record_id, action} and {record {project_id, card_id, card, members}}.
import { randomUUID } from 'node:crypto';
import { ApiError, invalid, notFound } from '../http.mjs';
import { metaPage } from '../paging.mjs';
import { channelOf } from './files.mjs';

const now = () => new Date().toISOString();
const blank = (value) => typeof value !== 'string' || value.trim() === '';
const short = () => randomUUID().slice(0, 8);

const LIFECYCLE = {
  pause: { from: ['active'], to: 'paused' },
  resume: { from: ['paused'], to: 'active' },
  cancel: { from: ['active', 'paused', 'draft'], to: 'cancelled' },
  reopen: { from: ['completed', 'cancelled'], to: 'active' },
  archive: { from: ['completed', 'cancelled'], to: 'archived' },
  unarchive: { from: ['archived'], to: 'completed' },
};

const CLOSED = ['completed', 'skipped', 'cancelled'];
const BUILTIN_COLUMNS = [
  { id: 'todo', name: 'To Do' },
  { id: 'in_progress', name: 'In Progress' },
  { id: 'done', name: 'Done' },
];
const columnName = (project, id) => {
  const saved =
    Array.isArray(project.meta?.board_columns) && project.meta.board_columns.length ? project.meta.board_columns : BUILTIN_COLUMNS;
  return saved.find((c) => String(c.id) === String(id))?.name ?? String(id);
};

/** One line of a card's activity: who did what, and to what. */
function noteActivity(ctx, card, action, detail = '') {
  const activity = [...(card.meta?.activity ?? []), { actor_id: ctx.user.id, actor_name: ctx.user.name, action, detail, at: now() }];
  card.meta = { ...(card.meta ?? {}), activity };
}

function cardRecord(card) {
  return {
    description: null,
    status: null,
    priority: null,
    due_date: null,
    labels: [],
    checklist: [],
    members: [],
    assignee: null,
    assigned_to_agent: false,
    comment_count: 0,
    attachment_count: 0,
    cover_image_url: null,
    cover_color: null,
    archived_at: null,
    result_summary: null,
    error_message: null,
    ...card,
    meta: { activity: [], ...(card.meta ?? {}) },
  };
}

function projectRecord(project) {
  const { comments: _c, attachments: _a, labels: _l, ...rest } = project;
  const cards = (project.cards ?? []).filter((c) => !c.archived_at);
  const done = cards.filter((c) => CLOSED.includes(c.status) || c.column === 'done').length;
  return {
    description: '',
    status: 'draft',
    is_template: false,
    is_shared_with_everyone: false,
    shared_with_users: [],
    meta: {},
    ...rest,
    display_name: project.name,
    cards: (project.cards ?? []).map(cardRecord),
    cards_count: cards.length,
    completed_cards_count: done,
    progress: { total: cards.length, done, percent: cards.length ? Math.round((done / cards.length) * 100) : 0 },
  };
}

export function register({ router }) {
  const projectsOf = (ctx) => {
    const records = ctx.store('records');
    if (!Array.isArray(records.projects)) records.projects = [];
    return records.projects;
  };
  const findProject = (ctx) => {
    const project = projectsOf(ctx).find((p) => String(p.id) === ctx.params.id);
    if (!project) throw notFound('No such project.');
    return project;
  };
  const findCard = (project, id) => {
    const card = (project.cards ?? []).find((c) => String(c.id) === id);
    if (!card) throw notFound('No such card.');
    return card;
  };
  const announce = (ctx, action, project, extra = {}) =>
    ctx.sim.broadcast(
      ctx.workspace,
      channelOf(ctx.workspace, 'extension.ext_task_manager'),
      `.extension.data.${action === 'deleted' ? 'deleted' : action === 'created' ? 'created' : 'updated'}`,
      {
        table: 'ext_task_manager_cards',
        record_id: extra.card_id ?? project.id,
        action,
        record: { project_id: project.id, ...extra },
      },
    );
  const touched = (project) => (project.updated_at = now());
  const refuseClosed = (project) => {
    if (['archived', 'completed'].includes(project.status)) throw new ApiError(422, { message: 'This project is closed.' });
  };
  const newProject = (ctx, fields) => {
    const who = ctx.user;
    const project = {
      id: `pr-${short()}`,
      status: 'draft',
      is_template: false,
      created_by: who.id,
      created_by_name: who.name,
      created_at: now(),
      updated_at: now(),
      cards: [],
      labels: [],
      comments: {},
      attachments: {},
      meta: {},
      ...fields,
    };
    projectsOf(ctx).push(project);
    return project;
  };

  router.get('/api/ext/task_manager', (ctx) => {
    const search = (ctx.query.get('search') ?? '').trim().toLowerCase();
    const status = ctx.query.get('filter[status]');
    const templates = ctx.query.get('is_template') === 'true' || ctx.query.get('is_template') === '1';
    const rows = projectsOf(ctx)
      .filter((p) => Boolean(p.is_template) === templates)
      .filter((p) => !search || p.name.toLowerCase().includes(search))
      .filter((p) => !status || p.status === status)
      .map(projectRecord);
    return metaPage(rows, ctx.query, { perPage: 25 });
  });

  router.get('/api/ext/task_manager/shareable-users', (ctx) => {
    const search = (ctx.query.get('search') ?? '').trim().toLowerCase();
    return {
      data: ctx.workspace.users
        .filter((u) => u.id !== ctx.user.id && (!search || u.name.toLowerCase().includes(search)))
        .map((u) => ({ id: u.id, name: u.name, email: u.email })),
    };
  });
  router.get('/api/ext/task_manager/team-members', (ctx) => ({
    data: ctx.workspace.users.map((u) => ({ id: u.id, name: u.name, email: u.email })),
  }));

  router.post('/api/ext/task_manager', (ctx) => {
    if (blank(ctx.body.name)) throw invalid({ name: ['The name field is required.'] });
    const name = ctx.body.name.trim();
    if (ctx.body.template_id !== undefined) {
      const template = projectsOf(ctx).find((p) => String(p.id) === String(ctx.body.template_id) && p.is_template);
      if (!template) throw notFound('No such template.');
      const project = newProject(ctx, {
        name,
        description: template.description ?? '',
        meta: structuredClone(template.meta ?? {}),
        labels: structuredClone(template.labels ?? []),
        cards: (template.cards ?? []).map((c) => ({
          ...structuredClone(c),
          id: `cd-${short()}`,
          members: [],
          due_date: null,
          comment_count: 0,
          attachment_count: 0,
          meta: { ...(c.meta ?? {}), activity: [] },
        })),
      });
      return { data: projectRecord(project) };
    }
    return {
      data: projectRecord(newProject(ctx, { name, description: typeof ctx.body.description === 'string' ? ctx.body.description : '' })),
    };
  });

  router.get('/api/ext/task_manager/:id', (ctx) => ({ data: projectRecord(findProject(ctx)) }));

  router.put('/api/ext/task_manager/:id', (ctx) => {
    const project = findProject(ctx);
    if (ctx.body.meta !== undefined) {
      if (!ctx.body.meta || typeof ctx.body.meta !== 'object') throw invalid({ meta: ['The meta must be an object.'] });
      project.meta = ctx.body.meta;
    }
    touched(project);
    return { data: projectRecord(project) };
  });

  router.delete('/api/ext/task_manager/:id', (ctx) => {
    const project = findProject(ctx);
    ctx.store('records').projects = projectsOf(ctx).filter((p) => p !== project);
    announce(ctx, 'deleted', project);
    return { data: { deleted: true } };
  });

  router.post('/api/ext/task_manager/:id/complete', (ctx) => {
    const project = findProject(ctx);
    if (project.status !== 'active') throw new ApiError(422, { message: 'Only an active project can be completed.' });
    project.status = 'completed';
    touched(project);
    return { data: projectRecord(project) };
  });
  for (const [action, { from, to }] of Object.entries(LIFECYCLE)) {
    router.post(`/api/ext/task_manager/:id/${action}`, (ctx) => {
      const project = findProject(ctx);
      if (!from.includes(project.status)) throw new ApiError(422, { message: `A ${project.status} project cannot ${action}.` });
      project.status = to;
      touched(project);
      return { data: projectRecord(project) };
    });
  }

  router.post('/api/ext/task_manager/:id/duplicate', (ctx) => {
    const source = findProject(ctx);
    const copy = newProject(ctx, {
      ...structuredClone({ ...source, comments: {}, attachments: {} }),
      id: `pr-${short()}`,
      name: `${source.name} (Copy)`,
      status: 'draft',
      created_at: now(),
    });
    return { data: projectRecord(copy) };
  });

  router.post('/api/ext/task_manager/:id/save-template', (ctx) => {
    const source = findProject(ctx);
    if (blank(ctx.body.template_name)) throw invalid({ template_name: ['The template name field is required.'] });
    const template = newProject(ctx, {
      ...structuredClone({ ...source, comments: {}, attachments: {} }),
      id: `pr-${short()}`,
      name: ctx.body.template_name.trim(),
      is_template: true,
      status: 'draft',
    });
    return { data: projectRecord(template) };
  });

  router.post('/api/ext/task_manager/:id/share', (ctx) => {
    const project = findProject(ctx);
    const everyone = ctx.body.share_with_everyone === true;
    const ids = Array.isArray(ctx.body.user_ids) ? ctx.body.user_ids.map(Number) : [];
    project.is_shared_with_everyone = everyone;
    project.shared_with_users = everyone
      ? []
      : ctx.workspace.users.filter((u) => ids.includes(u.id)).map((u) => ({ id: u.id, name: u.name, email: u.email }));
    return { data: projectRecord(project) };
  });

  router.put('/api/ext/task_manager/:id/board-columns', (ctx) => {
    const project = findProject(ctx);
    const columns = ctx.body.columns;
    if (!Array.isArray(columns) || columns.length === 0) throw invalid({ columns: ['At least one column is required.'] });
    if (columns.some((c) => !c || blank(String(c.id ?? '')) || blank(c.name)))
      throw invalid({ columns: ['Every column needs an id and a name.'] });
    project.meta = { ...(project.meta ?? {}), board_columns: columns };
    touched(project);
    return { data: projectRecord(project) };
  });

  // ---- cards ---------------------------------------------------------------

  router.get('/api/ext/task_manager/:id/cards', (ctx) => ({ data: (findProject(ctx).cards ?? []).map(cardRecord) }));

  router.post('/api/ext/task_manager/:id/cards', (ctx) => {
    const project = findProject(ctx);
    refuseClosed(project);
    if (blank(ctx.body.title)) throw invalid({ title: ['The title field is required.'] });
    const cards = (project.cards ??= []);
    const card = cardRecord({
      id: `cd-${short()}`,
      card_number: cards.reduce((n, c) => Math.max(n, Number(c.card_number) || 0), 0) + 1,
      title: ctx.body.title.trim(),
      description: blank(ctx.body.description) ? null : ctx.body.description,
      column: blank(ctx.body.column) ? 'todo' : ctx.body.column,
      priority: [1, 2, 3, 4].includes(ctx.body.priority) ? ctx.body.priority : null,
    });
    noteActivity(ctx, card, 'created');
    cards.push(card);
    touched(project);
    announce(ctx, 'created', project, { card_id: card.id, card });
    return { data: card };
  });

  const CARD_FIELDS = ['title', 'description', 'column', 'priority', 'due_date', 'assigned_to_agent', 'checklist', 'labels', 'cover_color'];
  router.put('/api/ext/task_manager/:id/cards/:card', (ctx) => {
    const project = findProject(ctx);
    refuseClosed(project);
    const card = findCard(project, ctx.params.card);
    if (ctx.body.title !== undefined && blank(ctx.body.title)) throw invalid({ title: ['The title field is required.'] });
    if (ctx.body.column !== undefined && blank(ctx.body.column)) throw invalid({ column: ['The column field is required.'] });
    const changed = CARD_FIELDS.filter(
      (key) => ctx.body[key] !== undefined && JSON.stringify(ctx.body[key]) !== JSON.stringify(card[key] ?? null),
    );
    for (const key of CARD_FIELDS) if (ctx.body[key] !== undefined) card[key] = key === 'title' ? ctx.body.title.trim() : ctx.body[key];
    if (changed.includes('column')) noteActivity(ctx, card, 'moved', columnName(project, card.column));
    if (changed.includes('title')) noteActivity(ctx, card, 'renamed', card.title);
    if (changed.includes('labels')) {
      const names = (card.labels ?? []).map((id) => (project.labels ?? []).find((l) => String(l.id) === String(id))?.name ?? String(id));
      noteActivity(ctx, card, 'changed labels', names.join(', '));
    }
    const others = changed.filter((key) => !['column', 'title', 'labels'].includes(key));
    if (others.length) noteActivity(ctx, card, 'updated', others.join(', ').replaceAll('_', ' '));
    touched(project);
    const record = cardRecord(card);
    announce(ctx, 'updated', project, { card_id: card.id, card: record });
    return { data: record };
  });

  router.delete('/api/ext/task_manager/:id/cards/:card', (ctx) => {
    const project = findProject(ctx);
    const card = findCard(project, ctx.params.card);
    project.cards = project.cards.filter((c) => c !== card);
    announce(ctx, 'deleted', project, { card_id: card.id });
    return { data: { deleted: true } };
  });

  router.post('/api/ext/task_manager/:id/cards/reorder', (ctx) => {
    const project = findProject(ctx);
    const order = Array.isArray(ctx.body.order) ? ctx.body.order.map(String) : [];
    project.cards.sort((a, b) => order.indexOf(String(a.id)) - order.indexOf(String(b.id)));
    return { data: { ok: true } };
  });

  for (const action of ['archive', 'unarchive']) {
    router.post(`/api/ext/task_manager/:id/cards/:card/${action}`, (ctx) => {
      const project = findProject(ctx);
      const card = findCard(project, ctx.params.card);
      card.archived_at = action === 'archive' ? now() : null;
      noteActivity(ctx, card, action === 'archive' ? 'archived' : 'restored');
      return { data: cardRecord(card) };
    });
  }

  // ---- labels, comments, attachments, members --------------------------------

  router.get('/api/ext/task_manager/:id/labels', (ctx) => ({ data: findProject(ctx).labels ?? [] }));
  router.post('/api/ext/task_manager/:id/labels', (ctx) => {
    const project = findProject(ctx);
    if (blank(ctx.body.name)) throw invalid({ name: ['The name field is required.'] });
    const label = {
      id: `lb-${short()}`,
      name: ctx.body.name.trim(),
      color: typeof ctx.body.color === 'string' ? ctx.body.color : '#1976D2',
    };
    (project.labels ??= []).push(label);
    return { data: label };
  });

  router.get('/api/ext/task_manager/:id/cards/:card/comments', (ctx) => {
    const project = findProject(ctx);
    findCard(project, ctx.params.card);
    return { data: project.comments?.[ctx.params.card] ?? [] };
  });
  router.post('/api/ext/task_manager/:id/cards/:card/comments', (ctx) => {
    const project = findProject(ctx);
    const card = findCard(project, ctx.params.card);
    if (blank(ctx.body.content)) throw invalid({ content: ['The content field is required.'] });
    const comment = {
      id: `cm-${short()}`,
      content: ctx.body.content,
      author: { id: ctx.user.id, name: ctx.user.name },
      author_id: ctx.user.id,
      author_type: 'user',
      created_at: now(),
    };
    ((project.comments ??= {})[card.id] ??= []).push(comment);
    noteActivity(ctx, card, 'commented');
    card.comment_count = (card.comment_count ?? 0) + 1;
    announce(ctx, 'comment_added', project, { card_id: card.id });
    return { data: comment };
  });
  router.delete('/api/ext/task_manager/:id/cards/:card/comments/:commentId', (ctx) => {
    const project = findProject(ctx);
    const card = findCard(project, ctx.params.card);
    const list = project.comments?.[card.id] ?? [];
    if (!list.some((c) => c.id === ctx.params.commentId)) throw notFound('No such comment.');
    project.comments[card.id] = list.filter((c) => c.id !== ctx.params.commentId);
    card.comment_count = Math.max(0, (card.comment_count ?? 1) - 1);
    announce(ctx, 'comment_deleted', project, { card_id: card.id });
    return { data: { deleted: true } };
  });

  router.get('/api/ext/task_manager/:id/cards/:card/attachments', (ctx) => {
    const project = findProject(ctx);
    findCard(project, ctx.params.card);
    return { data: (project.attachments?.[ctx.params.card] ?? []).map(({ bytes: _b, ...a }) => a) };
  });
  router.post('/api/ext/task_manager/:id/cards/:card/attachments', (ctx) => {
    const project = findProject(ctx);
    const card = findCard(project, ctx.params.card);
    const parts = Array.isArray(ctx.body?.files) ? ctx.body.files.filter((f) => f.field === 'file') : [];
    if (parts.length !== 1 || parts[0].bytes.length === 0) throw invalid({ file: ['One file is required.'] });
    const part = parts[0];
    const attachment = {
      id: `at-${short()}`,
      name: part.filename,
      url: null,
      thumb_url: null,
      is_image: /^image\//.test(part.type ?? ''),
      is_cover: false,
      uploader_name: ctx.user.name,
      created_at: now(),
      size: part.bytes.length,
      bytes: part.bytes,
    };
    ((project.attachments ??= {})[card.id] ??= []).unshift(attachment);
    noteActivity(
      ctx,
      card,
      'attached',
      String(part.filename ?? '')
        .split('/')
        .pop(),
    );
    card.attachment_count = (card.attachment_count ?? 0) + 1;
    announce(ctx, 'attachment_added', project, { card_id: card.id });
    const { bytes: _bytes, ...shown } = attachment;
    return { data: shown };
  });
  router.delete('/api/ext/task_manager/:id/cards/:card/attachments/:attachmentId', (ctx) => {
    const project = findProject(ctx);
    const card = findCard(project, ctx.params.card);
    const list = project.attachments?.[card.id] ?? [];
    if (!list.some((a) => a.id === ctx.params.attachmentId)) throw notFound('No such attachment.');
    project.attachments[card.id] = list.filter((a) => a.id !== ctx.params.attachmentId);
    card.attachment_count = Math.max(0, (card.attachment_count ?? 1) - 1);
    announce(ctx, 'attachment_removed', project, { card_id: card.id });
    return { data: { deleted: true } };
  });
  router.patch('/api/ext/task_manager/:id/cards/:card/attachments/:attachmentId/cover', (ctx) => {
    const project = findProject(ctx);
    const card = findCard(project, ctx.params.card);
    const list = project.attachments?.[card.id] ?? [];
    const chosen = list.find((a) => a.id === ctx.params.attachmentId);
    if (!chosen) throw notFound('No such attachment.');
    for (const a of list) a.is_cover = a === chosen;
    const { bytes: _bytes, ...shown } = chosen;
    return { data: shown };
  });

  router.post('/api/ext/task_manager/:id/cards/:card/members', (ctx) => {
    const project = findProject(ctx);
    const card = findCard(project, ctx.params.card);
    const member = ctx.workspace.users.find((u) => u.id === Number(ctx.body.user_id));
    if (!member) throw invalid({ user_id: ['No such user.'] });
    if (!card.members.some((m) => m.id === member.id)) {
      card.members.push({ id: member.id, name: member.name, email: member.email });
      noteActivity(ctx, card, 'added member', member.name);
    }
    announce(ctx, 'updated', project, { card_id: card.id, members: card.members });
    return { data: card.members };
  });
  router.delete('/api/ext/task_manager/:id/cards/:card/members/:userId', (ctx) => {
    const project = findProject(ctx);
    const card = findCard(project, ctx.params.card);
    const leaving = card.members.find((m) => m.id === Number(ctx.params.userId));
    card.members = card.members.filter((m) => m !== leaving);
    if (leaving) noteActivity(ctx, card, 'removed member', leaving.name);
    announce(ctx, 'updated', project, { card_id: card.id, members: card.members });
    return { data: card.members };
  });
}
