// The workspace index after the first load: one index refreshed or paged,
// module badge counts, the mention search over every kind of record, the
// accounting directories, and the plain files of the explorer's file area.
import { mentionFixture } from './agent-chat.mjs';
import { invalid, notFound } from '../http.mjs';
import { buildIndex, contactEntry, dealsPage, documentEntry } from '../workspace-index.mjs';

const MAX_LIMIT = 100;

function intParam(query, name, fallback) {
  const n = Number(query.get(name));
  return query.has(name) && Number.isInteger(n) && n > 0 ? n : fallback;
}

/** "filters[<group>][<key>]" and "filters[<group>]" query keys, as {group: {key: value}}. */
export function filtersOf(query) {
  const groups = {};
  for (const [key, value] of query) {
    const m = /^filters\[([^\]]+)\](?:\[([^\]]+)\])?$/.exec(key);
    if (!m) continue;
    groups[m[1]] ??= {};
    if (m[2] !== undefined && value !== '') groups[m[1]][m[2]] = value;
  }
  return groups;
}

const truthy = (v) => v === true || v === 1 || v === '1' || v === 'true';

function matchesFilters(record, filters = {}) {
  return Object.entries(filters).every(([field, wanted]) => {
    const have = record[field] ?? record.data?.[field];
    if (typeof have === 'boolean') return have === truthy(wanted);
    return String(have ?? '').toLowerCase() === String(wanted).toLowerCase();
  });
}

const named = (r) => String(r.display_name ?? r.name ?? r.title ?? '');

/** Every searchable kind of the workspace with its records as the search lists them. */
function searchableKinds(ws, user) {
  const records = ws.store.records;
  const planner = ws.store.calendar;
  const content = ws.store.content;
  const folders = content.folders.map((f) => ({ id: f.id, display_name: f.name, type: 'folder', parent_id: f.parent_id }));
  return {
    contacts: records.contacts.filter((c) => c.is_active !== false).map((c) => ({ ...contactEntry(c), company: c.company, data: c.data })),
    tasks: records.tasks.map((t) => ({ id: t.id, display_name: t.display_name, status: t.status })),
    documents: content.documents.filter((d) => d.is_active !== false).map(documentEntry),
    file_folders: folders,
    files: [
      ...folders,
      ...content.files.map((f) => ({ id: f.id, display_name: f.name, type: 'file', folder_id: f.folder_id, mime_type: f.mime_type })),
    ],
    departments: records.departments.map((d) => ({ id: d.id, display_name: d.display_name, description: d.description ?? '' })),
    group_accounts: records.groupAccounts.map((g) => ({ id: g.id, display_name: g.display_name })),
    teams: ws.users.map((u) => ({ id: u.id, display_name: u.name, email: u.email })),
    deals: records.deals.map((d) => ({ id: d.id, display_name: d.display_name })),
    calendars: (user ? (planner.calendars.get(user.id) ?? []) : []).map((c) => ({ id: c.id, display_name: c.name })),
    todo_lists: planner.todoLists.map((l) => ({ id: l.id, display_name: l.name })),
    ...(records.demoRecords.length ? { 'ext:ext_demo': records.demoRecords.map((r) => ({ id: r.id, display_name: r.display_name })) } : {}),
  };
}

export function mentionSearch(ws, query, user) {
  const text = (query.get('q') ?? '').trim().toLowerCase();
  const limit = Math.min(intParam(query, 'limit', 15), MAX_LIMIT);
  const filters = filtersOf(query);
  const only = Object.keys(filters);
  const data = { contacts: [], tasks: [], documents: [], files: [] };
  for (const [kind, records] of Object.entries(searchableKinds(ws, user))) {
    if (only.length && !only.includes(kind)) {
      data[kind] ??= [];
      continue;
    }
    data[kind] = records
      .filter(
        (r) =>
          !text ||
          named(r).toLowerCase().includes(text) ||
          String(r.email ?? '')
            .toLowerCase()
            .includes(text),
      )
      .filter((r) => matchesFilters(r, filters[kind]))
      .slice(0, limit);
  }
  return data;
}

// Accounting directories, by the directory names the page asks for.
const ACCOUNTING = [
  'accounting_invoices',
  'accounting_credit_notes',
  'accounting_purchase_invoices',
  'accounting_purchase_credit_notes',
  'accounting_drafts',
];

function cleanAreaPath(text) {
  const path = `/${String(text ?? '/').replace(/^\/+|\/+$/g, '')}`;
  if (path.split('/').some((part) => part === '..' || part === '.')) throw invalid({ path: ['The path is invalid.'] });
  return path === '/' ? '/' : path;
}

function areaListing(area, path) {
  const prefix = path === '/' ? '/' : `${path}/`;
  const seen = new Map();
  for (const file of area.keys()) {
    if (!file.startsWith(prefix)) continue;
    const [first, ...rest] = file.slice(prefix.length).split('/');
    const childPath = `${prefix}${first}`;
    if (rest.length) seen.set(first, { name: first, type: 'directory', path: childPath });
    else seen.set(first, { name: first, type: 'file', path: childPath, extension: first.split('.').pop() });
  }
  return [...seen.values()].sort((a, b) => (a.type === b.type ? a.name.localeCompare(b.name) : a.type === 'directory' ? -1 : 1));
}

