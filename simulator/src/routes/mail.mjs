// The connected inboxes: folders and mail paged the provider's way, messages
// and their attachments, drafts and sending, the bounce report, the access
// lists, and the two ways a dropped mail attachment or Slack file is saved
// into the workspace's files. A second path family stands in for the remote
// image host of mail bodies and counts what it is asked.
import { ApiError, escapeHtml, forbidden, invalid, notFound } from '../http.mjs';
import { Reply } from '../router.mjs';
import { tenantKey } from '../realtime/channels.mjs';
import { IMAGE_HOST, newsletterHtml } from '../fixtures/mail.mjs';

const ID = /^[A-Za-z0-9_-]+$/;
export const MAX_ATTACHMENT = 10 * 1024 * 1024;
// The logo host's answer for a domain it knows: a 1x1 PNG.
const LOGO = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64');
const LOGO_DOMAINS = new Set(['acme.test', 'globex.test', 'shop.example']);
const PIXEL = Buffer.from('R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw==', 'base64');

const mail = (ctx) => ctx.store('mail');

function inboxOf(ctx, id) {
  const inbox = mail(ctx).inboxes.find((i) => String(i.id) === String(id));
  if (!inbox) throw notFound('No such inbox.');
  if ((inbox.permissions ?? []).map(String).includes(String(ctx.user?.id))) throw forbidden('You do not have access to this inbox.');
  return inbox;
}

/** The provider refuses an inbox whose sign-in expired, as the real server reports it. */
function signedIn(ctx, inbox) {
  if (mail(ctx).expired.includes(String(inbox.id))) {
    throw new ApiError(401, { error: 'token_expired', message: 'The connection to this mailbox has expired.' });
  }
  return inbox;
}

function messagesOf(ctx, inbox) {
  return mail(ctx).messages[String(inbox.id)] ?? [];
}

function messageOf(ctx, inbox, id) {
  const message = messagesOf(ctx, inbox).find((m) => m.id === id);
  if (!message) throw notFound('No such message.');
  return message;
}

const SUMMARY = ['id', 'from', 'subject', 'bodyPreview', 'receivedDateTime', 'isRead', 'hasAttachments', 'folderId'];
const summary = (m) => Object.fromEntries(SUMMARY.map((k) => [k, structuredClone(m[k])]));

// Cursors are opaque to the page; these carry the offset and padding "=".
const cursorFor = (offset) => Buffer.from(`after:${offset}`).toString('base64');
function offsetOf(token) {
  const m = /^after:(\d+)$/.exec(Buffer.from(String(token), 'base64').toString('utf8'));
  return m ? Number(m[1]) : null;
}

function positive(text, fallback, max) {
  const n = Number(text);
  return Number.isInteger(n) && n > 0 ? Math.min(n, max) : fallback;
}

let bigBody = null;
function bigMessageBody(origin) {
  bigBody ??= newsletterHtml(IMAGE_HOST);
  return bigBody.replaceAll(IMAGE_HOST, origin);
}

function fullMessage(ctx, message) {
  const out = structuredClone(message);
  delete out.big;
  if (message.big) out.body = bigMessageBody(ctx.workspace.origin);
  else if (typeof out.body === 'string') out.body = out.body.replaceAll(IMAGE_HOST, ctx.workspace.origin);
  return out;
}

function address(entry) {
  if (typeof entry === 'string') return { address: entry.trim(), name: '' };
  if (entry && typeof entry === 'object' && typeof entry.address === 'string')
    return { address: entry.address.trim(), name: String(entry.name ?? '') };
  return null;
}

function recipients(value, field) {
  if (value === undefined || value === null || value === '') return [];
  const list = typeof value === 'string' ? JSON.parse(value) : value;
  if (!Array.isArray(list)) throw invalid({ [field]: ['Must be a list of addresses.'] });
  const out = list.map(address);
  if (out.some((a) => !a || !/^[^\s@]+@[^\s@]+$/.test(a.address))) throw invalid({ [field]: ['Every address must be valid.'] });
  return out;
}

