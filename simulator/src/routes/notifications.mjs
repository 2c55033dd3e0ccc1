// In-app notifications: a per-user list with read and dismissed state, the
// unread count, and sending (which pushes the record live, as the server does).
// Also the extension studio's milestone list under /api/developer.
import { invalid, notFound } from '../http.mjs';
import { metaPage } from '../paging.mjs';
import { dashed, userChannel } from '../realtime/channels.mjs';

const TYPES = ['user', 'everyone', 'urgent'];
const PRIORITIES = ['low', 'normal', 'high', 'critical'];

const listOf = (ctx) => ctx.store('notifications').byUser.get(ctx.user.id);
const live = (list) => list.filter((n) => !n.dismissed_at);
const unreadCount = (list) => live(list).filter((n) => !n.read_at).length;

function findOwn(ctx) {
  const found = listOf(ctx).find((n) => String(n.id) === ctx.params.id && !n.dismissed_at);
  if (!found) throw notFound('No such notification.');
  return found;
}

function milestoneView(m) {
  const { title, body, priority, ...rest } = m;
  return { ...rest, data: { title, body, priority } };
}

export function register({ router }) {
  router.get('/api/notifications/unread-count', (ctx) => ({ unread_count: unreadCount(listOf(ctx)) }));

  router.get('/api/notifications', (ctx) => {
    const all = live(listOf(ctx));
    let items = all;
    if (ctx.query.get('unread_only') === 'true' || ctx.query.get('unread_only') === '1') items = items.filter((n) => !n.read_at);
    if (ctx.query.get('type')) items = items.filter((n) => n.type === ctx.query.get('type'));
    const page = metaPage(items, ctx.query, { perPage: 30 });
    return { ...page, meta: { ...page.meta, unread_count: unreadCount(all) } };
  });

  router.put('/api/notifications/:id', (ctx) => {
    const record = findOwn(ctx);
    const action = ctx.body?.action;
    const now = new Date().toISOString();
    if (action === 'mark_read') record.read_at ??= now;
    else if (action === 'dismiss') record.dismissed_at = now;
    else throw invalid({ action: ['The action must be mark_read or dismiss.'] });
    return { data: record };
  });

  router.post('/api/notifications/mark-all-read', (ctx) => {
    const now = new Date().toISOString();
    for (const n of listOf(ctx)) n.read_at ??= now;
    return { unread_count: 0 };
  });

  // Sending: "user" goes to the sender, "everyone" and "urgent" to every user.
  router.post('/api/notifications', (ctx) => {
    const { title, body = '', type = 'everyone', priority = 'normal' } = ctx.body ?? {};
    if (typeof title !== 'string' || title.trim() === '') throw invalid({ title: ['The title field is required.'] });
    if (!TYPES.includes(type)) throw invalid({ type: ['The selected type is invalid.'] });
    if (!PRIORITIES.includes(priority)) throw invalid({ priority: ['The selected priority is invalid.'] });
    const store = ctx.store('notifications');
    const record = {
      id: store.nextId(),
      title: title.trim(),
      body: String(body),
      type,
      priority,
      read_at: null,
      dismissed_at: null,
      created_at: new Date().toISOString(),
      created_by: ctx.user.id,
      ephemeral: false,
      source_id: null,
      action_tab_type: null,
      action_resource_id: null,
      action_label: null,
      meta: {},
      icon: null,
    };
    const recipients = type === 'user' ? [ctx.user] : ctx.workspace.users;
    for (const user of recipients) store.byUser.get(user.id).unshift({ ...record });
    const data = { notification: record };
    if (type === 'user') ctx.sim.broadcast(ctx.workspace, `private-${userChannel(ctx.tenant, ctx.user.id)}`, 'notification.pushed', data);
    else ctx.sim.broadcast(ctx.workspace, `private-tenant.${dashed(ctx.tenant.id)}`, 'notification.pushed', data);
    return { data: record };
  });

  const milestonesOf = (ctx) => ctx.store('notifications').milestones.get(ctx.user.id);
  router.get('/api/developer/notifications', (ctx) => {
    const list = milestonesOf(ctx);
    return { data: list.map(milestoneView), unread_count: list.filter((m) => !m.read_at).length };
  });
  router.post('/api/developer/notifications/mark-all-read', (ctx) => {
    const now = new Date().toISOString();
    for (const m of milestonesOf(ctx)) m.read_at ??= now;
    return {};
  });
  router.put('/api/developer/notifications/:id', (ctx) => {
    const m = milestonesOf(ctx).find((x) => String(x.id) === ctx.params.id);
    if (!m) throw notFound('No such notification.');
    if (ctx.body?.action === 'mark_read') m.read_at ??= new Date().toISOString();
    return {};
  });
  router.post('/api/developer/notifications/dismiss-all', (ctx) => {
    milestonesOf(ctx).length = 0;
    return {};
  });
}
