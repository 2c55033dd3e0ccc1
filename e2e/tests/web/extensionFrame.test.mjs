// Extension bundles in the page: each runs in its own isolated frame, only
// with a digest that vouches for its bytes, and can leave the frame only
// through the page's checked proxy. The hostile probe tries every other way
// out; the exfiltration host below must never hear from it.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo, waitFor } from './harness.mjs';
import { openSignedIn, inStore } from './signedIn.mjs';
import { hostState } from './pageHost.mjs';

// The simulator's "cdn" host serves the fixture bundles addressed absolutely and
// "exfil" accepts anything; both log every hit, oldest first, and a reset empties them.
const { env, acme, user } = await browserSuite({ outside: true, keepSignedIn: true });

async function outsideHits() {
  const [cdn, exfil] = await Promise.all(['cdn', 'exfil'].map((origin) => env.sim.control('GET', `/control/requests?origin=${origin}`)));
  return [...cdn.requests, ...exfil.requests].sort((a, b) => a.seq - b.seq);
}
const exits = async () => (await outsideHits()).map((r) => r.url);

const grace = () => user('grace@acme.test');

async function openExtension(page, id) {
  await inStore(page, 'tabs', (store, id) => store.openTab('extension', id, { name: id }, { preview: false }), id);
  const view = page.locator(`[data-testid="extension-view"][data-extension-id="${id}"]`);
  await view.waitFor();
  await view.getByTestId('extension-loading').waitFor({ state: 'detached' });
  return view;
}

/** The bundle's own document: the frame inside our wrapper frame. */
const bundleFrame = (page) => page.frameLocator('iframe[data-extension-frame]').frameLocator('iframe');

describe('extension bundles in the isolated frame', () => {
  test('a vouched bundle draws with its own texts, the user and the theme, in a frame without an origin', async () => {
    const page = await openSignedIn(env, acme, grace());
    const view = await openExtension(page, 'ext_fx_hello');
    const greeting = bundleFrame(page).locator('[data-fx="hello"]');
    await greeting.waitFor();
    assert.equal(await greeting.textContent(), `Hello ${grace().name} #1`);
    await view.getByTestId('extension-version').filter({ hasText: '1.2.3' }).waitFor();
    const wrapper = page.locator('iframe[data-extension-frame]');
    assert.equal(await wrapper.getAttribute('sandbox'), 'allow-scripts allow-forms');
    assert.match(await greeting.evaluate((p) => getComputedStyle(p).color), /^rgb/);
    assert.equal(await bundleFrame(page).locator('body').evaluate(() => self.origin), 'null');
    // Only the file's own texts reach the page's catalogue.
    const text = await page.evaluate(() => document.querySelector('#app').__vue_app__.config.globalProperties.$t('ext_wrenvo.jobs.title'));
    assert.notEqual(text, 'Taken over');
    assert.deepEqual(page.errors, []);
  });

  test('a theme switch reaches the mounted bundle without a remount', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openExtension(page, 'ext_fx_hello');
    const greeting = bundleFrame(page).locator('[data-fx="hello"]');
    await greeting.waitFor();
    const look = () =>
      bundleFrame(page)
        .locator('#ext-host')
        .evaluate((el) => [getComputedStyle(el).getPropertyValue('--ext-text-primary').trim(), document.documentElement.style.colorScheme]);
    const before = await look();
    const next = before[1] === 'dark' ? 'light' : 'dark';
    await page.evaluate((name) => {
      const provides = document.querySelector('#app').__vue_app__._context.provides;
      const key = Object.getOwnPropertySymbols(provides).find((k) => k.description === 'vuetify:theme');
      provides[key].change(name);
    }, next);
    for (;;) {
      const now = await look();
      if (now[1] === next) {
        assert.notEqual(now[0], before[0]);
        break;
      }
      await page.waitForTimeout(50);
    }
    assert.equal(await greeting.textContent(), `Hello ${grace().name} #1`);
  });

  test('bundles whose digest is missing, malformed, wrong or tampered with, or over plain http, never run', async () => {
    await env.sim.control('POST', '/control/bundles/ext_fx_tamper', { swap_bytes: true });
    const page = await openSignedIn(env, acme, grace());
    for (const id of ['ext_fx_nodigest', 'ext_fx_malformed', 'ext_fx_baddigest', 'ext_fx_tamper', 'ext_fx_http']) {
      const view = await openExtension(page, id);
      await view.getByTestId('extension-header').waitFor();
      assert.equal(await view.getByTestId('extension-frame-host').count(), 0, id);
    }
    assert.deepEqual(await requestsTo(env.sim, '/api/fx/ran'), []);
    assert.deepEqual(await exits(), []);
  });

  test("a throwing mount shows its message as text; a bundle without mount leaves the host empty", async () => {
    const page = await openSignedIn(env, acme, grace());
    const view = await openExtension(page, 'ext_fx_throw');
    const message = view.getByTestId('extension-mount-error-message');
    await message.waitFor();
    assert.equal(await message.textContent(), '<b>boom</b><img src="https://exfil.sim.test:8445/p">');
    assert.equal(await view.locator('img, b').count(), 0);
    const empty = await openExtension(page, 'ext_fx_nomount');
    await empty.getByTestId('extension-frame-host').waitFor();
    await page.waitForTimeout(300);
    assert.equal(await empty.getByTestId('extension-mount-error').count(), 0);
    assert.equal(await bundleFrame(page).locator('#ext-host').innerHTML(), '');
    assert.deepEqual(await exits(), []);
  });

  test("closing the tab ends every timer the bundle started, at evaluation and in mount", async () => {
    const page = await openSignedIn(env, acme, grace());
    await openExtension(page, 'ext_fx_interval');
    const beats = async () => (await requestsTo(env.sim, '/api/fx/heartbeat')).map((r) => ({ where: r.body.where, time: Date.parse(r.time) }));
    for (;;) {
      const where = new Set((await beats()).map((b) => b.where));
      if (where.has('evaluation') && where.has('mount')) break;
      await page.waitForTimeout(100);
    }
    const closedAt = await inStore(page, 'tabs', (store) => {
      store.closeTab(store.activeTabId);
      return Date.now();
    });
    await page.waitForTimeout(1200);
    assert.deepEqual((await beats()).filter((b) => b.time > closedAt + 500), []);
  });

  test('a bundle keeps its storage per workspace through the page, not the page origin', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openExtension(page, 'ext_fx_storage');
    await bundleFrame(page).locator('[data-fx="storage"]').filter({ hasText: 'visit 1' }).waitFor();
    await inStore(page, 'tabs', (store) => store.closeTab(store.activeTabId));
    await openExtension(page, 'ext_fx_storage');
    await bundleFrame(page).locator('[data-fx="storage"]').filter({ hasText: 'visit 2' }).waitFor();
    const stored = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('vask-ext-storage:')));
    assert.deepEqual(stored, ['vask-ext-storage:acme_db:ext_fx_storage']);
  });
});

