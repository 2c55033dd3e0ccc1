// The extension studio's developer family: sign-in with two-factor, the
// developer's account and preferences, their extensions with logos and
// previews, the library for developers, the brief list of the developer
// context and revenue. A developer signs in with a workspace user's e-mail
// and password; the workspace's second user needs an authenticator code.
import { randomBytes } from 'node:crypto';
import { ApiError, invalid, notFound } from '../http.mjs';
import { AUTH, Reply } from '../router.mjs';
import { publicUser, safeEqual } from '../world.mjs';
import { MESSAGING_CHANNELS } from './studio-wizard.mjs';
import { digestFor, LAYER_FLAVORS, LOGO_PNG, STUDIO_BUNDLE } from '../fixtures/developer-studio.mjs';

const store = (ctx) => ctx.store('developerStudio');
const now = () => new Date().toISOString();
const MAX_LOGO = 500 * 1024;

function developerUser(ctx, user) {
  return { ...publicUser(user), developer_user: true, tenant_id: ctx.tenant.id, language: user.language ?? 'en-US' };
}

function signedIn(ctx, user) {
  return { token: ctx.sim.tokens.mint(ctx.workspace, user), user: developerUser(ctx, user) };
}

function extensionOf(ctx) {
  const id = Number(ctx.params.id);
  const ext = store(ctx).extensions.find((e) => e.id === id);
  if (!ext) throw notFound('No such extension.');
  return ext;
}

const pricingOf = (ctx) =>
  (store(ctx).pricing[extensionOf(ctx).id] ??= {
    model: 'free',
    prices: { create: null, read: null, update: null, delete: null },
    pending_approval: false,
  });

const publicExtension = ({ archived: _a, ...ext }) => structuredClone(ext);

function needsTwoFactor(ctx, user) {
  return ctx.workspace.users.indexOf(user) === 1;
}

