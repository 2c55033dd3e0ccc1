// Contacts as their own list, tab and history: paged and sorted lists,
// create, update, mark inactive, versions and restore, and sharing. Every
// change is announced on the tenant's contacts channel (display entry) and on
// the contact's own channel (the record's parts), as the server does.
import { ApiError, invalid, notFound } from '../http.mjs';
import { metaPage } from '../paging.mjs';
import { tenantKey } from '../realtime/channels.mjs';
import { contactEntry } from '../workspace-index.mjs';
import { keepUpload, uploadedImage } from './tenant-settings.mjs';

const FORM_FIELDS = ['name', 'company', 'email', 'phone', 'country_code', 'customer_account_number', 'supplier_account_number'];
const MANAGERS = ['account_manager_id', 'sales_manager_id', 'operations_manager_id'];
const SORTABLE = [
  'display_name',
  'name',
  'company',
  'email',
  'phone',
  'created_at',
  'customer_account_number',
  'supplier_account_number',
  'is_active',
];

export const visibleTo = (record, user) =>
  record.is_shared_with_everyone !== false || (record.shared_with ?? []).some((u) => String(u.id ?? u) === String(user.id));

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v.trim() : '');

function displayName(c) {
  return text(c.company) || text(c.name) || text(c.data?.company) || text(c.data?.name) || 'Unnamed';
}

function contactsOf(ctx) {
  return ctx.store('records').contacts;
}

function findVisible(ctx, id) {
  const found = contactsOf(ctx).find((c) => String(c.id) === String(id));
  if (!found) throw notFound('No such contact.');
  if (!visibleTo(found, ctx.user)) throw new ApiError(403, { message: 'You do not have access to this contact.' });
  return found;
}

/** Broadcasts the change of one contact on both channels; `omit` leaves parts out with their omitted flags. */
export function announceContact(sim, ws, contact, event, { omit = [] } = {}) {
  const entry = contactEntry(contact);
  sim.broadcast(ws, `private-tenant.${tenantKey(ws.tenant)}.contacts`, `.contact.${event}`, { display_entry: entry });
  if (event === 'created') return;
  const payload = { display_entry: entry };
  for (const part of ['data', 'key_contacts', 'activity']) {
    if (omit.includes(part)) payload[`${part}_omitted`] = true;
    else payload[part] = structuredClone(contact[part] ?? (part === 'data' ? {} : []));
  }
  sim.broadcast(ws, `private-contact.${contact.id}`, 'contact.updated', payload);
}

function nextId(contacts) {
  const numbers = contacts.map((c) => Number(c.id)).filter(Number.isInteger);
  return String(Math.max(100, ...numbers) + 1);
}

function keyContacts(list) {
  if (list === undefined) return undefined;
  if (!Array.isArray(list) || !list.every(isObject)) throw invalid({ key_contacts: ['The key contacts must be a list of objects.'] });
  return structuredClone(list);
}

function snapshot(c) {
  const { history: _history, linked_users: _linked, ...rest } = c;
  return structuredClone(rest);
}

export function makeContact(contacts, fields, user) {
  const now = new Date().toISOString();
  const contact = {
    id: nextId(contacts),
    name: text(fields.name),
    company: text(fields.company),
    email: text(fields.email) || null,
    phone: text(fields.phone) || null,
    country_code: text(fields.country_code) || null,
    is_active: true,
    is_customer: Boolean(fields.is_customer),
    is_supplier: Boolean(fields.is_supplier),
    customer_account_number: null,
    supplier_account_number: null,
    created_at: now,
    data: isObject(fields.data) ? structuredClone(fields.data) : {},
    key_contacts: [],
    activity: [{ date: now, user: user?.name ?? 'System', action: 'created' }],
    account_manager_id: null,
    sales_manager_id: null,
    operations_manager_id: null,
    is_shared_with_everyone: true,
    shared_with: [],
    can_edit_share: true,
    logo: null,
    logo_url: null,
    history: [],
  };
  contact.display_name = displayName(contact);
  contacts.unshift(contact);
  return contact;
}

const publicContact = (c) => {
  const { history: _history, linked_users: _linked, ...rest } = structuredClone(c);
  return rest;
};

