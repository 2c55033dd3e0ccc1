// The workspace's logo, app icon and page icons in the frame, and the toast a
// module update leaves, against the simulator's branding pictures.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { frameServicesUp, inStore, openSignedIn } from './signedIn.mjs';
import { installPageHost, savedWorkspace } from './pageHost.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ keepSignedIn: true });
const ada = user('ada@acme.test');

const picture = (name) => `${acme.origin}/storage/branding/${name}`;
const brand = (fields) => env.sim.control('PATCH', `/control/workspaces/${acme.slug}/tenant`, fields);
const allIcons = () => Object.fromEntries([16, 32, 180, 192, 512].map((n) => [n, picture(`icon-${n}.svg`)]));

// What the top bar shows for the workspace: which picture, and whether it loaded.
const barLogo = (page) =>
  page.evaluate(() => {
    const bar = document.querySelector('[data-testid="top-bar-logo"]');
    const img = bar.querySelector('img');
    const mark = bar.querySelector('[data-source="mark"]');
    return {
      src: img?.getAttribute('src') ?? null,
      loaded: img ? img.complete && img.naturalWidth > 0 : false,
      mark: mark !== null,
      name: bar.textContent.trim(),
    };
  });

describe('the workspace branding', () => {
  test('an inline logo in the top bar and the page icons from the tenant', async () => {
    await brand({ logo_url: picture('logo.svg'), logo_placement: 'inline', favicon_urls: allIcons() });
    const page = await openSignedIn(env, acme, ada);
    await page.waitForFunction(() => document.querySelector('[data-testid="top-bar-logo"] img')?.naturalWidth > 0);
    assert.deepEqual(await barLogo(page), { src: picture('logo.svg'), loaded: true, mark: false, name: 'Acme Test Ltd' });
    const links = await page.evaluate(() => [...document.head.querySelectorAll('link[rel="icon"], link[rel="apple-touch-icon"]')].map((l) => [l.rel, l.getAttribute('sizes'), l.href]));
    assert.deepEqual(links, [
      ['icon', null, allIcons()[32]],
      ['icon', '16x16', allIcons()[16]],
      ['icon', '32x32', allIcons()[32]],
      ['icon', '192x192', allIcons()[192]],
      ['icon', '512x512', allIcons()[512]],
      ['apple-touch-icon', '180x180', allIcons()[180]],
    ]);
  });

  test('the app icon placement shows the 192 px icon as a tile', async () => {
    await brand({ logo_url: picture('logo.svg'), logo_placement: 'app_icon', favicon_urls: allIcons() });
    const page = await openSignedIn(env, acme, ada);
    await page.waitForFunction(() => document.querySelector('[data-testid="top-bar-app-icon"]')?.naturalWidth > 0);
    assert.equal((await barLogo(page)).src, allIcons()[192]);
  });

  test('a stale logo address is fetched again once and the new logo shows', async () => {
    await brand({ logo_url: picture('logo.svg'), logo_placement: 'inline' });
    const page = await openSignedIn(env, acme, ada);
    await page.waitForFunction(() => document.querySelector('[data-testid="top-bar-logo"] img')?.naturalWidth > 0);
    // The workspace moved its logo; the page still holds the old address, which is gone.
    await brand({ logo_url: picture('logo-new.svg') });
    const fetchesBefore = (await requestsTo(env.sim, '/api/tenant')).length;
    await inStore(page, 'tenant', (t, url) => (t.tenant.logo_url = url), picture('logo-gone.svg'));
    await page.waitForFunction((url) => document.querySelector('[data-testid="top-bar-logo"] img')?.getAttribute('src') === url, picture('logo-new.svg'));
    await page.waitForFunction(() => document.querySelector('[data-testid="top-bar-logo"] img')?.naturalWidth > 0);
    assert.equal((await requestsTo(env.sim, '/api/tenant')).length - fetchesBefore, 1);
  });

  test('a logo that stays broken falls back to the product mark after one more fetch, and only one', async () => {
    await brand({ logo_url: picture('logo.svg'), logo_placement: 'inline' });
    const page = await openSignedIn(env, acme, ada);
    await page.waitForFunction(() => document.querySelector('[data-testid="top-bar-logo"] img')?.naturalWidth > 0);
    await brand({ logo_url: picture('logo-gone.svg') });
    const fetchesBefore = (await requestsTo(env.sim, '/api/tenant')).length;
    await inStore(page, 'tenant', (t, url) => (t.tenant.logo_url = url), picture('logo-gone.svg'));
    await page.waitForFunction(() => document.querySelector('[data-testid="top-bar-logo"] [data-source="mark"]'));
    assert.deepEqual(await barLogo(page), { src: null, loaded: false, mark: true, name: 'Acme Test Ltd' });
    assert.equal((await requestsTo(env.sim, '/api/tenant')).length - fetchesBefore, 1);

    // Another broken address later on does not send the page fetching again.
    await inStore(page, 'tenant', (t, url) => (t.tenant.logo_url = url), picture('logo-gone-too.svg'));
    await waitFor(async () => (await requestsTo(env.sim, '/storage/branding/logo-gone-too.svg')).length === 1, 'the second address asked for');
    await page.waitForFunction(() => document.querySelector('[data-testid="top-bar-logo"] [data-source="mark"]'));
    assert.equal((await requestsTo(env.sim, '/api/tenant')).length - fetchesBefore, 1);
  });

  test('a hidden logo leaves the name alone', async () => {
    await brand({ hide_logo: true, logo_url: null, logo_placement: 'inline' });
    const page = await openSignedIn(env, acme, ada);
    assert.deepEqual(await barLogo(page), { src: null, loaded: false, mark: false, name: 'Acme Test Ltd' });
  });

  test('the start overlay shows the app icon when the splash asks for it', async () => {
    await brand({ splash_logo_source: 'app_icon', favicon_urls: allIcons() });
    // Hold the index back so the overlay stays up long enough to look at.
    await env.sim.control('POST', '/control/faults', { method: 'POST', path: '/api/init', delayMs: 1500, count: 2 });
    const page = await env.context.newPage();
    await page.addInitScript(installPageHost, savedWorkspace(acme, ada.token));
    await page.goto(env.origin);
    // A handle still reads the picture if the overlay has gone by then.
    const icon = await page.getByTestId('start-app-icon').elementHandle();
    assert.equal(await icon.getAttribute('src'), allIcons()[192]);
    await page.getByTestId('start-overlay').waitFor({ state: 'detached' });
  });
});

describe('the module-update toast', () => {
  test('shows what the extensions store says for four seconds, in the default colour and icon', async () => {
    const page = await openSignedIn(env, acme, ada);
    // The toast's host comes with the frame's other services, a moment after the frame.
    await frameServicesUp(page);
    await inStore(page, 'extensions', (s) => (s.updateToast = { message: 'Ledger is up to date' }));
    await page.getByText('Ledger is up to date').waitFor();
    const look = await page.evaluate(() => {
      const content = document.querySelector('.v-snackbar__wrapper');
      return { success: content?.className.includes('bg-success'), icon: !!document.querySelector('.v-snackbar .mdi-check-circle') };
    });
    assert.deepEqual(look, { success: true, icon: true });
    await page.getByText('Ledger is up to date').waitFor({ state: 'hidden', timeout: 8000 });
    assert.equal(await inStore(page, 'extensions', (s) => s.updateToast), null);
  });
});
