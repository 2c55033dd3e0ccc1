// Contacts and the links the explorer makes by dropping one record on
// another (members, contacts and users of departments, group accounts, client
// portals and flights). The link bodies are not fixed by the page's contract;
// this server takes {user_id}, {contact_id} or {group_account_id}.
import { ApiError, invalid, notFound } from '../http.mjs';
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

  // A user's linked contacts: a second link of the same contact is refused.
  const userOf = (ctx) => find([...ctx.workspace.users, ...(ctx.store('records').clientUsers ?? [])], ctx.params.id, 'user');
  const userLinks = (ctx, id) => (ctx.store('records').links ?? []).filter((l) => l.kind === 'user_contact' && l.target === String(id));
  const contactRow = (ctx, l) => ({
    link_id: l.link_id,
    contact_id: l.contact_id,
    display_name: ctx.store('records').contacts.find((c) => String(c.id) === l.contact_id)?.display_name ?? l.contact_id,
  });
  router.get('/api/users/:id/contacts', (ctx) => ({ data: userLinks(ctx, userOf(ctx).id).map((l) => contactRow(ctx, l)) }));
  router.post('/api/users/:id/contacts', (ctx) => {
    const user = userOf(ctx);
    const contactId = idField(ctx.body, 'contact_id');
    if (userLinks(ctx, user.id).some((l) => l.contact_id === contactId)) {
      throw new ApiError(409, { message: 'This contact is already linked to this user.' });
    }
    const made = link(ctx, 'user_contact', user.id, 'contact_id').data;
    made.link_id = `uc-${ctx.store('records').links.length}`;
    return { data: contactRow(ctx, made) };
  });
  router.delete('/api/users/:id/contacts/:contact', (ctx) => {
    const user = userOf(ctx);
    const all = ctx.store('records').links ?? [];
    const at = all.findIndex((l) => l.kind === 'user_contact' && l.target === String(user.id) && l.contact_id === ctx.params.contact);
    if (at < 0) throw notFound('The contact is not linked.');
    all.splice(at, 1);
    return { data: { unlinked: true } };
  });
  // The group accounts a user is linked to, from the accounts' side of the link.
  router.get('/api/users/:id/group-accounts', (ctx) => {
    const user = userOf(ctx);
    const accounts = ctx.store('records').groupAccounts;
    const rows = (ctx.store('records').links ?? [])
      .filter((l) => l.kind === 'group_account_user' && l.user_id === String(user.id))
      .map((l) => ({
        link_id: l.link_id,
        group_account_id: l.target,
        name: accounts.find((a) => String(a.id) === l.target)?.display_name ?? l.target,
      }));
    return { data: rows };
  });
  router.post('/api/client-portals/:id/users', (ctx) => {
    find(ctx.store('records').clientPortals, ctx.params.id, 'client portal');
    const field = ['user_ids', 'contact_ids', 'group_account_ids'].find((f) => Array.isArray(ctx.body[f]));
    if (!field || ctx.body[field].length !== 1) throw invalid({ user_ids: ['One id is required.'] });
    return link({ ...ctx, body: { [field]: ctx.body[field][0] } }, `portal_${field}`, ctx.params.id, field);
  });
}
