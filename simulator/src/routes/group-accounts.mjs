// Group accounts: the paged list, the record with its free-form data and key
// contacts, and the contacts and users linked to it. Every change is announced
// on the tenant's group-accounts channel and on the account's own channel; a
// link made twice is refused with 409, as the server does.
import { ApiError, invalid, notFound } from '../http.mjs';
import { metaPage, sortRows } from '../paging.mjs';
import { tenantKey } from '../realtime/channels.mjs';

const ID = /^[A-Za-z0-9_-]+$/;
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v.trim() : '');

function fill(account) {
  account.name ??= account.display_name;
  account.display_name = account.name;
  account.description ??= '';
  account.data ??= {};
  account.key_contacts ??= [];
  account.activity ??= [];
  account.created_at ??= '2025-01-20T09:00:00Z';
  account.is_shared_with_everyone ??= true;
  account.shared_with ??= [];
  account.can_edit_share ??= true;
  return account;
}

const linksOf = (records) => (records.links ??= []);
const linked = (records, kind, id) => linksOf(records).filter((l) => l.kind === kind && l.target === String(id));

/**
 * Contacts linked to a record, paged by 15: a second link of one contact is
 * refused with 409. Group accounts and departments both keep them.
 */
export function contactLinkRoutes(router, { base, kind, prefix, owner, find }) {
  const records = (ctx) => ctx.store('records');
  router.get(`${base}/contacts`, (ctx) => {
    const target = find(ctx);
    const contacts = records(ctx).contacts;
    const rows = linked(records(ctx), kind, target.id).map((l) => ({
      link_id: l.link_id,
      contact_id: l.contact_id,
      display_name: contacts.find((c) => String(c.id) === l.contact_id)?.display_name ?? l.contact_id,
    }));
    return metaPage(rows, ctx.query, { perPage: 15 });
  });
  router.post(`${base}/contacts`, (ctx) => {
    const target = find(ctx);
    const contactId = idField(ctx.body, 'contact_id');
    const contact = records(ctx).contacts.find((c) => String(c.id) === contactId);
    if (!contact) throw notFound('No such contact.');
    if (linked(records(ctx), kind, target.id).some((l) => l.contact_id === contactId)) {
      throw new ApiError(409, { message: `The contact is already linked to this ${owner}.` });
    }
    const link = { kind, target: String(target.id), contact_id: contactId, link_id: `${prefix}-${linksOf(records(ctx)).length + 1}` };
    linksOf(records(ctx)).push(link);
    return { data: { link_id: link.link_id, contact_id: contactId, display_name: contact.display_name } };
  });
  router.delete(`${base}/contacts/:contact`, (ctx) => {
    const target = find(ctx);
    const all = linksOf(records(ctx));
    const at = all.findIndex((l) => l.kind === kind && l.target === String(target.id) && l.contact_id === ctx.params.contact);
    if (at < 0) throw notFound('The contact is not linked.');
    all.splice(at, 1);
    return { data: { unlinked: true } };
  });
}

function listRow(account, records) {
  fill(account);
  return {
    id: account.id,
    name: account.name,
    display_name: account.name,
    description: account.description,
    is_active: account.is_active !== false,
    contacts_count: new Set(linked(records, 'group_account_contact', account.id).map((l) => l.contact_id)).size,
    created_at: account.created_at,
  };
}

function fullAccount(account, records) {
  const { sort_key: _key, ...rest } = structuredClone(fill(account));
  return { ...rest, contacts_count: listRow(account, records).contacts_count };
}

function entry(account) {
  return {
    id: account.id,
    display_name: account.name,
    sort_key: String(account.name).toLowerCase(),
    is_active: account.is_active !== false,
  };
}

function idField(body, field) {
  const value = body?.[field];
  const id = typeof value === 'number' && Number.isInteger(value) ? String(value) : value;
  if (typeof id !== 'string' || !ID.test(id)) throw invalid({ [field]: [`The ${field.replace('_', ' ')} is invalid.`] });
  return id;
}

function keyContacts(list) {
  if (list === undefined) return undefined;
  if (!Array.isArray(list) || !list.every(isObject)) throw invalid({ key_contacts: ['The key contacts must be a list of objects.'] });
  return structuredClone(list);
}

