// Form templates and submissions: designing, publishing and sharing, the
// access codes mailed to invited people, locking and finalising, a PDF of a
// submission, an uploaded source PDF with answers placed on its pages, and
// the deterministic stand-ins of the AI generator and the AI field mapping.
import { randomBytes } from 'node:crypto';
import { ApiError, invalid, notFound } from '../http.mjs';
import { Reply } from '../router.mjs';
import { channelOf } from './files.mjs';

const now = () => new Date().toISOString();
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const conflict = (message) => new ApiError(409, { message });
const text = (value) => (typeof value === 'string' ? value.trim() : '');
const object = (value) => (value && typeof value === 'object' && !Array.isArray(value) ? value : null);

const storeOf = (ctx) => ctx.store('forms');

function nextId(store, prefix) {
  store.nextId += 1;
  return `${prefix}-${store.nextId}`;
}

function announce(ctx, table, id, action) {
  const channel = channelOf(ctx.workspace, 'extension.ext_forms');
  ctx.sim.broadcast(ctx.workspace, channel, `.extension.data.${action}`, { table, record_id: id, action });
}

function templateOut(ctx, template) {
  const { pdf: _pdf, ...record } = template;
  return {
    ...structuredClone(record),
    field_count: template.fields.length,
    submission_count: storeOf(ctx).submissions.filter((s) => s.template_id === template.id && !s.test).length,
    portal_url: template.portal_token ? `${ctx.workspace.origin}/forms/${template.portal_token}` : null,
  };
}

function templateOf(ctx, id = ctx.params.id) {
  const template = storeOf(ctx).templates.find((t) => t.id === id);
  if (!template) throw notFound('Form template not found.');
  return template;
}

function fieldsOf(value) {
  if (value === undefined) return undefined;
  if (!Array.isArray(value) || value.some((f) => !object(f) || typeof f.type !== 'string'))
    throw invalid({ fields: ['Each field needs a type.'] });
  return structuredClone(value);
}

function settingsOf(value) {
  if (value === undefined) return undefined;
  if (!object(value)) throw invalid({ settings: ['The settings must be an object.'] });
  return structuredClone(value);
}

function coordinatesOf(value) {
  if (value === undefined || value === null) return value;
  if (!object(value)) throw invalid({ field_coordinates: ['The coordinates must be an object.'] });
  for (const entry of Object.values(value)) {
    const box = object(entry);
    if (!box || !['x', 'y', 'width', 'height'].every((k) => typeof box[k] === 'number' && box[k] >= 0 && box[k] <= 100))
      throw invalid({ field_coordinates: ['Each box needs x, y, width and height in percent.'] });
  }
  return structuredClone(value);
}

function newTemplate(ctx, body) {
  const store = storeOf(ctx);
  const id = nextId(store, 'ft');
  return {
    id,
    name: text(body.name) || 'Untitled Form',
    description: typeof body.description === 'string' ? body.description : null,
    form_reference: `FRM-${String(store.nextId).padStart(4, '0')}`,
    status: 'draft',
    version: 1,
    fields: fieldsOf(body.fields) ?? [],
    settings: settingsOf(body.settings) ?? { column_layout: '1' },
    source_type: 'designed',
    source_pdf_path: null,
    source_pdf_pages: null,
    field_coordinates: null,
    portal_token: `pt-${randomBytes(6).toString('hex')}`,
    access_type: 'public',
    access_recipients: [],
    updated_at: now(),
    pdf: null,
  };
}

function submissionOut(ctx, submission, withFields = false) {
  const template = storeOf(ctx).templates.find((t) => t.id === submission.template_id);
  const out = { ...structuredClone(submission), template_name: template?.name ?? null };
  if (withFields) out.template_fields = structuredClone(template?.fields ?? []);
  return out;
}

function submissionOf(ctx) {
  const submission = storeOf(ctx).submissions.find((s) => s.id === ctx.params.id);
  if (!submission) throw notFound('Submission not found.');
  return submission;
}

// What the generator understands: a word of the prompt names a field of this type and label.
const VOCABULARY = {
  name: ['text_field', 'Full Name'],
  email: ['text_field', 'Email'],
  phone: ['text_field', 'Phone'],
  address: ['textarea', 'Address'],
  notes: ['textarea', 'Notes'],
  comments: ['textarea', 'Comments'],
  age: ['number', 'Age'],
  quantity: ['number', 'Quantity'],
  date: ['date', 'Date'],
  signature: ['signature', 'Signature'],
  agree: ['checkbox', 'I agree'],
  rating: ['radio_group', 'Rating'],
  photo: ['file_upload', 'Photo'],
  department: ['department_picker', 'Department'],
  contact: ['contact_picker', 'Contact'],
};
const OPTION_TYPES = ['select', 'autocomplete', 'radio_group', 'checkbox_group'];

