// Contacts and the links the explorer makes by dropping one record on
// another (members, contacts and users of departments, group accounts, client
// portals and flights). The link bodies are not fixed by the page's contract;
// this server takes {user_id}, {contact_id} or {group_account_id}.
import { invalid, notFound } from '../http.mjs';
import { visibleTo } from './contacts.mjs';

const ID = /^[A-Za-z0-9_-]+$/;

function idField(body, field) {
  const value = body[field];
  const text = typeof value === 'number' && Number.isInteger(value) ? String(value) : value;
  if (typeof text !== 'string' || !ID.test(text)) throw invalid({ [field]: [`The ${field.replace('_', ' ')} is invalid.`] });
  return text;
}

function find(list, id, what) {
  const found = list.find((r) => String(r.id) === String(id));
  if (!found) throw notFound(`No such ${what}.`);
  return found;
}

function link(ctx, kind, targetId, field) {
  const records = ctx.store('records');
  records.links ??= [];
  const entry = { kind, target: String(targetId), [field]: idField(ctx.body, field) };
  records.links.push(entry);
  return { data: entry };
}

export function register({ router, channels }) {
  // A contact's own channel: for users of its workspace who may see it.
  channels.allow((name, { user, workspace }) => {
    const m = /^contact\.([A-Za-z0-9_-]+)$/.exec(name);
    if (!m) return null;
    const found = workspace?.store.records?.contacts.find((c) => String(c.id) === m[1]);
    return found && visibleTo(found, user) ? 'allow' : 'deny';
  });

  router.post('/api/departments/:id/contacts', (ctx) => {
    find(ctx.store('records').departments, ctx.params.id, 'department');
    return link(ctx, 'department_contact', ctx.params.id, 'contact_id');
  });
  router.post('/api/users/:id/contacts', (ctx) => {
    find(ctx.workspace.users, ctx.params.id, 'user');
    return link(ctx, 'user_contact', ctx.params.id, 'contact_id');
  });
  router.post('/api/client-portals/:id/users', (ctx) => {
    find(ctx.store('records').clientPortals, ctx.params.id, 'client portal');
    const field = ['user_ids', 'contact_ids', 'group_account_ids'].find((f) => Array.isArray(ctx.body[f]));
    if (!field || ctx.body[field].length !== 1) throw invalid({ user_ids: ['One id is required.'] });
    return link({ ...ctx, body: { [field]: ctx.body[field][0] } }, `portal_${field}`, ctx.params.id, field);
  });
}
