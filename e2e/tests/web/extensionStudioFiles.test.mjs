// The studio in Chromium against the simulator: the hostile probe as a
// draft without a digest, held in its frame as the installed runtime holds
// it; and the file viewer, whose code
// editor's package files come from the simulator's "cdn" host (the page's
// editor address is sent there), each verified before it runs, the workers
// too; the tampered copy gives the plain text; a published extension's file
// missing from its record is fetched once.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';
import { PROBE } from '../../../simulator/src/fixtures/extensions.mjs';

// The build's editor address, and where the simulator serves the package and its tampered copy.
const EDITOR_BASE = 'https://cdn.jsdelivr.net/npm/monaco-editor@0.45.0/min/vs/';
const COPIES = {
  published: 'https://cdn.sim.test/monaco-editor@0.45.0/min/vs/',
  tampered: 'https://cdn.sim.test/monaco-editor-tampered@0.45.0/min/vs/',
};
let copy = 'published';

const { env, acme, user } = await browserSuite({
  outside: true,
  keepSignedIn: true,
  context: async (context) => {
    await context.route(`${EDITOR_BASE}**`, (route) => route.continue({ url: route.request().url().replace(EDITOR_BASE, COPIES[copy]) }));
  },
});
const grace = () => user('grace@acme.test');

// Records the address of every worker the page starts; `__unwatchWorkers` puts the constructor back.
function watchWorkers() {
  const Original = window.Worker;
  window.__workers = [];
  window.__unwatchWorkers = () => (window.Worker = Original);
  window.Worker = class extends Original {
    constructor(address, options) {
      window.__workers.push(String(address));
      super(address, options);
    }
  };
}

async function openFile(page, resource) {
  await inStore(
    page,
    'tabs',
    (tabs) => void tabs.openTab('native_extension_studio', 'extension_builder', { name: 'Studio' }, { preview: false }),
  );
  await page.getByTestId('studio-workspace').waitFor();
  await inStore(page, 'devTabs', (tabs, resource) => void tabs.openTab({ type: 'file', resource_id: resource, title: resource }), resource);
  await page.locator(`[data-testid="dev-file-view"][data-path="${resource.slice(resource.indexOf(':') + 1)}"]`).waitFor();
}

// The editor draws blanks as no-break spaces.
const editorText = (page) =>
  page.evaluate(() => (document.querySelector('[data-testid="dev-file-editor"] .view-lines')?.textContent ?? '').replace(/\u00a0/g, ' '));
const cdnPaths = async () => (await env.sim.control('GET', '/control/requests?origin=cdn')).requests.map((r) => r.path);

describe('the hostile probe as a studio draft', () => {
  test('runs without a digest only in its frame, reaches nothing of the page or the network, and the sandbox only through the proxy', async () => {
    await env.sim.control('PUT', '/control/developer-studio/previews/101', { bundle: PROBE.replaceAll('__WORKSPACE_ORIGIN__', acme.origin), digest: 'absent' });
    const page = await openSignedIn(env, acme, grace());
    const popups = [];
    env.context.on('page', (p) => popups.push(p));
    const topUrl = page.url();
    await inStore(
      page,
      'tabs',
      (tabs) => void tabs.openTab('native_extension_studio', 'extension_builder', { name: 'Studio' }, { preview: false }),
    );
    await page.getByTestId('studio-workspace').waitFor();
    await inStore(page, 'devTabs', (tabs) => void tabs.openTab({ type: 'extension', resource_id: 101, title: 'Field Notes' }));
    const report = await waitFor(async () => (await requestsTo(env.sim, '/api/developer/proxy/fx/probe-report'))[0], 'the probe report');
    assert.equal(report.bearer, true);
    const r = report.body;
    for (const name of ['parent_document', 'top_href', 'parent_app', 'parent_storage', 'cookie', 'indexed_db']) {
      assert.match(r[name], /^blocked:/, name);
    }
    assert.equal(r.message_handlers, 'absent');
    assert.equal(r.bridge_globals, 'none');
    assert.equal(r.window_open, 'open:null');
    // Outside addresses, dot segments and the credential routes are refused after the proxy base too.
    for (const name of ['proxy_scheme_relative', 'proxy_absolute', 'proxy_dot_segments', 'proxy_encoded_dots', 'proxy_refresh_route', 'proxy_quick_setup', 'proxy_totp']) {
      assert.equal(r[name], 'refused:0', name);
    }
    const user = (await requestsTo(env.sim, '/api/developer/proxy/user')).map((q) => q.bearer);
    assert.deepEqual(user, [true, true], "both user calls through the proxy, with the page's bearer");
    assert.ok(!r.dump.includes(grace().token), 'no token in what the bundle can reach');
    await page.waitForTimeout(1000);
    assert.deepEqual((await env.sim.control('GET', '/control/requests?origin=exfil')).requests, []);
    assert.deepEqual(popups, []);
    assert.equal(page.url(), topUrl);
    const paths = (await env.sim.control('GET', '/control/requests')).requests.map((q) => q.path);
    assert.deepEqual(paths.filter((p) => p.startsWith('/fx-navigated')), [], 'the frame navigated nowhere');
    for (const path of ['/api/developer/proxy/auth/desktop-refresh', '/api/developer/proxy/mcp/quick-setup', '/api/developer/proxy/user/security/totp/prepare', '/api/auth/desktop-refresh']) {
      assert.ok(!paths.includes(path), path);
    }
  });
});