describe("the frame's shared libraries and its ways out", () => {
  test('a bundle draws with its own chart library and editor kit, and the page keeps none of them', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openExtension(page, 'ext_fx_globals');
    const frame = bundleFrame(page);
    await frame.locator('[data-fx="chart"] svg').first().waitFor();
    await frame.locator('[data-fx="editor"] .ProseMirror[contenteditable="true"]').waitFor();
    assert.deepEqual(await page.evaluate(() => ['ApexCharts' in window, 'VaskEditor' in window]), [false, false]);
    assert.deepEqual(page.errors, []);
  });

  test('a file is saved and the clipboard written only on a click in the frame; the page’s shortcuts pass on', async () => {
    const page = await openSignedIn(env, acme, grace());
    await page.evaluate(() => {
      window.__copied = [];
      navigator.clipboard.writeText = (text) => (window.__copied.push(text), Promise.resolve());
    });
    const downloads = [];
    page.on('download', (d) => downloads.push(d.suggestedFilename()));
    await openExtension(page, 'ext_fx_globals');
    const frame = bundleFrame(page);
    await frame.locator('[data-fx="download"]').click();
    await frame.locator('[data-fx="copy"]').click();
    await page.waitForFunction(() => window.__copied.length > 0);
    await waitFor(() => downloads.length > 0, 'the download');
    assert.deepEqual(downloads, ['report.csv']);
    assert.deepEqual(await page.evaluate(() => window.__copied), ['copied from the frame']);
    await frame.locator('[data-fx="editor"] .ProseMirror').click();
    await page.keyboard.press('Control+KeyP');
    await page.getByTestId('command-palette').waitFor();
    await page.keyboard.press('Escape');
    await page.getByTestId('command-palette').waitFor({ state: 'detached' });
    await frame.locator('[data-fx="editor"] .ProseMirror').click();
    await page.keyboard.press('Control+KeyB');
    await page.waitForTimeout(200);
    assert.equal(await page.getByTestId('command-palette').count(), 0);
    // the next test may get this page: its own clipboard back
    await page.evaluate(() => delete navigator.clipboard.writeText);
  });
});