function sortBy(list, sort) {
  const desc = sort.startsWith('-');
  const key = desc ? sort.slice(1) : sort;
  if (!SORTABLE.includes(key)) throw invalid({ sort: [`The sort may be one of ${SORTABLE.join(', ')}.`] });
  const value = (c) => (key === 'display_name' ? displayName(c) : (c[key] ?? ''));
  return [...list].sort((a, b) => String(value(a)).localeCompare(String(value(b)), 'en', { numeric: true }) * (desc ? -1 : 1));
}

export function register({ router }) {
  router.get('/api/contacts', (ctx) => {
    const q = ctx.query;
    const search = (q.get('search') ?? '').trim().toLowerCase();
    const active = q.get('filter[is_active]');
    const provider = q.get('filter[accounting_provider]');
    const type = q.get('filter[type]');
    let rows = contactsOf(ctx).filter((c) => visibleTo(c, ctx.user));
    if (active === 'true' || active === '1') rows = rows.filter((c) => c.is_active !== false);
    if (active === 'false' || active === '0') rows = rows.filter((c) => c.is_active === false);
    if (provider) rows = rows.filter((c) => c.accounting?.provider === provider);
    if (type === 'customer') rows = rows.filter((c) => c.is_customer);
    if (type === 'supplier') rows = rows.filter((c) => c.is_supplier);
    if (search) {
      rows = rows.filter((c) =>
        [displayName(c), c.name, c.company, c.email, c.phone].some((v) =>
          String(v ?? '')
            .toLowerCase()
            .includes(search),
        ),
      );
    }
    if (q.get('sort')) rows = sortBy(rows, q.get('sort'));
    const page = metaPage(rows, q, { perPage: 20 });
    return { ...page, data: page.data.map(publicContact) };
  });

  router.post('/api/contacts', (ctx) => {
    const body = isObject(ctx.body) ? ctx.body : {};
    if (!text(body.name) && !text(body.company)) throw invalid({ name: ['The name field is required.'] });
    const contact = makeContact(contactsOf(ctx), body, ctx.user);
    announceContact(ctx.sim, ctx.workspace, contact, 'created');
    return { data: publicContact(contact) };
  });

  router.get('/api/contacts/shareable-users', (ctx) => {
    const search = (ctx.query.get('search') ?? '').trim().toLowerCase();
    const users = ctx.workspace.users
      .filter((u) => u.id !== ctx.user.id)
      .filter((u) => !search || `${u.name} ${u.email}`.toLowerCase().includes(search))
      .map((u) => ({ id: u.id, name: u.name, email: u.email }));
    return { data: users };
  });

  // Roles the installed modules define for a key contact.
  router.get('/api/contacts/billing-roles', () => ({ billing_roles: ['invoices', 'statements', 'remittances'] }));

  router.put('/api/contacts/:id', (ctx) => {
    const contact = findVisible(ctx, ctx.params.id);
    const body = isObject(ctx.body) ? ctx.body : {};
    const before = snapshot(contact);
    for (const field of FORM_FIELDS) if (field in body) contact[field] = body[field] === null ? null : String(body[field]);
    if ('customer_account_number' in body && !text(contact.customer_account_number)) {
      contact.customer_account_number = `CUST-${String(contact.id).padStart(5, '0')}`;
    }
    for (const field of MANAGERS) if (field in body) contact[field] = body[field] ?? null;
    for (const flag of ['is_active', 'is_customer', 'is_supplier']) if (flag in body) contact[flag] = Boolean(body[flag]);
    if ('data' in body) {
      if (!isObject(body.data)) throw invalid({ data: ['The data must be an object.'] });
      contact.data = structuredClone(body.data);
    }
    const kc = keyContacts(body.key_contacts);
    if (kc) contact.key_contacts = kc;
    contact.display_name = displayName(contact);
    const now = new Date().toISOString();
    contact.activity.push({ date: now, user: ctx.user.name, action: 'updated' });
    contact.history.push({
      id: contact.history.length + 1,
      created_at: now,
      change_summary: `Updated ${Object.keys(body).join(', ') || 'nothing'}`,
      user: { name: ctx.user.name },
      snapshot: before,
    });
    announceContact(ctx.sim, ctx.workspace, contact, 'updated');
    return { data: publicContact(contact) };
  });

  // Deleting marks the contact inactive; the row stays.
  router.delete('/api/contacts/:id', (ctx) => {
    const contact = findVisible(ctx, ctx.params.id);
    contact.is_active = false;
    announceContact(ctx.sim, ctx.workspace, contact, 'updated');
    return { data: publicContact(contact) };
  });

  router.get('/api/contacts/:id/history', (ctx) => {
    const contact = findVisible(ctx, ctx.params.id);
    return { data: [...contact.history].reverse().map(({ snapshot: _s, ...version }) => structuredClone(version)) };
  });

  router.post('/api/contacts/:id/restore', (ctx) => {
    const contact = findVisible(ctx, ctx.params.id);
    const version = contact.history.find((v) => String(v.id) === String(ctx.body?.history_id));
    if (!version) throw invalid({ history_id: ['No such version.'] });
    // links to users are not part of a version
    const { history, linked_users: linked } = contact;
    for (const key of Object.keys(contact)) delete contact[key];
    Object.assign(contact, structuredClone(version.snapshot), { history, linked_users: linked });
    announceContact(ctx.sim, ctx.workspace, contact, 'updated');
    return { data: publicContact(contact) };
  });

  router.post('/api/contacts/:id/share', (ctx) => {
    const contact = findVisible(ctx, ctx.params.id);
    if (contact.can_edit_share === false) throw new ApiError(403, { message: 'You may not change who sees this contact.' });
    const body = isObject(ctx.body) ? ctx.body : {};
    const everyone = Boolean(body.share_with_everyone);
    const ids = Array.isArray(body.user_ids) ? body.user_ids.map(String) : [];
    contact.is_shared_with_everyone = everyone;
    contact.shared_with = everyone
      ? []
      : ctx.workspace.users.filter((u) => ids.includes(String(u.id))).map((u) => ({ id: u.id, name: u.name, email: u.email }));
    // the one who shares keeps seeing it
    if (!everyone && !contact.shared_with.some((u) => u.id === ctx.user.id)) {
      contact.shared_with.push({ id: ctx.user.id, name: ctx.user.name, email: ctx.user.email });
    }
    announceContact(ctx.sim, ctx.workspace, contact, 'updated');
    return { data: { is_shared_with_everyone: everyone, shared_with: structuredClone(contact.shared_with), can_edit_share: true } };
  });

  router.get('/api/contacts/:id', (ctx) => ({ data: publicContact(findVisible(ctx, ctx.params.id)) }));

  // The logo: PNG, JPEG or WebP of at most 2 MB, served back as a picture only.
  const LOGO_TYPES = ['image/png', 'image/jpeg', 'image/webp'];
  router.post('/api/contacts/:id/logo', (ctx) => {
    const contact = findVisible(ctx, ctx.params.id);
    const { path, url } = keepUpload(ctx, 'contact-logos', uploadedImage(ctx, 'logo', LOGO_TYPES));
    Object.assign(contact, { logo: path, logo_url: url });
    announceContact(ctx.sim, ctx.workspace, contact, 'updated');
    return { data: { logo: path, logo_url: url } };
  });
  router.delete('/api/contacts/:id/logo', (ctx) => {
    const contact = findVisible(ctx, ctx.params.id);
    Object.assign(contact, { logo: null, logo_url: null });
    announceContact(ctx.sim, ctx.workspace, contact, 'updated');
    return { data: { logo: null, logo_url: null } };
  });

  // Workspace users linked to a contact; linking one twice is refused.
  const linkedRows = (ctx, contact) =>
    (contact.linked_users ?? []).map((l) => ({
      link_id: l.link_id,
      user_id: l.user_id,
      name: ctx.workspace.users.find((u) => u.id === l.user_id)?.name ?? '',
    }));
  router.get('/api/contacts/:id/linked-users', (ctx) => ({ data: linkedRows(ctx, findVisible(ctx, ctx.params.id)) }));
  router.post('/api/contacts/:id/linked-users', (ctx) => {
    const contact = findVisible(ctx, ctx.params.id);
    const id = Number(ctx.body?.user_id);
    if (!ctx.workspace.users.some((u) => u.id === id)) throw invalid({ user_id: ['The user id is invalid.'] });
    contact.linked_users ??= [];
    if (contact.linked_users.some((l) => l.user_id === id)) throw new ApiError(409, { message: 'The user is already linked.' });
    const link = { link_id: `cul-${contact.id}-${id}`, user_id: id };
    contact.linked_users.push(link);
    return { data: linkedRows(ctx, { linked_users: [link] })[0] };
  });
  router.delete('/api/contacts/:id/linked-users/:user', (ctx) => {
    const contact = findVisible(ctx, ctx.params.id);
    const before = (contact.linked_users ?? []).length;
    contact.linked_users = (contact.linked_users ?? []).filter((l) => String(l.user_id) !== ctx.params.user);
    if (contact.linked_users.length === before) throw notFound('The user is not linked.');
    return { data: { deleted: true } };
  });

  // The welcome e-mail per contact type: one subject and body per locale.
  const welcome = (ctx) => {
    const type = ctx.params.type;
    if (type !== 'customer' && type !== 'supplier') throw notFound('No such contact type.');
    const records = ctx.store('records');
    records.welcomeEmails ??= {};
    records.welcomeEmails[type] ??= {
      enabled: false,
      default_locale: 'en-US',
      supported_locales: ['en-US', 'en-GB', 'de-DE', 'fr-FR'],
      locales: { 'en-US': { subject: `Welcome, {{name}}`, html: `<p>Hello {{contact_name}}, welcome to us as a ${type}.</p>` } },
    };
    return records.welcomeEmails[type];
  };
  const welcomeAnswer = (config) => ({
    enabled: config.enabled,
    subject: config.locales[config.default_locale]?.subject ?? '',
    html: config.locales[config.default_locale]?.html ?? '',
    default_locale: config.default_locale,
    supported_locales: [...config.supported_locales],
    locales: structuredClone(config.locales),
  });
  router.get('/api/welcome-email/:type', (ctx) => welcomeAnswer(welcome(ctx)));
  router.put('/api/welcome-email/:type', (ctx) => {
    const config = welcome(ctx);
    const body = isObject(ctx.body) ? ctx.body : {};
    if (!config.supported_locales.includes(body.locale)) throw invalid({ locale: ['The locale is not supported.'] });
    if (typeof body.subject !== 'string' || typeof body.html !== 'string')
      throw invalid({ subject: ['The subject and body must be text.'] });
    config.locales[body.locale] = { subject: body.subject, html: body.html };
    if ('enabled' in body) config.enabled = Boolean(body.enabled);
    return welcomeAnswer(config);
  });
  router.post('/api/welcome-email/:type/test', (ctx) => {
    welcome(ctx);
    if (!text(ctx.user.email)) throw new ApiError(422, { code: 'no_recipient', message: 'Your account has no email address.' });
    return { sent: true, to: ctx.user.email };
  });
}