function draftOf(ctx, id) {
  const draft = mail(ctx).drafts.find((d) => String(d.id) === String(id));
  if (!draft) throw notFound('No such draft.');
  return draft;
}

function draftFields(body, draft = {}) {
  const out = { ...draft };
  if ('integration_id' in body) out.integration_id = body.integration_id;
  for (const key of ['subject', 'body']) if (key in body) out[key] = typeof body[key] === 'string' ? body[key] : '';
  for (const key of ['to', 'cc', 'bcc']) if (key in body) out[key] = recipients(body[key], key);
  return out;
}

function attachmentFrom(ctx, file) {
  const store = mail(ctx);
  store.nextId += 1;
  return {
    id: `at-${store.nextId}`,
    name: file.filename ?? file.name,
    mime_type: file.type ?? file.mime_type,
    size: file.size,
    s3_path: `mail/${store.nextId}/${file.filename ?? file.name}`,
  };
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

/** Sends the message now: it is recorded and lands in the inbox's sent folder. */
function deliver(ctx, inbox, fields) {
  const store = mail(ctx);
  if (fields.to.length === 0) throw invalid({ to: ['At least one recipient is required.'] });
  if (!String(fields.subject ?? '').trim()) throw invalid({ subject: ['The subject is required.'] });
  store.nextId += 1;
  const sent = { id: `sent-${store.nextId}`, integration_id: inbox.id, ...structuredClone(fields), sent_by: ctx.user.id };
  store.sent.push(sent);
  return { message: 'Email sent.', id: sent.id };
}

const PROVIDERS = ['google', 'microsoft', 'zoho'];

function byokOf(ctx) {
  const app = mail(ctx).byok[ctx.params.provider];
  if (!app) throw notFound('No such provider.');
  return app;
}

function byokStatus(ctx, app) {
  const out = {
    configured: app.configured,
    connected: app.connected,
    connected_email: app.connected_email ?? null,
    redirect_uri: `${ctx.workspace.origin}/oauth/${ctx.params.provider}/callback`,
    client_id: app.client_id ?? null,
  };
  if (ctx.params.provider === 'microsoft') out.directory_id = app.directory_id ?? null;
  return out;
}

function domainOf(ctx) {
  const domain = mail(ctx).domains.find((d) => d.id === ctx.params.id);
  if (!domain) throw notFound('No such sending domain.');
  return domain;
}

function signatureOf(ctx) {
  const inbox = inboxOf(ctx, ctx.params.inbox);
  const all = mail(ctx).signatureSettings;
  all[String(inbox.id)] ??= {
    has_company_template: true,
    signature_html: '',
    signature_data: null,
    include_in_new: true,
    include_in_replies: true,
    agent_signoff_enabled: false,
    agent_signoff: { style: 'formal', name: '' },
  };
  return all[String(inbox.id)];
}

const isOwner = (ctx, inbox) => String(inbox.user_id) === String(ctx.user.id);

export function register({ router }) {
  // The body is the list itself; sending identities only for the routing section.
  router.get('/api/inbox/inboxes', (ctx) => {
    const store = mail(ctx);
    return structuredClone(ctx.query.get('scope') === 'all' ? [...store.inboxes, ...store.identities] : store.inboxes);
  });
  router.post('/api/inbox/inboxes/refresh-tokens', () => ({ refreshed: true }));
  // Connecting hands the page the provider's sign-in, here the fake one.
  router.post('/api/inbox/inboxes/install', (ctx) => {
    const provider = ctx.body?.provider;
    if (!PROVIDERS.includes(provider)) throw invalid({ provider: ['The provider is not supported.'] });
    if (ctx.body?.byok === true && !mail(ctx).byok[provider]?.configured) throw invalid({ byok: ['Save your own app keys first.'] });
    const store = mail(ctx);
    store.nextId += 1;
    const state = `st-${store.nextId}`;
    const purpose = ctx.body?.purpose === 'calendar' ? 'calendar' : 'inbox';
    store.connections.push({ state, provider, purpose, user_id: ctx.user.id, return_url: String(ctx.body?.return_url ?? '/') });
    return { redirect: `${ctx.workspace.origin}/__provider/mail/${provider}?state=${state}` };
  });
  router.get('/api/inbox/inboxes/:inbox/reconnect', (ctx) => {
    const inbox = inboxOf(ctx, ctx.params.inbox);
    return {
      redirect: `${ctx.workspace.origin}/__fake-oauth/${encodeURIComponent(inbox.provider)}?state=reconnect-${encodeURIComponent(String(inbox.id))}`,
    };
  });
  router.get('/api/inbox/inboxes/:inbox', (ctx) => ({ data: structuredClone(inboxOf(ctx, ctx.params.inbox)) }));
  router.get('/api/inbox/inboxes/:inbox/users', (ctx) => {
    inboxOf(ctx, ctx.params.inbox);
    return ctx.workspace.users.map((u) => ({ id: u.id, name: u.name, email: u.email, avatar: u.avatar_url ?? null }));
  });
  router.delete('/api/inbox/inboxes/:inbox', (ctx) => {
    const inbox = inboxOf(ctx, ctx.params.inbox);
    const store = mail(ctx);
    store.inboxes = store.inboxes.filter((i) => i !== inbox);
    ctx.sim.broadcast(ctx.workspace, `private-tenant.${tenantKey(ctx.tenant)}.inboxes`, '.inbox.disconnected', { id: inbox.id });
    return { message: 'Inbox disconnected.' };
  });
  router.put('/api/inbox/inboxes/:inbox/permissions', (ctx) => {
    const inbox = inboxOf(ctx, ctx.params.inbox);
    if (inbox.permissions_locked && !isOwner(ctx, inbox)) throw forbidden('Permissions are locked. Only the inbox owner can modify them.');
    const denied = ctx.body?.denied_user_ids;
    if (!Array.isArray(denied)) throw invalid({ denied_user_ids: ['Must be a list of user ids.'] });
    inbox.permissions = denied.filter((id) => String(id) !== String(inbox.user_id));
    inbox.permissions_count = inbox.permissions.length;
    return { permissions: [...inbox.permissions] };
  });
  router.post('/api/inbox/inboxes/:inbox/permissions/toggle-lock', (ctx) => {
    const inbox = inboxOf(ctx, ctx.params.inbox);
    if (!isOwner(ctx, inbox)) throw forbidden('Only the inbox owner can lock its permissions.');
    inbox.permissions_locked = !inbox.permissions_locked;
    return { permissions_locked: inbox.permissions_locked };
  });

  router.get('/api/inbox/inboxes/:inbox/folders', (ctx) => {
    const inbox = signedIn(ctx, inboxOf(ctx, ctx.params.inbox));
    return structuredClone(mail(ctx).folders[String(inbox.id)] ?? []);
  });

  // Provider inboxes page by cursor (a page without the cursor of the one
  // before it starts over); the platform inbox pages by number with a total.
  router.get('/api/inbox/inboxes/:inbox/folders/:folder/messages', (ctx) => {
    const inbox = signedIn(ctx, inboxOf(ctx, ctx.params.inbox));
    const folder = (mail(ctx).folders[String(inbox.id)] ?? []).find((f) => f.id === ctx.params.folder);
    if (!folder) throw notFound('No such folder.');
    const search = (ctx.query.get('search') ?? '').trim().toLowerCase();
    const matches = messagesOf(ctx, inbox).filter(
      (m) =>
        m.folderId === folder.id &&
        (!search ||
          [m.subject, m.bodyPreview, m.from?.name, m.from?.address].some((t) =>
            String(t ?? '')
              .toLowerCase()
              .includes(search),
          )),
    );
    const perPage = positive(ctx.query.get('per_page'), 50, 100);
    if (inbox.provider === 'platform') {
      const page = positive(ctx.query.get('page'), 1, 10_000);
      return {
        messages: matches.slice((page - 1) * perPage, page * perPage).map(summary),
        pagination: { per_page: perPage, total: matches.length },
      };
    }
    const token = ctx.query.get('pageToken');
    const start = token === null ? 0 : offsetOf(token);
    if (start === null) throw invalid({ pageToken: ['The page token is not valid.'] });
    const messages = matches.slice(start, start + perPage).map(summary);
    const next = start + perPage < matches.length ? cursorFor(start + perPage) : null;
    return { messages, pagination: { nextPageToken: next, per_page: perPage } };
  });

  router.get('/api/inbox/inboxes/:inbox/messages/:message', (ctx) => {
    const inbox = signedIn(ctx, inboxOf(ctx, ctx.params.inbox));
    return { data: fullMessage(ctx, messageOf(ctx, inbox, ctx.params.message)) };
  });
  router.post('/api/inbox/inboxes/:inbox/messages/:message/mark-read', (ctx) => {
    const inbox = signedIn(ctx, inboxOf(ctx, ctx.params.inbox));
    messageOf(ctx, inbox, ctx.params.message).isRead = true;
    return { success: true };
  });
  router.get('/api/inbox/inboxes/:inbox/messages/:message/attachments/:attachment/download', (ctx) => {
    const inbox = signedIn(ctx, inboxOf(ctx, ctx.params.inbox));
    const attachment = (messageOf(ctx, inbox, ctx.params.message).attachments ?? []).find((a) => a.id === ctx.params.attachment);
    if (!attachment) throw notFound('No such attachment.');
    const bytes = Buffer.alloc(attachment.size, `${attachment.name} `);
    return Reply.bytes(200, bytes, attachment.contentType, { 'Content-Disposition': 'attachment', 'X-Content-Type-Options': 'nosniff' });
  });
  router.post('/api/inbox/inboxes/:inbox/messages/:message/attachments/:attachment/save-to-files', (ctx) => {
    const inbox = inboxOf(ctx, ctx.params.inbox);
    const known = (mail(ctx).messages[String(inbox.id)] ?? [])
      .find((m) => m.id === ctx.params.message)
      ?.attachments?.some((a) => a.id === ctx.params.attachment);
    // Old fixture ids stay accepted for the explorer's drop road.
    if (!known && (!ID.test(ctx.params.message) || !ID.test(ctx.params.attachment))) throw notFound('No such attachment.');
    return saveToFiles(ctx, ctx.body.filename, ctx.body.folderId, ctx.body.contentType);
  });

  router.get('/api/inbox/platform/bounce-report', (ctx) => ({ rows: structuredClone(mail(ctx).bounces) }));
  router.get('/api/inbox/platform/bounce-report/export', (ctx) => {
    const quote = (v) => `"${String(v).replaceAll('"', '""')}"`;
    const lines = [
      'address,type,count,last_seen',
      ...mail(ctx).bounces.map((b) => [b.address, b.type, b.count, b.last_seen].map(quote).join(',')),
    ];
    return Reply.bytes(200, `${lines.join('\n')}\n`, 'text/csv; charset=utf-8', {
      'Content-Disposition': 'attachment; filename="bounces.csv"',
    });
  });

  router.get('/api/inbox/:inbox/signature/compose', (ctx) => {
    const inbox = inboxOf(ctx, ctx.params.inbox);
    const signature = mail(ctx).signatures[String(inbox.id)] ?? { signature_html: '', agent_signoff_text: '' };
    return { data: structuredClone(signature) };
  });

  router.get('/api/inbox/compose/drafts', (ctx) => {
    const inboxId = ctx.query.get('integration_id');
    const drafts = mail(ctx).drafts.filter((d) => inboxId === null || String(d.integration_id) === inboxId);
    if (ctx.query.get('count_only') === '1') return { count: drafts.length };
    return { data: structuredClone(drafts) };
  });
  router.post('/api/inbox/compose/drafts', (ctx) => {
    const store = mail(ctx);
    const draft = draftFields(ctx.body ?? {}, { subject: '', body: '', to: [], cc: [], bcc: [], attachments: [] });
    signedIn(ctx, inboxOf(ctx, draft.integration_id));
    store.nextId += 1;
    draft.id = `dr-${store.nextId}`;
    store.drafts.push(draft);
    return { data: structuredClone(draft) };
  });
  router.get('/api/inbox/compose/drafts/:id', (ctx) => ({ data: structuredClone(draftOf(ctx, ctx.params.id)) }));
  router.put('/api/inbox/compose/drafts/:id', (ctx) => {
    const draft = draftOf(ctx, ctx.params.id);
    Object.assign(draft, draftFields(ctx.body ?? {}, draft));
    return { data: structuredClone(draft) };
  });
  router.delete('/api/inbox/compose/drafts/:id', (ctx) => {
    const draft = draftOf(ctx, ctx.params.id);
    mail(ctx).drafts = mail(ctx).drafts.filter((d) => d !== draft);
    return { message: 'Draft deleted.' };
  });
  router.post('/api/inbox/compose/drafts/:id/send', (ctx) => {
    const draft = draftOf(ctx, ctx.params.id);
    const inbox = signedIn(ctx, inboxOf(ctx, draft.integration_id));
    const answer = deliver(ctx, inbox, draft);
    mail(ctx).drafts = mail(ctx).drafts.filter((d) => d !== draft);
    return answer;
  });
  router.post('/api/inbox/compose/drafts/:id/attachments', (ctx) => {
    const draft = draftOf(ctx, ctx.params.id);
    const file = ctx.body?.files?.find((f) => f.field === 'file');
    if (!file) throw invalid({ file: ['The file field is required.'] });
    if (file.size > MAX_ATTACHMENT) throw invalid({ file: ['The file may not be greater than 10 MB.'] });
    draft.attachments.push(attachmentFrom(ctx, file));
    return { attachments: structuredClone(draft.attachments) };
  });
  router.post('/api/inbox/compose/drafts/:id/attachments/file', (ctx) => {
    const draft = draftOf(ctx, ctx.params.id);
    const file = ctx.store('content').files.find((f) => String(f.id) === String(ctx.body?.file_id));
    if (!file) throw notFound('No such file.');
    draft.attachments.push(attachmentFrom(ctx, { name: file.name, mime_type: file.mime_type, size: file.size ?? 0 }));
    return { attachments: structuredClone(draft.attachments) };
  });
  router.delete('/api/inbox/compose/drafts/:id/attachments/:attachment', (ctx) => {
    const draft = draftOf(ctx, ctx.params.id);
    if (!draft.attachments.some((a) => a.id === ctx.params.attachment)) throw notFound('No such attachment.');
    draft.attachments = draft.attachments.filter((a) => a.id !== ctx.params.attachment);
    return { attachments: structuredClone(draft.attachments) };
  });

  // Direct sending (the platform inbox and sending identities) takes a
  // multipart body whose lists are JSON fields.
  router.post('/api/inbox/compose/send', (ctx) => {
    const fields = ctx.body?.fields ?? ctx.body ?? {};
    const inbox = inboxOf(ctx, fields.integration_id);
    if (inbox.provider !== 'platform' && inbox.provider !== 'domain')
      throw invalid({ integration_id: ['This inbox sends through its drafts.'] });
    let attachments = fields.attachments ?? [];
    if (typeof attachments === 'string') attachments = JSON.parse(attachments);
    if (!Array.isArray(attachments) || attachments.some((a) => typeof a?.s3_path !== 'string' || a.s3_path === '')) {
      throw invalid({ attachments: ['Every attachment must be stored first.'] });
    }
    return deliver(ctx, inbox, {
      subject: String(fields.subject ?? ''),
      body: String(fields.body ?? ''),
      to: recipients(fields.to, 'to'),
      cc: recipients(fields.cc, 'cc'),
      bcc: recipients(fields.bcc, 'bcc'),
      attachments,
    });
  });

  // The own-app status never carries the secret back.
  router.get('/api/inbox/byok/:provider', (ctx) => byokStatus(ctx, byokOf(ctx)));
  router.post('/api/inbox/byok/:provider', (ctx) => {
    const app = byokOf(ctx);
    const { client_id, client_secret, directory_id } = ctx.body ?? {};
    const errors = {};
    if (typeof client_id !== 'string' || !client_id.trim()) errors.client_id = ['The client id is required.'];
    if (typeof client_secret !== 'string' || !client_secret.trim()) errors.client_secret = ['The client secret is required.'];
    if (ctx.params.provider === 'microsoft' && (typeof directory_id !== 'string' || !directory_id.trim()))
      errors.directory_id = ['The directory id is required.'];
    if (Object.keys(errors).length) throw invalid(errors);
    Object.assign(app, { configured: true, client_id: client_id.trim(), secret: client_secret });
    if (ctx.params.provider === 'microsoft') app.directory_id = directory_id.trim();
    return byokStatus(ctx, app);
  });

  router.get('/api/inbox/sending-domains', (ctx) => ({ domains: structuredClone(mail(ctx).domains) }));
  router.get('/api/inbox/sending-domains/usage', (ctx) => structuredClone(mail(ctx).usage));
  router.post('/api/inbox/sending-domains', (ctx) => {
    const { domain, from_email, from_name } = ctx.body ?? {};
    if (typeof domain !== 'string' || !/^[a-z0-9-]+(\.[a-z0-9-]+)+$/i.test(domain.trim()))
      throw invalid({ domain: ['The domain is not valid.'] });
    if (typeof from_email !== 'string' || !from_email.trim().toLowerCase().endsWith(`@${domain.trim().toLowerCase()}`)) {
      throw invalid({ from_email: ['The from address must be on the domain.'] });
    }
    const store = mail(ctx);
    store.nextId += 1;
    const name = domain.trim().toLowerCase();
    const made = {
      id: `sd-${store.nextId}`,
      domain: name,
      from_email: from_email.trim(),
      from_name: String(from_name ?? ''),
      verified: false,
      verification_status: 'Pending',
      is_default: false,
      checks: 0,
      dns_records: {
        txt: { name: `_vask.${name}`, value: `vask-verify=${store.nextId}` },
        dkim: [{ name: `k1._domainkey.${name}`, value: 'k1.dkim.vask.test' }],
        spf: { name, value: 'v=spf1 include:vask.test ~all' },
        dmarc: { name: `_dmarc.${name}`, value: 'v=DMARC1; p=none' },
      },
    };
    store.domains.push(made);
    return { domain: structuredClone(made) };
  });
  // A new domain verifies on its second check.
  router.post('/api/inbox/sending-domains/:id/refresh', (ctx) => {
    const domain = domainOf(ctx);
    domain.checks = (domain.checks ?? 0) + 1;
    if (domain.checks >= 2) Object.assign(domain, { verified: true, verification_status: 'Success' });
    return { domain: structuredClone(domain) };
  });
  router.post('/api/inbox/sending-domains/:id/default', (ctx) => {
    const domain = domainOf(ctx);
    for (const d of mail(ctx).domains) d.is_default = d === domain;
    return {};
  });
  router.delete('/api/inbox/sending-domains/:id', (ctx) => {
    const domain = domainOf(ctx);
    mail(ctx).domains = mail(ctx).domains.filter((d) => d !== domain);
    return {};
  });

  router.get('/api/accounting/email-routing', (ctx) => ({ data: structuredClone(mail(ctx).routing) }));
  router.put('/api/accounting/email-routing', (ctx) => {
    const routing = ctx.body?.routing;
    if (!routing || typeof routing !== 'object' || Array.isArray(routing)) throw invalid({ routing: ['The routing must be an object.'] });
    const store = mail(ctx);
    const known = new Set(store.routing.types.map((t) => t.id));
    for (const [type, entry] of Object.entries(routing)) {
      if (!known.has(type)) throw invalid({ routing: [`Unknown mail type ${type}.`] });
      const list = (v) => (Array.isArray(v) ? v.map(String) : []);
      store.routing.routing[type] = { integration_id: entry?.integration_id ?? 'platform', cc: list(entry?.cc), bcc: list(entry?.bcc) };
    }
    return { data: structuredClone(store.routing) };
  });

  router.get('/api/inbox/:inbox/signature', (ctx) => ({ data: structuredClone(signatureOf(ctx)) }));
  router.put('/api/inbox/:inbox/signature', (ctx) => {
    const settings = signatureOf(ctx);
    const body = ctx.body ?? {};
    for (const key of ['include_in_new', 'include_in_replies', 'agent_signoff_enabled'])
      if (typeof body[key] === 'boolean') settings[key] = body[key];
    if (typeof body.signature_html === 'string') settings.signature_html = body.signature_html;
    if (body.signature_data && typeof body.signature_data === 'object') settings.signature_data = structuredClone(body.signature_data);
    return { data: structuredClone(settings) };
  });
  router.post('/api/inbox/:inbox/signature/generate', (ctx) => {
    const settings = signatureOf(ctx);
    if (!settings.has_company_template) throw invalid({ template: ['Set up company signature template in General Settings first'] });
    const { name = '', email = '', role = '', phone = '' } = ctx.body ?? {};
    return {
      data: {
        signature_html: `<p><strong>${escapeHtml(name)}</strong><br>${escapeHtml(role)}<br>${escapeHtml(email)} ${escapeHtml(phone)}</p>`,
      },
    };
  });

  // The remote image host of mail bodies: a pixel and a style sheet, counted.
  router.get('/__mail-images/pixel.gif', (ctx) => {
    mail(ctx).imageRequests += 1;
    return Reply.bytes(200, PIXEL, 'image/gif', { 'Access-Control-Allow-Origin': '*' });
  });
  router.get('/__mail-images/style.css', (ctx) => {
    mail(ctx).imageRequests += 1;
    return Reply.bytes(200, `body { background: url(${ctx.workspace.origin}/__mail-images/pixel.gif?css2) }`, 'text/css');
  });

  // A logo host a workspace can name as its logo address: known domains have
  // a logo, others 404; every request is counted by domain.
  router.get('/__logos/:domain', (ctx) => {
    const domain = ctx.params.domain.toLowerCase();
    mail(ctx).logoRequests.push(domain);
    if (!LOGO_DOMAINS.has(domain)) return Reply.bytes(404, 'no logo', 'text/plain');
    return Reply.bytes(200, LOGO, 'image/png');
  });

  // The provider's sign-in page, as the system browser shows it; allowing
  // connects the mailbox and hands back the program's return link.
  router.get('/__provider/mail/:provider', (ctx) => {
    const state = ctx.query.get('state') ?? '';
    if (!mail(ctx).connections.some((c) => c.state === state && c.provider === ctx.params.provider)) {
      return Reply.html(400, '<!doctype html><p>This sign-in has expired.</p>');
    }
    return Reply.html(
      200,
      `<!doctype html><title>Sign in</title><form method="post"><input type="hidden" name="state" value="${escapeHtml(state)}"><button>Allow</button></form>`,
    );
  });
  router.post('/__provider/mail/:provider', (ctx) => {
    const store = mail(ctx);
    const state = String(ctx.body?.state ?? '');
    const connection = store.connections.find((c) => c.state === state && c.provider === ctx.params.provider);
    if (!connection) return Reply.html(400, '<!doctype html><p>This sign-in has expired.</p>');
    store.connections = store.connections.filter((c) => c !== connection);
    if (connection.reconnect !== undefined) {
      store.expired = store.expired.filter((id) => id !== String(connection.reconnect));
      return Reply.redirect('vask://oauth-complete?context=inbox');
    }
    store.nextId += 1;
    const user = ctx.workspace.users.find((u) => u.id === connection.user_id);
    // A calendar sign-in brings the account's calendar, not an inbox.
    if (connection.purpose === 'calendar') {
      const calendars = ctx.workspace.store.calendar.calendars;
      if (!calendars.has(connection.user_id)) calendars.set(connection.user_id, []);
      const provider = connection.provider === 'microsoft' ? 'outlook' : connection.provider;
      calendars.get(connection.user_id).push({
        id: `cal-${provider}-${store.nextId}`,
        name: `${user?.name ?? 'Someone'} (${provider})`,
        color: '#1976D2',
        is_default: false,
        provider,
        last_synced_at: new Date().toISOString(),
      });
      return Reply.redirect('vask://oauth-complete?context=calendar');
    }
    const inbox = {
      id: store.nextId,
      provider: connection.provider,
      email: `${user?.email?.split('@')[0] ?? 'someone'}.${connection.provider}@acme.test`,
      name: `${user?.name ?? 'Someone'} ${connection.provider}`,
      user_id: connection.user_id,
      unread_count: 0,
      is_incomplete: false,
      permissions: [],
      permissions_count: 0,
      permissions_locked: false,
    };
    store.inboxes.push(inbox);
    store.folders[String(inbox.id)] = [{ id: 'INBOX', name: 'INBOX', type: 'inbox' }];
    store.messages[String(inbox.id)] = [];
    if (store.byok[connection.provider]?.configured)
      Object.assign(store.byok[connection.provider], { connected: true, connected_email: inbox.email });
    ctx.sim.broadcast(ctx.workspace, `private-tenant.${tenantKey(ctx.tenant)}.inboxes`, '.inbox.connected', { inbox });
    return Reply.redirect('vask://oauth-complete?context=inbox');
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

// Control calls: expire an inbox's sign-in, deliver a live mail, and read how
// often the image and logo hosts were asked.
export function control({ router, ControlError, object, workspace, realtime }) {
  router.post('/control/workspaces/:workspace/mail/inboxes/:inbox/expire', (ctx) => {
    const store = workspace(ctx.params.workspace).store.mail;
    if (!store.inboxes.some((i) => String(i.id) === ctx.params.inbox)) throw new ControlError(`no inbox ${ctx.params.inbox}`);
    const expired = object(ctx.body ?? {}).expired !== false;
    store.expired = store.expired.filter((id) => id !== ctx.params.inbox);
    if (expired) store.expired.push(ctx.params.inbox);
    return { expired: [...store.expired] };
  });
  router.post('/control/workspaces/:workspace/mail/receive', (ctx) => {
    const ws = workspace(ctx.params.workspace);
    const { inbox_id = 'platform', message, unread = null } = object(ctx.body);
    if (!message || typeof message.id !== 'string') throw new ControlError('message.id is required');
    const list = ws.store.mail.messages[String(inbox_id)];
    if (list && !list.some((m) => m.id === message.id)) list.unshift(structuredClone(message));
    realtime.broadcast({
      workspace: ws.slug,
      channel: `private-tenant.${tenantKey(ws.tenant)}.inboxes`,
      event: '.inbox.mail.received',
      data: { inbox_id, message, unread },
    });
    return { delivered: true };
  });
  router.get('/control/workspaces/:workspace/mail', (ctx) => {
    const store = workspace(ctx.params.workspace).store.mail;
    return {
      imageRequests: store.imageRequests,
      logoRequests: [...store.logoRequests],
      sent: structuredClone(store.sent),
      drafts: structuredClone(store.drafts),
    };
  });
}
