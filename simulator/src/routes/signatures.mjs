// E-signature envelopes: drafts with recipients and fields, sending (one
// signing token per recipient, mailed to the outbox the control plane reads),
// the signing itself, the audit trail, reminders, voiding, templates, and the
// PDFs: the preview to place fields on, the signed copy with every adopted
// signature drawn at its field's place, and a certificate of completion.
import { randomBytes } from 'node:crypto';
import { ApiError, invalid, notFound } from '../http.mjs';
import { Reply } from '../router.mjs';
import { bytesFor, makePdf } from '../fixtures/file-bytes.mjs';
import { channelOf } from './files.mjs';

const now = () => new Date().toISOString();
const ORDERS = ['sequential', 'parallel'];
const ROLES = ['signer', 'approver', 'viewer', 'cc'];
export const FIELD_TYPES = ['signature', 'initials', 'date_signed', 'text', 'checkbox', 'name', 'email', 'company'];
const IMAGE_TYPES = ['signature', 'initials'];
const ACTIVE = ['sent', 'viewed', 'partially_signed'];
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
// Only these pictures are stamped into a PDF; anything else a client sends is refused.
const IMAGE_DATA = /^data:image\/(png|jpeg);base64,([A-Za-z0-9+/]+={0,2})$/;

const conflict = (message) => new ApiError(409, { message });

function storeOf(ctx) {
  return ctx.store('signatures');
}

function nextId(store, prefix) {
  store.nextId += 1;
  return `${prefix}-${store.nextId}`;
}

function announce(ctx, table, id, action) {
  const channel = channelOf(ctx.workspace, 'extension.ext_signatures');
  ctx.sim.broadcast(ctx.workspace, channel, `.extension.data.${action}`, { table, record_id: id, action });
}

function audit(ctx, envelope, type, description) {
  storeOf(ctx).audit.push({
    id: nextId(storeOf(ctx), 'ae'),
    envelope_id: envelope.id,
    event_type: type,
    description,
    ip_address: ctx.req.socket.remoteAddress?.replace(/^::ffff:/, '') ?? null,
    created_at: now(),
  });
}

const recipientOut = ({ token: _t, signature: _s, values: _v, ...recipient }) => structuredClone(recipient);

function envelopeOut(envelope) {
  const { owner_id: _o, ...record } = envelope;
  const signers = envelope.recipients.filter((r) => r.role === 'signer' || r.role === 'approver');
  const signed = signers.filter((r) => r.status === 'signed' || r.status === 'approved').length;
  return {
    ...structuredClone(record),
    display_name: envelope.name,
    recipients: envelope.recipients.map(recipientOut),
    recipients_count: envelope.recipients.length,
    signed_count: signed,
    progress_pct: signers.length ? Math.round((signed / signers.length) * 100) : 0,
  };
}

function envelopeOf(ctx) {
  const envelope = storeOf(ctx).envelopes.find((e) => e.id === ctx.params.id && e.owner_id === ctx.user.id);
  if (!envelope) throw notFound('Envelope not found.');
  return envelope;
}

function draftOf(ctx) {
  const envelope = envelopeOf(ctx);
  if (envelope.status !== 'draft') throw conflict('Only a draft can be changed.');
  return envelope;
}

const text = (value) => (typeof value === 'string' ? value.trim() : '');
const idOrNull = (value) => (value === null || value === undefined || value === '' ? null : String(value));

/** The envelope fields of a create or save body, checked; the source must exist. */
function formOf(ctx) {
  const body = ctx.body ?? {};
  const name = text(body.name);
  if (!name) throw invalid({ name: ['The name field is required.'] });
  if (name.length > 255) throw invalid({ name: ['The name may not be longer than 255 characters.'] });
  const order = body.signing_order ?? 'sequential';
  if (!ORDERS.includes(order)) throw invalid({ signing_order: ['The signing order is not valid.'] });
  const expires = body.expires_at ?? null;
  if (expires !== null && (typeof expires !== 'string' || !/^\d{4}-\d{2}-\d{2}T23:59:59$/.test(expires)))
    throw invalid({ expires_at: ['The expiry must be a day followed by T23:59:59.'] });
  const fileId = idOrNull(body.source_file_id);
  const documentId = idOrNull(body.source_document_id);
  if (fileId && documentId) throw invalid({ source_file_id: ['Attach a file or a document, not both.'] });
  const content = ctx.store('content');
  let sourceName = null;
  if (fileId) {
    const file = content.files.find((f) => f.id === fileId);
    if (!file) throw invalid({ source_file_id: ['The file does not exist.'] });
    if (file.mime_type !== 'application/pdf') throw invalid({ source_file_id: ['Only a PDF can be signed.'] });
    sourceName = file.name;
  }
  if (documentId) {
    const doc = content.documents.find((d) => d.id === documentId);
    if (!doc || doc.type !== 'document') throw invalid({ source_document_id: ['The document does not exist.'] });
    sourceName = doc.name;
  }
  return {
    name,
    message: typeof body.message === 'string' ? body.message : null,
    signing_order: order,
    expires_at: expires,
    source_file_id: fileId,
    source_document_id: documentId,
    source_file_name: sourceName,
  };
}

