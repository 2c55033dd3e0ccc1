// The workspace's studio tab in Chromium against the simulator: the panels'
// drag limits and their saved widths, one studio tab per resource, the studio
// tabs after a reload, what the tenant context leaves out, translated tab
// titles, and logos drawn from blob addresses fetched with the bearer.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = () => user('grace@acme.test');

async function openStudio(page) {
  await inStore(
    page,
    'tabs',
    (tabs) => void tabs.openTab('native_extension_studio', 'extension_builder', { name: 'Studio' }, { preview: false }),
  );
  await page.getByTestId('studio-workspace').waitFor();
  await page.getByTestId('studio-building-101').waitFor();
}

const savedWidths = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('tenant-studio-panel-widths') ?? 'null'));
const panelWidth = async (page, name) => Math.round((await page.getByTestId(`studio-panel-${name}`).boundingBox()).width);

async function dragBy(page, handle, dx) {
  const box = await page.getByTestId(handle).boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx / 2, y, { steps: 4 });
  await page.mouse.move(x + dx, y, { steps: 4 });
  await page.mouse.up();
}

describe('the studio panels', () => {
  test('the extensions panel stops at 200 and 500 px and resets to 280, saved under the tenant key', async () => {
    const page = await openSignedIn(env, acme, grace(), { width: 1600 });
    await openStudio(page);
    assert.equal(await panelWidth(page, 'extensions'), 280);
    await dragBy(page, 'studio-handle-extensions', -300);
    await waitFor(async () => (await savedWidths(page))?.extensions === 200, 'the narrowest width saved');
    assert.equal(await panelWidth(page, 'extensions'), 200);
    await dragBy(page, 'studio-handle-extensions', 600);
    await waitFor(async () => (await savedWidths(page))?.extensions === 500, 'the widest width saved');
    assert.equal(await panelWidth(page, 'extensions'), 500);
    await page.getByTestId('studio-handle-extensions').dblclick();
    await waitFor(async () => (await savedWidths(page))?.extensions === 280, 'the reset width saved');
    assert.equal(await panelWidth(page, 'extensions'), 280);
    // the explorer on the right grows as the pointer moves left
    await dragBy(page, 'studio-handle-explorer', -100);
    await waitFor(async () => (await savedWidths(page))?.explorer === 380, 'the explorer widened');
    assert.equal(await page.evaluate(() => localStorage.getItem('studio-panel-widths')), null);
    assert.deepEqual(page.errors, []);
  });
});