// Control calls: push a contact's update with chosen parts omitted, and seed
// contacts in bulk.
export function control({ router, ControlError, object, workspace, seeder, realtime }) {
  const broadcaster = { broadcast: (ws, channel, event, data) => realtime.broadcast({ channel, event, data, workspace: ws.slug }) };
  router.post('/control/workspaces/:workspace/contacts/:id/push', (ctx) => {
    const ws = workspace(ctx.params.workspace);
    const contact = ws.store.records.contacts.find((c) => String(c.id) === ctx.params.id);
    if (!contact) throw new ControlError(`no contact ${ctx.params.id}`);
    const { omit = [], changes = {} } = object(ctx.body ?? {});
    if (!Array.isArray(omit) || omit.some((p) => !['data', 'key_contacts', 'activity'].includes(p))) {
      throw new ControlError('omit may hold data, key_contacts and activity');
    }
    Object.assign(contact, structuredClone(object(changes)));
    contact.display_name = displayName(contact);
    announceContact(broadcaster, ws, contact, 'updated', { omit });
    return { data: publicContact(contact) };
  });
  seeder('contacts', (ws, spec) => {
    const count = spec?.count;
    if (!Number.isInteger(count) || count < 1 || count > 100_000) throw new ControlError('contacts.count must be 1 to 100000');
    const contacts = ws.store.records.contacts;
    for (let i = 1; i <= count; i++) {
      const c = makeContact(contacts, { company: `Seeded Contact ${String(i).padStart(5, '0')}`, is_customer: i % 2 === 0 }, null);
      c.email = `contact${i}@seed.test`;
    }
    return { total: contacts.length };
  });
}
