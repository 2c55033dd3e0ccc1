// The workspace index as POST /api/init and the index routes serve it, built
// from the area records at the time of the request, so every change a route
// makes shows in the next load or refresh.

import { taskDisplayEntry } from './routes/tasks.mjs';
import { formsIndexItems } from './routes/forms.mjs';

const DEALS_PER_PAGE = 50;

const keyOf = (name) => String(name ?? '').toLowerCase();

const byKey = (a, b) => (a.sort_key < b.sort_key ? -1 : a.sort_key > b.sort_key ? 1 : 0);

function entry(record) {
  const display = record.display_name ?? record.name ?? '';
  return { ...record, display_name: display, sort_key: record.sort_key ?? keyOf(display) };
}

function listIndex(items, extra = {}) {
  const sorted = items.map(entry).sort(byKey);
  return { items: sorted, count: sorted.length, paginated: false, loaded: sorted.length, ...extra };
}

export function contactEntry(c) {
  return {
    id: c.id,
    display_name: c.display_name ?? c.company ?? c.name,
    sort_key: keyOf(c.display_name ?? c.company ?? c.name),
    is_active: c.is_active !== false,
    is_customer: Boolean(c.is_customer),
    is_supplier: Boolean(c.is_supplier),
    country_code: c.country_code ?? null,
    email: c.email ?? null,
  };
}

/** A user as the users index lists it: team members and the clients' users alike. */
export function userEntry(u) {
  return {
    id: u.id,
    display_name: u.name,
    sort_key: keyOf(u.name),
    email: u.email ?? null,
    status: u.suspended_at ? 'suspended' : 'active',
    created_at: u.created_at ?? '2025-01-05T09:00:00Z',
  };
}

export function documentEntry(d) {
  return {
    id: d.id,
    display_name: d.name,
    sort_key: keyOf(d.name),
    type: d.type === 'folder' ? 'folder' : 'document',
    parent_id: d.parent_id ?? null,
    is_active: d.is_active !== false,
  };
}

const folderFirst = (a, b) => (a.type === b.type ? byKey(a, b) : a.type === 'folder' ? -1 : 1);

const RUNNING = ['running', 'queued', 'paused'];
const ENDED = ['failed', 'cancelled'];

function tasksIndex(records) {
  const tasks = records.tasks.map(taskDisplayEntry);
  const live = tasks.filter((t) => t.status !== 'draft').sort(byKey);
  const of = (statuses) => tasks.filter((t) => statuses.includes(t.status));
  return {
    items: live,
    count: live.length,
    paginated: false,
    loaded: live.length,
    draft_items: of(['draft']),
    running_items: of(RUNNING),
    completed_items: of(['completed']),
    cancelled_items: of(ENDED),
    completed_count: of(['completed']).length,
    templates: structuredClone(records.taskTemplates),
    archived_items: records.archivedTasks.map(taskDisplayEntry),
    indexed_at: new Date().toISOString(),
  };
}

/** One page of the deals, the only index served a page at a time. */
export function dealsPage(records, page = 1, perPage = DEALS_PER_PAGE) {
  const active = records.deals.filter((d) => d.is_active !== false);
  const lastPage = Math.max(1, Math.ceil(active.length / perPage));
  const current = Math.min(Math.max(1, page), lastPage);
  const items = active.slice((current - 1) * perPage, current * perPage).map(entry);
  return { items, count: active.length, page: current, last_page: lastPage };
}

