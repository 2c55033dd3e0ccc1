// The AI deal finder: briefs (runs and templates) with their status actions,
// and the candidates a run has found. The finder's progress is moved by the
// control server (`advanceFinder`), as the search service would.
import { invalid, notFound } from '../http.mjs';

const text = (v) => (typeof v === 'string' && v.trim() ? v.trim() : null);
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const KINDS = ['string', 'phone', 'url', 'address', 'number', 'boolean'];
const CANDIDATE_STATUSES = ['pending', 'qualified', 'promoted', 'rejected', 'duplicate', 'error'];
// Which actions each status allows, and where they lead.
const ACTIONS = {
  start: { from: ['draft'], to: 'running' },
  pause: { from: ['running'], to: 'paused' },
  resume: { from: ['paused'], to: 'running' },
  cancel: { from: ['running', 'paused', 'draft'], to: 'cancelled' },
};

const finder = (fields) => ({
  target_audience: null,
  industry: null,
  country: null,
  region: null,
  info_types: [],
  notes: null,
  pipeline_id: 1,
  stage_id: 101,
  target_count: 10,
  budget_cents: 500,
  spent_cents: 0,
  min_confidence: 70,
  criteria: [{ label: 'Phone number', kind: 'phone', mandatory: true, weight: 5 }],
  is_template: false,
  found_count: 0,
  evaluated_count: 0,
  created_at: '2026-01-10T09:00:00Z',
  ...fields,
});

function seed() {
  const candidates = [
    ['Pipe & Co', 'qualified', 88, '+44 20 7946 0001', 'https://www.pipeandco.test'],
    ['Drain Kings', 'promoted', 93, '+44 20 7946 0002', 'https://drainkings.test/about'],
    ['Leaky Ltd', 'rejected', 41, null, null],
  ].map(([company_name, status, confidence, phone, website], i) => ({
    id: i + 1,
    finder_id: 1,
    company_name,
    status,
    confidence,
    phone,
    website,
    created_at: `2026-01-1${i + 1}T10:00:00Z`,
  }));
  return {
    nextId: 10,
    list: [
      finder({
        id: 1,
        name: 'London plumbers',
        status: 'running',
        industry: 'Plumbing',
        country: 'GB',
        found_count: 3,
        evaluated_count: 12,
        spent_cents: 123,
      }),
      finder({ id: 2, name: 'Unset target', status: 'paused', target_count: 0, budget_cents: null, spent_cents: 50 }),
      finder({
        id: 3,
        name: 'Dentists brief',
        status: 'draft',
        is_template: true,
        industry: 'Dental',
        target_count: 25,
        budget_cents: 1250,
      }),
    ],
    candidates,
  };
}

/** The workspace's finders, seeded on first use. */
export const findersOf = (store) => (store.deals.finders ??= seed());

/** Moves a finder on as its search would: more found and evaluated, more spent, maybe done. */
export function advanceFinder(store, id, { found = 1, evaluated = 1, spent_cents: spent = 0, status } = {}) {
  const f = findersOf(store).list.find((x) => String(x.id) === String(id));
  if (!f) throw notFound('No such finder.');
  f.found_count += Number(found) || 0;
  f.evaluated_count += Number(evaluated) || 0;
  f.spent_cents += Number(spent) || 0;
  if (status) f.status = status;
  else if (f.target_count > 0 && f.found_count >= f.target_count) f.status = 'completed';
  return structuredClone(f);
}

