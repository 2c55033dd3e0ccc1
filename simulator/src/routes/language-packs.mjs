// Language packs: one "core" source at platform level, with no texts yet, so
// the page falls back to its built-in translations.
import { notFound } from '../http.mjs';

const LOCALE = /^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$/;
const SOURCES = ['core'];
const LEVELS = ['platform', 'network', 'tenant'];

function checkLocale(locale) {
  if (!LOCALE.test(locale)) throw notFound('Unknown locale.');
}

export function register({ router }) {
  router.get('/api/language-packs/:locale/cascade-manifest', (ctx) => {
    checkLocale(ctx.params.locale);
    return { data: { platform: { sources: [...SOURCES] } } };
  });

  router.get('/api/language-packs/:locale/manifest', (ctx) => {
    checkLocale(ctx.params.locale);
    return { data: { sources: [...SOURCES] } };
  });

  router.get('/api/language-packs/:locale/file/:source', (ctx) => {
    checkLocale(ctx.params.locale);
    const level = ctx.query.get('level') ?? 'platform';
    if (!SOURCES.includes(ctx.params.source) || !LEVELS.includes(level)) throw notFound('Unknown language source.');
    return { data: {} };
  });
}