const num = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : NaN);

/** A field record, checked: its recipient, its type and a box inside the page. */
function fieldOf(envelope, raw, index) {
  const problem = (message) => invalid({ [`fields.${index}`]: [message] });
  if (!raw || typeof raw !== 'object') throw problem('The field is not valid.');
  const recipientId = idOrNull(raw.recipient_id);
  if (!envelope.recipients.some((r) => r.id === recipientId)) throw problem('The field has no recipient of this envelope.');
  if (!FIELD_TYPES.includes(raw.type)) throw problem('The field type is not valid.');
  const page = raw.page_number;
  if (!Number.isInteger(page) || page < 1) throw problem('The page number is not valid.');
  const [x, y, w, h] = [raw.x_percent, raw.y_percent, raw.width_percent, raw.height_percent].map(num);
  const inside = x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= 100.001 && y + h <= 100.001;
  if (!inside) throw problem('The field must lie on the page.');
  return {
    id: idOrNull(raw.id),
    recipient_id: recipientId,
    type: raw.type,
    page_number: page,
    x_percent: x,
    y_percent: y,
    width_percent: w,
    height_percent: h,
    required: raw.required !== false,
    placeholder: typeof raw.placeholder === 'string' && raw.placeholder ? raw.placeholder : null,
    font_size: null,
    display_order: Number.isInteger(raw.display_order) ? raw.display_order : index,
  };
}

/** The bytes of the envelope's PDF: the attached file, or the document printed. */
function sourceBytes(ctx, envelope) {
  const content = ctx.store('content');
  if (envelope.source_file_id) {
    const file = content.files.find((f) => f.id === envelope.source_file_id);
    if (file) return file.bytes ?? bytesFor(file.name, file.mime_type);
  }
  if (envelope.source_document_id) {
    const doc = content.documents.find((d) => d.id === envelope.source_document_id);
    if (doc) return makePdf([`${doc.name} page 1`, `${doc.name} page 2`]);
  }
  return null;
}

