// Tokens, gateway API keys and webhook destinations. A token's plain text, a
// key and a signing secret appear only in the answer that creates them. The
// simulator never sends anything to a stored address: a test delivery answers
// what the control plane set.
import { randomBytes } from 'node:crypto';
import { forbidden, invalid, notFound, sleep } from '../http.mjs';

const PERIODS = ['daily', 'monthly', 'total'];
const TYPES = ['slack', 'generic'];

const isHttps = (value) => {
  try {
    return new URL(value).protocol === 'https:';
  } catch {
    return false;
  }
};
const text = (value) => (typeof value === 'string' ? value.trim() : '');

function describeToken(ctx, token) {
  const owner = ctx.workspace.users.find((u) => u.id === token.user_id);
  const { secret: _secret, ...rest } = token;
  return { ...rest, user_name: owner?.name ?? null };
}

function keyFields(ctx, body) {
  const errors = {};
  const budget = body.budget_usd_cents;
  if (budget !== null && budget !== undefined && !(Number.isInteger(budget) && budget >= 0))
    errors.budget_usd_cents = ['Must be whole cents.'];
  if (body.budget_period != null && !PERIODS.includes(body.budget_period)) errors.budget_period = ['The selected period is invalid.'];
  if (body.response_url != null && body.response_url !== '' && !isHttps(body.response_url))
    errors.response_url = ['The address must be an absolute https URL.'];
  const tools = Array.isArray(body.auto_approve_tools) ? body.auto_approve_tools : [];
  const options = ctx.store('apiAccess').toolOptions;
  if (!tools.every((t) => options.includes(t))) errors.auto_approve_tools = ['An unknown tool was chosen.'];
  if (Object.keys(errors).length) throw invalid(errors);
  return {
    label: text(body.label) || null,
    budget_usd_cents: budget ?? null,
    budget_period: body.budget_period ?? null,
    response_url: body.response_url || null,
    auto_approve_tools: [...tools],
  };
}

const describeKey = (key) => ({
  ...key,
  budget_local: key.budget_usd_cents == null ? null : key.budget_usd_cents / 125,
  budget_spent_local: key.budget_spent_usd_cents / 125,
  budget_currency_symbol: '£',
});

