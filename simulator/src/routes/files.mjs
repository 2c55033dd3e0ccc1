// The workspace's files: folders, files with their bytes, access logs and
// folder activity, shares and access, search, the trash, short-lived storage
// addresses on the workspace's own origin, and the cloud drives with their
// connect stand-in page. Every change is announced on the tenant's "files"
// channel, as the server does.
import { createHmac, randomBytes } from 'node:crypto';
import { ApiError, invalid, notFound } from '../http.mjs';
import { Reply } from '../router.mjs';
import { tenantKey } from '../realtime/channels.mjs';
import { CLOUD_VENDORS } from '../fixtures/content.mjs';
import { makePng } from '../fixtures/file-bytes.mjs';

export const channelOf = (ws, name) => `private-tenant.${tenantKey(ws.tenant)}.${name}`;

const now = () => new Date().toISOString();

// Storage addresses live this long; a test can wait them out only by asking for a short one.
const ADDRESS_TTL_MS = 5 * 60 * 1000;
const ACTIVITY_PER_PAGE = 10;
const SIGNING_KEY = randomBytes(32);

export function newId(content, prefix) {
  content.nextId += 1;
  return `${prefix}-${content.nextId}`;
}

export const nullableId = (value) => (value === null || value === undefined || value === '' ? null : String(value));

function folderEntry(folder) {
  return {
    id: folder.id,
    display_name: folder.name,
    name: folder.name,
    type: 'folder',
    parent_id: folder.parent_id,
    created_at: folder.created_at,
    updated_at: folder.updated_at,
  };
}

const LIST_FIELDS = [
  'id',
  'name',
  'mime_type',
  'size',
  'folder_id',
  'created_at',
  'updated_at',
  'uploader',
  'updater',
  'extraction_status',
  'summary',
  'share_token',
  'share_permission',
];

/** A file as lists and broadcasts carry it: no bytes, no heavy parts. */
function fileEntry(file) {
  const entry = Object.fromEntries(LIST_FIELDS.filter((k) => k in file).map((k) => [k, file[k]]));
  return { ...entry, display_name: file.name, type: 'file' };
}

/** The whole record, as GET /files/{id} and the changes answer it. */
function fileRecord(file) {
  const { bytes: _bytes, access_users: _users, ...record } = file;
  return { ...structuredClone(record), display_name: file.name, type: 'file' };
}

export function findOr404(list, id, what) {
  const found = list.find((item) => item.id === id);
  if (!found) throw notFound(`No such ${what}.`);
  return found;
}

/** True when `folderId` is `ancestorId` or lies inside it. */
function isWithin(folders, folderId, ancestorId) {
  for (let at = folderId; at !== null; at = folders.find((f) => f.id === at)?.parent_id ?? null) {
    if (at === ancestorId) return true;
  }
  return false;
}

export function positive(query, name, fallback) {
  const n = Number(query.get(name));
  return query.has(name) && Number.isInteger(n) && n > 0 ? n : fallback;
}

const displayDate = (iso) =>
  new Date(iso).toLocaleDateString('en-GB', { day: 'numeric', month: 'short', year: 'numeric', timeZone: 'UTC' });

function logAccess(content, fileId, action, userName) {
  const file = content.files.find((f) => f.id === fileId);
  content.accessLogs.unshift({
    id: newId(content, 'al'),
    file_id: fileId,
    action,
    user: { name: userName },
    created_at: now(),
    meta: { file_name: file?.name ?? null },
  });
}

function folderActivity(content, folderId, entry) {
  content.folderActivity.push({ folder_id: folderId, date: displayDate(now()), ...entry });
}

/** One page of a list, newest first as stored. */
function pageOf(list, page) {
  const lastPage = Math.max(1, Math.ceil(list.length / ACTIVITY_PER_PAGE));
  return { items: list.slice((page - 1) * ACTIVITY_PER_PAGE, page * ACTIVITY_PER_PAGE), page, lastPage, total: list.length };
}

const logsOf = (content, fileId) => content.accessLogs.filter((l) => l.file_id === fileId).map(({ file_id: _f, ...log }) => log);

function lastOf(logs, action, timeField) {
  const hit = logs.find((l) => l.action === action);
  return hit ? { name: hit.user.name, [timeField]: hit.created_at } : null;
}

