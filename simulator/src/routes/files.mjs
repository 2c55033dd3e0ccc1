// The workspace's files (folders, files, trash) and documents (folders are
// documents of type "folder"), with the moves and creations the explorer
// makes. Every change is announced on the tenant's "files" or "documents"
// channel, as the server does.
import { invalid, notFound } from '../http.mjs';
import { tenantKey } from '../realtime/channels.mjs';
import { documentEntry } from '../workspace-index.mjs';

const channelOf = (ws, name) => `private-tenant.${tenantKey(ws.tenant)}.${name}`;

const now = () => new Date().toISOString();

function newId(content, prefix) {
  content.nextId += 1;
  return `${prefix}-${content.nextId}`;
}

const nullableId = (value) => (value === null || value === undefined || value === '' ? null : String(value));

function folderEntry(folder) {
  return { id: folder.id, display_name: folder.name, name: folder.name, type: 'folder', parent_id: folder.parent_id };
}

function fileEntry(file) {
  return { id: file.id, display_name: file.name, name: file.name, type: 'file', folder_id: file.folder_id, mime_type: file.mime_type, size: file.size };
}

function findOr404(list, id, what) {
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

function positive(query, name, fallback) {
  const n = Number(query.get(name));
  return query.has(name) && Number.isInteger(n) && n > 0 ? n : fallback;
}

export function register({ router }) {
  router.get('/api/files', (ctx) => {
    const content = ctx.store('content');
    if (!ctx.query.has('folder_id') && !ctx.query.has('per_page')) {
      return { data: { folders: content.folders.map(folderEntry), files: content.files.map(fileEntry) } };
    }
    const folderId = nullableId(ctx.query.get('folder_id'));
    if (folderId !== null) findOr404(content.folders, folderId, 'folder');
    const files = content.files.filter((f) => f.folder_id === folderId).map(fileEntry);
    const perPage = positive(ctx.query, 'per_page', files.length || 1);
    const page = positive(ctx.query, 'page', 1);
    const lastPage = Math.max(1, Math.ceil(files.length / perPage));
    return {
      data: {
        folders: content.folders.filter((f) => f.parent_id === folderId).map(folderEntry),
        files: files.slice((page - 1) * perPage, page * perPage),
        files_meta: { page, last_page: lastPage, total: files.length },
        folder_activity: [],
      },
    };
  });

  router.get('/api/files/search', (ctx) => {
    const text = (ctx.query.get('q') ?? '').trim().toLowerCase();
    if (text.length < 2) return { data: [] };
    return { data: ctx.store('content').files.filter((f) => f.name.toLowerCase().includes(text)).map(fileEntry) };
  });

  router.post('/api/file-folders', (ctx) => {
    const content = ctx.store('content');
    const name = typeof ctx.body.name === 'string' ? ctx.body.name.trim() : '';
    if (!name) throw invalid({ name: ['The name field is required.'] });
    const parentId = nullableId(ctx.body.parent_id);
    if (parentId !== null) findOr404(content.folders, parentId, 'folder');
    const folder = { id: newId(content, 'ff'), name, parent_id: parentId, created_at: now(), updated_at: now() };
    content.folders.push(folder);
    ctx.sim.broadcast(ctx.workspace, channelOf(ctx.workspace, 'files'), '.folder.created', { display_entry: folderEntry(folder) });
    return { data: folderEntry(folder) };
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
    ctx.sim.broadcast(ctx.workspace, channelOf(ctx.workspace, 'files'), '.folder.updated', { display_entry: folderEntry(folder) });
    return { data: folderEntry(folder) };
  });

  const rename = (list, kind, entryOf, event) => (ctx) => {
    const record = findOr404(ctx.store('content')[list], ctx.params.id, kind);
    const name = typeof ctx.body.name === 'string' ? ctx.body.name.trim() : '';
    if (!name) throw invalid({ name: ['The name field is required.'] });
    record.name = name;
    record.updated_at = now();
    ctx.sim.broadcast(ctx.workspace, channelOf(ctx.workspace, 'files'), event, { display_entry: entryOf(record) });
    return { data: entryOf(record) };
  };
  router.put('/api/files/:id', rename('files', 'file', fileEntry, '.file.updated'));
  router.put('/api/file-folders/:id', rename('folders', 'folder', folderEntry, '.folder.updated'));

  router.post('/api/files/:id/move', (ctx) => {
    const content = ctx.store('content');
    const file = findOr404(content.files, ctx.params.id, 'file');
    const folderId = nullableId(ctx.body.folder_id);
    if (folderId !== null) findOr404(content.folders, folderId, 'folder');
    file.folder_id = folderId;
    file.updated_at = now();
    ctx.sim.broadcast(ctx.workspace, channelOf(ctx.workspace, 'files'), '.file.updated', { display_entry: fileEntry(file) });
    return { data: fileEntry(file) };
  });

  router.get('/api/files/:id/download', (ctx) => {
    const file = findOr404(ctx.store('content').files, ctx.params.id, 'file');
    return { data: { url: `${ctx.workspace.origin}/downloads/${encodeURIComponent(file.id)}/${encodeURIComponent(file.name)}` } };
  });

  router.post('/api/files/:id/share', (ctx) => {
    const file = findOr404(ctx.store('content').files, ctx.params.id, 'file');
    file.share_token = `share-${file.id}`;
    file.share_permission = 'read';
    return { data: { share_token: file.share_token, share_permission: 'read', url: `${ctx.workspace.origin}/s/${file.share_token}` } };
  });

  router.delete('/api/files/:id', (ctx) => {
    const content = ctx.store('content');
    const file = findOr404(content.files, ctx.params.id, 'file');
    content.files = content.files.filter((f) => f !== file);
    content.trash.push(file);
    ctx.sim.broadcast(ctx.workspace, channelOf(ctx.workspace, 'files'), '.file.deleted', { id: file.id });
    return { data: { deleted: true } };
  });

  router.get('/api/files/trash/list', (ctx) => ({ data: ctx.store('content').trash.map(fileEntry) }));

  router.post('/api/files/trash/:id/restore', (ctx) => {
    const content = ctx.store('content');
    const file = findOr404(content.trash, ctx.params.id, 'file');
    content.trash = content.trash.filter((f) => f !== file);
    if (file.folder_id !== null && !content.folders.some((f) => f.id === file.folder_id)) file.folder_id = null;
    content.files.push(file);
    return { data: fileEntry(file) };
  });

  router.get('/api/documents', (ctx) => {
    const content = ctx.store('content');
    const active = content.documents.filter((d) => d.is_active !== false);
    const parentId = nullableId(ctx.query.get('parent_id'));
    const inFolder = ctx.query.has('parent_id') || ctx.query.has('per_page') ? active.filter((d) => d.parent_id === parentId) : active;
    const perPage = positive(ctx.query, 'per_page', inFolder.length || 1);
    const page = positive(ctx.query, 'page', 1);
    const items = inFolder.map((d) => ({ ...d, display_name: d.name }));
    return {
      data: {
        items: items.slice((page - 1) * perPage, page * perPage),
        documents_meta: { page, last_page: Math.max(1, Math.ceil(items.length / perPage)), total: items.length },
        folder_activity: [],
      },
    };
  });

  router.post('/api/documents', (ctx) => {
    const content = ctx.store('content');
    const name = typeof ctx.body.name === 'string' ? ctx.body.name.trim() : '';
    if (!name) throw invalid({ name: ['The name field is required.'] });
    const parentId = nullableId(ctx.body.parent_id);
    if (parentId !== null && findOr404(content.documents, parentId, 'folder').type !== 'folder') {
      throw invalid({ parent_id: ['The parent must be a folder.'] });
    }
    const doc = {
      id: newId(content, 'd'),
      name,
      type: ctx.body.type === 'folder' ? 'folder' : 'document',
      parent_id: parentId,
      is_active: true,
      content: ctx.body.content ?? null,
      created_at: now(),
      updated_at: now(),
    };
    content.documents.push(doc);
    ctx.sim.broadcast(ctx.workspace, channelOf(ctx.workspace, 'documents'), '.document.created', { display_entry: documentEntry(doc) });
    return { data: { ...doc, display_name: doc.name } };
  });

  router.post('/api/documents/:id/move', (ctx) => {
    const content = ctx.store('content');
    const doc = findOr404(content.documents, ctx.params.id, 'document');
    const parentId = nullableId(ctx.body.parent_id);
    if (parentId !== null) {
      const parent = findOr404(content.documents, parentId, 'folder');
      let inside = false;
      for (let at = parent; at; at = content.documents.find((d) => d.id === at.parent_id)) if (at.id === doc.id) inside = true;
      if (parent.type !== 'folder' || inside) throw invalid({ parent_id: ['The document cannot move there.'] });
    }
    doc.parent_id = parentId;
    doc.updated_at = now();
    ctx.sim.broadcast(ctx.workspace, channelOf(ctx.workspace, 'documents'), '.document.updated', { display_entry: documentEntry(doc) });
    return { data: { ...doc, display_name: doc.name } };
  });

  router.post('/api/entity-attachments', (ctx) => {
    const { entity_type: entityType, entity_id: entityId, attachable_type: attachableType, attachable_id: attachableId } = ctx.body;
    if (!['contact', 'group_account'].includes(entityType)) throw invalid({ entity_type: ['The entity type is invalid.'] });
    if (!['document', 'file'].includes(attachableType)) throw invalid({ attachable_type: ['The attachable type is invalid.'] });
    if (typeof entityId !== 'string' || typeof attachableId !== 'string') throw invalid({ entity_id: ['The ids must be text.'] });
    const content = ctx.store('content');
    content.attachments ??= [];
    const link = { id: newId(content, 'att'), entity_type: entityType, entity_id: entityId, attachable_type: attachableType, attachable_id: attachableId };
    content.attachments.push(link);
    return { data: link };
  });
}
