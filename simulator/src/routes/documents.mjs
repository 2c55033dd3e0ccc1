// The workspace's documents (folders are documents of type "folder"): the
// records with their content, paths, details and access logs, shares, access
// rules with the folders' rules inherited, grantees and search; and the links
// that attach documents and files to records. Every change is announced on the
// tenant's "documents" channel.
import { randomBytes } from 'node:crypto';
import { Reply } from '../router.mjs';
import { makePdf } from '../fixtures/file-bytes.mjs';
import { forbidden, invalid, notFound } from '../http.mjs';
import { documentEntry } from '../workspace-index.mjs';
import { channelOf, findOr404, newId, nullableId, positive } from './files.mjs';

const now = () => new Date().toISOString();
const ACTIVITY_PER_PAGE = 10;
const GRANTEE_TYPES = ['everyone', 'user', 'department', 'permission_group'];
const PERMISSIONS = ['view', 'edit'];

const HEAVY = ['content', 'data', 'activity', 'owner_id'];

function userName(ws, id) {
  return ws.users.find((u) => u.id === id)?.name ?? 'Unknown';
}

/** A document as lists carry it. */
function listEntry(ws, content, doc) {
  const light = Object.fromEntries(Object.entries(doc).filter(([k]) => !HEAVY.includes(k)));
  return {
    ...structuredClone(light),
    display_name: doc.name,
    creator: { name: userName(ws, doc.owner_id) },
    owner: { name: userName(ws, doc.owner_id) },
    access_rules_count: content.accessRules.filter((r) => r.document_id === doc.id).length,
  };
}

function fullRecord(ws, content, doc) {
  const { owner_id: _o, ...record } = doc;
  return { ...structuredClone(record), ...listEntry(ws, content, doc) };
}

const displayDate = (iso) =>
  new Date(iso).toLocaleDateString('en-GB', { day: 'numeric', month: 'short', year: 'numeric', timeZone: 'UTC' });

function ancestors(documents, doc) {
  const out = [];
  for (let at = documents.find((d) => d.id === doc.parent_id); at; at = documents.find((d) => d.id === at.parent_id)) out.push(at);
  return out;
}

function logAccess(content, docId, action, name) {
  content.docAccessLogs ??= [];
  const doc = content.documents.find((d) => d.id === docId);
  content.docAccessLogs.unshift({
    id: newId(content, 'dl'),
    document_id: docId,
    action,
    user: { name },
    created_at: now(),
    meta: { file_name: doc?.name ?? null },
  });
}

function folderActivity(content, folderId, entry) {
  content.docFolderActivity ??= [];
  content.docFolderActivity.push({ folder_id: folderId, date: displayDate(now()), ...entry });
}

function requireName(body) {
  const name = typeof body.name === 'string' ? body.name.trim() : '';
  if (!name) throw invalid({ name: ['The name field is required.'] });
  return name;
}

/** The text of each block of an editor document (JSON), or of an HTML string, a line each. */
export function textLines(content) {
  if (typeof content === 'string')
    return content
      .replace(/<[^>]*>/g, '\n')
      .split('\n')
      .map((l) => l.trim())
      .filter(Boolean);
  const out = [];
  const walk = (node) => {
    if (!node || typeof node !== 'object') return;
    if (Array.isArray(node.content) && node.content.every((c) => c.type === 'text' || c.type === 'hardBreak')) {
      const line = node.content
        .map((c) => c.text ?? ' ')
        .join('')
        .trim();
      if (line) out.push(line);
      return;
    }
    for (const child of node.content ?? []) walk(child);
  };
  walk(content);
  return out;
}

function ruleOut(rule) {
  const { document_id: _d, ...out } = rule;
  return structuredClone(out);
}

/** A new document of the signed-in user, logged and announced as one the page creates. */
export function createDocument(ctx, { name, type = 'document', parentId = null, content, data }) {
  const store = ctx.store('content');
  const doc = {
    id: newId(store, 'd'),
    name,
    type,
    parent_id: parentId,
    is_active: true,
    content: content ?? (type === 'folder' ? null : { type: 'doc', content: [{ type: 'paragraph' }] }),
    data: { include_header: true, include_footer: true, document_footer: '', ...(data ?? {}) },
    activity: [{ date: displayDate(now()), user: ctx.user.name, action: 'created' }],
    share_token: null,
    share_permission: null,
    owner_id: ctx.user.id,
    created_at: now(),
    updated_at: now(),
  };
  store.documents.push(doc);
  logAccess(store, doc.id, 'created', ctx.user.name);
  ctx.sim.broadcast(ctx.workspace, channelOf(ctx.workspace, 'documents'), '.document.created', { display_entry: documentEntry(doc) });
  return doc;
}