function builders(ws, user) {
  const records = ws.store.records;
  const planner = ws.store.calendar;
  const content = ws.store.content;
  const contacts = records.contacts.filter((c) => c.is_active !== false).map(contactEntry);
  const topFolders = content.folders.filter((f) => f.parent_id === null);
  const topFiles = content.files.filter((f) => f.folder_id === null);
  return {
    contacts: () => listIndex(contacts),
    customers: () => listIndex(contacts.filter((c) => c.is_customer)),
    suppliers: () => listIndex(contacts.filter((c) => c.is_supplier)),
    tasks: () => tasksIndex(records),
    documents: () => {
      const items = content.documents
        .filter((d) => d.is_active !== false)
        .map(documentEntry)
        .sort(folderFirst);
      return { items, count: items.length, paginated: false, loaded: items.length };
    },
    files: () => {
      const items = [
        ...topFolders.map((f) => ({ id: f.id, display_name: f.name, sort_key: keyOf(f.name), type: 'folder', is_folder: true })),
        ...topFiles.map((f) => ({ id: f.id, display_name: f.name, sort_key: keyOf(f.name), type: 'file', is_folder: false })),
      ];
      return { items, count: content.folders.length + content.files.length, paginated: false, loaded: items.length };
    },
    departments: () => listIndex(records.departments),
    group_accounts: () => listIndex(records.groupAccounts),
    team: () => listIndex(ws.users.map((u) => ({ id: u.id, display_name: u.name, email: u.email, avatar: u.avatar_url }))),
    users: () => listIndex([...ws.users, ...(records.clientUsers ?? [])].map(userEntry)),
    deals: () => {
      const first = dealsPage(records);
      return {
        items: first.items,
        count: first.count,
        paginated: first.count > first.items.length,
        per_page: DEALS_PER_PAGE,
        loaded: first.items.length,
      };
    },
    calendars: () => listIndex(user ? (planner.calendars.get(user.id) ?? []) : []),
    listeners: () => listIndex(records.listeners),
    forms: () => listIndex(formsIndexItems(ws.store.forms)),
    todo_lists: () => listIndex(planner.todoLists.map(({ data: _data, ...list }) => list)),
    client_portals: () => listIndex(records.clientPortals),
    whatsapp_channel: () => listIndex(records.whatsappMembers),
    demo_items: () => listIndex(records.demoRecords),
    ...Object.fromEntries(Object.entries(records.accounting).map(([name, items]) => [name, () => listIndex(items)])),
    ...Object.fromEntries(Object.entries(records.moduleRecords).map(([name, items]) => [name, () => listIndex(items)])),
  };
}

/** The index of one directory, or null when the workspace has none of that name. */
export function buildIndex(ws, name, user) {
  const all = builders(ws, user);
  const build = Object.hasOwn(all, name) ? all[name] : null;
  return build ? build() : null;
}

export function buildIndexes(ws, user) {
  return Object.fromEntries(Object.entries(builders(ws, user)).map(([name, build]) => [name, build()]));
}

// name, display order, label key, display name, icon, item icon, colour, and the rest of the entry
const CORE_DIRECTORIES = [
  [
    'contacts',
    10,
    'contacts.title',
    'Contacts',
    { indexed: true, mentions: true, native_menu: { tab_type: 'native_contacts', label_key: 'contacts.title' } },
  ],
  ['inbox', 20, 'inbox.title', 'Inbox', { native_menu: { tab_type: 'native_inbox', label_key: 'inbox.title', sub_items: 'dynamic' } }],
  [
    'calendars',
    30,
    'calendars.title',
    'Calendars',
    {
      indexed: true,
      native_menu: { tab_type: 'calendar', label_key: 'calendars.title' },
      tab_type: 'calendar',
      tab_resource_id: 'calendar',
    },
  ],
  [
    'tasks',
    40,
    'tasks.title',
    'Tasks',
    { indexed: true, mentions: true, native_menu: { tab_type: 'tasks', label_key: 'tasks.title' }, tab_type: 'tasks' },
  ],
  [
    'documents',
    50,
    'documents.title',
    'Documents',
    {
      indexed: true,
      mentions: true,
      explorer_actions: ['create_folder', 'create_document'],
      native_menu: { tab_type: 'document_index', label_key: 'documents.title' },
      tab_type: 'document_index',
      tab_resource_id: 'root',
    },
  ],
  [
    'files',
    60,
    'files.title',
    'Files',
    {
      indexed: true,
      mentions: true,
      explorer_actions: ['create_folder', 'upload_to_folder'],
      native_menu: { tab_type: 'file_dropper', label_key: 'files.title', sub_items: 'dynamic_files' },
      tab_type: 'file_dropper',
      tab_resource_id: 'root',
    },
  ],
  ['departments', 70, 'departments.title', 'Departments', { indexed: true }],
  ['group_accounts', 75, 'groupAccounts.title', 'Group accounts', { indexed: true }],
  ['team', 80, 'team.title', 'Team', {}],
  ['deals', 90, 'deals.title', 'Deals', { indexed: true, mentions: true }],
  ['accounting', 100, 'accounting.title', 'Accounting', { icon: 'mdi-calculator-variant-outline', color: 'success' }],
  ['listeners', 110, 'listeners.title', 'Listeners', { indexed: true }],
  ['todo_lists', 120, 'todoLists.title', 'To-do lists', {}],
  ['client_portals', 130, 'clientPortals.title', 'Client portals', { icon: 'mdi-web', item_icon: 'mdi-web-box' }],
  [
    'browser_sessions',
    135,
    'browserSessions.title',
    'Agent browser',
    {
      icon: 'mdi-web-sync',
      native_menu: { tab_type: 'native_browser_tab', label_key: 'browserSessions.title', sub_items: 'dynamic_browser_sessions' },
      count: null,
    },
  ],
];