function sign(ws, id, mode, expires) {
  return createHmac('sha256', SIGNING_KEY).update(`${ws.slug}\n${id}\n${mode}\n${expires}`).digest('base64url');
}

/** A short-lived address of a file's bytes on the workspace's own origin. */
export function storageAddress(ws, file, mode) {
  const expires = Date.now() + ADDRESS_TTL_MS;
  const query = new URLSearchParams({ mode, expires: String(expires), sig: sign(ws, file.id, mode, expires) });
  return `${ws.origin}/storage/files/${encodeURIComponent(file.id)}?${query}`;
}

/** "attachment" or "inline" with the name both as plain ASCII and in UTF-8. */
export function disposition(kind, name) {
  const ascii = name.replace(/[^\x20-\x7e]|["\\]/g, '_');
  return `${kind}; filename="${ascii}"; filename*=UTF-8''${encodeURIComponent(name)}`;
}

function requireName(body) {
  const name = typeof body.name === 'string' ? body.name.trim() : '';
  if (!name) throw invalid({ name: ['The name field is required.'] });
  return name;
}

// Kinds of file the server refuses to store.
const REFUSED = /\.(exe|bat|cmd|com|msi)$/i;

function tags(value) {
  if (!Array.isArray(value) || !value.every((t) => typeof t === 'string'))
    throw invalid({ 'data.tags': ['The tags must be a list of text.'] });
  return value.map((t) => t.trim()).filter(Boolean);
}

/** Folders depth first, each followed by its children, with their depth. */
function folderTree(folders) {
  const out = [];
  const walk = (parentId, depth) => {
    for (const folder of folders.filter((f) => f.parent_id === parentId).sort((a, b) => a.name.localeCompare(b.name))) {
      out.push({ id: folder.id, name: folder.name, depth });
      walk(folder.id, depth + 1);
    }
  };
  walk(null, 0);
  return out;
}

function cloudVendor(key) {
  const vendor = CLOUD_VENDORS.find((v) => v.key === key);
  if (!vendor) throw notFound('No such cloud drive.');
  return vendor;
}

function connectedCloud(content, key) {
  cloudVendor(key);
  if (!content.cloud.connected.has(key)) throw new ApiError(409, { message: 'This drive is not connected.', error: 'not_connected' });
  return content.cloud.trees[key];
}

/** Adds a folder of `count` files at the top level, for benchmarks; answers its id. */
export function seedFolder(ws, name, count) {
  const content = ws.store.content;
  const folder = { id: newId(content, 'ff'), name, parent_id: null, created_at: now(), updated_at: now() };
  content.folders.push(folder);
  for (let i = 1; i <= count; i++) {
    const file = {
      id: `${folder.id}-f${i}`,
      name: `file-${String(i).padStart(5, '0')}.txt`,
      mime_type: 'text/plain',
      size: 16,
      folder_id: folder.id,
      created_at: now(),
      updated_at: now(),
    };
    content.files.push({
      ...file,
      data: { description: '', tags: [] },
      activity: [],
      extracted_text: null,
      bytes: Buffer.from(`${file.name}\n`),
    });
  }
  return folder.id;
}

/** Files a generated document at the top level, as an upload would; answers the file. */
export function storeGenerated(ctx, { name, mime_type, bytes }) {
  const content = ctx.store('content');
  const who = { name: ctx.user.name };
  const file = {
    id: newId(content, 'fi'),
    name,
    mime_type,
    size: bytes.length,
    folder_id: null,
    created_at: now(),
    updated_at: now(),
    uploader: who,
    updater: who,
    extraction_status: 'pending',
    extracted_text: null,
    summary: null,
    data: { description: '', tags: [] },
    activity: [{ action: 'uploaded', user: who.name, date: displayDate(now()), detail: null }],
    share_token: null,
    share_permission: null,
    access_users: [],
    bytes,
  };
  content.files.push(file);
  logAccess(content, file.id, 'uploaded', who.name);
  ctx.sim.broadcast(ctx.workspace, channelOf(ctx.workspace, 'files'), '.file.created', { display_entry: fileEntry(file) });
  return file;
}

// Bulk files for benchmarks: {folder, count} adds a top-level folder of that
// name holding `count` small text files.
export function control({ seeder, ControlError }) {
  seeder('files', (ws, files) => {
    if (!files || typeof files.folder !== 'string' || !files.folder.trim()) throw new ControlError('files.folder must be a name');
    if (!Number.isInteger(files.count) || files.count < 1 || files.count > 100_000)
      throw new ControlError('files.count must be 1 to 100000');
    return { folder_id: seedFolder(ws, files.folder.trim(), files.count) };
  });
}

export function register({ router }) {
  const announce = (ctx, event, data) => ctx.sim.broadcast(ctx.workspace, channelOf(ctx.workspace, 'files'), event, data);

  router.get('/api/files', (ctx) => {
    const content = ctx.store('content');
    const folderParam = ctx.query.get('folder_id');
    if ((folderParam === null || folderParam === 'null') && !ctx.query.has('per_page')) {
      const top = ctx.query.has('limit') ? content.files.filter((f) => f.folder_id === null) : content.files;
      const folders = ctx.query.has('limit') ? content.folders.filter((f) => f.parent_id === null) : content.folders;
      return { data: { folders: folders.map(folderEntry), files: top.map(fileEntry) } };
    }
    const folderId = folderParam === 'null' ? null : nullableId(folderParam);
    if (folderId !== null) findOr404(content.folders, folderId, 'folder');
    const files = content.files.filter((f) => f.folder_id === folderId);
    const perPage = positive(ctx.query, 'per_page', files.length || 1);
    const page = positive(ctx.query, 'page', 1);
    const lastPage = Math.max(1, Math.ceil(files.length / perPage));
    return {
      data: {
        folders: content.folders.filter((f) => f.parent_id === folderId).map(folderEntry),
        files: files.slice((page - 1) * perPage, page * perPage).map(fileEntry),
        files_meta: { page, last_page: lastPage, total: files.length },
        folder_activity: content.folderActivity.filter((a) => a.folder_id === folderId).map(({ folder_id: _f, ...a }) => a),
      },
    };
  });

  router.get('/api/files/search', (ctx) => {
    const content = ctx.store('content');
    const text = (ctx.query.get('q') ?? '').trim().toLowerCase();
    if (text.length < 2) return { data: [] };
    const limit = positive(ctx.query, 'limit', 50);
    const matches = (f) =>
      [f.name, f.data?.description, f.extracted_text, ...(f.data?.tags ?? [])].some(
        (v) => typeof v === 'string' && v.toLowerCase().includes(text),
      );
    const folders = content.folders
      .filter((f) => f.name.toLowerCase().includes(text))
      .map((f) => ({ id: f.id, name: f.name, is_folder: true }));
    const files = content.files
      .filter(matches)
      .map((f) => ({ id: f.id, name: f.name, mime_type: f.mime_type, size: f.size, is_folder: false }));
    return { data: [...folders, ...files].slice(0, limit) };
  });

  router.post('/api/files/rebuild-index', (ctx) => ({ data: { indexed: ctx.store('content').files.length } }));

  router.get('/api/files/item-details', (ctx) => {
    const content = ctx.store('content');
    const type = ctx.query.get('type');
    const id = ctx.query.get('id') ?? '';
    const page = positive(ctx.query, 'activity_page', 1);
    if (type === 'folder') {
      const folder = findOr404(content.folders, id, 'folder');
      const activity = content.folderActivity.filter((a) => a.folder_id === folder.id).map(({ folder_id: _f, ...a }) => a);
      return {
        data: {
          name: folder.name,
          type: 'folder',
          size: null,
          mime_type: null,
          created_by: { name: 'Grace Owner' },
          created_at: folder.created_at,
          updated_by: { name: 'Grace Owner' },
          updated_at: folder.updated_at,
          owned_by: { name: 'Grace Owner' },
          last_viewed_by: null,
          last_downloaded_by: null,
          access_logs: [],
          activity,
          activity_page: 1,
          activity_last_page: 1,
          activity_total: 0,
        },
      };
    }
    if (type !== 'file') throw invalid({ type: ['The type must be file or folder.'] });
    const file = findOr404(content.files, id, 'file');
    const logs = logsOf(content, file.id);
    const slice = pageOf(logs, page);
    return {
      data: {
        name: file.name,
        type: 'file',
        size: file.size,
        mime_type: file.mime_type,
        created_by: file.uploader ?? null,
        created_at: file.created_at,
        updated_by: file.updater ?? null,
        updated_at: file.updated_at,
        owned_by: file.uploader ?? null,
        last_viewed_by: lastOf(logs, 'viewed', 'viewed_at'),
        last_downloaded_by: lastOf(logs, 'downloaded', 'at'),
        access_logs: slice.items,
        activity: [],
        activity_page: slice.page,
        activity_last_page: slice.lastPage,
        activity_total: slice.total,
      },
    };
  });

  router.post('/api/files/upload', (ctx) => {
    const content = ctx.store('content');
    const part = Array.isArray(ctx.body?.files) ? ctx.body.files.find((f) => f.field === 'file') : undefined;
    if (!part) throw invalid({ file: ['The file field is required.'] });
    const fields = ctx.body.fields ?? {};
    const name = (typeof fields.name === 'string' && fields.name.trim()) || part.filename;
    if (!name) throw invalid({ name: ['The file needs a name.'] });
    if (REFUSED.test(name)) throw invalid({ file: ['This type of file cannot be uploaded.'] });
    if (part.bytes.length === 0) throw invalid({ file: ['The file is empty.'] });
    const folderId = nullableId(fields.folder_id);
    if (folderId !== null) findOr404(content.folders, folderId, 'folder');
    const who = { name: ctx.user.name };
    const file = {
      id: newId(content, 'fi'),
      name,
      mime_type: part.type || 'application/octet-stream',
      size: part.bytes.length,
      folder_id: folderId,
      created_at: now(),
      updated_at: now(),
      uploader: who,
      updater: who,
      extraction_status: 'pending',
      extracted_text: null,
      summary: null,
      data: { description: '', tags: [] },
      activity: [{ action: 'uploaded', user: who.name, date: displayDate(now()), detail: null }],
      share_token: null,
      share_permission: null,
      access_users: [],
      bytes: part.bytes,
    };
    content.files.push(file);
    logAccess(content, file.id, 'uploaded', who.name);
    announce(ctx, '.file.created', { display_entry: fileEntry(file) });
    return { data: fileRecord(file) };
  });

  router.get('/api/files/:id', (ctx) => {
    const content = ctx.store('content');
    const file = findOr404(content.files, ctx.params.id, 'file');
    if (!ctx.query.has('activity_page')) logAccess(content, file.id, 'viewed', ctx.user.name);
    const logs = logsOf(content, file.id);
    const slice = pageOf(logs, positive(ctx.query, 'activity_page', 1));
    const previewable = /^(image\/|text\/)|^application\/(pdf|json|xml)$/.test(file.mime_type ?? '');
    return {
      data: fileRecord(file),
      meta: {
        access_users: structuredClone(file.access_users ?? []),
        recent_activity: slice.items,
        is_previewable: previewable,
        last_viewed_by: lastOf(logs, 'viewed', 'viewed_at'),
        activity_page: slice.page,
        activity_last_page: slice.lastPage,
        activity_total: slice.total,
      },
    };
  });

  router.put('/api/files/:id', (ctx) => {
    const content = ctx.store('content');
    const file = findOr404(content.files, ctx.params.id, 'file');
    const body = ctx.body;
    if (!('name' in body) && !('data' in body)) throw invalid({ name: ['Nothing to change.'] });
    const name = 'name' in body ? requireName(body) : file.name;
    let data = file.data;
    if ('data' in body) {
      const given = body.data;
      if (!given || typeof given !== 'object' || Array.isArray(given)) throw invalid({ data: ['The data must be an object.'] });
      if ('description' in given && typeof given.description !== 'string')
        throw invalid({ 'data.description': ['The description must be text.'] });
      data = { ...file.data, ...given, ...('tags' in given ? { tags: tags(given.tags) } : {}) };
    }
    const who = ctx.user.name;
    if (name !== file.name) {
      folderActivity(content, file.folder_id, {
        action: 'renamed',
        user: who,
        file_name: name,
        folder_name: null,
        name,
        from: file.name,
        to: name,
      });
      file.activity.push({ action: 'renamed', user: who, date: displayDate(now()), detail: `${file.name} → ${name}` });
      logAccess(content, file.id, 'renamed', who);
    }
    if ('data' in body) logAccess(content, file.id, 'updated', who);
    Object.assign(file, { name, data, updated_at: now(), updater: { name: who } });
    announce(ctx, '.file.updated', { display_entry: fileEntry(file) });
    return { data: fileRecord(file) };
  });

  router.delete('/api/files/:id', (ctx) => {
    const content = ctx.store('content');
    const file = findOr404(content.files, ctx.params.id, 'file');
    content.files = content.files.filter((f) => f !== file);
    content.trash.push(file);
    folderActivity(content, file.folder_id, {
      action: 'file_deleted',
      user: ctx.user.name,
      file_name: file.name,
      folder_name: null,
      name: file.name,
    });
    announce(ctx, '.file.deleted', { id: file.id });
    return { data: { deleted: true } };
  });

  router.post('/api/files/:id/move', (ctx) => {
    const content = ctx.store('content');
    const file = findOr404(content.files, ctx.params.id, 'file');
    const folderId = nullableId(ctx.body.folder_id);
    if (folderId !== null) findOr404(content.folders, folderId, 'folder');
    file.folder_id = folderId;
    file.updated_at = now();
    logAccess(content, file.id, 'moved', ctx.user.name);
    announce(ctx, '.file.updated', { display_entry: fileEntry(file) });
    return { data: fileEntry(file) };
  });

  router.get('/api/files/:id/download', (ctx) => {
    const content = ctx.store('content');
    const file = findOr404(content.files, ctx.params.id, 'file');
    logAccess(content, file.id, 'downloaded', ctx.user.name);
    return { data: { url: storageAddress(ctx.workspace, file, 'download') } };
  });

  router.get('/api/files/:id/preview', (ctx) => {
    const file = findOr404(ctx.store('content').files, ctx.params.id, 'file');
    return { data: { url: storageAddress(ctx.workspace, file, 'inline') } };
  });

  // The bytes behind a short-lived address: no bearer, the signature is the right.
  router.get('/storage/files/:id', (ctx) => {
    const mode = ctx.query.get('mode');
    const expires = Number(ctx.query.get('expires'));
    const sig = ctx.query.get('sig') ?? '';
    const file = ctx.store('content').files.find((f) => f.id === ctx.params.id);
    const valid =
      file &&
      ['download', 'inline'].includes(mode) &&
      Number.isFinite(expires) &&
      expires > Date.now() &&
      sig === sign(ctx.workspace, ctx.params.id, mode, expires);
    if (!valid) return Reply.json(403, { message: 'This address has expired or is not valid.' });
    return Reply.bytes(200, file.bytes, file.mime_type || 'application/octet-stream', {
      'Content-Disposition': disposition(mode === 'download' ? 'attachment' : 'inline', file.name),
      'Access-Control-Expose-Headers': 'Content-Disposition',
    });
  });

  router.post('/api/files/:id/log-access', (ctx) => {
    const content = ctx.store('content');
    const file = findOr404(content.files, ctx.params.id, 'file');
    const action = typeof ctx.body.action === 'string' ? ctx.body.action.trim() : '';
    if (!/^[a-z_]{1,40}$/.test(action)) throw invalid({ action: ['The action is not valid.'] });
    logAccess(content, file.id, action, ctx.user.name);
    return { data: { logged: true } };
  });

  router.post('/api/files/:id/share', (ctx) => {
    const content = ctx.store('content');
    const file = findOr404(content.files, ctx.params.id, 'file');
    const permission = ctx.body.permission ?? 'read';
    if (!['read', 'edit'].includes(permission)) throw invalid({ permission: ['The permission must be read or edit.'] });
    const days = ctx.body.expires_in_days;
    if (days !== undefined && days !== null && !(Number.isInteger(days) && days > 0))
      throw invalid({ expires_in_days: ['The expiry must be a whole number of days.'] });
    file.share_token = `share-${file.id}-${randomBytes(6).toString('hex')}`;
    file.share_permission = permission;
    file.share_expires_in_days = days ?? null;
    logAccess(content, file.id, 'shared', ctx.user.name);
    return { data: { share_token: file.share_token, share_permission: permission, expires_in_days: days ?? null } };
  });

  router.delete('/api/files/:id/share', (ctx) => {
    const file = findOr404(ctx.store('content').files, ctx.params.id, 'file');
    file.share_token = null;
    file.share_permission = null;
    return { data: { unshared: true } };
  });

  const accessChange = (grant) => (ctx) => {
    const content = ctx.store('content');
    const file = findOr404(content.files, ctx.params.id, 'file');
    const userId = ctx.body.user_id;
    if (userId === undefined || userId === null) throw invalid({ user_id: ['The user is required.'] });
    file.access_users = (file.access_users ?? []).filter((u) => String(u.id) !== String(userId));
    if (grant) file.access_users.push({ id: userId, permission: ctx.body.permission ?? 'view' });
    logAccess(content, file.id, 'permission_changed', ctx.user.name);
    return { data: { access_users: structuredClone(file.access_users) } };
  };
  router.post('/api/files/:id/access/grant', accessChange(true));
  router.post('/api/files/:id/access/revoke', accessChange(false));

  router.get('/api/files/trash/list', (ctx) => ({ data: ctx.store('content').trash.map(fileEntry) }));

  router.post('/api/files/trash/:id/restore', (ctx) => {
    const content = ctx.store('content');
    const file = findOr404(content.trash, ctx.params.id, 'file');
    content.trash = content.trash.filter((f) => f !== file);
    if (file.folder_id !== null && !content.folders.some((f) => f.id === file.folder_id)) file.folder_id = null;
    file.bytes ??= Buffer.from(file.name);
    file.data ??= { description: '', tags: [] };
    file.activity ??= [];
    content.files.push(file);
    return { data: fileEntry(file) };
  });

  const createFolder = (ctx, name, parentId) => {
    const content = ctx.store('content');
    if (parentId !== null) findOr404(content.folders, parentId, 'folder');
    const folder = { id: newId(content, 'ff'), name, parent_id: parentId, created_at: now(), updated_at: now() };
    content.folders.push(folder);
    folderActivity(content, parentId, { action: 'created', user: ctx.user.name, file_name: null, folder_name: name, name });
    announce(ctx, '.folder.created', { display_entry: folderEntry(folder) });
    return folder;
  };

  router.post('/api/file-folders', (ctx) => ({
    data: folderEntry(createFolder(ctx, requireName(ctx.body), nullableId(ctx.body.parent_id))),
  }));

  router.post('/api/files/folders', (ctx) => ({ data: folderEntry(createFolder(ctx, requireName(ctx.body), null)) }));

  router.post('/api/file-folders/ensure-path', (ctx) => {
    const content = ctx.store('content');
    const path = typeof ctx.body.path === 'string' ? ctx.body.path : '';
    const names = path
      .split('/')
      .map((p) => p.trim())
      .filter(Boolean);
    if (names.length === 0) throw invalid({ path: ['The path is required.'] });
    let parent = null;
    let folder = null;
    for (const name of names) {
      folder = content.folders.find((f) => f.parent_id === parent && f.name === name) ?? createFolder(ctx, name, parent);
      parent = folder.id;
    }
    return { data: folderEntry(folder) };
  });

  router.get('/api/file-folders/all', (ctx) => ({ folders: folderTree(ctx.store('content').folders) }));

  router.put('/api/file-folders/:id', (ctx) => {
    const content = ctx.store('content');
    const folder = findOr404(content.folders, ctx.params.id, 'folder');
    const name = requireName(ctx.body);
    if (name !== folder.name)
      folderActivity(content, folder.parent_id, {
        action: 'renamed',
        user: ctx.user.name,
        file_name: null,
        folder_name: name,
        name,
        from: folder.name,
        to: name,
      });
    folder.name = name;
    folder.updated_at = now();
    announce(ctx, '.folder.updated', { display_entry: folderEntry(folder) });
    return { data: folderEntry(folder) };
  });

  // Deleting a folder moves what it holds to the top level.
  router.delete('/api/file-folders/:id', (ctx) => {
    const content = ctx.store('content');
    const folder = findOr404(content.folders, ctx.params.id, 'folder');
    content.folders = content.folders.filter((f) => f !== folder);
    for (const f of content.folders) if (f.parent_id === folder.id) f.parent_id = null;
    for (const f of content.files) if (f.folder_id === folder.id) f.folder_id = null;
    folderActivity(content, folder.parent_id, {
      action: 'folder_deleted',
      user: ctx.user.name,
      file_name: null,
      folder_name: folder.name,
      name: folder.name,
    });
    announce(ctx, '.folder.deleted', { id: folder.id });
    return { data: { deleted: true } };
  });

  router.post('/api/file-folders/:id/move', (ctx) => {
    const content = ctx.store('content');
    const folder = findOr404(content.folders, ctx.params.id, 'folder');
    const parentId = nullableId(ctx.body.parent_id);
    if (parentId !== null) findOr404(content.folders, parentId, 'folder');
    if (parentId !== null && isWithin(content.folders, parentId, folder.id)) {
      throw invalid({ parent_id: ['A folder cannot move into itself.'] });
    }
    folder.parent_id = parentId;
    folder.updated_at = now();
    announce(ctx, '.folder.updated', { display_entry: folderEntry(folder) });
    return { data: folderEntry(folder) };
  });

  router.get('/api/cloud-drives', (ctx) => {
    const { connected } = ctx.store('content').cloud;
    return { vendors: CLOUD_VENDORS.map((v) => ({ ...v, connected: connected.has(v.key) })) };
  });

  router.get('/api/cloud-drives/:vendor/list', (ctx) => {
    const tree = connectedCloud(ctx.store('content'), ctx.params.vendor);
    const folderId = ctx.query.get('folder_id') || 'root';
    if (folderId !== 'root' && !tree.some((i) => i.id === folderId && i.type === 'folder')) throw notFound('No such folder.');
    const breadcrumb = [{ id: 'root', name: cloudVendor(ctx.params.vendor).label }];
    const trail = [];
    for (let at = tree.find((i) => i.id === folderId); at; at = tree.find((i) => i.id === at.parent))
      trail.unshift({ id: at.id, name: at.name });
    const items = tree.filter((i) => i.parent === folderId).map(({ parent: _p, ...item }) => item);
    return { items, breadcrumb: [...breadcrumb, ...trail], folder_id: folderId };
  });

  router.post('/api/cloud-drives/:vendor/connect', (ctx) => {
    cloudVendor(ctx.params.vendor);
    const back = typeof ctx.body.return_url === 'string' ? ctx.body.return_url : '/';
    const query = new URLSearchParams({ return_url: back });
    return { redirect: `${ctx.workspace.origin}/__provider/cloud/${encodeURIComponent(ctx.params.vendor)}?${query}` };
  });

  router.delete('/api/cloud-drives/:vendor', (ctx) => {
    cloudVendor(ctx.params.vendor);
    ctx.store('content').cloud.connected.delete(ctx.params.vendor);
    return { data: { disconnected: true } };
  });

  router.get('/api/cloud-drives/:vendor/items/:item/:mode', (ctx) => {
    const tree = connectedCloud(ctx.store('content'), ctx.params.vendor);
    const item = tree.find((i) => i.id === ctx.params.item && i.type === 'file');
    if (!item || !['download', 'preview'].includes(ctx.params.mode)) throw notFound('No such item.');
    const bytes = item.mime_type === 'image/png' ? makePng() : null;
    return Reply.bytes(
      200,
      bytes ?? Buffer.from(`${item.name} from ${ctx.params.vendor}\n`),
      item.mime_type ?? 'application/octet-stream',
      {
        'Content-Disposition': disposition(ctx.params.mode === 'download' ? 'attachment' : 'inline', item.name),
      },
    );
  });

  // The cloud provider's stand-in sign-in page: one button connects the drive
  // and ends on the desktop's "oauth-complete" link.
  router.get('/__provider/cloud/:vendor', (ctx) => {
    const vendor = cloudVendor(ctx.params.vendor);
    const html = `<!doctype html><meta charset="utf-8"><title>Connect ${vendor.label}</title>
<form method="post"><p>Allow Vask to read your ${vendor.label}?</p><button type="submit" id="allow">Allow</button></form>`;
    return Reply.html(200, html);
  });
  router.post('/__provider/cloud/:vendor', (ctx) => {
    cloudVendor(ctx.params.vendor);
    ctx.store('content').cloud.connected.add(ctx.params.vendor);
    return Reply.redirect('vask://oauth-complete?context=files');
  });
}