describe('the studio tabs', () => {
  test('two opens make one tab, the tabs come back after a reload, and a key title is translated', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openStudio(page);
    await page.getByTestId('studio-building-101').click();
    await page.getByTestId('studio-building-101').click();
    await page.getByTestId('studio-tab-extension:101').waitFor();
    assert.equal(await page.getByTestId('studio-tabs').getByRole('tab').count(), 1);

    await inStore(page, 'extensionStudio', (studio) => studio.openConnect());
    const connect = page.getByTestId('studio-tab-connect');
    await connect.waitFor();
    await waitFor(
      async () => (await connect.getByTestId('studio-tab-title').textContent()) === 'Connect your agent',
      'the translated title',
    );
    await page.getByTestId('studio-tab-extension:101').click();
    await waitFor(
      async () => JSON.parse((await page.evaluate(() => localStorage.getItem('dev-tabs'))) ?? '{}').activeTabId === 'extension:101',
      'the tabs saved',
    );

    await page.reload();
    await page.getByTestId('staff-frame').waitFor();
    if ((await page.getByTestId('studio-workspace').count()) === 0) await openStudio(page);
    await page.getByTestId('studio-tab-connect').waitFor();
    assert.equal(await page.getByTestId('studio-tab-extension:101').getAttribute('aria-selected'), 'true');
    assert.equal(await page.getByTestId('studio-tabs').getByRole('tab').count(), 2);
  });

  test('the tenant context offers no revenue, library or pricing, and the builder paths are used', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openStudio(page);
    assert.equal(await page.getByTestId('studio-nav-revenue').count(), 0);
    assert.equal(await page.getByTestId('studio-explorer-panel-library').count(), 0);
    await page.getByTestId('studio-explorer-panel-explorer').waitFor();
    assert.equal(await page.getByTestId('studio-main').getAttribute('data-main'), 'landing');
    assert.match(await page.getByTestId('studio-landing-title').textContent(), /Build a private extension for your workspace/);
    assert.ok((await requestsTo(env.sim, '/api/extension-builder')).some((r) => r.method === 'GET'));
    assert.equal((await requestsTo(env.sim, '/api/developer/studio')).length, 0);
    // An open extension offers its databases here, never its pricing.
    await inStore(page, 'devTabs', (tabs) => void tabs.openTab({ type: 'extension', resource_id: 101, title: 'Field Notes' }));
    await page.getByTestId('studio-explorer-panel-databases').waitFor();
    assert.equal(await page.getByTestId('studio-explorer-panel-pricing').count(), 0);
  });

  test("an extension's logo is a blob address whose bytes were fetched with the bearer", async () => {
    const page = await openSignedIn(env, acme, grace());
    await openStudio(page);
    const logo = page.getByTestId('studio-building-101').getByTestId('studio-ext-logo');
    await logo.waitFor();
    assert.match(await logo.getAttribute('src'), /^blob:/);
    const fetched = await waitFor(
      async () => (await requestsTo(env.sim, '/api/developer/extensions/101/logo-bytes')).find((r) => r.method === 'GET'),
      'the logo bytes',
    );
    assert.equal(fetched.bearer, true);
    assert.match(fetched.query, /v=2026-12-01T10/);
    // an extension without a logo shows its icon after one probe
    await page.getByTestId('studio-building-104').getByTestId('studio-ext-icon').waitFor();
  });
});

describe('the extension browser', () => {
  test('lists drafts first and then by name, filters and searches, and opening a row closes it and loads the extension', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openStudio(page);
    await inStore(page, 'developerExtension', (s) => void (s.showBrowser = true));
    const browser = page.getByTestId('studio-extension-browser');
    await browser.waitFor();
    assert.equal(await page.getByTestId('studio-main').getAttribute('data-main'), 'browser');
    const rows = () => browser.locator('[data-testid^="studio-browser-row-"]').evaluateAll((els) => els.map((e) => e.dataset.testid));
    assert.deepEqual(await rows(), ['studio-browser-row-101', 'studio-browser-row-104', 'studio-browser-row-103', 'studio-browser-row-102']);
    assert.match(await page.getByTestId('studio-browser-count').textContent(), /4 extensions/);
    assert.match(await page.getByTestId('studio-browser-row-102').textContent(), /v1\.2\.0 · Live/);

    await page.getByTestId('studio-browser-filter-published').click();
    await waitFor(async () => (await rows()).join() === 'studio-browser-row-102', 'only the live one');
    await page.getByTestId('studio-browser-filter-in_progress').click();
    await page.getByTestId('studio-browser-empty').waitFor();
    assert.match(await page.getByTestId('studio-browser-empty').textContent(), /No extensions match your filters/);
    await page.getByTestId('studio-browser-filter-all').click();
    await page.getByTestId('studio-browser-search').locator('input').fill('LEDGER');
    await waitFor(async () => (await rows()).join() === 'studio-browser-row-104', 'the search applied');
    assert.equal(await inStore(page, 'developerExtension', (s) => s.browserSearch), 'LEDGER');

    await page.getByTestId('studio-browser-open-104').click();
    await browser.waitFor({ state: 'detached' });
    await waitFor(async () => (await inStore(page, 'developerExtension', (s) => s.currentExtensionId)) === 104, 'the extension loaded');
    assert.deepEqual(
      await inStore(page, 'developerExtension', (s) => [s.showBrowser, s.browserSearch, s.browserFilter]),
      [false, '', 'all'],
    );
    assert.notEqual(await page.getByTestId('studio-main').getAttribute('data-main'), 'browser');
  });
});