function pdfReply(bytes, name) {
  const ascii = name.replace(/[^\x20-\x7e]|["\\]/g, '_');
  return Reply.bytes(200, bytes, 'application/pdf', { 'Content-Disposition': `attachment; filename="${ascii}"` });
}

/** The signed copy: each recipient's adopted signature in its signature fields, values as text. */
export async function stampedPdf(source, envelope) {
  // Loaded on first use: most runs never draw a PDF, and every run would pay its load.
  const { PDFDocument, StandardFonts, rgb } = await import('pdf-lib');
  const pdf = await PDFDocument.load(source);
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  const pages = pdf.getPages();
  const images = new Map();
  for (const recipient of envelope.recipients) {
    const match = IMAGE_DATA.exec(recipient.signature?.image_data ?? '');
    if (!match) continue;
    const bytes = Buffer.from(match[2], 'base64');
    images.set(recipient.id, match[1] === 'png' ? await pdf.embedPng(bytes) : await pdf.embedJpg(bytes));
  }
  for (const field of envelope.fields) {
    const page = pages[field.page_number - 1];
    const recipient = envelope.recipients.find((r) => r.id === field.recipient_id);
    if (!page || !['signed', 'approved'].includes(recipient?.status)) continue;
    const { width, height } = page.getSize();
    const box = {
      x: (field.x_percent / 100) * width,
      y: height - ((field.y_percent + field.height_percent) / 100) * height,
      width: (field.width_percent / 100) * width,
      height: (field.height_percent / 100) * height,
    };
    if (IMAGE_TYPES.includes(field.type)) {
      const image = images.get(recipient.id);
      if (image) page.drawImage(image, box);
      continue;
    }
    const value = recipient.values?.[field.id];
    if (!value) continue;
    const shown = field.type === 'checkbox' ? (value === 'true' ? 'X' : '') : String(value);
    const size = Math.max(6, Math.min(12, box.height * 0.7));
    page.drawText(shown.replace(/[^\x20-\x7e]/g, '?'), {
      x: box.x + 2,
      y: box.y + (box.height - size) / 2,
      size,
      font,
      color: rgb(0, 0, 0),
    });
  }
  return Buffer.from(await pdf.save());
}

async function certificatePdf(envelope, events) {
  const { PDFDocument, StandardFonts } = await import('pdf-lib');
  const pdf = await PDFDocument.create();
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  const page = pdf.addPage([595, 842]);
  let y = 780;
  const line = (value, size = 11) => {
    page.drawText(String(value).replace(/[^\x20-\x7e]/g, '?'), { x: 60, y, size, font });
    y -= size + 10;
  };
  line('Certificate of Completion', 20);
  line(`${envelope.name} (${envelope.reference})`);
  for (const r of envelope.recipients) line(`${r.name} <${r.email}> ${r.status}${r.signed_at ? ` ${r.signed_at}` : ''}`);
  for (const e of events) line(`${e.created_at} ${e.event_type}: ${e.description}`, 9);
  return Buffer.from(await pdf.save());
}

function templateOut(template) {
  return structuredClone(template);
}

function recipientByToken(ctx) {
  const token = ctx.params.token;
  for (const envelope of storeOf(ctx).envelopes) {
    const recipient = envelope.recipients.find((r) => r.token && r.token === token);
    if (recipient) return { envelope, recipient };
  }
  throw notFound('Invalid or expired signing link');
}

/** A recipient who may still act on the link. */
function signingOf(ctx) {
  const found = recipientByToken(ctx);
  const { envelope, recipient } = found;
  if (['signed', 'approved', 'declined'].includes(recipient.status)) throw conflict('This document has already been completed.');
  if (!ACTIVE.includes(envelope.status)) throw notFound('Invalid or expired signing link');
  return found;
}

function mail(ctx, envelope, recipient, kind) {
  storeOf(ctx).outbox.push({
    kind,
    workspace: ctx.workspace.slug,
    envelope_id: envelope.id,
    to: recipient.email,
    subject: kind === 'reminder' ? `Reminder: please sign ${envelope.name}` : `Please sign ${envelope.name}`,
    token: recipient.token,
    link: `${ctx.workspace.origin}/sign/${recipient.token}`,
    sent_at: now(),
  });
}

export function control({ router, world }) {
  // What the server would have mailed: invitations and reminders with their signing links, form access codes.
  router.get('/control/outbox', (ctx) => {
    const slug = ctx.query.get('workspace');
    const all = world.workspaces
      .filter((ws) => !slug || ws.slug === slug)
      .flatMap((ws) => [...(ws.store.signatures?.outbox ?? []), ...(ws.store.forms?.outbox ?? [])]);
    return { messages: structuredClone(all) };
  });
}

export function register({ router }) {
  router.get('/api/signatures', (ctx) => {
    const perPage = [25, 50, 100].includes(Number(ctx.query.get('per_page'))) ? Number(ctx.query.get('per_page')) : 25;
    const page = Math.max(1, Number.parseInt(ctx.query.get('page') ?? '1', 10) || 1);
    const search = text(ctx.query.get('search')).toLowerCase();
    const status = ctx.query.get('status');
    const mine = storeOf(ctx)
      .envelopes.filter((e) => e.owner_id === ctx.user.id)
      .filter((e) => !search || e.name.toLowerCase().includes(search) || e.reference.toLowerCase().includes(search))
      .filter((e) => !status || (status === 'awaiting' ? ACTIVE.includes(e.status) : e.status === status))
      .sort((a, b) => b.created_at.localeCompare(a.created_at) || b.id.localeCompare(a.id));
    const rows = mine.slice((page - 1) * perPage, page * perPage).map(envelopeOut);
    return { data: rows, meta: { total: mine.length, page, per_page: perPage, last_page: Math.max(1, Math.ceil(mine.length / perPage)) } };
  });

  router.post('/api/signatures', (ctx) => {
    const store = storeOf(ctx);
    const form = formOf(ctx);
    const id = nextId(store, 'env');
    const envelope = {
      id,
      reference: `ENV-${String(store.nextId).padStart(5, '0')}`,
      ...form,
      status: 'draft',
      recipients: [],
      fields: [],
      created_at: now(),
      owner_id: ctx.user.id,
    };
    store.envelopes.push(envelope);
    audit(ctx, envelope, 'created', `Envelope created by ${ctx.user.name}`);
    announce(ctx, 'ext_signatures_envelopes', id, 'created');
    return { data: envelopeOut(envelope) };
  });

  // Templates before the envelope routes: "templates" is no envelope id.
  router.get('/api/signatures/templates', (ctx) => ({ data: storeOf(ctx).templates.map(templateOut) }));
  router.post('/api/signatures/templates', (ctx) => {
    const store = storeOf(ctx);
    const body = ctx.body ?? {};
    const name = text(body.name);
    if (!name) throw invalid({ name: ['The name field is required.'] });
    if (!Array.isArray(body.fields)) throw invalid({ fields: ['The fields must be a list.'] });
    const roles = Array.isArray(body.roles) ? body.roles.filter((r) => ROLES.includes(r)) : [];
    const fields = body.fields.map((f, i) => {
      if (!f || !FIELD_TYPES.includes(f.type)) throw invalid({ [`fields.${i}`]: ['The field type is not valid.'] });
      const { id: _id, recipient_id: _r, ...rest } = f;
      return { ...rest, recipient_role: ROLES.includes(f.recipient_role) ? f.recipient_role : (roles[0] ?? 'signer') };
    });
    const template = {
      id: nextId(store, 'st'),
      name,
      description: typeof body.description === 'string' ? body.description : '',
      signing_order: ORDERS.includes(body.signing_order) ? body.signing_order : 'sequential',
      roles,
      fields,
      created_at: now(),
    };
    store.templates.push(template);
    announce(ctx, 'ext_signatures_templates', template.id, 'created');
    return { data: templateOut(template) };
  });
  router.get('/api/signatures/templates/:id', (ctx) => {
    const template = storeOf(ctx).templates.find((t) => t.id === ctx.params.id);
    if (!template) throw notFound('Template not found.');
    return { data: templateOut(template) };
  });
  router.delete('/api/signatures/templates/:id', (ctx) => {
    const store = storeOf(ctx);
    const at = store.templates.findIndex((t) => t.id === ctx.params.id);
    if (at < 0) throw notFound('Template not found.');
    store.templates.splice(at, 1);
    announce(ctx, 'ext_signatures_templates', ctx.params.id, 'deleted');
    return { message: 'Template deleted' };
  });

  router.get('/api/signatures/:id', (ctx) => ({ data: envelopeOut(envelopeOf(ctx)) }));

  router.put('/api/signatures/:id', (ctx) => {
    const envelope = draftOf(ctx);
    Object.assign(envelope, formOf(ctx));
    announce(ctx, 'ext_signatures_envelopes', envelope.id, 'updated');
    return { data: envelopeOut(envelope) };
  });

  router.post('/api/signatures/:id/recipients', (ctx) => {
    const store = storeOf(ctx);
    const envelope = draftOf(ctx);
    const name = text(ctx.body?.name);
    const email = text(ctx.body?.email);
    const role = ctx.body?.role ?? 'signer';
    if (!name) throw invalid({ name: ['The name field is required.'] });
    if (!EMAIL.test(email)) throw invalid({ email: ['The email must be a valid email address.'] });
    if (!ROLES.includes(role)) throw invalid({ role: ['The role is not valid.'] });
    const recipient = {
      id: nextId(store, 'rc'),
      name,
      email,
      role,
      status: 'pending',
      signing_order: envelope.recipients.length + 1,
      signed_at: null,
      declined_at: null,
      token: null,
    };
    envelope.recipients.push(recipient);
    audit(ctx, envelope, 'recipient_added', `${name} (${email}) added as ${role}`);
    announce(ctx, 'ext_signatures_recipients', recipient.id, 'created');
    return { data: recipientOut(recipient) };
  });

  router.delete('/api/signatures/:id/recipients/:recipientId', (ctx) => {
    const envelope = draftOf(ctx);
    const at = envelope.recipients.findIndex((r) => r.id === ctx.params.recipientId);
    if (at < 0) throw notFound('Recipient not found.');
    const [gone] = envelope.recipients.splice(at, 1);
    envelope.fields = envelope.fields.filter((f) => f.recipient_id !== gone.id);
    envelope.recipients.forEach((r, i) => (r.signing_order = i + 1));
    announce(ctx, 'ext_signatures_recipients', gone.id, 'deleted');
    return { message: 'Recipient removed' };
  });

  router.post('/api/signatures/:id/fields', (ctx) => {
    const store = storeOf(ctx);
    const envelope = draftOf(ctx);
    if (!Array.isArray(ctx.body?.fields)) throw invalid({ fields: ['The fields must be a list.'] });
    const fields = ctx.body.fields.map((raw, i) => fieldOf(envelope, raw, i));
    for (const field of fields) if (!field.id || field.id.startsWith('new')) field.id = nextId(store, 'sf');
    envelope.fields = fields;
    return { data: structuredClone(fields) };
  });

  router.post('/api/signatures/:id/send', (ctx) => {
    const envelope = draftOf(ctx);
    if (envelope.recipients.length === 0) throw invalid({ recipients: ['Add at least one recipient.'] });
    if (!envelope.source_file_id && !envelope.source_document_id) throw invalid({ source_file_id: ['Attach a document first.'] });
    envelope.status = 'sent';
    envelope.sent_at = now();
    for (const recipient of envelope.recipients) recipient.token = randomBytes(24).toString('base64url');
    // one after another: only the first is mailed now, the next once the one before has signed
    const invited = envelope.signing_order === 'sequential' ? envelope.recipients.slice(0, 1) : envelope.recipients;
    for (const recipient of invited) {
      recipient.status = 'sent';
      mail(ctx, envelope, recipient, 'invitation');
    }
    audit(ctx, envelope, 'sent', `Sent to ${envelope.recipients.length} recipient(s)`);
    announce(ctx, 'ext_signatures_envelopes', envelope.id, 'updated');
    return { data: envelopeOut(envelope) };
  });

  router.post('/api/signatures/:id/void', (ctx) => {
    const envelope = envelopeOf(ctx);
    if (!ACTIVE.includes(envelope.status)) throw conflict('Only an envelope out for signing can be voided.');
    envelope.status = 'voided';
    audit(ctx, envelope, 'voided', `Voided by ${ctx.user.name}`);
    announce(ctx, 'ext_signatures_envelopes', envelope.id, 'updated');
    return { data: envelopeOut(envelope) };
  });

  const remind = (ctx, recipients) => {
    const envelope = envelopeOf(ctx);
    if (!ACTIVE.includes(envelope.status)) throw conflict('Only an envelope out for signing can be reminded.');
    const waiting = recipients(envelope).filter((r) => ['pending', 'sent', 'viewed'].includes(r.status));
    for (const recipient of waiting) mail(ctx, envelope, recipient, 'reminder');
    audit(ctx, envelope, 'reminded', `Reminder sent to ${waiting.map((r) => r.name).join(', ') || 'nobody'}`);
    return { message: 'Reminder sent', count: waiting.length };
  };
  router.post('/api/signatures/:id/remind/all', (ctx) => remind(ctx, (e) => e.recipients));
  router.post('/api/signatures/:id/remind/:recipientId', (ctx) =>
    remind(ctx, (e) => {
      const one = e.recipients.find((r) => r.id === ctx.params.recipientId);
      if (!one) throw notFound('Recipient not found.');
      return [one];
    }),
  );

  router.get('/api/signatures/:id/audit', (ctx) => {
    const envelope = envelopeOf(ctx);
    const events = storeOf(ctx).audit.filter((e) => e.envelope_id === envelope.id);
    return { data: events.map(({ envelope_id: _e, ...event }) => event).reverse() };
  });

  router.get('/api/signatures/:id/verify', (ctx) => {
    const envelope = envelopeOf(ctx);
    return { verified: envelope.status === 'completed' && !envelope.tampered };
  });

  router.get('/api/signatures/:id/pdf-preview', (ctx) => {
    const envelope = envelopeOf(ctx);
    const bytes = sourceBytes(ctx, envelope);
    if (!bytes) throw notFound('The envelope has no document.');
    return Reply.bytes(200, bytes, 'application/pdf');
  });

  router.get('/api/signatures/:id/download', async (ctx) => {
    const envelope = envelopeOf(ctx);
    if (envelope.status !== 'completed') throw conflict('The envelope is not completed.');
    return pdfReply(await stampedPdf(sourceBytes(ctx, envelope), envelope), `${envelope.name}_signed.pdf`);
  });

  router.get('/api/signatures/:id/certificate', async (ctx) => {
    const envelope = envelopeOf(ctx);
    if (envelope.status !== 'completed') throw conflict('The envelope is not completed.');
    const events = storeOf(ctx).audit.filter((e) => e.envelope_id === envelope.id);
    return pdfReply(await certificatePdf(envelope, events), `${envelope.name}_certificate.pdf`);
  });

  // The signer's side: the token in the path is the only right, as in the mailed link.
  router.get('/api/signing/:token', (ctx) => {
    const { envelope, recipient } = signingOf(ctx);
    if (recipient.status !== 'viewed') {
      recipient.status = 'viewed';
      if (envelope.status === 'sent') envelope.status = 'viewed';
      audit(ctx, envelope, 'viewed', `Viewed by ${recipient.name}`);
    }
    const fields = envelope.fields.filter((f) => f.recipient_id === recipient.id);
    return { data: { envelope: { name: envelope.name }, recipient: { name: recipient.name }, fields: structuredClone(fields) } };
  });

  router.get('/api/signing/:token/pdf', (ctx) => {
    const { envelope } = signingOf(ctx);
    const bytes = sourceBytes(ctx, envelope);
    if (!bytes) throw notFound('The envelope has no document.');
    return Reply.bytes(200, bytes, 'application/pdf');
  });

  router.post('/api/signing/:token', (ctx) => {
    const { envelope, recipient } = signingOf(ctx);
    const body = ctx.body ?? {};
    const fields = envelope.fields.filter((f) => f.recipient_id === recipient.id);
    const values = body.fields && typeof body.fields === 'object' && !Array.isArray(body.fields) ? body.fields : {};
    const image = body.signature?.image_data ?? null;
    if (image !== null && !IMAGE_DATA.test(image)) throw invalid({ signature: ['The signature must be a PNG or JPEG image.'] });
    const kept = {};
    for (const field of fields) {
      if (IMAGE_TYPES.includes(field.type)) {
        if (field.required && !image) throw invalid({ signature: ['A signature is required.'] });
        continue;
      }
      const value = field.type === 'date_signed' ? new Date().toISOString().slice(0, 10) : values[field.id];
      if (value !== undefined && (typeof value !== 'string' || value.length > 500))
        throw invalid({ [`fields.${field.id}`]: ['The value is not valid.'] });
      if (field.required && !value && field.type !== 'checkbox') throw invalid({ [`fields.${field.id}`]: ['This field is required.'] });
      if (value) kept[field.id] = value;
    }
    recipient.signature = image ? { type: body.signature.type, image_data: image, font_name: body.signature.font_name ?? null } : null;
    recipient.values = kept;
    recipient.status = recipient.role === 'approver' ? 'approved' : 'signed';
    recipient.signed_at = now();
    const how = { draw: 'a drawn', type: 'a typed', upload: 'an uploaded' }[recipient.signature?.type] ?? 'no';
    audit(ctx, envelope, 'signed', `Signed by ${recipient.name} with ${how} signature`);
    const acting = envelope.recipients.filter((r) => r.role === 'signer' || r.role === 'approver');
    if (acting.every((r) => r.status === 'signed' || r.status === 'approved')) {
      envelope.status = 'completed';
      envelope.completed_at = now();
      audit(ctx, envelope, 'completed', 'All recipients have signed');
    } else {
      envelope.status = 'partially_signed';
      const next = envelope.recipients.find((r) => r.status === 'pending');
      if (envelope.signing_order === 'sequential' && next) {
        next.status = 'sent';
        mail(ctx, envelope, next, 'invitation');
      }
    }
    announce(ctx, 'ext_signatures_envelopes', envelope.id, 'updated');
    return { message: 'Signed' };
  });

  router.post('/api/signing/:token/decline', (ctx) => {
    const { envelope, recipient } = signingOf(ctx);
    const reason = text(ctx.body?.reason).slice(0, 1000);
    recipient.status = 'declined';
    recipient.declined_at = now();
    recipient.decline_reason = reason || null;
    envelope.status = 'declined';
    audit(ctx, envelope, 'declined', `Declined by ${recipient.name}${reason ? `: ${reason}` : ''}`);
    announce(ctx, 'ext_signatures_envelopes', envelope.id, 'updated');
    return { message: 'Declined' };
  });
}