function generated(prompt) {
  const words = prompt.toLowerCase().match(/[a-z]+/g) ?? [];
  const seen = new Set();
  const fields = [];
  for (const word of words) {
    const key = word.endsWith('s') && !VOCABULARY[word] ? word.slice(0, -1) : word;
    if (!VOCABULARY[key] || seen.has(key)) continue;
    seen.add(key);
    const [type, label] = VOCABULARY[key];
    const options = OPTION_TYPES.includes(type) ? [1, 2, 3].map((n) => ({ value: `option_${n}`, label: `Option ${n}` })) : [];
    fields.push({
      id: `field_ai${String(fields.length).padStart(6, '0')}`,
      type,
      label,
      placeholder: '',
      help_text: '',
      required: key === 'name' || key === 'email',
      order: fields.length,
      width: 'full',
      options,
      default_value: null,
      validation: {},
      props: {},
    });
  }
  const title = (prompt.match(/[A-Za-z]+/g) ?? []).slice(0, 3).join(' ');
  return {
    fields,
    name: title ? `${title[0].toUpperCase()}${title.slice(1)} Form` : 'Generated Form',
    description: `Generated from: ${prompt}`,
  };
}

/** Boxes down the left of page 1 in field order, wrapping onto the right half. */
function mappedCoordinates(fields) {
  const out = {};
  fields.forEach((field, i) => {
    const column = Math.floor(i / 14) % 2;
    out[field.id] = {
      page: 1,
      x: column === 0 ? 10 : 55,
      y: 10 + (i % 14) * 6,
      width: 35,
      height: 3,
      source: 'form_field',
      label: field.label ?? field.id,
      fontSize: 9,
      align: 'left',
      textCase: 'none',
      overflow: 'crop',
    };
  });
  return out;
}

const answerText = (value) => {
  if (value === null || value === undefined || value === '') return '-';
  if (typeof value === 'boolean') return value ? 'Yes' : 'No';
  if (Array.isArray(value)) return value.join(', ');
  if (typeof value === 'object') return value.name ?? value.type ?? 'attached';
  return String(value);
};
const printable = (value) => String(value).replace(/[^\x20-\x7e]/g, '?');

async function submissionPdf(ctx, submission) {
  // Loaded on first use: most runs never draw a PDF, and every run would pay its load.
  const { PDFDocument, StandardFonts } = await import('pdf-lib');
  const template = storeOf(ctx).templates.find((t) => t.id === submission.template_id);
  const pdf = await PDFDocument.create();
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  const page = pdf.addPage([595, 842]);
  let y = 790;
  const line = (value, size = 11) => {
    page.drawText(printable(value).slice(0, 90), { x: 50, y, size, font });
    y -= size + 9;
  };
  line(`${template?.name ?? 'Form'} ${submission.submission_reference}`, 16);
  for (const field of template?.fields ?? []) {
    if (y < 60 || field.type === 'paragraph' || field.type === 'section_divider') continue;
    line(`${field.label ?? field.id}: ${answerText(submission.responses?.[field.id])}`);
  }
  return Buffer.from(await pdf.save());
}

async function pageCount(bytes) {
  const { PDFDocument } = await import('pdf-lib');
  try {
    return (await PDFDocument.load(bytes)).getPageCount();
  } catch {
    return null;
  }
}

function bindingMatches(template, query) {
  const extension = query.get('bound_extension_id');
  if (!extension) return true;
  const entity = query.get('bound_entity_type');
  const bindings = Array.isArray(template.settings?.extension_bindings) ? template.settings.extension_bindings : [];
  return bindings.some((b) => {
    if (b.extension_id !== extension || (entity && b.entity_type && b.entity_type !== entity)) return false;
    for (const [key, value] of query) {
      const m = /^conditions\[(.+)\]$/.exec(key);
      const allowed = m ? b.conditions?.[m[1]] : null;
      if (Array.isArray(allowed) && allowed.length && !allowed.includes(value)) return false;
    }
    return true;
  });
}

