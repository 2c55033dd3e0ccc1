// Business stories: options, runs that write their sections one at a time,
// templates and the guidance match. A run spends from the credit balance
// section by section and stops ("capped") before a section would go past
// its budget. Every section, budget change and status goes out on the
// user's channel as `.spotlight.story`. The server is the authority on the
// budget range and the domain count, so both are refused here too.
import { ApiError, forbidden, invalid, notFound } from '../http.mjs';
import { tenantKey } from '../realtime/channels.mjs';
import { DOMAINS, domainResults } from '../fixtures/stories.mjs';

export const SECTION_COST_CENTS = 15;
const PRESETS = ['today', 'week', 'month', 'year', 'range', 'all'];
const HORIZONS = ['month', 'quarter', 'year'];
const FINISHED = new Set(['done', 'capped', 'cancelled', 'failed']);

const refuse = (message) => new ApiError(422, { message });
const mayCreate = (user) => user.has_god_mode === true || (user.permissions ?? []).includes('generative-ui.story.create');
const dollars = (cents) => `$${(cents / 100).toFixed(2)}`;

function checkedConfig(body, st) {
  const ids = body.extension_ids;
  if (!Array.isArray(ids) || ids.length === 0) throw invalid({ extension_ids: ['Choose at least one data domain.'] });
  if (ids.length > st.maxSections) throw refuse(`A story covers at most ${st.maxSections} data domains.`);
  if (ids.some((id) => typeof id !== 'string' || !Object.hasOwn(DOMAINS, id))) throw invalid({ extension_ids: ['Unknown data domain.'] });
  const budget = body.budget_cents;
  if (!Number.isInteger(budget) || budget < st.budget.min || budget > st.budget.max)
    throw refuse(`The budget must be between ${dollars(st.budget.min)} and ${dollars(st.budget.max)}.`);
  const range = body.date_range ?? {};
  const preset = PRESETS.includes(range.preset) ? range.preset : 'month';
  if (preset === 'range' && (typeof range.from !== 'string' || typeof range.to !== 'string' || range.from > range.to))
    throw invalid({ 'date_range.from': ['A custom range needs a start before its end.'] });
  const horizon = HORIZONS.includes(body.projections?.horizon) ? body.projections.horizon : 'quarter';
  const excluded = Array.isArray(body.excluded)
    ? body.excluded.filter((x) => x && typeof x.type === 'string').map((x) => ({ type: x.type, extension_id: x.extension_id ?? null }))
    : [];
  return {
    extension_ids: [...new Set(ids)],
    budget_cents: budget,
    market_analysis: body.market_analysis === true,
    date_range: { preset, from: preset === 'range' ? range.from : null, to: preset === 'range' ? range.to : null },
    projections: { enabled: body.projections?.enabled === true, horizon },
    excluded,
  };
}

/** The sections a run will write, in the order they are written. */
function planOf(config, runId) {
  const skip = (type, ext) => config.excluded.some((x) => x.type === type && (x.extension_id ?? null) === ext);
  const plan = [];
  config.extension_ids.forEach((ext, i) => {
    const bundle = DOMAINS[ext].bundle;
    if (!skip('domain_analysis', ext))
      plan.push({
        type: 'domain_analysis',
        bundle,
        extension_id: ext,
        flow_index: 10 + i * 10,
        headline: `${bundle.replace(/_/g, ' ')} at a glance`,
        narrative_md: `The **${bundle.replace(/_/g, ' ')}** numbers for the window.`,
        results: domainResults(ext),
      });
  });
  if (config.market_analysis && !skip('web_comparison', null))
    plan.push({
      type: 'web_comparison',
      flow_index: 800,
      headline: 'Against the market',
      narrative_md: 'Similar firms grew a little faster.',
      sources: [{ title: 'Market survey', url: 'https://example.org/survey' }],
    });
  if (config.projections.enabled && !skip('projection', null))
    plan.push({
      type: 'projection',
      flow_index: 900,
      headline: 'What comes next',
      projection_md: `Next ${config.projections.horizon}: steady.`,
    });
  if (!skip('exec_summary', null))
    plan.push({
      type: 'exec_summary',
      flow_index: 0,
      headline: 'The short version',
      narrative_md: 'Things are going well.',
      recommendations: ['Keep going.'],
    });
  return plan.map((s, i) => ({
    id: `${runId}-s${i + 1}`,
    run_id: runId,
    bundle: null,
    extension_id: null,
    narrative_md: '',
    projection_md: null,
    sources: [],
    recommendations: [],
    results: [],
    ...s,
  }));
}