export function register({ router, channels }) {
  channels.allow((name, { workspace }) => {
    const m = /^group-account\.([A-Za-z0-9_-]+)$/.exec(name);
    if (!m) return null;
    return workspace?.store.records?.groupAccounts.some((a) => String(a.id) === m[1]) ? 'allow' : 'deny';
  });

  const records = (ctx) => ctx.store('records');
  const find = (ctx) => {
    const account = records(ctx).groupAccounts.find((a) => String(a.id) === ctx.params.id);
    if (!account) throw notFound('No such group account.');
    return fill(account);
  };
  const announce = (ctx, account, event) => {
    ctx.sim.broadcast(ctx.workspace, `private-tenant.${tenantKey(ctx.workspace.tenant)}.group-accounts`, `.group_account.${event}`, {
      display_entry: entry(account),
    });
    if (event === 'created') return;
    const full = fullAccount(account, records(ctx));
    ctx.sim.broadcast(ctx.workspace, `private-group-account.${account.id}`, 'group_account.updated', {
      display_entry: entry(account),
      data: full.data,
      key_contacts: full.key_contacts,
      activity: full.activity,
    });
  };
  const touched = (ctx, account, action) => account.activity.push({ date: new Date().toISOString(), user: ctx.user.name, action });

  router.get('/api/group-accounts', (ctx) => {
    let rows = records(ctx).groupAccounts.map((a) => listRow(a, records(ctx)));
    if (ctx.query.get('sort')) rows = sortRows(rows, ctx.query.get('sort'), ['name', 'contacts_count', 'created_at']);
    return metaPage(rows, ctx.query, { perPage: 20 });
  });

  router.post('/api/group-accounts', (ctx) => {
    const body = isObject(ctx.body) ? ctx.body : {};
    const name = text(body.name);
    if (!name) throw invalid({ name: ['The name field is required.'] });
    if (body.data !== undefined && !isObject(body.data)) throw invalid({ data: ['The data must be an object.'] });
    const list = records(ctx).groupAccounts;
    const numbers = list.map((a) => Number(String(a.id).replace(/^ga-/, ''))).filter(Number.isInteger);
    const account = fill({
      id: `ga-${Math.max(0, ...numbers) + 1}`,
      name,
      is_active: true,
      data: structuredClone(body.data ?? {}),
      key_contacts: keyContacts(body.key_contacts) ?? [],
      created_at: new Date().toISOString(),
    });
    touched(ctx, account, 'created');
    list.push(account);
    announce(ctx, account, 'created');
    return { data: fullAccount(account, records(ctx)) };
  });

  router.get('/api/group-accounts/:id', (ctx) => ({ data: fullAccount(find(ctx), records(ctx)) }));

  router.put('/api/group-accounts/:id', (ctx) => {
    const account = find(ctx);
    const body = isObject(ctx.body) ? ctx.body : {};
    if ('name' in body) {
      if (!text(body.name)) throw invalid({ name: ['The name field is required.'] });
      account.name = text(body.name);
      account.display_name = account.name;
    }
    if ('data' in body) {
      if (!isObject(body.data)) throw invalid({ data: ['The data must be an object.'] });
      account.data = structuredClone(body.data);
    }
    const kc = keyContacts(body.key_contacts);
    if (kc) account.key_contacts = kc;
    if ('is_active' in body) account.is_active = Boolean(body.is_active);
    touched(ctx, account, 'updated');
    announce(ctx, account, 'updated');
    return { data: fullAccount(account, records(ctx)) };
  });

  router.delete('/api/group-accounts/:id', (ctx) => {
    const account = find(ctx);
    account.is_active = false;
    announce(ctx, account, 'updated');
    return { data: fullAccount(account, records(ctx)) };
  });

  // Linked contacts, fifteen a page.
  contactLinkRoutes(router, {
    base: '/api/group-accounts/:id',
    kind: 'group_account_contact',
    prefix: 'gal',
    owner: 'group account',
    find,
  });

  // Linked users.
  router.get('/api/group-accounts/:id/users', (ctx) => {
    const account = find(ctx);
    const users = ctx.workspace.users;
    return {
      data: linked(records(ctx), 'group_account_user', account.id).map((l) => ({
        link_id: l.link_id,
        user_id: l.user_id,
        name: users.find((u) => String(u.id) === l.user_id)?.name ?? l.user_id,
      })),
    };
  });
  router.post('/api/group-accounts/:id/users', (ctx) => {
    const account = find(ctx);
    const userId = idField(ctx.body, 'user_id');
    const user = ctx.workspace.users.find((u) => String(u.id) === userId);
    if (!user) throw notFound('No such user.');
    if (linked(records(ctx), 'group_account_user', account.id).some((l) => l.user_id === userId)) {
      throw new ApiError(409, { message: 'The user is already linked to this group account.' });
    }
    const link = {
      kind: 'group_account_user',
      target: String(account.id),
      user_id: userId,
      link_id: `gau-${linksOf(records(ctx)).length + 1}`,
    };
    linksOf(records(ctx)).push(link);
    return { data: { link_id: link.link_id, user_id: userId, name: user.name } };
  });
  router.delete('/api/group-accounts/:id/users/:user', (ctx) => {
    const account = find(ctx);
    const all = linksOf(records(ctx));
    const at = all.findIndex((l) => l.kind === 'group_account_user' && l.target === String(account.id) && l.user_id === ctx.params.user);
    if (at < 0) throw notFound('The user is not linked.');
    all.splice(at, 1);
    return { data: { unlinked: true } };
  });

  router.get('/api/group-accounts/:id/emails', (ctx) => {
    find(ctx);
    return metaPage([], ctx.query, { perPage: 20 });
  });
}