// Forms-aware modules and their record fields, as installed modules announce them.
const FORMS_EXTENSIONS = [
  {
    extension_id: 'ext_trades',
    name: 'Trades',
    icon: 'mdi-hammer-wrench',
    forms_conditions: {
      job: {
        label: 'Job',
        conditions: {
          job_type: {
            label: 'Job type',
            options: [
              { value: 'install', label: 'Installation' },
              { value: 'repair', label: 'Repair' },
            ],
          },
        },
      },
    },
  },
  { extension_id: 'ext_workshop', name: 'Workshop', icon: 'mdi-car-wrench', forms_conditions: {} },
];
const FIELD_TYPES = [
  { extension_id: 'ext_trades', extension_name: 'Trades', type: 'ext_trades_job_number', label: 'Job number' },
  { extension_id: 'ext_trades', extension_name: 'Trades', type: 'ext_trades_customer_name', label: 'Customer name' },
  { extension_id: 'ext_workshop', extension_name: 'Workshop', type: 'ext_workshop_plate', label: null },
];

const teamHit = (user) => ({ id: user.id, name: user.name, email: user.email });

export function register({ router }) {
  router.get('/api/users/team', (ctx) => {
    const search = text(ctx.query.get('search')).toLowerCase();
    const limit = Math.min(100, Math.max(1, Number.parseInt(ctx.query.get('limit') ?? '20', 10) || 20));
    const hits = ctx.workspace.users.filter((u) => !search || `${u.name} ${u.email}`.toLowerCase().includes(search));
    return { data: hits.slice(0, limit).map(teamHit) };
  });

  router.get('/api/forms-templates', (ctx) => {
    const search = text(ctx.query.get('search')).toLowerCase();
    const status = ctx.query.get('status');
    const rows = storeOf(ctx)
      .templates.filter((t) => !search || `${t.name} ${t.form_reference}`.toLowerCase().includes(search))
      .filter((t) => !status || t.status === status)
      .filter((t) => bindingMatches(t, ctx.query))
      .sort((a, b) => b.updated_at.localeCompare(a.updated_at));
    return { data: rows.map((t) => templateOut(ctx, t)) };
  });

  router.post('/api/forms-templates', (ctx) => {
    const template = newTemplate(ctx, object(ctx.body) ?? {});
    storeOf(ctx).templates.push(template);
    announce(ctx, 'ext_forms_templates', template.id, 'created');
    return Reply.json(201, { data: templateOut(ctx, template) });
  });

  router.get('/api/forms-templates/:id', (ctx) => ({ data: templateOut(ctx, templateOf(ctx)) }));

  router.put('/api/forms-templates/:id', (ctx) => {
    const template = templateOf(ctx);
    const body = object(ctx.body) ?? {};
    if ('name' in body) template.name = text(body.name) || 'Untitled Form';
    if ('description' in body) template.description = typeof body.description === 'string' ? body.description : null;
    const fields = fieldsOf(body.fields);
    if (fields) template.fields = fields;
    const settings = settingsOf(body.settings);
    if (settings) template.settings = settings;
    if ('field_coordinates' in body) template.field_coordinates = coordinatesOf(body.field_coordinates);
    if ('source_type' in body && ['designed', 'imported'].includes(body.source_type)) template.source_type = body.source_type;
    if ('source_pdf_path' in body && body.source_pdf_path === null) {
      template.source_pdf_path = null;
      template.source_pdf_pages = null;
      template.pdf = null;
    }
    template.version += 1;
    template.updated_at = now();
    announce(ctx, 'ext_forms_templates', template.id, 'updated');
    return { data: templateOut(ctx, template) };
  });

  router.delete('/api/forms-templates/:id', (ctx) => {
    const store = storeOf(ctx);
    const template = templateOf(ctx);
    store.templates = store.templates.filter((t) => t !== template);
    announce(ctx, 'ext_forms_templates', template.id, 'deleted');
    return Reply.json(204, null);
  });

  const transition = (path, change) =>
    router.post(`/api/forms-templates/:id/${path}`, (ctx) => {
      const template = templateOf(ctx);
      change(template);
      template.updated_at = now();
      announce(ctx, 'ext_forms_templates', template.id, 'updated');
      return { data: templateOut(ctx, template) };
    });
  transition('publish', (t) => {
    if (t.fields.length === 0) throw invalid({ fields: ['A form needs at least one field to be published.'] });
    t.status = 'published';
  });
  transition('archive', (t) => {
    if (t.status !== 'published') throw conflict('Only a published form can be archived.');
    t.status = 'archived';
  });

  router.post('/api/forms-templates/:id/duplicate', (ctx) => {
    const source = templateOf(ctx);
    const copy = newTemplate(ctx, {
      name: `${source.name} (Copy)`,
      description: source.description,
      fields: source.fields,
      settings: source.settings,
    });
    copy.field_coordinates = structuredClone(source.field_coordinates);
    storeOf(ctx).templates.push(copy);
    announce(ctx, 'ext_forms_templates', copy.id, 'created');
    return Reply.json(201, { data: templateOut(ctx, copy) });
  });

  router.put('/api/forms-templates/:id/share', (ctx) => {
    const template = templateOf(ctx);
    const body = object(ctx.body) ?? {};
    const type = body.access_type === 'otp' ? 'private' : body.access_type;
    if (!['public', 'private'].includes(type)) throw invalid({ access_type: ['The access type must be public or private.'] });
    const recipients = Array.isArray(body.access_recipients) ? body.access_recipients : [];
    if (recipients.some((r) => !object(r) || !EMAIL.test(text(r.email))))
      throw invalid({ access_recipients: ['Each recipient needs a valid e-mail address.'] });
    template.access_type = type;
    template.access_recipients = recipients.map((r) => ({
      email: text(r.email),
      sent_at: typeof r.sent_at === 'string' ? r.sent_at : null,
    }));
    template.updated_at = now();
    return { data: templateOut(ctx, template) };
  });

  router.post('/api/forms-templates/:id/send-code', (ctx) => {
    const template = templateOf(ctx);
    const email = text(ctx.body?.email);
    if (!EMAIL.test(email)) throw invalid({ email: ['A valid e-mail address is required.'] });
    const code = String(randomBytes(4).readUInt32BE() % 1_000_000).padStart(6, '0');
    storeOf(ctx).outbox.push({
      kind: 'form_access_code',
      workspace: ctx.workspace.slug,
      template_id: template.id,
      to: email,
      subject: `Your access code for ${template.name}`,
      code,
      link: `${ctx.workspace.origin}/forms/${template.portal_token}`,
      sent_at: now(),
    });
    const recipient = template.access_recipients.find((r) => r.email === email);
    if (recipient) recipient.sent_at = now();
    return Reply.json(204, null);
  });

  router.post('/api/forms-templates/:id/store-pdf', async (ctx) => {
    const template = templateOf(ctx);
    const part = Array.isArray(ctx.body?.files) ? ctx.body.files.find((f) => f.field === 'pdf') : undefined;
    if (!part) throw invalid({ pdf: ['The pdf field is required.'] });
    const pages = part.bytes.subarray(0, 5).toString('latin1') === '%PDF-' ? await pageCount(part.bytes) : null;
    if (!pages) throw invalid({ pdf: ['The file must be a readable PDF.'] });
    const name = (part.filename || 'form.pdf').replace(/[^\w.-]+/g, '_');
    template.pdf = Buffer.from(part.bytes);
    template.source_pdf_path = `forms/${template.id}/${name}`;
    template.source_pdf_pages = pages;
    template.updated_at = now();
    return Reply.json(204, null);
  });

  router.get('/api/forms-templates/:id/pdf-preview', (ctx) => {
    const template = templateOf(ctx);
    if (!template.pdf) throw notFound('This form has no PDF.');
    return Reply.bytes(200, template.pdf, 'application/pdf');
  });

  router.post('/api/forms-templates/:id/map-fields-to-pdf', (ctx) => {
    const template = templateOf(ctx);
    if (!template.pdf) throw conflict('Upload a PDF before mapping fields.');
    const fields = Array.isArray(ctx.body?.fields) ? ctx.body.fields.filter((f) => object(f) && f.id) : [];
    if (fields.length === 0) throw invalid({ fields: ['There are no fields to map.'] });
    return { data: { field_coordinates: mappedCoordinates(fields) } };
  });

  router.post('/api/forms-ai/generate', (ctx) => {
    const prompt = text(ctx.body?.prompt);
    if (!prompt) throw invalid({ prompt: ['Describe the form you need.'] });
    return { data: generated(prompt) };
  });

  router.get('/api/forms-extensions', () => ({ data: structuredClone(FORMS_EXTENSIONS) }));
  router.get('/api/forms-field-types', () => ({ data: { extensions: structuredClone(FIELD_TYPES) } }));

  router.get('/api/mcp-gateway/servers', (ctx) => ({
    data: ctx.store('mcp').servers.map((s) => ({ id: s.id, name: s.display_name ?? s.name })),
  }));
  router.get('/api/mcp-gateway/servers/:id/tools', (ctx) => {
    const server = ctx.store('mcp').servers.find((s) => s.id === ctx.params.id);
    if (!server) throw notFound('MCP server not found.');
    const tools = server.data?.capabilities?.tools ?? [];
    return { data: tools.map((t) => ({ name: t.name, description: t.description ?? '' })) };
  });

  router.get('/api/forms-submissions', (ctx) => {
    const q = ctx.query;
    const search = text(q.get('search')).toLowerCase();
    const limit = Math.min(200, Math.max(1, Number.parseInt(q.get('limit') ?? '100', 10) || 100));
    const store = storeOf(ctx);
    const rows = store.submissions
      .filter((s) => !s.test)
      .filter((s) => !q.get('template_id') || s.template_id === q.get('template_id'))
      .filter((s) => ['extension_id', 'entity_type', 'entity_id'].every((k) => !q.get(k) || String(s[k] ?? '') === q.get(k)))
      .map((s) => submissionOut(ctx, s))
      .filter((s) => !search || `${s.template_name} ${s.submission_reference} ${s.submitted_by_name}`.toLowerCase().includes(search))
      .sort((a, b) => b.created_at.localeCompare(a.created_at) || b.id.localeCompare(a.id, 'en', { numeric: true }));
    return { data: rows.slice(0, limit) };
  });

  router.post('/api/forms-submissions', (ctx) => {
    const body = object(ctx.body) ?? {};
    const template = storeOf(ctx).templates.find((t) => t.id === String(body.template_id ?? ''));
    if (!template) throw invalid({ template_id: ['The form does not exist.'] });
    if (!object(body.responses)) throw invalid({ responses: ['The responses must be an object.'] });
    const store = storeOf(ctx);
    const id = nextId(store, 'fs');
    const submission = {
      id,
      template_id: template.id,
      submission_reference: `SUB-${String(store.nextId).padStart(4, '0')}`,
      status: 'submitted',
      locked_at: null,
      submitted_by_name: ctx.user.name,
      created_at: now(),
      responses: structuredClone(body.responses),
      test: body.test === true,
    };
    for (const key of ['extension_id', 'entity_type', 'entity_id']) if (body[key] != null) submission[key] = String(body[key]);
    store.submissions.push(submission);
    announce(ctx, 'ext_forms_submissions', id, 'created');
    return Reply.json(201, { data: submissionOut(ctx, submission, true) });
  });

  router.get('/api/forms-submissions/:id', (ctx) => ({ data: submissionOut(ctx, submissionOf(ctx), true) }));

  router.put('/api/forms-submissions/:id', (ctx) => {
    const submission = submissionOf(ctx);
    if (submission.status !== 'submitted') throw conflict('This submission can no longer be edited.');
    if (!object(ctx.body?.responses)) throw invalid({ responses: ['The responses must be an object.'] });
    submission.responses = structuredClone(ctx.body.responses);
    announce(ctx, 'ext_forms_submissions', submission.id, 'updated');
    return { data: { responses: structuredClone(submission.responses) } };
  });

  const step = (path, change) =>
    router.post(`/api/forms-submissions/:id/${path}`, (ctx) => {
      const submission = submissionOf(ctx);
      change(submission);
      announce(ctx, 'ext_forms_submissions', submission.id, 'updated');
      return { data: { status: submission.status, locked_at: submission.locked_at } };
    });
  step('lock', (s) => {
    s.locked_at = now();
    if (s.status !== 'finalized') s.status = 'locked';
  });
  step('unlock', (s) => {
    if (s.status !== 'locked') throw conflict('Only a locked submission can be unlocked.');
    s.status = 'submitted';
    s.locked_at = null;
  });
  step('finalize', (s) => {
    if (s.status === 'finalized') throw conflict('This submission is already finalized.');
    s.status = 'finalized';
  });

  router.get('/api/forms-submissions/:id/pdf', (ctx) => {
    const submission = submissionOf(ctx);
    return { data: { pdf_url: `${ctx.workspace.origin}/api/forms-submissions/${submission.id}/export-pdf` } };
  });
  router.get('/api/forms-submissions/:id/export-pdf', async (ctx) => {
    const submission = submissionOf(ctx);
    const bytes = await submissionPdf(ctx, submission);
    return Reply.bytes(200, bytes, 'application/pdf', {
      'Content-Disposition': `attachment; filename="${submission.submission_reference}.pdf"`,
    });
  });
}

/** The forms index of the explorer: every template by name. */
export function formsIndexItems(store) {
  return store.templates.map((t) => ({ id: t.id, display_name: t.name, status: t.status }));
}