describe('the file viewer', () => {
  test('a locale file shows its table read-only in the verified editor, whose workers start from verified blobs', async () => {
    copy = 'published';
    const page = await openSignedIn(env, acme, grace());
    // the editor starts its workers once, when it first loads in the page
    assert.deepEqual(await page.evaluate(() => [typeof window.monaco, typeof window.define]), ['undefined', 'undefined']);
    await page.evaluate(watchWorkers);
    try {
      await showLocaleTable(page);
    } finally {
      await page.evaluate(() => window.__unwatchWorkers());
    }
  });

  async function showLocaleTable(page) {
    await openFile(page, '101:lang/de-DE.json');
    await waitFor(async () => (await editorText(page)).includes('Feldnotizen'), 'the German table in the editor');
    assert.equal(await page.getByTestId('dev-file-plain').count(), 0);
    assert.match(await page.getByTestId('dev-file-size').textContent(), /^\d+ B$/);

    // Read-only: typing changes nothing.
    await page.locator('[data-testid="dev-file-editor"] .view-lines').click();
    await page.keyboard.type('typed');
    assert.ok(!(await editorText(page)).includes('typed'));

    // The JSON worker ran from a blob, and so did every script of the editor.
    const workers = await waitFor(async () => {
      const list = await page.evaluate(() => window.__workers);
      return list.length > 0 && list;
    }, 'a worker');
    assert.ok(workers.every((a) => a.startsWith('blob:')), workers.join(' '));
    await waitFor(async () => (await cdnPaths()).some((p) => p.endsWith('/language/json/jsonWorker.js')), 'the JSON worker fetched');
    const scripts = await page.evaluate(() => [...document.scripts].map((s) => s.src).filter((src) => src && !src.startsWith(location.origin)));
    assert.ok(scripts.length > 0 && scripts.every((src) => src.startsWith('blob:')), scripts.join(' '));
    assert.ok((await cdnPaths()).includes('/monaco-editor@0.45.0/min/vs/editor/editor.main.js'));
  }

  test('the tampered copy shows the text plainly and runs none of the editor', async () => {
    copy = 'tampered';
    // a page where the verified editor never loaded
    const page = await openSignedIn(env, acme, grace(), { fresh: true });
    await openFile(page, '101:index.js');
    await waitFor(async () => /window\.AppExtension/.test((await page.getByTestId('dev-file-plain').textContent().catch(() => '')) ?? ''), 'the plain text');
    assert.equal(await page.locator('.monaco-editor').count(), 0);
    assert.deepEqual(await page.evaluate(() => [typeof window.monaco, typeof window.define]), ['undefined', 'undefined']);
    assert.ok((await cdnPaths()).includes('/monaco-editor-tampered@0.45.0/min/vs/editor/editor.main.js'));
  });

  test("a published extension's file the record lacks is fetched once; a missing or dotted path says it is not there", async () => {
    copy = 'published';
    const page = await openSignedIn(env, acme, grace());
    await openFile(page, '102:README.md');
    await waitFor(async () => (await editorText(page)).includes('# Route Planner'), 'the fetched readme');
    const fetched = await requestsTo(env.sim, '/api/developer/extensions/102/files/README.md');
    assert.equal(fetched.length, 1);
    assert.equal(fetched[0].bearer, true);

    await openFile(page, '102:lang/fr-FR.json');
    await waitFor(async () => (await editorText(page)).includes('Itinéraires'), 'the fetched locale file');
    for (const resource of ['102:lang/es-ES.json', '102:lang/../README.md']) {
      await openFile(page, resource);
      await waitFor(
        async () => (await page.getByTestId('dev-file-error').textContent().catch(() => '')) === 'This file is not in the latest bundle yet.',
        `${resource} reported missing`,
      );
    }
    assert.equal((await requestsTo(env.sim, '/api/developer/extensions/102/files/lang/es-ES.json')).length, 1);
    // The dotted path never left the page, in any spelling.
    const asked = (await env.sim.control('GET', '/control/requests')).requests.map((r) => r.path);
    assert.ok(!asked.some((p) => /\/files\/.*(\.\.|%2e%2e)/i.test(p)), asked.join(' '));
    assert.equal((await requestsTo(env.sim, '/api/developer/extensions/102/files/README.md')).length, 1);
  });
});
