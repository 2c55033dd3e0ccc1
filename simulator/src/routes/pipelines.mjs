// Sales deals and hiring candidates: pipelines with their stages, a stage's
// page of cards, moves, and the record itself. Both families are one set of
// routes set up by a family table. Every change is announced on the tenant
// channel of the family (a list row) and on the record's own channel, as the
// server does.
import { ApiError, invalid, notFound } from '../http.mjs';
import { metaPage } from '../paging.mjs';
import { tenantKey } from '../realtime/channels.mjs';

const text = (v) => (typeof v === 'string' ? v.trim() : '');
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const sameId = (a, b) => a != null && b != null && String(a) === String(b);

const FAMILIES = [
  {
    pipelines: '/api/pipelines',
    records: '/api/deals',
    channel: 'deals',
    event: 'deal',
    noun: 'deal',
    list: (ctx) => ctx.store('records').deals,
    pipelineList: (ctx) => ctx.store('deals').pipelines,
    stageList: (ctx) => ctx.store('deals'),
    stageKey: 'stages',
    newId: (ctx) => `deal-${++ctx.store('deals').nextId}`,
    display: (r) => text(r.name) || text(r.company) || text(r.data?.name) || 'Untitled deal',
  },
  {
    pipelines: '/api/hr-pipelines',
    records: '/api/hr',
    channel: 'hiring_candidates',
    event: 'hiring_candidate',
    noun: 'candidate',
    list: (ctx) => ctx.store('deals').candidates,
    pipelineList: (ctx) => ctx.store('deals').hrPipelines,
    stageList: (ctx) => ctx.store('deals'),
    stageKey: 'hrStages',
    newId: (ctx) => `cand-${++ctx.store('deals').nextId}`,
    display: (r) => text(r.name) || text(r.data?.name) || 'Unnamed candidate',
  },
];

/** A card and list row: the record without its heavy parts. */
function displayEntry(record, stages) {
  const { activity: _a, data: _d, key_contacts: _k, documents: _f, history: _h, ...row } = record;
  const stage = stages.find((s) => sameId(s.id, record.stage_id));
  return {
    ...row,
    stage: stage ? { id: stage.id, name: stage.name, color: stage.color } : null,
    stage_name: stage?.name ?? null,
    stage_color: stage?.color ?? null,
  };
}