const ACCOUNTING_CHILDREN = [
  'accounting_invoices',
  'accounting_credit_notes',
  'accounting_purchase_invoices',
  'accounting_purchase_credit_notes',
  'accounting_drafts',
];

function coreEntry([name, order, labelKey, displayName, extra], indexes) {
  const count = 'count' in extra ? extra.count : (indexes[name]?.count ?? 0);
  return {
    name,
    path: `/${name}`,
    icon: null,
    item_icon: null,
    color: null,
    count,
    label_key: labelKey,
    display_name: displayName,
    logo_url: null,
    extension_id: null,
    indexed: false,
    mentions: false,
    at_commands: [],
    explorer_actions: [],
    explorer_item_actions: [],
    display_order: order,
    sub_extensions: [],
    priority_sub_extension: null,
    children: [],
    ...extra,
  };
}

function moduleEntries(ws, indexes) {
  const modules = ws.store.modules;
  const installed = new Set(modules.installed.map((m) => m.extension_id));
  const entries = [];
  if (modules.subExtensions.length) {
    entries.push({
      ...coreEntry(['operations', 140, 'operations.title', 'Operations', {}], indexes),
      count: modules.subExtensions.reduce((sum, s) => sum + (indexes[s.index_key]?.count ?? 0), 0),
      icon: 'mdi-briefcase-outline',
      sub_extensions: structuredClone(modules.subExtensions),
      priority_sub_extension: modules.priority,
    });
  }
  if (installed.has('ext_whatsapp')) {
    entries.push({
      ...coreEntry(['whatsapp_channel', 150, 'ext_whatsapp.channel.title', 'WhatsApp channel', {}], indexes),
      extension_id: 'ext_whatsapp',
      icon: 'mdi-whatsapp',
      item_icon: 'mdi-account-outline',
      color: 'success',
      indexed: true,
    });
  }
  if (installed.has('ext_demo')) {
    entries.push({
      ...coreEntry(['demo_items', 160, 'ext_demo.title', 'Demo records', {}], indexes),
      extension_id: 'ext_demo',
      icon: 'mdi-flask-outline',
      item_icon: 'mdi-flask',
      color: 'deep-purple',
      indexed: true,
      mentions: true,
      native_menu: { tab_type: 'native_demo_items', label_key: 'ext_demo.title' },
    });
  }
  return entries;
}

/** The top-level directories, for the workspace's present state. */
export function buildStructure(ws, indexes = buildIndexes(ws)) {
  const isAcme = ws.slug === 'acme';
  const core = CORE_DIRECTORIES.filter(([name]) => isAcme || ['contacts', 'tasks', 'documents'].includes(name)).map((d) =>
    coreEntry(d, indexes),
  );
  const accounting = core.find((e) => e.name === 'accounting');
  if (accounting) {
    accounting.children = ACCOUNTING_CHILDREN.filter((n) => indexes[n]).map((n) => ({ name: n, count: indexes[n].count }));
    accounting.count = accounting.children.reduce((sum, c) => sum + c.count, 0);
  }
  return [...core, ...moduleEntries(ws, indexes)];
}

export const ENTITY_TAB_TYPES = Object.freeze({
  listeners_item: 'listener',
  deals_item: 'deal',
  jobs: 'wrenvo_job_item',
  trade_jobs: 'trades_job_item',
  demo_items_item: 'demo_item',
});
