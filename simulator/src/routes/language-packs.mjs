// Language packs. A locale without a pack has one empty "core" source at
// platform level, so the page falls back to its built-in translations; tests
// put packs (any texts, hostile keys included) through the control plane.
// The builder takes orders for new packs; the control plane moves them on
// (keys, pause, completion, failure) and tells the tenant channel.
import { forbidden, invalid, notFound } from '../http.mjs';
import { PACK_LANGUAGES } from '../fixtures/settings.mjs';
import { dashed } from '../realtime/channels.mjs';

const LOCALE = /^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$/;
export const LEVELS = ['platform', 'network', 'tenant'];
// Without a pack the empty core table answers at every level.
const EMPTY_CORE = { core: {} };
const EMPTY_PACK = { platform: EMPTY_CORE };

function storedPack(ctx) {
  const { locale } = ctx.params;
  if (!LOCALE.test(locale)) throw notFound('Unknown locale.');
  return ctx.store('languagePacks').packs.get(locale) ?? null;
}

const packOf = (ctx) => storedPack(ctx) ?? EMPTY_PACK;

// "core" first, as the real server lists it.
const sourcesOf = (level) => Object.keys(level).sort((a, b) => (a === 'core' ? -1 : b === 'core' ? 1 : 0));

// Cost of one translated key in US cents, as the estimate reckons it.
const CENTS_PER_KEY = 0.5;

export const packChannel = (ws) => `private-tenant.${dashed(ws.tenant.id)}`;

export const packPercent = (pack) => (pack.total_keys > 0 ? Math.round((pack.translated_keys / pack.total_keys) * 100) : 0);

function adminOnly(ctx) {
  if (!ctx.user.is_admin) throw forbidden();
}

function ownPack(ctx) {
  const pack = ctx.store('languagePacks').own.find((p) => String(p.id) === ctx.params.id);
  if (!pack) throw notFound('No such language pack.');
  return pack;
}

function contentKeys(ctx) {
  const builder = ctx.store('packBuilder');
  const include_core = ctx.body?.include_core === true;
  const ids = Array.isArray(ctx.body?.extension_ids) ? ctx.body.extension_ids : [];
  const chosen = builder.extensions.filter((e) => ids.includes(e.id));
  if (!include_core && chosen.length === 0) throw invalid({ extension_ids: ['Choose the core or at least one extension.'] });
  return {
    include_core,
    extension_ids: chosen.map((e) => e.id),
    total: (include_core ? builder.coreKeyCount : 0) + chosen.reduce((n, e) => n + e.key_count, 0),
  };
}

export function register({ router }) {
  router.get('/api/language-packs', (ctx) => ({ data: structuredClone(ctx.store('languagePacks').own) }));
  router.get('/api/language-packs/inherited', (ctx) => ({ data: structuredClone(ctx.store('languagePacks').inherited) }));
  router.get('/api/language-packs/languages', () => ({ data: structuredClone(PACK_LANGUAGES) }));
  router.get('/api/language-packs/extensions', (ctx) => {
    const builder = ctx.store('packBuilder');
    return { data: { core_key_count: builder.coreKeyCount, extensions: structuredClone(builder.extensions) } };
  });
  router.post('/api/language-packs/estimate', (ctx) => {
    adminOnly(ctx);
    const { total } = contentKeys(ctx);
    return {
      data: {
        total_keys: total,
        estimated_cost_usd_cents: Math.ceil(total * CENTS_PER_KEY),
        current_balance_usd_cents: ctx.store('session').creditBalance.balance_usd_cents,
      },
    };
  });
  router.post('/api/language-packs', (ctx) => {
    adminOnly(ctx);
    const { locale, language_name, native_name } = ctx.body ?? {};
    if (typeof locale !== 'string' || !LOCALE.test(locale)) throw invalid({ locale: ['Not a language code.'] });
    const { include_core, extension_ids, total } = contentKeys(ctx);
    const store = ctx.store('languagePacks');
    const pack = {
      id: ctx.store('packBuilder').nextId++,
      locale,
      language_name: typeof language_name === 'string' ? language_name : locale,
      native_name: typeof native_name === 'string' ? native_name : '',
      status: 'queued',
      translated_keys: 0,
      total_keys: total,
      progress_percent: 0,
      pause_reason: null,
      include_core,
      extension_ids,
    };
    store.own.push(pack);
    return { data: structuredClone(pack) };
  });
  router.get('/api/language-packs/:id', (ctx) => ({ data: structuredClone(ownPack(ctx)) }));
  router.post('/api/language-packs/:id/cancel', (ctx) => {
    adminOnly(ctx);
    const pack = ownPack(ctx);
    if (['completed', 'failed', 'cancelled'].includes(pack.status)) throw invalid({ status: ['The pack is no longer building.'] });
    pack.status = 'cancelled';
    return { data: structuredClone(pack) };
  });
  router.post('/api/language-packs/:id/resume', (ctx) => {
    adminOnly(ctx);
    const pack = ownPack(ctx);
    if (pack.status !== 'paused') throw invalid({ status: ['Only a paused pack can resume.'] });
    Object.assign(pack, { status: 'building', pause_reason: null });
    return { data: structuredClone(pack) };
  });
  router.post('/api/language-packs/:id/rebuild', (ctx) => {
    adminOnly(ctx);
    const pack = ownPack(ctx);
    if (!['completed', 'failed'].includes(pack.status)) throw invalid({ status: ['Only a finished pack can be rebuilt.'] });
    return { new_keys: 0, message: 'The pack is up to date; no new keys were found.' };
  });
  router.get('/api/language-packs/:id/corrections', (ctx) => {
    const pack = ownPack(ctx);
    return { data: structuredClone(ctx.store('packBuilder').corrections.get(pack.id) ?? []) };
  });
  router.post('/api/language-packs/:id/corrections', (ctx) => {
    adminOnly(ctx);
    const pack = ownPack(ctx);
    const instruction = typeof ctx.body?.instruction === 'string' ? ctx.body.instruction.trim() : '';
    if (!instruction) throw invalid({ instruction: ['The instruction is required.'] });
    const builder = ctx.store('packBuilder');
    const list = builder.corrections.get(pack.id) ?? [];
    const correction = { id: builder.nextCorrection++, instruction, status: 'pending' };
    list.unshift(correction);
    builder.corrections.set(pack.id, list);
    return { data: structuredClone(correction) };
  });

  router.get('/api/language-packs/:locale/cascade-manifest', (ctx) => {
    const pack = packOf(ctx);
    const data = {};
    for (const level of LEVELS) if (pack[level]) data[level] = { sources: sourcesOf(pack[level]) };
    return { data };
  });

  router.get('/api/language-packs/:locale/manifest', (ctx) => {
    const pack = packOf(ctx);
    const level = pack.tenant ?? pack.platform ?? {};
    return { data: { sources: sourcesOf(level) } };
  });

  router.get('/api/language-packs/:locale/file/:source', (ctx) => {
    const pack = storedPack(ctx);
    const level = ctx.query.get('level') ?? 'platform';
    const tables = LEVELS.includes(level) ? (pack ? pack[level] : EMPTY_CORE) : undefined;
    if (!tables || !Object.hasOwn(tables, ctx.params.source)) throw notFound('Unknown language source.');
    return { data: tables[ctx.params.source] };
  });

  router.get('/api/lang-overrides/:locale', (ctx) => {
    if (!LOCALE.test(ctx.params.locale)) throw notFound('Unknown locale.');
    return { data: ctx.store('languagePacks').overrides.get(ctx.params.locale) ?? {} };
  });
}