export function register({ router }) {
  const store = (ctx) => ctx.store('stories');
  const channel = (ctx) => `private-tenant.${tenantKey(ctx.workspace.tenant)}.user.${ctx.user.id}`;
  const findRun = (ctx, id = ctx.params.id) => {
    const run = store(ctx).runs.find((r) => r.id === id);
    if (!run) throw notFound('No such story.');
    return run;
  };
  const sectionsOf = (st, runId) => st.sections.filter((s) => s.run_id === runId).sort((a, b) => a.flow_index - b.flow_index);

  /** Advances a run by one step; returns false once it is finished. */
  function step(ctx, run) {
    const st = store(ctx);
    const balance = ctx.store('session').creditBalance;
    const tell = (type, extra = {}) =>
      ctx.sim.broadcast(ctx.workspace, channel(ctx), '.spotlight.story', {
        run_id: run.id,
        type,
        spent_cents: run.credits_spent_cents,
        budget_cents: run.config.budget_cents,
        balance_cents: balance.balance_usd_cents,
        status: run.status,
        ...extra,
      });
    if (FINISHED.has(run.status)) return false;
    if (run.status === 'queued') {
      run.status = 'running';
      tell('status');
      return true;
    }
    const plan = st.plans.get(run.id) ?? [];
    const next = plan.shift();
    if (!next) run.status = 'done';
    else if (run.credits_spent_cents + SECTION_COST_CENTS > run.config.budget_cents) run.status = 'capped';
    if (run.status !== 'running') {
      st.plans.delete(run.id);
      st.steppers.delete(run.id);
      tell('status');
      return false;
    }
    st.sections.push(next);
    run.credits_spent_cents += SECTION_COST_CENTS;
    balance.balance_usd_cents -= SECTION_COST_CENTS;
    tell('section');
    tell('budget');
    return true;
  }

  function schedule(ctx, run) {
    const st = store(ctx);
    if (!st.stepMs) return;
    const timer = setTimeout(() => {
      st.timers.delete(timer);
      if (step(ctx, run)) schedule(ctx, run);
    }, st.stepMs);
    timer.unref?.();
    st.timers.add(timer);
  }

  router.get('/api/generative-ui/story/options', (ctx) => {
    const st = store(ctx);
    return {
      extensions: structuredClone(DOMAINS),
      max_sections: st.maxSections,
      budget: { ...st.budget },
      balance_cents: ctx.store('session').creditBalance.balance_usd_cents,
      date_presets: [...PRESETS],
      projection_horizons: [...HORIZONS],
    };
  });

  router.get('/api/generative-ui/story', (ctx) => ({
    runs: [...store(ctx).runs].sort((a, b) => b.created_at.localeCompare(a.created_at)).map((r) => structuredClone(r)),
  }));

  router.post('/api/generative-ui/story', (ctx) => {
    if (!mayCreate(ctx.user)) throw forbidden('Business stories are not enabled for your role.');
    const st = store(ctx);
    const config = checkedConfig(ctx.body ?? {}, st);
    if (ctx.store('session').creditBalance.balance_usd_cents <= 0) throw refuse('Your AI credit balance is empty.');
    st.nextId += 1;
    const run = {
      id: `story-${st.nextId}`,
      status: 'queued',
      title: typeof ctx.body.guidance === 'string' && ctx.body.guidance.trim() ? ctx.body.guidance.trim().slice(0, 80) : null,
      created_at: new Date().toISOString(),
      owner_name: ctx.user.name,
      credits_spent_cents: 0,
      config,
    };
    st.runs.push(run);
    st.plans.set(run.id, planOf(config, run.id));
    st.steppers.set(run.id, () => step(ctx, run));
    schedule(ctx, run);
    return { run: structuredClone(run) };
  });

  router.get('/api/generative-ui/story/templates', (ctx) => ({ templates: structuredClone(store(ctx).templates) }));

  router.delete('/api/generative-ui/story/templates/:id', (ctx) => {
    const st = store(ctx);
    if (!st.templates.some((t) => t.id === ctx.params.id)) throw notFound('No such template.');
    st.templates = st.templates.filter((t) => t.id !== ctx.params.id);
    return { deleted: true };
  });

  router.get('/api/generative-ui/story/:id', (ctx) => {
    const run = findRun(ctx);
    return { run: structuredClone(run), sections: structuredClone(sectionsOf(store(ctx), run.id)) };
  });

  router.post('/api/generative-ui/story/:id/cancel', (ctx) => {
    const run = findRun(ctx);
    if (!FINISHED.has(run.status)) {
      run.status = 'cancelled';
      store(ctx).plans.delete(run.id);
      store(ctx).steppers.delete(run.id);
      ctx.sim.broadcast(ctx.workspace, channel(ctx), '.spotlight.story', {
        run_id: run.id,
        type: 'status',
        status: 'cancelled',
        spent_cents: run.credits_spent_cents,
        budget_cents: run.config.budget_cents,
      });
    }
    return { run: structuredClone(run) };
  });

  router.post('/api/generative-ui/story/:id/template', (ctx) => {
    const run = findRun(ctx);
    const name = typeof ctx.body?.name === 'string' ? ctx.body.name.trim() : '';
    if (!name || name.length > 100) throw invalid({ name: ['A name of 1 to 100 characters is required.'] });
    const excluded = checkedConfig({ ...run.config, excluded: ctx.body.excluded }, store(ctx)).excluded;
    const st = store(ctx);
    st.nextId += 1;
    const template = { id: `stpl-${st.nextId}`, name, config: { ...structuredClone(run.config), excluded } };
    st.templates.push(template);
    return { template: structuredClone(template) };
  });

  router.post('/api/generative-ui/match', (ctx) => {
    const text = typeof ctx.body?.text === 'string' ? ctx.body.text : '';
    if (!text.trim() || text.length > 300) throw invalid({ text: ['Guidance of 1 to 300 characters is required.'] });
    const words = new Set(text.toLowerCase().match(/[a-z]{4,}/g) ?? []);
    const hits = (label) =>
      label
        .toLowerCase()
        .match(/[a-z]{4,}/g)
        ?.some((w) => words.has(w) || words.has(`${w}s`) || words.has(w.replace(/s$/, '')));
    const prompts = [];
    for (const [id, d] of Object.entries(DOMAINS))
      for (const p of d.prompts)
        if (hits(p.label) || hits(d.bundle.replace(/_/g, ' '))) prompts.push({ extension_id: id, key: p.key, label: p.label });
    return { prompts };
  });
}