function briefOf(body, stages) {
  const errors = {};
  const name = text(body.name);
  if (!name) errors.name = ['The name field is required.'];
  const target = Number(body.target_count ?? 10);
  if (!Number.isInteger(target) || target < 1 || target > 500) errors.target_count = ['The target must be between 1 and 500.'];
  const confidence = Number(body.min_confidence ?? 70);
  if (!Number.isFinite(confidence) || confidence < 0 || confidence > 100)
    errors.min_confidence = ['The minimum confidence must be 0 to 100.'];
  const criteria = (Array.isArray(body.criteria) ? body.criteria : [])
    .filter((c) => isObject(c) && text(c.label))
    .map((c) => ({
      label: text(c.label),
      kind: KINDS.includes(c.kind) ? c.kind : 'string',
      mandatory: c.mandatory === true,
      weight: Math.min(10, Math.max(1, Math.round(Number(c.weight) || 5))),
    }));
  if (criteria.length === 0) errors.criteria = ['Add at least one criterion.'];
  const stage = stages.find((s) => String(s.id) === String(body.stage_id));
  if (!stage) errors.stage_id = ['Choose a stage.'];
  const budget = body.budget_cents == null ? null : Math.round(Number(body.budget_cents));
  if (budget !== null && !(budget >= 0)) errors.budget_cents = ['The budget is invalid.'];
  if (Object.keys(errors).length > 0) throw invalid(errors);
  return {
    name,
    target_audience: text(body.target_audience),
    industry: text(body.industry),
    country: text(body.country),
    region: text(body.region),
    info_types: (Array.isArray(body.info_types) ? body.info_types : []).map(text).filter(Boolean),
    notes: text(body.notes),
    pipeline_id: stage.pipeline_id ?? body.pipeline_id,
    stage_id: stage.id,
    target_count: target,
    budget_cents: budget,
    min_confidence: confidence,
    criteria,
  };
}

export function register({ router }) {
  const state = (ctx) => findersOf({ deals: ctx.store('deals') });
  const one = (ctx) => {
    const f = state(ctx).list.find((x) => String(x.id) === ctx.params.id);
    if (!f) throw notFound('No such finder.');
    return f;
  };
  const made = (ctx, fields) => {
    const s = state(ctx);
    const f = finder({ ...fields, id: ++s.nextId, spent_cents: 0, created_at: new Date().toISOString() });
    s.list.push(f);
    return f;
  };

  router.get('/api/deals/finders', (ctx) => {
    const templates = ctx.query.get('templates') === '1';
    return { data: structuredClone(state(ctx).list.filter((f) => f.is_template === templates)) };
  });

  router.post('/api/deals/finders', (ctx) => {
    const body = isObject(ctx.body) ? ctx.body : {};
    const brief = briefOf(body, ctx.store('deals').stages);
    const isTemplate = body.is_template === true;
    const f = made(ctx, { ...brief, is_template: isTemplate, status: !isTemplate && body.start === true ? 'running' : 'draft' });
    return { data: structuredClone(f) };
  });

  router.post('/api/deals/finders/:id/run-template', (ctx) => {
    const template = one(ctx);
    if (!template.is_template) throw invalid({ id: ['Only a template can be run.'] });
    const { id: _i, is_template: _t, status: _s, found_count: _f, evaluated_count: _e, ...brief } = structuredClone(template);
    return { data: structuredClone(made(ctx, { ...brief, is_template: false, status: 'running' })) };
  });

  router.post('/api/deals/finders/:id/:action', (ctx) => {
    const rule = ACTIONS[ctx.params.action];
    if (!rule) throw notFound('No such action.');
    const f = one(ctx);
    if (f.is_template || !rule.from.includes(f.status)) throw invalid({ status: [`A ${f.status} finder cannot ${ctx.params.action}.`] });
    f.status = rule.to;
    return { data: structuredClone(f) };
  });

  router.delete('/api/deals/finders/:id', (ctx) => {
    const f = one(ctx);
    const s = state(ctx);
    s.list = s.list.filter((x) => x !== f);
    return { data: { deleted: true } };
  });

  router.get('/api/deals/finders/:id/candidates', (ctx) => {
    const f = one(ctx);
    const all = state(ctx).candidates.filter((c) => c.finder_id === f.id);
    const status = ctx.query.get('status');
    const rows = status ? all.filter((c) => c.status === status) : all;
    const perPage = Math.min(100, Math.max(1, Number(ctx.query.get('per_page')) || 25));
    const page = Math.max(1, Number(ctx.query.get('page')) || 1);
    const counts = Object.fromEntries(CANDIDATE_STATUSES.map((s) => [s, all.filter((c) => c.status === s).length]));
    return {
      data: structuredClone(rows.slice((page - 1) * perPage, page * perPage)),
      meta: {
        total: rows.length,
        current_page: page,
        per_page: perPage,
        last_page: Math.max(1, Math.ceil(rows.length / perPage)),
        status_counts: counts,
      },
    };
  });
}