export function register({ router }) {
  router.get('/api/init/refresh/:name', (ctx) => ({ data: buildIndex(ctx.workspace, ctx.params.name, ctx.user) }));

  router.get('/api/init/index/:name', (ctx) => {
    if (ctx.params.name !== 'deals') {
      const index = buildIndex(ctx.workspace, ctx.params.name, ctx.user);
      if (!index) throw notFound('No such index.');
      return { data: { items: index.items, count: index.count, page: 1, last_page: 1 } };
    }
    const page = intParam(ctx.query, 'page', 1);
    const perPage = Math.min(intParam(ctx.query, 'per_page', 50), MAX_LIMIT);
    return { data: dealsPage(ctx.store('records'), page, perPage) };
  });

  router.get('/api/init/extension-counts/:id', (ctx) => {
    const records = ctx.store('records');
    const modules = ctx.store('modules');
    const counts = {};
    for (const sub of modules.subExtensions) {
      if (sub.extension_id === ctx.params.id) counts[sub.index_key] = records.moduleRecords[sub.index_key]?.length ?? 0;
    }
    if (ctx.params.id === 'ext_demo') counts.demo_items = records.demoRecords.length;
    if (ctx.params.id === 'ext_whatsapp') counts.whatsapp_channel = records.whatsappMembers.length;
    return { data: counts };
  });

  router.get('/api/init/mention-search', (ctx) => {
    const fixture = ctx.store('agents').mentionFixture;
    return { data: fixture ? mentionFixture(fixture, ctx.query) : mentionSearch(ctx.workspace, ctx.query, ctx.user) };
  });

  router.get('/api/directory', (ctx) => {
    const name = ctx.query.get('directory');
    if (!ACCOUNTING.includes(name)) throw invalid({ directory: ['The directory is invalid.'] });
    const all = ctx.store('records').accounting[name] ?? [];
    const offset = Math.max(0, Number(ctx.query.get('offset')) || 0);
    const perPage = Math.min(intParam(ctx.query, 'per_page', 50), MAX_LIMIT);
    return { data: { items: all.slice(offset, offset + perPage), total: all.length } };
  });

  router.get('/api/contacts/search', (ctx) => {
    const text = (ctx.query.get('q') ?? ctx.query.get('search') ?? '').trim().toLowerCase();
    const includeInactive = ctx.query.get('include_inactive') === '1';
    const filters = filtersOf(new URLSearchParams([...ctx.query].map(([k, v]) => [k.replace(/^filters\[/, 'filters[contacts]['), v])));
    const limit = Math.min(intParam(ctx.query, 'limit', 50), MAX_LIMIT);
    const hits = ctx
      .store('records')
      .contacts.filter((c) => includeInactive || c.is_active !== false)
      .filter(
        (c) =>
          !text ||
          named(c).toLowerCase().includes(text) ||
          String(c.email ?? '')
            .toLowerCase()
            .includes(text),
      )
      .filter((c) => matchesFilters(c, filters.contacts))
      .slice(0, limit);
    return { data: hits.map((c) => ({ ...contactEntry(c), company: c.company, name: c.name })) };
  });

  router.get('/api/documents/search', (ctx) => {
    const text = (ctx.query.get('q') ?? '').trim().toLowerCase();
    if (text.length < 2) return { data: [] };
    const includeInactive = ctx.query.get('include_inactive') === '1';
    const hits = ctx
      .store('content')
      .documents.filter((d) => includeInactive || d.is_active !== false)
      .filter((d) => d.name.toLowerCase().includes(text))
      .map((d) => ({ ...documentEntry(d), score: 0.9 }));
    return { data: hits.slice(0, Math.min(intParam(ctx.query, 'limit', 50), MAX_LIMIT)) };
  });

  router.get('/api/explorer', (ctx) => {
    const path = cleanAreaPath(ctx.query.get('path'));
    return { items: areaListing(ctx.store('content').area, path), path };
  });

  router.get('/api/explorer/file', (ctx) => {
    const path = cleanAreaPath(ctx.query.get('path'));
    const area = ctx.store('content').area;
    if (!area.has(path)) throw notFound('No such file.');
    return { path, content: area.get(path) };
  });

  router.post('/api/explorer/file', (ctx) => {
    const path = cleanAreaPath(ctx.body.path ?? ctx.query.get('path'));
    if (path === '/' || typeof ctx.body.content !== 'string') throw invalid({ content: ['The content must be text.'] });
    ctx.store('content').area.set(path, ctx.body.content);
    return { path, saved: true };
  });

  router.delete('/api/explorer/file', (ctx) => {
    const path = cleanAreaPath(ctx.query.get('path'));
    if (!ctx.store('content').area.delete(path)) throw notFound('No such file.');
    return { path, deleted: true };
  });
}