function registerFamily(router, channels, f) {
  const stagesOf = (ctx) => f.stageList(ctx)[f.stageKey];
  const announce = (ctx, record, event) => {
    const entry = displayEntry(record, stagesOf(ctx));
    const tenant = `private-tenant.${tenantKey(ctx.workspace.tenant)}.${f.channel}`;
    if (event === 'deleted') {
      ctx.sim.broadcast(ctx.workspace, tenant, `${f.event}.deleted`, { id: record.id });
      return;
    }
    ctx.sim.broadcast(ctx.workspace, tenant, `${f.event}.${event}`, { display_entry: entry });
    if (event === 'updated') {
      ctx.sim.broadcast(ctx.workspace, `private-${f.event}.${record.id}`, `${f.event}.updated`, {
        display_entry: entry,
        data: structuredClone(record.data ?? {}),
        key_contacts: structuredClone(record.key_contacts ?? []),
        activity: structuredClone(record.activity ?? []),
      });
    }
  };
  const findPipeline = (ctx) => {
    const found = f.pipelineList(ctx).find((p) => sameId(p.id, ctx.params.id));
    if (!found) throw notFound('No such pipeline.');
    return found;
  };
  const pipelineStages = (ctx, pipeline) =>
    stagesOf(ctx)
      .filter((s) => sameId(s.pipeline_id, pipeline.id))
      .sort((a, b) => a.display_order - b.display_order);
  const find = (ctx) => {
    const found = f.list(ctx).find((r) => sameId(r.id, ctx.params.id));
    if (!found) throw notFound(`No such ${f.noun}.`);
    return found;
  };
  const full = (ctx, record) => ({
    ...displayEntry(record, stagesOf(ctx)),
    data: record.data ?? {},
    key_contacts: record.key_contacts ?? [],
    activity: record.activity ?? [],
  });

  channels.allow((name, { workspace }) => {
    const m = new RegExp(`^${f.event}\\.(.+)$`).exec(name);
    if (!m || !workspace?.store.records) return null;
    const ctx = { store: (area) => workspace.store[area] };
    return f.list(ctx).some((r) => sameId(r.id, m[1])) ? 'allow' : 'deny';
  });

  router.get(f.pipelines, (ctx) => ({ data: f.pipelineList(ctx) }));
  router.get(`${f.pipelines}/:id`, (ctx) => {
    const pipeline = findPipeline(ctx);
    return { data: { ...pipeline, stages: pipelineStages(ctx, pipeline) } };
  });
  router.get(`${f.pipelines}/:id/stages`, (ctx) => ({ data: pipelineStages(ctx, findPipeline(ctx)) }));

  router.post(f.pipelines, (ctx) => {
    const store = f.stageList(ctx);
    const name = text(ctx.body.name);
    if (!name) throw invalid({ name: ['The name field is required.'] });
    const pipeline = {
      id: ++store.nextId,
      name,
      is_default: false,
      currency: 'GBP',
      data: { ...(isObject(ctx.body.data) ? ctx.body.data : {}), name },
    };
    f.pipelineList(ctx).push(pipeline);
    for (const [i, s] of (Array.isArray(ctx.body.stages) ? ctx.body.stages : []).entries()) {
      const stageName = text(s?.name) || 'Stage';
      const data = isObject(s?.data) ? s.data : {};
      stagesOf(ctx).push({
        id: ++store.nextId,
        pipeline_id: pipeline.id,
        name: stageName,
        color: data.color ?? '#9E9E9E',
        text_color: '#FFFFFF',
        win_probability: 0,
        display_order: i,
        is_terminal: Boolean(s?.is_terminal),
        data: { ...data, name: stageName },
      });
    }
    return { data: { ...pipeline, stages: pipelineStages(ctx, pipeline) } };
  });
  router.put(`${f.pipelines}/:id`, (ctx) => {
    const pipeline = findPipeline(ctx);
    if (ctx.body.name !== undefined) {
      const name = text(ctx.body.name);
      if (!name) throw invalid({ name: ['The name field is required.'] });
      pipeline.name = name;
    }
    if (isObject(ctx.body.data)) pipeline.data = { ...pipeline.data, ...ctx.body.data };
    const wantsDefault = ctx.body.data?.is_default ?? ctx.body.is_default;
    if (wantsDefault === true) for (const p of f.pipelineList(ctx)) p.is_default = p === pipeline;
    return { data: pipeline };
  });
  router.delete(`${f.pipelines}/:id`, (ctx) => {
    const pipeline = findPipeline(ctx);
    const list = f.pipelineList(ctx);
    list.splice(list.indexOf(pipeline), 1);
    const store = f.stageList(ctx);
    store[f.stageKey] = stagesOf(ctx).filter((s) => !sameId(s.pipeline_id, pipeline.id));
    return { data: null };
  });
  router.post(`${f.pipelines}/:id/stages`, (ctx) => {
    const pipeline = findPipeline(ctx);
    const name = text(ctx.body.name);
    if (!name) throw invalid({ name: ['The name field is required.'] });
    const data = isObject(ctx.body.data) ? ctx.body.data : {};
    const last = pipelineStages(ctx, pipeline).at(-1);
    const stage = {
      id: ++f.stageList(ctx).nextId,
      pipeline_id: pipeline.id,
      name,
      color: data.color ?? '#607D8B',
      text_color: '#FFFFFF',
      win_probability: 0,
      display_order: (last?.display_order ?? -1) + 1,
      is_terminal: false,
      data: { ...data, name },
    };
    stagesOf(ctx).push(stage);
    return { data: stage };
  });
  // The whole list at once: every stage of the pipeline takes its row.
  router.put(`${f.pipelines}/:id/stages`, (ctx) => {
    const pipeline = findPipeline(ctx);
    const rows = ctx.body.stages;
    if (!Array.isArray(rows)) throw invalid({ stages: ['The stages field must be a list.'] });
    const own = pipelineStages(ctx, pipeline);
    for (const row of rows) {
      const stage = own.find((s) => sameId(s.id, row?.id));
      if (!stage) throw invalid({ stages: [`Stage ${row?.id} is not in this pipeline.`] });
      const name = text(row.name);
      if (row.name !== undefined && !name) throw invalid({ stages: ['A stage needs a name.'] });
      for (const key of ['color', 'text_color', 'win_probability', 'display_order', 'is_terminal'])
        if (row[key] !== undefined) stage[key] = row[key];
      if (name) stage.name = name;
      if (isObject(row.data)) stage.data = { ...row.data, name: stage.name };
    }
    return { data: pipelineStages(ctx, pipeline) };
  });
  router.delete(`${f.pipelines}/:id/stages/:stage`, (ctx) => {
    const pipeline = findPipeline(ctx);
    const store = f.stageList(ctx);
    const before = store[f.stageKey].length;
    store[f.stageKey] = store[f.stageKey].filter((s) => !(sameId(s.pipeline_id, pipeline.id) && sameId(s.id, ctx.params.stage)));
    if (store[f.stageKey].length === before) throw notFound('No such stage.');
    return { data: null };
  });

  router.get(`${f.records}/stage/:stage`, (ctx) => {
    const stage = stagesOf(ctx).find((s) => sameId(s.id, ctx.params.stage));
    if (!stage) throw notFound('No such stage.');
    const rows = f
      .list(ctx)
      .filter((r) => r.is_active !== false && sameId(r.stage_id, stage.id))
      .map((r) => displayEntry(r, stagesOf(ctx)));
    // the call centre also needs whom to call and how often they were called
    if (ctx.query.get('for_calling') === '1') {
      const full = new Map(f.list(ctx).map((r) => [String(r.id), r]));
      for (const row of rows) {
        const r = full.get(String(row.id));
        row.key_contacts = structuredClone(r.key_contacts ?? []);
        for (const key of ['call_count', 'last_called_at', 'next_callback_at']) row[key] = r[key] ?? null;
      }
    }
    return metaPage(rows, ctx.query, { perPage: 50 });
  });

  router.post(`${f.records}/:id/move`, (ctx) => {
    const record = find(ctx);
    const target = stagesOf(ctx).find((s) => sameId(s.id, ctx.body.stage_id));
    if (!target) throw invalid({ stage_id: ['The selected stage is invalid.'] });
    record.stage_id = target.id;
    record.pipeline_id = target.pipeline_id;
    record.updated_at = new Date().toISOString();
    announce(ctx, record, 'updated');
    return { data: full(ctx, record) };
  });

  router.post(f.records, (ctx) => {
    const body = isObject(ctx.body) ? ctx.body : {};
    const data = isObject(body.data) ? structuredClone(body.data) : {};
    const pipeline = f.pipelineList(ctx).find((p) => sameId(p.id, body.pipeline_id)) ?? f.pipelineList(ctx).find((p) => p.is_default);
    if (!pipeline) throw invalid({ pipeline_id: ['The selected pipeline is invalid.'] });
    const stages = pipelineStages(ctx, pipeline);
    const stage = body.stage_id == null ? stages[0] : stages.find((s) => sameId(s.id, body.stage_id));
    if (!stage) throw invalid({ stage_id: ['The selected stage is invalid.'] });
    const now = new Date().toISOString();
    const record = {
      id: f.newId(ctx),
      name: text(body.name) || text(data.name),
      company: text(data.company) || null,
      email: text(data.email) || null,
      phone: text(data.phone) || null,
      value: Number.isFinite(Number(data.value)) && data.value !== '' && data.value != null ? Number(data.value) : null,
      role_title: text(data.role_title) || null,
      current_company: text(data.current_company) || null,
      pipeline_id: pipeline.id,
      stage_id: stage.id,
      is_active: true,
      can_edit_share: true,
      created_at: now,
      updated_at: now,
      key_contacts: Array.isArray(body.key_contacts) ? structuredClone(body.key_contacts) : [],
      activity: [],
      documents: [],
      data,
    };
    record.display_name = f.display(record);
    record.sort_key = record.display_name.toLowerCase();
    f.list(ctx).push(record);
    announce(ctx, record, 'created');
    return { data: full(ctx, record) };
  });

  router.get(`${f.records}/:id`, (ctx) => ({ data: full(ctx, find(ctx)) }));

  // Versions: every change keeps what the record was before it.
  const remember = (ctx, record, summary) => {
    const { history: _h, documents: _d, ...before } = structuredClone(record);
    record.history ??= [];
    record.history.push({
      id: record.history.length + 1,
      created_at: new Date().toISOString(),
      change_summary: summary,
      user: { name: ctx.user.name },
      snapshot: before,
    });
  };
  router.get(`${f.records}/:id/history`, (ctx) => ({
    data: [...(find(ctx).history ?? [])].reverse().map(({ snapshot: _s, ...version }) => structuredClone(version)),
  }));
  router.post(`${f.records}/:id/restore`, (ctx) => {
    const record = find(ctx);
    const version = (record.history ?? []).find((v) => sameId(v.id, ctx.body?.history_id));
    if (!version) throw invalid({ history_id: ['No such version.'] });
    remember(ctx, record, `Restored version ${version.id}`);
    const { history, documents } = record;
    for (const key of Object.keys(record)) delete record[key];
    Object.assign(record, structuredClone(version.snapshot), { history, documents, updated_at: new Date().toISOString() });
    announce(ctx, record, 'updated');
    return { data: full(ctx, record) };
  });

  router.post(`${f.records}/:id/share`, (ctx) => {
    const record = find(ctx);
    if (record.can_edit_share === false) throw new ApiError(403, { message: `You may not change who sees this ${f.noun}.` });
    const body = isObject(ctx.body) ? ctx.body : {};
    const everyone = Boolean(body.is_shared_with_everyone);
    const ids = Array.isArray(body.shared_with) ? body.shared_with.map((u) => String(u?.id ?? u)) : [];
    record.is_shared_with_everyone = everyone;
    record.shared_with = everyone
      ? []
      : ctx.workspace.users.filter((u) => ids.includes(String(u.id))).map((u) => ({ id: u.id, name: u.name, email: u.email }));
    // the one who shares keeps seeing it
    if (!everyone && !record.shared_with.some((u) => sameId(u.id, ctx.user.id)))
      record.shared_with.push({ id: ctx.user.id, name: ctx.user.name, email: ctx.user.email });
    announce(ctx, record, 'updated');
    return { data: full(ctx, record) };
  });

  router.put(`${f.records}/:id`, (ctx) => {
    const record = find(ctx);
    const body = isObject(ctx.body) ? ctx.body : {};
    remember(ctx, record, `Updated ${Object.keys(body).join(', ') || 'nothing'}`);
    if (isObject(body.data)) {
      record.data = structuredClone(body.data);
      for (const key of ['name', 'company', 'email', 'phone', 'role_title', 'current_company']) {
        if (typeof record.data[key] === 'string') record[key] = record.data[key].trim() || null;
      }
      if (record.data.value !== undefined) record.value = Number(record.data.value) || null;
    }
    if (Array.isArray(body.key_contacts)) record.key_contacts = structuredClone(body.key_contacts);
    if (typeof body.is_active === 'boolean') record.is_active = body.is_active;
    record.display_name = f.display(record);
    record.updated_at = new Date().toISOString();
    announce(ctx, record, 'updated');
    return { data: full(ctx, record) };
  });

  // Deleting marks the record inactive: it leaves the board.
  router.delete(`${f.records}/:id`, (ctx) => {
    const record = find(ctx);
    if (record.is_active === false) throw new ApiError(422, { message: `This ${f.noun} is already inactive.` });
    record.is_active = false;
    record.updated_at = new Date().toISOString();
    announce(ctx, record, 'deleted');
    return { data: null };
  });
}

