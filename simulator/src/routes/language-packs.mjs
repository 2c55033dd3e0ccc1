// Language packs. A locale without a pack has one empty "core" source at
// platform level, so the page falls back to its built-in translations; tests
// put packs (any texts, hostile keys included) through the control plane.
import { notFound } from '../http.mjs';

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

export function register({ router }) {
  router.get('/api/language-packs', (ctx) => ({ data: structuredClone(ctx.store('languagePacks').own) }));
  router.get('/api/language-packs/inherited', (ctx) => ({ data: structuredClone(ctx.store('languagePacks').inherited) }));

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