export function register({ router }) {
  const announce = (ctx, event, data) => ctx.sim.broadcast(ctx.workspace, channelOf(ctx.workspace, 'documents'), event, data);
  const docOf = (ctx) => findOr404(ctx.store('content').documents, ctx.params.id, 'document');

  router.get('/api/documents', (ctx) => {
    const content = ctx.store('content');
    const active = content.documents.filter((d) => d.is_active !== false);
    const parentId = nullableId(ctx.query.get('parent_id'));
    // A folder's listing names its folder or a page; the whole list names neither.
    const inFolder = ctx.query.has('parent_id') || ctx.query.has('page') ? active.filter((d) => d.parent_id === parentId) : active;
    const perPage = positive(ctx.query, 'per_page', inFolder.length || 1);
    const page = positive(ctx.query, 'page', 1);
    const items = inFolder.map((d) => listEntry(ctx.workspace, content, d));
    return {
      data: {
        items: items.slice((page - 1) * perPage, page * perPage),
        documents_meta: { page, last_page: Math.max(1, Math.ceil(items.length / perPage)), total: items.length },
        folder_activity: (content.docFolderActivity ?? []).filter((a) => a.folder_id === parentId).map(({ folder_id: _f, ...a }) => a),
      },
    };
  });

  // GET /api/documents/search is the explorer's (routes/explorer.mjs).

  router.post('/api/documents/rebuild-index', (ctx) => ({ data: { indexed: ctx.store('content').documents.length } }));

  router.get('/api/documents/grantees', (ctx) => {
    const { grantees } = ctx.store('content');
    const text = (ctx.query.get('q') ?? '').trim().toLowerCase();
    const type = ctx.query.get('type') ?? '';
    const keyOf = { user: 'users', department: 'departments', permission_group: 'permission_groups' };
    const out = {};
    for (const [gType, key] of Object.entries(keyOf)) {
      out[key] =
        type && type !== gType
          ? []
          : grantees[key].filter((g) => !text || g.name.toLowerCase().includes(text) || g.email?.toLowerCase().includes(text));
    }
    return structuredClone(out);
  });

  router.post('/api/documents', (ctx) => {
    const content = ctx.store('content');
    const name = requireName(ctx.body);
    const parentId = nullableId(ctx.body.parent_id);
    if (parentId !== null && findOr404(content.documents, parentId, 'folder').type !== 'folder') {
      throw invalid({ parent_id: ['The parent must be a folder.'] });
    }
    const type = ctx.body.type === 'folder' ? 'folder' : 'document';
    const doc = createDocument(ctx, { name, type, parentId, content: ctx.body.content, data: ctx.body.data });
    return { data: fullRecord(ctx.workspace, content, doc) };
  });

  router.get('/api/documents/:id', (ctx) => {
    const content = ctx.store('content');
    const doc = docOf(ctx);
    logAccess(content, doc.id, 'viewed', ctx.user.name);
    return { data: fullRecord(ctx.workspace, content, doc) };
  });

  router.put('/api/documents/:id', (ctx) => {
    const content = ctx.store('content');
    const doc = docOf(ctx);
    const body = ctx.body;
    if (!['name', 'content', 'data'].some((k) => k in body)) throw invalid({ name: ['Nothing to change.'] });
    if ('name' in body) {
      const name = requireName(body);
      if (name !== doc.name)
        folderActivity(content, doc.parent_id, { action: 'renamed', user: ctx.user.name, name, from: doc.name, to: name });
      doc.name = name;
    }
    if ('content' in body) doc.content = body.content;
    if ('data' in body) {
      if (!body.data || typeof body.data !== 'object' || Array.isArray(body.data)) throw invalid({ data: ['The data must be an object.'] });
      doc.data = { ...doc.data, ...body.data };
    }
    doc.updated_at = now();
    doc.activity.push({ date: displayDate(now()), user: ctx.user.name, action: 'updated' });
    logAccess(content, doc.id, 'updated', ctx.user.name);
    announce(ctx, '.document.updated', { display_entry: documentEntry(doc) });
    return { data: fullRecord(ctx.workspace, content, doc) };
  });

  // A folder goes with everything inside it.
  router.delete('/api/documents/:id', (ctx) => {
    const content = ctx.store('content');
    const doc = docOf(ctx);
    const gone = new Set([doc.id]);
    for (const d of content.documents) if (ancestors(content.documents, d).some((a) => a.id === doc.id)) gone.add(d.id);
    content.documents = content.documents.filter((d) => !gone.has(d.id));
    content.accessRules = content.accessRules.filter((r) => !gone.has(r.document_id));
    folderActivity(content, doc.parent_id, {
      action: doc.type === 'folder' ? 'folder_deleted' : 'document_deleted',
      user: ctx.user.name,
      name: doc.name,
    });
    for (const id of gone) announce(ctx, '.document.deleted', { id });
    return { data: { deleted: true } };
  });

  router.post('/api/documents/:id/move', (ctx) => {
    const content = ctx.store('content');
    const doc = docOf(ctx);
    const parentId = nullableId(ctx.body.parent_id);
    if (parentId !== null) {
      const parent = findOr404(content.documents, parentId, 'folder');
      const inside = parent.id === doc.id || ancestors(content.documents, parent).some((a) => a.id === doc.id);
      if (parent.type !== 'folder' || inside) throw invalid({ parent_id: ['The document cannot move there.'] });
    }
    doc.parent_id = parentId;
    doc.updated_at = now();
    logAccess(content, doc.id, 'moved', ctx.user.name);
    announce(ctx, '.document.updated', { display_entry: documentEntry(doc) });
    return { data: listEntry(ctx.workspace, content, doc) };
  });

  // The document printed: its name, then its text a paragraph a line, a page for every 40 lines.
  router.get('/api/documents/:id/pdf-preview', (ctx) => {
    const doc = docOf(ctx);
    const lines = [doc.name, ...textLines(doc.content)];
    const pages = [];
    for (let i = 0; i < lines.length; i += 40) pages.push(lines.slice(i, i + 40).join(' / '));
    return Reply.bytes(200, makePdf(pages), 'application/pdf');
  });

  router.get('/api/documents/:id/path', (ctx) => {
    const content = ctx.store('content');
    const doc = docOf(ctx);
    return { data: [...ancestors(content.documents, doc).reverse(), doc].map((d) => ({ id: d.id, name: d.name })) };
  });

  router.get('/api/documents/:id/details', (ctx) => {
    const content = ctx.store('content');
    const doc = docOf(ctx);
    const logs = (content.docAccessLogs ?? []).filter((l) => l.document_id === doc.id).map(({ document_id: _d, ...l }) => l);
    const page = positive(ctx.query, 'activity_page', 1);
    const owner = { name: userName(ctx.workspace, doc.owner_id) };
    const viewed = logs.find((l) => l.action === 'viewed');
    const downloaded = logs.find((l) => l.action === 'downloaded' || l.action === 'exported_pdf');
    return {
      data: {
        name: doc.name,
        type: doc.type,
        size: null,
        mime_type: null,
        created_by: owner,
        created_at: doc.created_at,
        updated_by: owner,
        updated_at: doc.updated_at,
        owned_by: owner,
        last_viewed_by: viewed ? { name: viewed.user.name, viewed_at: viewed.created_at } : null,
        last_downloaded_by: downloaded ? { name: downloaded.user.name, at: downloaded.created_at } : null,
        access_logs: logs.slice((page - 1) * ACTIVITY_PER_PAGE, page * ACTIVITY_PER_PAGE),
        activity: (content.docFolderActivity ?? []).filter((a) => a.folder_id === doc.id).map(({ folder_id: _f, ...a }) => a),
        activity_page: page,
        activity_last_page: Math.max(1, Math.ceil(logs.length / ACTIVITY_PER_PAGE)),
        activity_total: logs.length,
      },
    };
  });

  router.post('/api/documents/:id/log-access', (ctx) => {
    const doc = docOf(ctx);
    const action = typeof ctx.body.action === 'string' ? ctx.body.action.trim() : '';
    if (!/^[a-z_]{1,40}$/.test(action)) throw invalid({ action: ['The action is not valid.'] });
    logAccess(ctx.store('content'), doc.id, action, ctx.user.name);
    return { data: { logged: true } };
  });

  router.post('/api/documents/:id/share', (ctx) => {
    const doc = docOf(ctx);
    const permission = ctx.body.permission ?? 'read';
    if (!['read', 'edit'].includes(permission)) throw invalid({ permission: ['The permission must be read or edit.'] });
    const days = ctx.body.expires_in_days;
    if (days !== undefined && days !== null && !(Number.isInteger(days) && days > 0))
      throw invalid({ expires_in_days: ['The expiry must be a whole number of days.'] });
    doc.share_token = `doc-${randomBytes(8).toString('hex')}`;
    doc.share_permission = permission;
    logAccess(ctx.store('content'), doc.id, 'shared', ctx.user.name);
    return { data: { share_token: doc.share_token, share_permission: permission, expires_in_days: days ?? null } };
  });

  router.delete('/api/documents/:id/share', (ctx) => {
    const doc = docOf(ctx);
    doc.share_token = null;
    doc.share_permission = null;
    return { data: { unshared: true } };
  });

  const ownerOnly = (ctx, doc) => {
    if (doc.owner_id !== ctx.user.id) throw forbidden('Only the owner can change who has access.');
  };

  router.get('/api/documents/:id/access', (ctx) => {
    const content = ctx.store('content');
    const doc = docOf(ctx);
    const own = content.accessRules.filter((r) => r.document_id === doc.id).map(ruleOut);
    const inherited = ancestors(content.documents, doc).flatMap((folder) =>
      content.accessRules.filter((r) => r.document_id === folder.id).map((r) => ({ ...ruleOut(r), inherited_from: folder.name })),
    );
    return { data: own, inherited, is_owner: doc.owner_id === ctx.user.id };
  });

  router.post('/api/documents/:id/access', (ctx) => {
    const content = ctx.store('content');
    const doc = docOf(ctx);
    ownerOnly(ctx, doc);
    const { grantee_type: type, grantee_id: granteeId, permission } = ctx.body;
    if (!GRANTEE_TYPES.includes(type)) throw invalid({ grantee_type: ['The grantee type is invalid.'] });
    if (!PERMISSIONS.includes(permission)) throw invalid({ permission: ['The permission must be view or edit.'] });
    let name = 'Everyone';
    if (type !== 'everyone') {
      const list = content.grantees[{ user: 'users', department: 'departments', permission_group: 'permission_groups' }[type]];
      const grantee = list.find((g) => String(g.id) === String(granteeId));
      if (!grantee) throw invalid({ grantee_id: ['No such grantee.'] });
      name = grantee.name;
    }
    const id = type === 'everyone' ? null : granteeId;
    const same = content.accessRules.find(
      (r) => r.document_id === doc.id && r.grantee_type === type && String(r.grantee_id) === String(id),
    );
    const rule = same ?? { id: newId(content, 'ar'), document_id: doc.id, grantee_type: type, grantee_id: id, grantee_name: name };
    rule.permission = permission;
    if (!same) content.accessRules.push(rule);
    logAccess(content, doc.id, 'permission_changed', ctx.user.name);
    return { data: ruleOut(rule) };
  });

  const ruleOf = (ctx, doc) => {
    const rule = ctx.store('content').accessRules.find((r) => r.document_id === doc.id && r.id === ctx.params.rule);
    if (!rule) throw notFound('No such access rule.');
    return rule;
  };

  router.put('/api/documents/:id/access/:rule', (ctx) => {
    const doc = docOf(ctx);
    ownerOnly(ctx, doc);
    const rule = ruleOf(ctx, doc);
    if (!PERMISSIONS.includes(ctx.body.permission)) throw invalid({ permission: ['The permission must be view or edit.'] });
    rule.permission = ctx.body.permission;
    return { data: ruleOut(rule) };
  });

  router.delete('/api/documents/:id/access/:rule', (ctx) => {
    const content = ctx.store('content');
    const doc = docOf(ctx);
    ownerOnly(ctx, doc);
    const rule = ruleOf(ctx, doc);
    content.accessRules = content.accessRules.filter((r) => r !== rule);
    return { data: { deleted: true } };
  });

  router.get('/api/entity-attachments/:type/:id', (ctx) => {
    const content = ctx.store('content');
    const nameOf = (l) =>
      (l.attachable_type === 'document' ? content.documents : content.files).find((x) => String(x.id) === l.attachable_id)?.name ??
      l.attachable_id;
    const rows = (content.attachments ?? [])
      .filter((l) => l.entity_type === ctx.params.type && l.entity_id === ctx.params.id)
      .map((l) => ({ id: l.id, attachable_type: l.attachable_type, attachable_id: l.attachable_id, name: nameOf(l) }));
    return { data: rows };
  });
  router.post('/api/entity-attachments', (ctx) => {
    const { entity_type: entityType, entity_id: entityId, attachable_type: attachableType, attachable_id: attachableId } = ctx.body;
    if (!['contact', 'group_account', 'department', 'user', 'travel_request', 'travel_receipt'].includes(entityType))
      throw invalid({ entity_type: ['The entity type is invalid.'] });
    if (!['document', 'file'].includes(attachableType)) throw invalid({ attachable_type: ['The attachable type is invalid.'] });
    if (typeof entityId !== 'string' || typeof attachableId !== 'string') throw invalid({ entity_id: ['The ids must be text.'] });
    const content = ctx.store('content');
    content.attachments ??= [];
    const link = {
      id: newId(content, 'att'),
      entity_type: entityType,
      entity_id: entityId,
      attachable_type: attachableType,
      attachable_id: attachableId,
    };
    content.attachments.push(link);
    return { data: link };
  });
  router.delete('/api/entity-attachments/:id', (ctx) => {
    const content = ctx.store('content');
    const before = (content.attachments ?? []).length;
    content.attachments = (content.attachments ?? []).filter((l) => l.id !== ctx.params.id);
    if (content.attachments.length === before) throw notFound('No such attachment.');
    return { data: { deleted: true } };
  });
}