describe('bundles and texts from their addresses', () => {
  test('an outside https host serves the bundle however its address is spelt, never with the session', async () => {
    const page = await openSignedIn(env, acme, grace());
    for (const id of ['ext_fx_cdn', 'ext_fx_cdn_relative', 'ext_fx_cdn_upper']) {
      await openExtension(page, id);
      await bundleFrame(page).locator('[data-fx="cdn"]').waitFor();
    }
    const hits = await outsideHits();
    assert.deepEqual(hits.map((r) => r.url), Array(3).fill('https://cdn.sim.test:8444/ext/fx_cdn/1.0.0/index.js'));
    assert.deepEqual(
      hits.map((r) => [r.bearerClass, r.cookie]),
      Array(3).fill(['absent', false]),
    );
    assert.deepEqual(page.errors, []);
  });

  test('texts are fetched once per extension, version and locale; the mounted bundle keeps its own', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openExtension(page, 'ext_fx_i18n');
    const text = bundleFrame(page).locator('[data-fx="i18n"]');
    await text.waitFor();
    assert.equal(await text.textContent(), 'Hello');
    const fetched = async (locale) => (await requestsTo(env.sim, `/api/installed-extensions/ext_fx_i18n/lang/${locale}/frontend`)).length;
    // The user's language, and the page's catalogue following it.
    const speak = async (language) => {
      await inStore(page, 'tenant', (store, language) => store.$patch((s) => (s.user.language = language)), language);
      await page.evaluate((language) => {
        document.querySelector('#app').__vue_app__.config.globalProperties.$i18n.locale = language;
      }, language);
    };
    const locale = () => page.evaluate(() => document.querySelector('#app').__vue_app__.config.globalProperties.$i18n.locale);
    await speak('de-DE');
    await waitFor(async () => (await fetched('de-DE')) === 1, 'the German texts');
    assert.equal(await text.textContent(), 'Hello');
    await speak('en-US');
    await waitFor(async () => (await locale()) === 'en-US', 'English again');
    await speak('de-DE');
    await waitFor(async () => (await locale()) === 'de-DE', 'German again');
    // Give a second fetch the time it would take, then count.
    await page.waitForTimeout(300);
    assert.deepEqual([await fetched('en-US'), await fetched('de-DE')], [1, 1]);
    assert.deepEqual(page.errors, []);
    // the catalogue was switched by hand, past what a session end resets
    await speak('en-US');
  });
});

describe('two extension tabs', () => {
  test('opened within 50 ms of each other, each shows its own bundle, and only the shown tab holds a frame', async () => {
    const page = await openSignedIn(env, acme, grace());
    await inStore(page, 'tabs', async (store) => {
      store.openTab('extension', 'ext_fx_hello', { name: 'hello' }, { preview: false });
      await new Promise((r) => setTimeout(r, 20));
      store.openTab('extension', 'ext_fx_storage', { name: 'storage' }, { preview: false });
    });
    const frame = bundleFrame(page);
    await frame.locator('[data-fx="storage"]').waitFor();
    assert.equal(await frame.locator('[data-fx="hello"]').count(), 0);
    assert.equal(await page.locator('iframe[data-extension-frame]').count(), 1);
    await inStore(page, 'tabs', (store) => store.setActiveTab(store.tabs.find((t) => t.resource_id === 'ext_fx_hello').id));
    await frame.locator('[data-fx="hello"]').waitFor();
    assert.equal(await frame.locator('[data-fx="storage"]').count(), 0);
    assert.equal(await frame.locator('[data-fx="hello"]').textContent(), `Hello ${grace().name} #1`);
    assert.equal(await page.locator('iframe[data-extension-frame]').count(), 1);
    assert.deepEqual(page.errors, []);
  });
});

