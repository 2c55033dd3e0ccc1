// The extension runtime's calls: resolve answers with the bundle's address and
// digest, the bundle bytes, an extension's translation file, and the fixture
// bundles' own report endpoints (/api/fx/*, test-only), which the request log
// records like any other call.
import { notFound } from '../http.mjs';
import { Reply } from '../router.mjs';
import { savedKeys } from './extension-settings.mjs';
import { vaultTexts } from './password-vault.mjs';
import { libraryRecord, servedIntegrity, servedText, SIDE_FILES } from '../fixtures/extensions.mjs';

const LANG = {
  ext_fx_hello: {
    'en-US': { 'ext_fx_hello.greeting': 'Hello', 'ext_wrenvo.jobs.title': 'Taken over' },
    'de-DE': { 'ext_fx_hello.greeting': 'Hallo' },
  },
  ext_fx_i18n: {
    'en-US': { 'ext_fx_i18n.hello': 'Hello' },
    'de-DE': { 'ext_fx_i18n.hello': 'Hallo' },
  },
};

const isInstalled = (ctx, id) => ctx.store('modules').installed.some((m) => m.extension_id === id);

function bundleOf(ctx) {
  const bundle = ctx.store('extensions').bundles[ctx.params.id];
  if (!bundle || (bundle.installable && !isInstalled(ctx, ctx.params.id))) throw notFound('The extension is not installed.');
  return bundle;
}

function sideUrls(id) {
  const files = SIDE_FILES[id] ?? {};
  const at = (name) => (files[name] ? `/extensions-library/${id}/files/${name}` : null);
  return { credentials: at('credentials.json'), readme: at('README.md') };
}

const MANIFEST = (langs) => ({
  version: '1.0.0',
  files: { 'index.js': {}, 'manifest.json': {} },
  lang: { supported_locales: Object.keys(langs) },
});

export function register({ router }) {
  router.get('/api/installed-extensions/:id/resolve', (ctx) => {
    const { id } = ctx.params;
    const bundle = bundleOf(ctx);
    const langs = LANG[id] ?? {};
    const urls = { bundle: bundle.address ?? `/installed-extensions/${id}/bundle`, ...sideUrls(id) };
    const integrity = servedIntegrity(bundle, ctx.workspace);
    if (integrity !== null) urls.bundle_integrity = integrity;
    return {
      data: {
        manifest: MANIFEST(langs),
        library: libraryRecord(id),
        urls,
        credentials: savedKeys(ctx.store('modules'), id, ctx.user.id),
        version: { current: '1.0.0', installed: '1.0.0', latest: '1.0.0' },
        data_model: { tables: [] },
        lang_urls: Object.fromEntries(Object.keys(langs).map((l) => [l, `/installed-extensions/${id}/lang/${l}/frontend`])),
      },
    };
  });

  // A library extension as it is before any install: its record and side files, no bundle.
  router.get('/api/extensions-library/:id/preview', (ctx) => {
    const { id } = ctx.params;
    const library = libraryRecord(id) ?? ctx.store('modules').library.find((l) => l.id === id);
    if (!library) throw notFound('No such extension.');
    const installed = isInstalled(ctx, id);
    return {
      data: {
        manifest: MANIFEST(LANG[id] ?? {}),
        library: { ...structuredClone(library), is_installed: installed },
        urls: { bundle: null, ...sideUrls(id) },
        credentials: savedKeys(ctx.store('modules'), id, ctx.user.id),
        version: { latest: '1.0.0' },
        data_model: null,
        lang_urls: {},
        is_installed: installed,
      },
    };
  });

  router.get('/api/extensions-library/:id/files/:name', (ctx) => {
    const text = SIDE_FILES[ctx.params.id]?.[ctx.params.name];
    if (text === undefined) throw notFound('No such file.');
    return Reply.bytes(200, text, ctx.params.name.endsWith('.json') ? 'application/json' : 'text/markdown; charset=utf-8');
  });

  router.get('/api/installed-extensions/:id/bundle', (ctx) =>
    Reply.bytes(200, servedText(bundleOf(ctx), ctx.workspace), 'text/javascript; charset=utf-8'),
  );

  router.get('/api/installed-extensions/:id/lang/:locale/frontend', (ctx) => {
    if (ctx.params.id === 'ext_password_vault') return vaultTexts(ctx, ctx.params.locale);
    const table = LANG[ctx.params.id]?.[ctx.params.locale];
    if (!table) throw notFound('No texts for this locale.');
    return structuredClone(table);
  });

  router.post('/api/fx/:name', () => ({ data: { ok: true } }));
}
