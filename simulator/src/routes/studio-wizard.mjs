// What the studio's brief wizard needs beyond the brief lists: reference
// files of a brief under both studio bases, and, under the developer base,
// creating, saving, name checks, submitting and deleting drafts. Attachments
// keep the workspace's limits: at most five per upload, 10 MB each.
import { ApiError, invalid, notFound } from '../http.mjs';

export const MESSAGING_CHANNELS = [
  { key: 'email', label: 'Email' },
  { key: 'sms', label: 'SMS' },
  { key: 'slack', label: 'Slack' },
];

const MAX_FILES = 5;
const MAX_BYTES = 10 * 1024 * 1024;
const now = () => new Date().toISOString();
const text = (v) => (typeof v === 'string' ? v.trim() : '');
const slug = (name) => `ext_${name.toLowerCase().replace(/[^a-z0-9]+/g, '_')}`;

const BASES = [
  { prefix: '/api/extension-builder', records: (ctx) => ctx.store('extensionBuilder').builds },
  { prefix: '/api/developer/studio', records: (ctx) => ctx.store('developerStudio').briefs },
];

let nextAttachment = 1;

function findIn(records, ctx) {
  const record = records.find((r) => r.id === Number(ctx.params.id));
  if (!record) throw notFound('No such brief.');
  return record;
}

export function register({ router }) {
  for (const { prefix, records } of BASES) {
    router.post(`${prefix}/:id/attachments`, (ctx) => {
      const record = findIn(records(ctx), ctx);
      const files = (ctx.body?.files ?? []).filter((f) => f.field === 'files[]');
      if (files.length === 0) throw invalid({ files: ['Choose at least one file.'] });
      if (files.length > MAX_FILES) throw invalid({ files: [`At most ${MAX_FILES} files per upload.`] });
      const large = files.find((f) => f.size > MAX_BYTES);
      if (large) throw invalid({ files: [`${large.filename} is over 10 MB.`] });
      record.attachments = [
        ...(record.attachments ?? []),
        ...files.map((f) => ({ id: nextAttachment++, name: f.filename, processing_status: 'pending' })),
      ];
      return { data: structuredClone(record.attachments) };
    });
    router.delete(`${prefix}/:id/attachments/:attachment`, (ctx) => {
      const record = findIn(records(ctx), ctx);
      const id = Number(ctx.params.attachment);
      if (!(record.attachments ?? []).some((a) => a.id === id)) throw notFound('No such attachment.');
      record.attachments = record.attachments.filter((a) => a.id !== id);
      return { data: structuredClone(record.attachments) };
    });
  }

  const dev = (ctx) => ctx.store('developerStudio');
  const briefOf = (ctx) => findIn(dev(ctx).briefs, ctx);

  router.post('/api/developer/studio/check-name', (ctx) => {
    const name = text(ctx.body?.name);
    if (!name) throw invalid({ name: ['The name field is required.'] });
    const id = slug(name);
    const taken = dev(ctx).briefs.some((b) => slug(b.name) === id) || dev(ctx).extensions.some((e) => e.extension_id === id);
    return { data: { available: !taken, extension_id: id } };
  });

  router.post('/api/developer/studio', (ctx) => {
    const name = text(ctx.body?.name);
    if (!name) throw invalid({ name: ['The name field is required.'] });
    const s = dev(ctx);
    const at = now();
    const id = Math.max(0, ...s.briefs.map((b) => b.id)) + 1;
    const extId = ctx.body?.developer_extension_id;
    const brief = {
      id,
      developer_extension_id: typeof extId === 'number' ? extId : null,
      name,
      description: typeof ctx.body?.description === 'string' ? ctx.body.description : '',
      build_mode: 'agent',
      status: 'drafting',
      status_label: 'Drafting',
      status_description: null,
      status_reason: null,
      budget_max: 50,
      budget_approved: null,
      cursor_pr_url: null,
      archived: false,
      brief: {},
      attachments: [],
      created_at: at,
      updated_at: at,
    };
    s.briefs.unshift(brief);
    return { data: structuredClone(brief) };
  });

  router.post('/api/developer/studio/:id/submit', (ctx) => {
    const brief = briefOf(ctx);
    if (brief.status !== 'drafting') throw new ApiError(422, { message: 'Only a draft can be submitted.' });
    const what = text(brief.brief?.what_it_does) || text(brief.description);
    if (!what) throw invalid({ what_it_does: ['Describe what the extension does.'] });
    Object.assign(brief, { status: 'planning', status_label: 'Planning', updated_at: now() });
    return { data: structuredClone(brief) };
  });
}