export function register({ router }) {
  router.post(
    '/api/login',
    (ctx) => {
      const { email, password } = ctx.body ?? {};
      const typed = typeof email === 'string' ? email.trim().toLowerCase() : '';
      const user = ctx.workspace.users.find((u) => u.email === typed);
      const ok = safeEqual(typeof password === 'string' ? password : '', user?.password ?? '\0') && user !== undefined;
      if (!ok) throw new ApiError(422, { message: 'These credentials do not match our records.' });
      if (needsTwoFactor(ctx, user)) {
        const pending = randomBytes(16).toString('hex');
        store(ctx).pendingSignIns.set(pending, user);
        return {
          requires_2fa: true,
          two_factor_method: 'totp',
          pending_token: pending,
          cooldown_remaining: 30,
          message: 'Enter the code from your authenticator app.',
        };
      }
      return signedIn(ctx, user);
    },
    { auth: AUTH.NONE },
  );

  router.post(
    '/api/login/verify-2fa',
    (ctx) => {
      const { pending_token: pending, code } = ctx.body ?? {};
      const user = store(ctx).pendingSignIns.get(pending);
      if (!user) throw new ApiError(401, { message: 'This sign-in has expired.' });
      if (!safeEqual(String(code ?? ''), user.authenticatorCode)) throw new ApiError(422, { message: 'The code is not right.' });
      store(ctx).pendingSignIns.delete(pending);
      return signedIn(ctx, user);
    },
    { auth: AUTH.NONE },
  );

  router.post(
    '/api/login/resend-2fa',
    (ctx) => {
      if (!store(ctx).pendingSignIns.has(ctx.body?.pending_token)) throw new ApiError(401, { message: 'This sign-in has expired.' });
      return { message: 'A new code is on its way.' };
    },
    { auth: AUTH.NONE },
  );

  router.get('/api/language/detect', () => ({ language: 'de-DE' }), { auth: AUTH.NONE });

  router.get('/api/developer/init', (ctx) => ({
    user: developerUser(ctx, ctx.user),
    tenants: [
      { id: ctx.tenant.id, name: ctx.tenant.name },
      { id: 'sandbox-two', name: 'Second sandbox' },
    ],
    language: ctx.user.language ?? 'en-US',
  }));

  router.post('/api/developer/switch-tenant', (ctx) => {
    const id = ctx.body?.tenant_id;
    if (typeof id !== 'string' || !id) throw invalid({ tenant_id: ['Choose a tenant.'] });
    return {
      success: true,
      tenant_id: id,
      extensions: store(ctx)
        .extensions.filter((e) => !e.archived)
        .map(publicExtension),
    };
  });

  router.get('/api/developer/preferences', (ctx) => ({ data: { ...store(ctx).preferences } }));
  router.put('/api/developer/preferences', (ctx) => {
    const update = ctx.body?.data;
    if (!update || typeof update !== 'object' || Array.isArray(update)) throw invalid({ data: ['The preferences must be an object.'] });
    Object.assign(store(ctx).preferences, update);
    return { data: { ...store(ctx).preferences } };
  });

  router.get('/api/developer/extensions', (ctx) => {
    const archived = ctx.query.get('archived') === '1';
    return {
      data: store(ctx)
        .extensions.filter((e) => e.archived === archived)
        .map(publicExtension),
    };
  });
  router.get('/api/developer/extensions-library', (ctx) => ({ data: structuredClone(store(ctx).library) }));
  router.get('/api/developer/library/:id/mcp-tools', (ctx) => {
    if (!store(ctx).library.some((e) => e.id === ctx.params.id)) throw notFound('No such library extension.');
    return { data: [{ name: `${ctx.params.id}.list`, description: 'List the records.' }] };
  });

  router.get('/api/developer/extensions/data-layer-flavors', () => ({ data: structuredClone(LAYER_FLAVORS) }));

  router.get('/api/developer/extensions/:id', (ctx) => ({ data: publicExtension(extensionOf(ctx)) }));
  router.put('/api/developer/extensions/:id', (ctx) => {
    const ext = extensionOf(ctx);
    for (const key of ['icon', 'color', 'release_notes', 'name', 'description']) {
      if (key in ctx.body) ext[key] = ctx.body[key];
    }
    ext.updated_at = now();
    return { data: publicExtension(ext) };
  });
  router.post('/api/developer/extensions/:id/restore', (ctx) => {
    const ext = extensionOf(ctx);
    ext.archived = false;
    return { data: publicExtension(ext) };
  });

  router.add('HEAD', '/api/developer/extensions/:id/logo-bytes', (ctx) => {
    if (!extensionOf(ctx).logo_uploaded_at) throw notFound('No logo.');
    return Reply.bytes(200, Buffer.alloc(0), 'image/png');
  });
  router.get('/api/developer/extensions/:id/logo-bytes', (ctx) => {
    if (!extensionOf(ctx).logo_uploaded_at) throw notFound('No logo.');
    return Reply.bytes(200, LOGO_PNG, 'image/png');
  });
  router.post('/api/developer/extensions/:id/logo', (ctx) => {
    const ext = extensionOf(ctx);
    const file = ctx.body?.files?.find((f) => f.field === 'logo');
    if (!file) throw invalid({ logo: ['Choose an image.'] });
    if (file.size > MAX_LOGO) throw new ApiError(422, { error: 'The logo is over 500 KB.' });
    ext.logo_uploaded_at = now();
    return { data: publicExtension(ext) };
  });

  router.get('/api/developer/extensions/:id/preview-resolve', (ctx) => {
    const ext = extensionOf(ctx);
    const preview = store(ctx).previews[ext.id];
    if (!preview) return { data: { urls: {}, manifest: { version: ext.version } } };
    const urls = { bundle: `/developer/extensions/${ext.id}/preview-bundle` };
    const digest = digestFor(preview, preview.bundle ?? STUDIO_BUNDLE);
    if (digest) urls.bundle_integrity = digest;
    return { data: { urls, manifest: { version: ext.version } } };
  });
  router.get('/api/developer/extensions/:id/preview-bundle', (ctx) => {
    const ext = extensionOf(ctx);
    return Reply.bytes(200, store(ctx).previews[ext.id]?.bundle ?? STUDIO_BUNDLE, 'text/javascript; charset=utf-8');
  });

  // Databases: credentials are kept but never answered; the test of a layer
  // whose host ends in ".invalid" fails.
  const layersOf = (ctx) => (store(ctx).layers[extensionOf(ctx).id] ??= []);
  const publicLayer = ({ credentials: _c, ...layer }) => structuredClone(layer);
  router.get('/api/developer/extensions/:id/data-layers', (ctx) => ({ data: layersOf(ctx).map(publicLayer) }));
  router.post('/api/developer/extensions/:id/data-layers', (ctx) => {
    const layers = layersOf(ctx);
    const { name, flavor, credentials } = ctx.body ?? {};
    const kind = LAYER_FLAVORS[flavor];
    if (typeof name !== 'string' || !name.trim()) throw invalid({ name: ['Name the database.'] });
    if (!kind) throw new ApiError(422, { message: 'Unknown database type.' });
    const given = credentials && typeof credentials === 'object' ? credentials : {};
    const missing = kind.fields.find((f) => f.key !== 'port' && (given[f.key] === undefined || given[f.key] === ''));
    if (missing) throw new ApiError(422, { message: `${missing.label} is required.` });
    const layer = {
      id: store(ctx).nextLayer++,
      name: name.trim(),
      flavor,
      flavor_label: kind.label,
      connection: { host: String(given.host ?? '') },
      last_test: null,
      credentials: given,
    };
    layers.push(layer);
    return { data: publicLayer(layer) };
  });
  router.delete('/api/developer/extensions/:id/data-layers/:layer', (ctx) => {
    const layers = layersOf(ctx);
    const at = layers.findIndex((l) => l.id === Number(ctx.params.layer));
    if (at < 0) throw notFound('No such database.');
    layers.splice(at, 1);
    return { data: { deleted: true } };
  });
  router.post('/api/developer/extensions/:id/data-layers/:layer/test', (ctx) => {
    const layer = layersOf(ctx).find((l) => l.id === Number(ctx.params.layer));
    if (!layer) throw notFound('No such database.');
    layer.last_test = layer.connection.host.endsWith('.invalid') ? 'failed' : 'ok';
    return { data: { ok: layer.last_test === 'ok' } };
  });

  // Asking to deploy moves the extension's brief on to the approval queue.
  router.post('/api/developer/extensions/:id/request-deploy', (ctx) => {
    const ext = extensionOf(ctx);
    const brief = store(ctx).briefs.find((b) => b.developer_extension_id === ext.id);
    if (brief?.status !== 'ai_approved') throw new ApiError(422, { message: 'Only an AI-approved extension can ask to deploy.' });
    if (ext.manifest?.data_layer === 'byo' && !(store(ctx).layers[ext.id] ?? []).length) {
      throw new ApiError(422, { message: 'Connect the database this extension asks for first.' });
    }
    Object.assign(brief, { status: 'pending_publish', status_label: 'Awaiting approval', updated_at: now() });
    return { data: { status: brief.status } };
  });

  router.get('/api/developer/extensions/:id/pricing', (ctx) => ({ data: structuredClone(pricingOf(ctx)) }));
  router.put('/api/developer/extensions/:id/pricing', (ctx) => {
    const pricing = pricingOf(ctx);
    const { model, prices } = ctx.body ?? {};
    if (model !== 'free' && model !== 'paid') throw invalid({ model: ['Choose free or paid.'] });
    if (model === 'paid') {
      const ops = ['create', 'read', 'update', 'delete'];
      if (!prices || typeof prices !== 'object') throw invalid({ prices: ['Set the prices.'] });
      for (const op of ops) {
        const v = prices[op];
        if (v !== null && v !== undefined && (typeof v !== 'number' || !(v >= 0)))
          throw new ApiError(422, { message: 'Prices must be 0 or more.' });
      }
      pricing.prices = Object.fromEntries(ops.map((op) => [op, prices[op] ?? null]));
    } else if (prices !== null) {
      throw invalid({ prices: ['A free extension has no prices.'] });
    } else {
      pricing.prices = { create: null, read: null, update: null, delete: null };
    }
    pricing.model = model;
    pricing.pending_approval = extensionOf(ctx).lifecycle_status === 'deployed';
    return { data: structuredClone(pricing) };
  });

  // One file of a published extension; the path keeps its "/" and refuses dot segments.
  router.get('/api/developer/extensions/:id/files/*path', (ctx) => {
    const ext = extensionOf(ctx);
    const path = String(ctx.params.path ?? '');
    if (path.split('/').some((s) => s === '' || s === '.' || s === '..')) throw invalid({ path: ['Not a file path.'] });
    const contents = store(ctx).files[ext.id]?.[path];
    if (contents === undefined) throw notFound('This file is not in the bundle.');
    return { data: { path, contents } };
  });

  // The sandbox tenant behind the proxy: the live extensions resolve here.
  router.get('/api/developer/proxy/installed-extensions/:slug/resolve', (ctx) => {
    const ext = store(ctx).extensions.find((e) => e.extension_id === ctx.params.slug && e.lifecycle_status === 'deployed');
    if (!ext) throw notFound('Not installed in the sandbox.');
    return { data: { urls: { bundle: `/developer/extensions/${ext.id}/preview-bundle` }, manifest: { version: ext.version } } };
  });
  router.post('/api/developer/proxy/fx/ran', () => ({ data: { ok: true } }));
  router.post('/api/developer/proxy/fx/probe-report', () => ({ data: { ok: true } }));

  router.get('/api/developer/studio', (ctx) => {
    const archived = ctx.query.get('archived') === '1';
    return {
      data: store(ctx)
        .briefs.filter((b) => b.archived === archived)
        .map((b) => structuredClone(b)),
    };
  });
  router.get('/api/developer/studio/messaging-channels', () => ({ data: structuredClone(MESSAGING_CHANNELS) }));
  router.get('/api/developer/studio/:id', (ctx) => {
    const brief = store(ctx).briefs.find((b) => b.id === Number(ctx.params.id));
    if (!brief) throw notFound('No such brief.');
    return { data: structuredClone(brief) };
  });
  router.post('/api/developer/studio/:id/restore', (ctx) => {
    const brief = store(ctx).briefs.find((b) => b.id === Number(ctx.params.id));
    if (!brief) throw notFound('No such brief.');
    brief.archived = false;
    return { data: structuredClone(brief) };
  });

  const months = (ctx) => {
    const n = Number(ctx.query.get('months') ?? 12);
    return store(ctx).revenue.months.slice(-Math.max(1, Math.min(24, n || 12)));
  };
  router.get('/api/developer/revenue', (ctx) => ({
    data: { balance: { ...store(ctx).revenue.balance }, by_extension: structuredClone(store(ctx).revenue.byExtension) },
  }));
  router.get('/api/developer/revenue/chart', (ctx) => ({ data: structuredClone(months(ctx)) }));
  router.get('/api/developer/revenue/balance', (ctx) => ({ data: { ...store(ctx).revenue.balance } }));
  router.get('/api/developer/revenue/transactions', () => ({ data: [] }));
  router.get('/api/developer/revenue/payouts', (ctx) => ({ data: structuredClone(store(ctx).revenue.payouts) }));
  router.post('/api/developer/revenue/payout', (ctx) => {
    const s = store(ctx);
    const amount = s.revenue.balance.payable_usd_cents;
    if (amount <= 0) throw new ApiError(422, { error: { message: 'Nothing to pay out.' } });
    s.revenue.payouts.unshift({
      id: s.nextPayout++,
      created_at: now(),
      amount_usd_cents: amount,
      status: 'requested',
      payment_reference: null,
    });
    s.revenue.balance = {
      ...s.revenue.balance,
      payable_usd_cents: 0,
      pending_payout_usd_cents: s.revenue.balance.pending_payout_usd_cents + amount,
    };
    return { data: { requested: amount } };
  });
}

// Control: the digest kind (and bundle text) a developer extension's preview answers.
export function control({ router, ControlError, object, workspace }) {
  router.put('/control/developer-studio/previews/:id', (ctx) => {
    const { bundle, digest = 'absent', workspace: ref } = object(ctx.body);
    if (bundle !== undefined && (typeof bundle !== 'string' || !bundle)) throw new ControlError('bundle must be the script text');
    if (!['absent', 'wrong', 'correct'].includes(digest)) throw new ControlError('digest must be absent, wrong or correct');
    const studio = workspace(ref).store.developerStudio;
    const id = Number(ctx.params.id);
    if (!studio.extensions.some((e) => e.id === id)) throw notFound('No such extension.');
    studio.previews[id] = { digest, ...(bundle !== undefined && { bundle }) };
    return { preview: { id, digest } };
  });
}