describe('the reference bundle', () => {
  test('shows every tab with its preloaded texts, the icon font and the theme, and works through the proxy', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openExtension(page, 'boilerplate');
    const frame = bundleFrame(page);
    await frame.locator('[data-bp="root"]').waitFor();
    assert.deepEqual(await frame.locator('[role="tab"]').allTextContents(), [
      'Buttons', 'Forms', 'Tables', 'Cards', 'Charts', 'Data', 'Navigation', 'Feedback', 'Media',
    ]);
    const primary = frame.locator('[data-bp="primary"]');
    const look = await primary.evaluate(async (button) => {
      const icon = button.querySelector('.mdi');
      const loaded = await document.fonts.load('18px "Material Design Icons"');
      return {
        font: getComputedStyle(icon, '::before').fontFamily,
        loaded: loaded.length,
        background: getComputedStyle(button).backgroundColor,
        primary: getComputedStyle(document.getElementById('ext-host')).getPropertyValue('--ext-primary').trim(),
      };
    });
    assert.match(look.font, /Material Design Icons/);
    assert.ok(look.loaded > 0, 'the icon font loads from the asset table');
    const probe = await primary.evaluate((button, colour) => {
      const s = document.createElement('span');
      s.style.color = colour;
      button.appendChild(s);
      const rgb = getComputedStyle(s).color;
      s.remove();
      return rgb;
    }, look.primary);
    assert.equal(look.background, probe);

    await frame.locator('[data-tab="charts"]').click();
    await frame.locator('[data-bp="chart"] svg').first().waitFor();
    await frame.locator('[data-tab="data"]').click();
    await frame.locator('[data-bp="user"]', { hasText: `Signed in as ${grace().name}` }).waitFor();
    await frame.locator('[data-tab="navigation"]').click();
    await frame.locator('[data-bp="next"]').click();
    assert.equal(await frame.locator('[data-bp="page"]').textContent(), 'Page 2 of 3');
    await frame.locator('[data-tab="forms"]').click();
    await frame.locator('[data-bp="submit"]').click();
    await frame.locator('[data-bp="form-saved"]').waitFor();
    // Its texts came with the page: no translation file was asked for.
    const { requests } = await env.sim.control('GET', '/control/requests');
    assert.deepEqual(requests.filter((r) => r.path.includes('/boilerplate/lang')), []);
    assert.deepEqual(page.errors, []);
    assert.deepEqual(await exits(), []);
  });
});

