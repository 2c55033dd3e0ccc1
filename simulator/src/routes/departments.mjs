// Departments: paged lists, create, update, mark inactive, and members, each
// change answered with the whole department and announced on the tenant's
// departments channel and on the department's own channel.
import { ApiError, invalid, notFound } from '../http.mjs';
import { metaPage, sortRows } from '../paging.mjs';
import { Reply } from '../router.mjs';
import { tenantKey } from '../realtime/channels.mjs';
import { contactLinkRoutes } from './group-accounts.mjs';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v.trim() : '');

/** The department as the routes answer it: filled in from what the index seeds hold. */
export function fullDepartment(d, users) {
  d.name ??= d.display_name;
  d.description ??= '';
  d.data ??= {};
  d.member_ids ??= [];
  d.activity ??= [];
  d.created_at ??= '2025-01-15T09:00:00Z';
  const members = d.member_ids
    .map((id) => users.find((u) => u.id === id))
    .filter(Boolean)
    .map((u) => ({ user_id: u.id, id: u.id, name: u.name, email: u.email }));
  const { member_ids: _ids, ...rest } = d;
  return structuredClone({
    ...rest,
    display_name: d.name,
    avatar: d.avatar ?? null,
    avatar_url: d.avatar_url ?? null,
    members,
    members_count: members.length,
  });
}

// What each installed business module lets a department decide. Engineering
// governs both; other departments have none.
const GOVERNANCE = [
  {
    extension_id: 'ext_wrenvo',
    name: 'Workshop',
    settings: [
      {
        key: 'jobs_visibility',
        options: ['visible_all', 'isolated'],
        default: 'visible_all',
        label_key: 'ext_wrenvo.governance.jobs',
        hint_key: 'ext_wrenvo.governance.jobsHint',
      },
    ],
  },
  {
    extension_id: 'ext_trades',
    name: 'Trades',
    settings: [
      {
        key: 'trade_jobs_visibility',
        options: ['visible_all', 'isolated'],
        default: 'isolated',
        label_key: 'ext_trades.governance.jobs',
        hint_key: 'ext_trades.governance.jobsHint',
      },
    ],
  },
];
const governedIds = new Set(['dep-1']);

/** Only known modules, settings and options are taken; anything else is refused whole. */
function checkedValues(values) {
  if (!isObject(values)) return null;
  const out = {};
  for (const [extension, settings] of Object.entries(values)) {
    const descriptor = GOVERNANCE.find((g) => g.extension_id === extension);
    if (!descriptor || !isObject(settings)) return null;
    out[extension] = {};
    for (const [key, option] of Object.entries(settings)) {
      const setting = descriptor.settings.find((s) => s.key === key);
      if (!setting || !setting.options.includes(option)) return null;
      out[extension][key] = option;
    }
  }
  return out;
}

function entry(d) {
  return {
    id: d.id,
    display_name: d.name ?? d.display_name,
    sort_key: String(d.name ?? d.display_name).toLowerCase(),
    is_active: d.is_active !== false,
  };
}