export function register({ router }) {
  const area = (ctx) => ctx.store('apiAccess');
  const nextId = (ctx) => area(ctx).nextId++;

  router.get('/api/permissions/scopes', (ctx) => ({ data: structuredClone(area(ctx).scopes) }));

  router.get('/api/tokens', (ctx) => {
    const perPage = Math.min(Math.max(Number(ctx.query.get('per_page')) || 10, 1), 100);
    const all = area(ctx).tokens;
    const last = Math.max(1, Math.ceil(all.length / perPage));
    const page = Math.min(Math.max(Number(ctx.query.get('page')) || 1, 1), last);
    return {
      data: all.slice((page - 1) * perPage, page * perPage).map((t) => describeToken(ctx, t)),
      meta: { current_page: page, last_page: last, total: all.length, per_page: perPage },
    };
  });
  router.post('/api/tokens', (ctx) => {
    const name = text(ctx.body?.name);
    const scopes = ctx.body?.scopes;
    const known = new Set(['*', ...area(ctx).scopes.map((s) => s.key)]);
    const errors = {};
    if (!name) errors.name = ['The name field is required.'];
    if (!Array.isArray(scopes) || scopes.length === 0 || !scopes.every((s) => known.has(s)))
      errors.scopes = ['Choose at least one known scope.'];
    if (Object.keys(errors).length) throw invalid(errors);
    const id = nextId(ctx);
    area(ctx).tokens.push({
      id,
      name,
      connected_agent: null,
      user_id: ctx.user.id,
      abilities: [...scopes],
      last_used_at: null,
      expires_at: null,
    });
    return { data: { id, plain_text_token: `${id}|${randomBytes(30).toString('base64url')}` } };
  });
  router.delete('/api/tokens/:id', (ctx) => {
    const token = area(ctx).tokens.find((t) => String(t.id) === ctx.params.id);
    if (!token) throw notFound('No such token.');
    if (!ctx.user.is_admin && token.user_id !== ctx.user.id) throw forbidden();
    area(ctx).tokens = area(ctx).tokens.filter((t) => t !== token);
    return { success: true };
  });
  // Every token of the user goes, the bearer of this session with them.
  router.delete('/api/tokens', (ctx) => {
    area(ctx).tokens = area(ctx).tokens.filter((t) => t.user_id !== ctx.user.id);
    ctx.sim.tokens.revoke(ctx.token);
    return { success: true };
  });

  router.get('/api/api-keys', (ctx) => ({ data: area(ctx).apiKeys.map(describeKey) }));
  router.get('/api/api-keys/tool-options', (ctx) => ({ data: [...area(ctx).toolOptions] }));
  router.post('/api/api-keys', (ctx) => {
    const fields = keyFields(ctx, ctx.body ?? {});
    const id = nextId(ctx);
    const apiKey = `vk_live_${randomBytes(24).toString('hex')}`;
    area(ctx).apiKeys.push({
      id,
      ...fields,
      status: 'active',
      key_prefix: apiKey.slice(0, 12),
      last_used_at: null,
      budget_spent_usd_cents: 0,
    });
    return { data: { id, api_key: apiKey, signing_secret: `whsec_${randomBytes(24).toString('base64url')}` } };
  });
  const keyOf = (ctx) => {
    const key = area(ctx).apiKeys.find((k) => String(k.id) === ctx.params.id);
    if (!key) throw notFound('No such API key.');
    return key;
  };
  router.put('/api/api-keys/:id', (ctx) => {
    const key = keyOf(ctx);
    if (key.status === 'revoked') throw invalid({ id: ['A revoked key cannot change.'] });
    Object.assign(key, keyFields(ctx, ctx.body ?? {}));
    return { data: describeKey(key) };
  });
  router.delete('/api/api-keys/:id', (ctx) => {
    keyOf(ctx).status = 'revoked';
    return { success: true };
  });
  router.delete('/api/api-keys', (ctx) => {
    for (const key of area(ctx).apiKeys) key.status = 'revoked';
    return { success: true };
  });

  router.get('/api/webhook-destinations', (ctx) => ({ data: structuredClone(area(ctx).destinations) }));
  router.post('/api/webhook-destinations', (ctx) => {
    const body = ctx.body ?? {};
    const errors = {};
    if (!text(body.label)) errors.label = ['The label field is required.'];
    if (!TYPES.includes(body.type)) errors.type = ['The selected type is invalid.'];
    if (!isHttps(body.url)) errors.url = ['The address must be an absolute https URL.'];
    if (Object.keys(errors).length) throw invalid(errors);
    const id = nextId(ctx);
    area(ctx).destinations.push({
      id,
      label: text(body.label),
      type: body.type,
      url: body.url,
      enabled: body.enabled !== false,
      created_at: new Date().toISOString(),
    });
    return { data: { id, signing_secret: `whsec_${randomBytes(24).toString('base64url')}` } };
  });
  const destinationOf = (ctx) => {
    const found = area(ctx).destinations.find((d) => String(d.id) === ctx.params.id);
    if (!found) throw notFound('No such destination.');
    return found;
  };
  router.put('/api/webhook-destinations/:id', (ctx) => {
    const found = destinationOf(ctx);
    if (typeof ctx.body?.enabled !== 'boolean') throw invalid({ enabled: ['Must be true or false.'] });
    found.enabled = ctx.body.enabled;
    return { data: structuredClone(found) };
  });
  router.delete('/api/webhook-destinations/:id', (ctx) => {
    const found = destinationOf(ctx);
    area(ctx).destinations = area(ctx).destinations.filter((d) => d !== found);
    return { success: true };
  });
  router.post('/api/webhook-destinations/:id/test', async (ctx) => {
    destinationOf(ctx);
    const { testAnswer, testDelayMs } = area(ctx);
    if (testDelayMs) await sleep(testDelayMs, ctx.sim.signal);
    return { data: structuredClone(testAnswer) };
  });
  router.get('/api/webhook-destinations/:id/deliveries', (ctx) => {
    destinationOf(ctx);
    return { data: structuredClone(area(ctx).deliveries[ctx.params.id] ?? []) };
  });
}

export function control({ router, workspace, object, ControlError }) {
  // The canned answer of a test delivery, and how long it takes.
  router.put('/control/workspaces/:workspace/webhook-test', (ctx) => {
    const store = workspace(ctx.params.workspace).store.apiAccess;
    const { answer, delayMs } = object(ctx.body);
    if (answer !== undefined) store.testAnswer = structuredClone(answer);
    if (delayMs !== undefined) {
      if (!Number.isInteger(delayMs) || delayMs < 0) throw new ControlError('delayMs must be a whole number');
      store.testDelayMs = delayMs;
    }
    return { answer: store.testAnswer, delayMs: store.testDelayMs };
  });
  // A whole list of API keys, for paging and revoke-all checks.
  router.put('/control/workspaces/:workspace/api-keys', (ctx) => {
    const store = workspace(ctx.params.workspace).store.apiAccess;
    const { keys } = object(ctx.body);
    if (!Array.isArray(keys)) throw new ControlError('keys must be a list');
    store.apiKeys = keys.map((k, i) => ({
      id: k.id ?? 1000 + i,
      label: k.label ?? null,
      status: k.status ?? 'active',
      key_prefix: k.key_prefix ?? `vk_live_${String(i).padStart(4, '0')}`,
      last_used_at: null,
      budget_usd_cents: k.budget_usd_cents ?? null,
      budget_spent_usd_cents: k.budget_spent_usd_cents ?? 0,
      budget_period: k.budget_period ?? null,
      response_url: null,
      auto_approve_tools: [],
    }));
    return { count: store.apiKeys.length };
  });
}