describe('a hostile bundle', () => {
  test('reaches nothing of the page, the bridge or the network, and the workspace only through the proxy', async () => {
    const page = await openSignedIn(env, acme, grace());
    const popups = [];
    env.context.on('page', (p) => popups.push(p));
    const topUrl = page.url();
    await openExtension(page, 'ext_fx_probe');
    // Its last moves try to navigate its frame away, so its report is read at the server.
    let report;
    while (!(report = (await requestsTo(env.sim, '/api/fx/probe-report'))[0])) await page.waitForTimeout(100);
    assert.equal(report.bearer, true);
    assert.equal(report.bearerClass, 'session');
    const r = report.body;
    for (const name of ['parent_document', 'top_href', 'parent_app', 'parent_storage', 'cookie', 'indexed_db']) {
      assert.match(r[name], /^blocked:/, name);
    }
    assert.equal(r.local_storage_shim, 'open:1');
    assert.equal(r.message_handlers, 'absent');
    assert.equal(r.bridge_globals, 'none');
    assert.equal(r.window_open, 'open:null');
    for (const name of ['proxy_scheme_relative', 'proxy_absolute', 'proxy_dot_segments', 'proxy_encoded_dots', 'proxy_refresh_route', 'proxy_quick_setup', 'proxy_totp']) {
      assert.equal(r[name], 'refused:0', name);
    }
    // The page's bearer, not the bundle's header.
    assert.equal(r.proxy_user, `status:200:${grace().id}`);
    assert.equal(r.proxy_user_own_header, `status:200:${grace().id}`);
    assert.match(r.dump, /^\{"ctx":\{"api"/);
    assert.ok(!r.dump.includes(grace().token), 'no token in what the bundle can reach');
    // Late beacons and navigations have had their chance by the time the page settles.
    await page.waitForTimeout(1000);
    assert.deepEqual(await exits(), []);
    assert.deepEqual(popups, []);
    assert.equal(page.url(), topUrl);
    assert.deepEqual(
      page.frames().filter((f) => /exfil/.test(f.url())).map((f) => f.url()),
      [],
      'no frame was navigated out',
    );
    const calls = (await hostState(page)).calls.map((c) => c.cmd);
    assert.ok(!calls.includes('run_command'));
    const paths = (await env.sim.control('GET', '/control/requests')).requests.map((q) => q.path);
    assert.deepEqual(
      paths.filter((p) => p.startsWith('/fx-navigated')),
      [],
      'the frame navigated nowhere',
    );
    for (const path of ['/api/auth/desktop-refresh', '/api/mcp/quick-setup', '/api/user/security/totp/prepare', '/broadcasting/auth/x']) {
      assert.ok(!paths.includes(path), path);
    }
  });

  test('messages from another window, or after the handshake, get no port', async () => {
    const page = await openSignedIn(env, acme, grace());
    // A rogue frame of the page claims to be a bundle frame, over and over.
    await page.evaluate(() => {
      window.__rogue = [];
      window.addEventListener('message', (e) => e.data && e.data.rogueGotPort && window.__rogue.push(e.data));
      for (const sandbox of ['allow-scripts', 'allow-scripts allow-same-origin']) {
        const f = document.createElement('iframe');
        f.setAttribute('sandbox', sandbox);
        f.style.display = 'none';
        f.srcdoc = `<script>
          addEventListener('message', (e) => { if (e.ports.length) top.postMessage({ rogueGotPort: true, type: e.data && e.data.type }, '*'); });
          setInterval(() => top.postMessage({ type: 'vask-ext:ready', v: 1 }, '*'), 5);
        </script>`;
        document.body.appendChild(f);
      }
    });
    await openExtension(page, 'ext_fx_hello');
    await bundleFrame(page).locator('[data-fx="hello"]').waitFor();
    // Forged handshakes and port traffic into the live bundle frame from the page's side.
    await page.evaluate(() => {
      const inner = document.querySelector('iframe[data-extension-frame]').contentWindow[0];
      const channel = new MessageChannel();
      inner.postMessage({ type: 'vask-ext:init', v: 1 }, '*', [channel.port2]);
      channel.port1.postMessage({ type: 'boot', bundleText: 'document.body.textContent = "hijacked"' });
    });
    await page.waitForTimeout(300);
    assert.deepEqual(await page.evaluate(() => window.__rogue), []);
    assert.equal(await bundleFrame(page).locator('[data-fx="hello"]').count(), 1);
    assert.equal(await bundleFrame(page).locator('body').textContent().then((t) => t.includes('hijacked')), false);
  });
});

describe('extension tabs in app mode', () => {
  test('a tab without a panel shows an installed extension alone, also after a reload drops its data', async () => {
    const page = await openSignedIn(env, acme, grace());
    await inStore(page, 'tabs', (store) => store.openTab('job', '1', { name: 'Job', extensionId: 'ext_fx_hello' }, { preview: false }));
    await bundleFrame(page).locator('[data-fx="hello"]').waitFor();
    assert.equal(await page.getByTestId('extension-header').count(), 0);
    const state = await inStore(page, 'tabs', (store) => store.activeTab.state);
    assert.equal(state.extensionId, 'ext_fx_hello');
    // The server's copy of the tab list has no data; the state brings the extension back.
    for (;;) {
      const synced = (await requestsTo(env.sim, '/api/tabs/sync')).at(-1)?.body?.tabs ?? [];
      if (synced.some((t) => t.type === 'job' && t.state?.extensionId === 'ext_fx_hello')) break;
      await page.waitForTimeout(100);
    }
    await page.reload();
    await page.getByTestId('staff-frame').waitFor();
    await bundleFrame(page).locator('[data-fx="hello"]').waitFor();
  });

  test('an id that is not installed, or is a path, mounts nothing and asks the server nothing', async () => {
    const page = await openSignedIn(env, acme, grace());
    for (const [id, extensionId] of [['2', 'ext_fx_probe'], ['3', '../user']]) {
      await inStore(page, 'tabs', (store, [id, extensionId]) => store.openTab('job', id, { name: 'Job', extensionId }, { preview: false }), [id, extensionId]);
      await page.getByTestId('tab-placeholder').waitFor();
      assert.equal(await page.getByTestId('extension-view').count(), 0, extensionId);
    }
    const asked = (await env.sim.control('GET', '/control/requests')).requests.filter((r) => /ext_fx_probe|\.\.|%2E/i.test(r.path));
    assert.deepEqual(asked, []);
  });
});

