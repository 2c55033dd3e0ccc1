// The workspace's to-do lists. Every change is announced on the tenant's
// "todo_lists" channel, an update naming the user who made it.
import { invalid, notFound } from '../http.mjs';
import { tenantKey } from '../realtime/channels.mjs';

const STATUSES = ['active', 'completed', 'archived'];
const PRIORITIES = ['low', 'medium', 'high'];

const now = () => new Date().toISOString();

function entryOf(list) {
  const items = list.data?.items ?? [];
  return {
    id: list.id,
    display_name: list.name,
    name: list.name,
    sort_key: list.name.toLowerCase(),
    status: list.status,
    updated_at: list.updated_at,
    item_count: items.length,
    done_count: items.filter((i) => i.done).length,
  };
}

const withCounts = (list) => ({ ...structuredClone(list), ...entryOf(list) });

/** The list fields of a create or update body, checked. */
function listFields(body, base) {
  const name = body.name !== undefined ? (typeof body.name === 'string' ? body.name.trim() : '') : base.name;
  if (!name) throw invalid({ name: ['The name field is required.'] });
  const status = body.status ?? base.status;
  if (!STATUSES.includes(status)) throw invalid({ status: ['The status is not valid.'] });
  const items = body.data?.items ?? base.data.items;
  if (!Array.isArray(items)) throw invalid({ 'data.items': ['The items must be a list.'] });
  for (const item of items) {
    if (!item || typeof item.label !== 'string') throw invalid({ 'data.items': ['Every item needs a label.'] });
    if (item.priority !== undefined && !PRIORITIES.includes(item.priority)) throw invalid({ 'data.items': ['The priority is not valid.'] });
  }
  return { name, status, data: { ...(base.data ?? {}), ...(body.data ?? {}), items: structuredClone(items) } };
}

export function register({ router }) {
  const announce = (ctx, event, data) =>
    ctx.sim.broadcast(ctx.workspace, `private-tenant.${tenantKey(ctx.workspace.tenant)}.todo_lists`, event, data);

  const lists = (ctx) => ctx.store('calendar').todoLists;
  const find = (ctx) => {
    const found = lists(ctx).find((l) => l.id === ctx.params.id);
    if (!found) throw notFound('No such list.');
    return found;
  };

  router.get('/api/todo-lists', (ctx) => {
    const rows = lists(ctx).map(withCounts);
    if (ctx.query.get('sort') === '-updated_at')
      rows.sort((a, b) => (a.updated_at < b.updated_at ? 1 : a.updated_at > b.updated_at ? -1 : 0));
    return { data: rows };
  });

  router.get('/api/todo-lists/:id', (ctx) => ({ data: withCounts(find(ctx)) }));

  router.post('/api/todo-lists', (ctx) => {
    const planner = ctx.store('calendar');
    planner.nextId += 1;
    const list = {
      id: `td-${planner.nextId}`,
      created_by: ctx.user.id,
      updated_at: now(),
      ...listFields(ctx.body, { status: 'active', data: { items: [] } }),
    };
    lists(ctx).push(list);
    announce(ctx, '.todo_list.created', { display_entry: entryOf(list), updated_by: ctx.user.id });
    return { data: withCounts(list) };
  });

  router.put('/api/todo-lists/:id', (ctx) => {
    const list = find(ctx);
    Object.assign(list, listFields(ctx.body, list), { updated_at: now() });
    announce(ctx, '.todo_list.updated', { display_entry: entryOf(list), updated_by: ctx.user.id });
    return { data: withCounts(list) };
  });

  router.delete('/api/todo-lists/:id', (ctx) => {
    const list = find(ctx);
    ctx.store('calendar').todoLists = lists(ctx).filter((l) => l !== list);
    announce(ctx, '.todo_list.deleted', { id: list.id });
    return { data: { deleted: true } };
  });
}
