// The connected inboxes, their drafts, and the two ways a dropped mail
// attachment or Slack file is saved into the workspace's files.
import { invalid, notFound } from '../http.mjs';

const ID = /^[A-Za-z0-9_-]+$/;

function inboxOf(ctx, id) {
  const inbox = ctx.store('mail').inboxes.find((i) => String(i.id) === String(id));
  if (!inbox) throw notFound('No such inbox.');
  return inbox;
}

function saveToFiles(ctx, name, folderId, mime) {
  const content = ctx.store('content');
  if (typeof name !== 'string' || name.trim() === '') throw invalid({ filename: ['The file name is required.'] });
  const folder = folderId === null || folderId === undefined || folderId === '' ? null : String(folderId);
  if (folder !== null && !content.folders.some((f) => f.id === folder)) throw notFound('No such folder.');
  content.nextId += 1;
  const file = { id: `fi-${content.nextId}`, name: name.trim(), mime_type: mime ?? 'application/octet-stream', size: 0, folder_id: folder };
  content.files.push(file);
  return { data: file };
}

export function register({ router }) {
  // The body is the list itself.
  router.get('/api/inbox/inboxes', (ctx) => structuredClone(ctx.store('mail').inboxes));
  router.post('/api/inbox/inboxes/refresh-tokens', () => ({ refreshed: true }));

  router.get('/api/inbox/compose/drafts', (ctx) => {
    const inboxId = ctx.query.get('integration_id');
    const drafts = ctx.store('mail').drafts.filter((d) => inboxId === null || String(d.integration_id) === inboxId);
    if (ctx.query.get('count_only') === '1') return { count: drafts.length };
    return { data: structuredClone(drafts) };
  });

  router.post('/api/inbox/inboxes/:inbox/messages/:message/attachments/:attachment/save-to-files', (ctx) => {
    inboxOf(ctx, ctx.params.inbox);
    if (!ID.test(ctx.params.message) || !ID.test(ctx.params.attachment)) throw notFound('No such attachment.');
    return saveToFiles(ctx, ctx.body.filename, ctx.body.folderId, ctx.body.contentType);
  });

  router.post('/api/slack/:connection/save-to-files', (ctx) => {
    let proxy;
    try {
      proxy = new URL(String(ctx.body.proxy_url));
    } catch {
      proxy = null;
    }
    if (proxy?.protocol !== 'https:') throw invalid({ proxy_url: ['The proxy address must be https.'] });
    return saveToFiles(ctx, ctx.body.file_name, ctx.body.folder_id, ctx.body.mime_type);
  });
}