export function register({ router, channels }) {
  // A department's own channel: for the users of its workspace.
  channels.allow((name, { workspace }) => {
    const m = /^department\.([A-Za-z0-9_-]+)$/.exec(name);
    if (!m) return null;
    return workspace?.store.records?.departments.some((d) => String(d.id) === m[1]) ? 'allow' : 'deny';
  });

  const departments = (ctx) => ctx.store('records').departments;
  const find = (ctx) => {
    const d = departments(ctx).find((x) => String(x.id) === ctx.params.id);
    if (!d) throw notFound('No such department.');
    return d;
  };
  const announce = (ctx, d, event) => {
    ctx.sim.broadcast(ctx.workspace, `private-tenant.${tenantKey(ctx.workspace.tenant)}.departments`, `.department.${event}`, {
      display_entry: entry(d),
    });
    if (event === 'created') return;
    const full = fullDepartment(d, ctx.workspace.users);
    ctx.sim.broadcast(ctx.workspace, `private-department.${d.id}`, 'department.updated', {
      display_entry: entry(d),
      data: full.data,
      members: full.members,
      activity: full.activity,
    });
  };
  const answer = (ctx, d) => ({ data: fullDepartment(d, ctx.workspace.users) });
  const touched = (ctx, d, action) => d.activity.push({ date: new Date().toISOString(), user: ctx.user.name, action });

  router.get('/api/departments', (ctx) => {
    const q = ctx.query;
    const search = (q.get('search') ?? '').trim().toLowerCase();
    const active = q.get('filter[is_active]');
    let rows = departments(ctx).map((d) => fullDepartment(d, ctx.workspace.users));
    if (active === 'true' || active === '1') rows = rows.filter((d) => d.is_active !== false);
    if (active === 'false' || active === '0') rows = rows.filter((d) => d.is_active === false);
    if (search) rows = rows.filter((d) => `${d.name} ${d.description}`.toLowerCase().includes(search));
    if (q.get('sort')) rows = sortRows(rows, q.get('sort'), ['name', 'members_count', 'created_at']);
    return metaPage(rows, q, { perPage: 20 });
  });

  router.post('/api/departments', (ctx) => {
    const body = isObject(ctx.body) ? ctx.body : {};
    if (!text(body.name)) throw invalid({ name: ['The name field is required.'] });
    const list = departments(ctx);
    const numbers = list.map((x) => Number(String(x.id).replace(/^dep-/, ''))).filter(Number.isInteger);
    const name = text(body.name);
    const d = {
      id: `dep-${Math.max(0, ...numbers) + 1}`,
      name,
      display_name: name,
      sort_key: name.toLowerCase(),
      is_active: true,
      data: isObject(body.data) ? structuredClone(body.data) : {},
    };
    fullDepartment(d, ctx.workspace.users);
    touched(ctx, d, 'created');
    list.push(d);
    announce(ctx, d, 'created');
    return answer(ctx, d);
  });

  router.get('/api/departments/:id', (ctx) => answer(ctx, find(ctx)));

  router.put('/api/departments/:id', (ctx) => {
    const d = find(ctx);
    fullDepartment(d, ctx.workspace.users);
    const body = isObject(ctx.body) ? ctx.body : {};
    if ('name' in body) {
      if (!text(body.name)) throw invalid({ name: ['The name field is required.'] });
      d.name = text(body.name);
      d.display_name = d.name;
      d.sort_key = d.name.toLowerCase();
    }
    if ('description' in body) d.description = String(body.description ?? '');
    if ('data' in body) {
      if (!isObject(body.data)) throw invalid({ data: ['The data must be an object.'] });
      d.data = structuredClone(body.data);
    }
    if ('is_active' in body) d.is_active = Boolean(body.is_active);
    touched(ctx, d, 'updated');
    announce(ctx, d, 'updated');
    return answer(ctx, d);
  });

  router.delete('/api/departments/:id', (ctx) => {
    const d = find(ctx);
    fullDepartment(d, ctx.workspace.users);
    d.is_active = false;
    announce(ctx, d, 'updated');
    return answer(ctx, d);
  });

  contactLinkRoutes(router, { base: '/api/departments/:id', kind: 'department_contact', prefix: 'dcl', owner: 'department', find });

  // The avatar: an image of at most 2 MB, served back from the workspace's media.
  const AVATAR_TYPES = { 'image/png': 'png', 'image/jpeg': 'jpg', 'image/webp': 'webp' };
  router.post('/api/departments/:id/avatar', (ctx) => {
    const d = find(ctx);
    const file = Array.isArray(ctx.body?.files) ? ctx.body.files.find((f) => f.field === 'avatar') : undefined;
    if (!file) throw invalid({ avatar: ['The avatar field is required.'] });
    const ext = AVATAR_TYPES[file.type];
    if (!ext) throw invalid({ avatar: ['The avatar must be a PNG, JPEG or WebP image.'] });
    if (file.size > 2 * 1024 * 1024) throw invalid({ avatar: ['The avatar may not be greater than 2 MB.'] });
    const media = (ctx.store('records').departmentAvatars ??= {});
    const name = `${d.id}-${Object.keys(media).length + 1}.${ext}`;
    media[name] = { type: file.type, bytes: file.bytes };
    d.avatar = `departments/${name}`;
    d.avatar_url = `${ctx.workspace.origin}/media/departments/${name}`;
    announce(ctx, d, 'updated');
    return { avatar: d.avatar, avatar_url: d.avatar_url };
  });
  router.delete('/api/departments/:id/avatar', (ctx) => {
    const d = find(ctx);
    d.avatar = null;
    d.avatar_url = null;
    announce(ctx, d, 'updated');
    return { avatar: null, avatar_url: null };
  });
  router.get('/media/departments/:file', (ctx) => {
    const image = ctx.store('records').departmentAvatars?.[ctx.params.file];
    if (!image) throw notFound('No such image.');
    return Reply.bytes(200, image.bytes, image.type);
  });

  router.get('/api/departments/:id/governance', (ctx) => {
    const d = find(ctx);
    const governed = governedIds.has(String(d.id));
    return { descriptors: governed ? structuredClone(GOVERNANCE) : [], values: structuredClone(d.governance ?? {}) };
  });
  router.put('/api/departments/:id/governance', (ctx) => {
    const d = find(ctx);
    if (!governedIds.has(String(d.id))) throw invalid({ values: ['This department has nothing to govern.'] });
    const values = checkedValues(ctx.body?.values);
    if (!values) throw invalid({ values: ['The values are invalid.'] });
    d.governance = values;
    return { descriptors: structuredClone(GOVERNANCE), values: structuredClone(values) };
  });

  router.post('/api/departments/:id/members', (ctx) => {
    const d = find(ctx);
    fullDepartment(d, ctx.workspace.users);
    const id = Number(ctx.body?.user_id);
    const member = ctx.workspace.users.find((u) => u.id === id);
    if (!member) throw invalid({ user_id: ['The user id is invalid.'] });
    if (d.member_ids.includes(id)) throw new ApiError(409, { message: 'The user is already a member.' });
    d.member_ids.push(id);
    touched(ctx, d, `added ${member.name}`);
    announce(ctx, d, 'updated');
    return answer(ctx, d);
  });

  router.delete('/api/departments/:id/members/:user', (ctx) => {
    const d = find(ctx);
    fullDepartment(d, ctx.workspace.users);
    const id = Number(ctx.params.user);
    if (!d.member_ids.includes(id)) throw notFound('The user is not a member.');
    d.member_ids = d.member_ids.filter((m) => m !== id);
    touched(ctx, d, 'removed a member');
    announce(ctx, d, 'updated');
    return answer(ctx, d);
  });
}