export function register({ router, channels }) {
  // The deal field schema, before the family's /api/deals/:id.
  router.get('/api/deals', (ctx) => {
    if (!ctx.query.get('_schema')) throw notFound('Ask with _schema=1.');
    return { schema: ctx.store('deals').schema };
  });
  router.put('/api/deals/schema', (ctx) => {
    const fields = ctx.body?.schema?.fields;
    if (!Array.isArray(fields) || fields.some((f) => !isObject(f) || !text(f.key)))
      throw invalid({ 'schema.fields': ['Every field needs a key.'] });
    ctx.store('deals').schema = { fields: structuredClone(fields) };
    return { schema: ctx.store('deals').schema };
  });
  // Mails of a deal's addresses (its own and its key contacts') found in the connected inboxes.
  router.get('/api/deals/:id/emails', (ctx) => {
    const deal = ctx.store('records').deals.find((r) => sameId(r.id, ctx.params.id));
    if (!deal) throw notFound('No such deal.');
    const addresses = [deal.email, deal.data?.email, ...(deal.key_contacts ?? []).map((k) => k?.email)]
      .map((a) => text(a).toLowerCase())
      .filter((a, i, all) => a && all.indexOf(a) === i);
    const mails = addresses.flatMap((address, a) =>
      Array.from({ length: a === 0 ? 30 : 2 }, (_, i) => ({
        id: `dm-${deal.id}-${a}-${i + 1}`,
        provider: 'google',
        inbox_id: 'inbox-1',
        inbox_name: 'Google',
        folder_id: 'INBOX',
        provider_message_id: `dpm-${deal.id}-${a}-${i + 1}`,
        subject: `${deal.name || 'Deal'} · message ${i + 1}`,
        from_name: '',
        from_email: address,
        date: new Date(Date.UTC(2026, 0, 31 - i, 9)).toISOString(),
        body_preview: `Message ${i + 1}`,
        has_attachments: false,
      })),
    );
    return metaPage(mails, ctx.query, { perPage: 25 });
  });
  for (const family of FAMILIES) registerFamily(router, channels, family);

  // A candidate's documents, by folder.
  const FOLDERS = ['cv', 'contracts', 'assessments', 'references', 'other'];
  const candidate = (ctx) => {
    const found = ctx.store('deals').candidates.find((c) => sameId(c.id, ctx.params.id));
    if (!found) throw notFound('No such candidate.');
    found.documents ??= [];
    return found;
  };
  router.get('/api/hr/:id/documents', (ctx) => ({ data: candidate(ctx).documents.map(({ bytes: _b, ...d }) => d) }));
  router.post('/api/hr/:id/documents', (ctx) => {
    const record = candidate(ctx);
    const file = ctx.body?.files?.find((f) => f.field === 'file');
    if (!file) throw invalid({ file: ['The file field is required.'] });
    const folder = text(ctx.body?.fields?.folder) || 'other';
    if (!FOLDERS.includes(folder)) throw invalid({ folder: ['The selected folder is invalid.'] });
    const doc = {
      id: `doc-${++ctx.store('deals').nextId}`,
      name: file.filename ?? 'file',
      folder,
      size: file.size,
      created_at: new Date().toISOString(),
      bytes: file.bytes,
    };
    record.documents.push(doc);
    const { bytes: _b, ...shown } = doc;
    return { data: shown };
  });
  router.delete('/api/hr/:id/documents/:document', (ctx) => {
    const record = candidate(ctx);
    const before = record.documents.length;
    record.documents = record.documents.filter((d) => !sameId(d.id, ctx.params.document));
    if (record.documents.length === before) throw notFound('No such document.');
    return { data: null };
  });
}

// Seeds N deals into one stage, for the board benchmark.
export function control({ ControlError, seeder }) {
  seeder('deals', (ws, spec) => {
    const { count, stage_id: stageId } = spec ?? {};
    if (!Number.isInteger(count) || count < 1 || count > 20_000) throw new ControlError('deals.count must be 1 to 20000');
    const stage = ws.store.deals.stages.find((s) => sameId(s.id, stageId)) ?? ws.store.deals.stages[0];
    if (!stage) throw new ControlError('the workspace has no deal stages');
    for (let i = 1; i <= count; i++) {
      const name = `Seeded Deal ${String(i).padStart(5, '0')}`;
      ws.store.records.deals.push({
        id: `seed-${++ws.store.deals.nextId}`,
        name,
        display_name: name,
        sort_key: name.toLowerCase(),
        company: null,
        value: 100 * (i % 50),
        pipeline_id: stage.pipeline_id,
        stage_id: stage.id,
        is_active: true,
        updated_at: new Date().toISOString(),
        key_contacts: [],
        activity: [],
        data: { name },
      });
    }
    return { total: ws.store.records.deals.length };
  });
}
