// The sandbox preview and the active extension panel of the workspace's
// studio tab in Chromium against the simulator: the resolve order, a draft
// without a digest in the isolated frame going through the proxy with the
// bearer, a wrong digest, live rebuilds, and the colour and logo checks.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { channelsOf, inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';
import { storedZip } from '../../../simulator/src/fixtures/studio-briefs.mjs';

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

const SANDBOX = 'private-tenant.acme--test.sandbox';
const openExtensionTab = (page, id) =>
  inStore(
    page,
    'devTabs',
    (tabs, id) =>
      void tabs.openTab({
        type: 'extension',
        resource_id: id,
        title: `Extension ${id}`,
      }),
    id,
  );
const calls = async (path, method = 'GET') => (await requestsTo(env.sim, path)).filter((r) => r.method === method);

describe('the sandbox preview', () => {
  test('a draft without a digest resolves through the preview first and runs in the isolated frame against the proxy', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openStudio(page);
    await page.getByTestId('studio-building-101').click();
    const ran = await waitFor(async () => (await calls('/api/developer/proxy/fx/ran', 'POST'))[0], 'the bundle calling home');
    assert.equal(ran.bearer, true);
    assert.equal((await calls('/api/developer/extensions/101/preview-resolve')).length, 1);
    assert.equal((await calls('/api/developer/proxy/installed-extensions/ext_dev_notes/resolve')).length, 0);
    const sandbox = await page.getByTestId('dev-extension-tab').locator('iframe').first().getAttribute('sandbox');
    assert.ok(!sandbox.includes('allow-same-origin'), sandbox);
  });

  test('a deployed extension resolves through the sandbox proxy first', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openStudio(page);
    await openExtensionTab(page, 102);
    await waitFor(async () => (await calls('/api/developer/proxy/fx/ran', 'POST')).length === 1, 'the live bundle running');
    assert.equal((await calls('/api/developer/proxy/installed-extensions/ext_dev_routes/resolve')).length, 1);
    assert.equal((await calls('/api/developer/extensions/102/preview-resolve')).length, 0);
  });

  test('a wrong digest fails with Retry and runs nothing; Retry resolves again', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openStudio(page);
    await page.getByTestId('studio-building-104').click();
    await page.getByTestId('dev-extension-retry').waitFor();
    assert.match(await page.getByTestId('dev-extension-error-text').textContent(), /digest mismatch/);
    await page.getByTestId('dev-extension-retry').click();
    await waitFor(async () => (await calls('/api/developer/extensions/104/preview-resolve')).length === 2, 'the second resolve');
    await page.getByTestId('dev-extension-retry').waitFor();
    assert.equal((await calls('/api/developer/proxy/fx/ran', 'POST')).length, 0);
  });

  test('a rebuild for another extension leaves the preview; one without an id remounts it with the badge', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openStudio(page);
    await page.getByTestId('studio-building-101').click();
    await waitFor(async () => (await calls('/api/developer/proxy/fx/ran', 'POST')).length === 1, 'the first mount');
    await waitFor(async () => (await channelsOf(env, page)).includes(SANDBOX), 'the sandbox channel joined');
    await env.sim.control('POST', '/control/events', {
      channel: SANDBOX,
      event: 'sandbox.ready',
      data: { extension_id: 'ext_other' },
    });
    await env.sim.control('POST', '/control/events', {
      channel: SANDBOX,
      event: 'sandbox.ready',
      data: {},
    });
    await page.getByTestId('dev-extension-fresh').waitFor();
    await waitFor(async () => (await calls('/api/developer/proxy/fx/ran', 'POST')).length === 2, 'the remount');
    // the events came in order: only the second one remounted
    assert.equal((await calls('/api/developer/extensions/101/preview-resolve')).length, 2);
    await page.getByTestId('dev-extension-fresh').waitFor({ state: 'detached', timeout: 10_000 });
  });
});

const PNG_HEAD = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const withHead = (head, size) => Buffer.concat([head, Buffer.alloc(Math.max(0, size - head.length))]);

describe('the active extension panel', () => {
  async function openDraft() {
    const page = await openSignedIn(env, acme, grace());
    await openStudio(page);
    await page.getByTestId('studio-building-101').click();
    await page.getByTestId('dev-active-extension').waitFor();
    return page;
  }

  test('a colour typed as "#ABC" is saved as "#abc"; "red" is never saved', async () => {
    const page = await openDraft();
    const field = page.getByTestId('dev-active-colour').locator('input');
    await field.fill('red');
    await field.fill('#ABC');
    const put = await waitFor(async () => (await calls('/api/developer/extensions/101', 'PUT'))[0], 'the save');
    assert.deepEqual(put.body, { color: '#abc' });
    await waitFor(async () => (await calls('/api/developer/extensions/101')).length >= 2, 'the record reloaded');
    assert.equal((await calls('/api/developer/extensions/101', 'PUT')).length, 1);
  });

  test('a bundle, an SVG and a 600 KB image are refused with nothing uploaded; a small PNG is uploaded', async () => {
    const page = await openDraft();
    const input = page.getByTestId('dev-active-logo-input');
    await input.setInputFiles({
      name: 'build.zip',
      mimeType: 'application/zip',
      buffer: withHead(Buffer.from('PK\x03\x04'), 64),
    });
    await page.getByTestId('dev-active-bundle-notice').waitFor();
    await page.getByTestId('dev-active-bundle-ok').click();
    await page.getByTestId('dev-active-bundle-notice').waitFor({ state: 'detached' });
    await input.setInputFiles({
      name: 'logo.svg',
      mimeType: 'image/svg+xml',
      buffer: Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"/>'),
    });
    await waitFor(
      async () => /PNG, JPEG or WebP/.test((await page.getByTestId('dev-active-logo-error').textContent()) ?? ''),
      'the type refusal',
    );
    await input.setInputFiles({
      name: 'big.png',
      mimeType: 'image/png',
      buffer: withHead(PNG_HEAD, 600 * 1024),
    });
    await waitFor(
      async () => /over 500 KB/.test((await page.getByTestId('dev-active-logo-error').textContent()) ?? ''),
      'the size refusal',
    );
    assert.equal((await calls('/api/developer/extensions/101/logo', 'POST')).length, 0);

    await input.setInputFiles({
      name: 'small.png',
      mimeType: 'image/png',
      buffer: withHead(PNG_HEAD, 2048),
    });
    const post = await waitFor(async () => (await calls('/api/developer/extensions/101/logo', 'POST'))[0], 'the upload');
    assert.equal(post.bearer, true);
    await page.getByTestId('dev-active-logo-error').waitFor({ state: 'detached' });
  });
});

describe('the preview tools and the active extension properties', () => {
  async function openDraft() {
    const page = await openSignedIn(env, acme, grace());
    await openStudio(page);
    await page.getByTestId('studio-building-101').click();
    await page.getByTestId('dev-active-extension').waitFor();
    return page;
  }

  test('the tools button counts the tools once loaded and shows and hides their panel', async () => {
    const page = await openDraft();
    const button = page.getByTestId('dev-extension-tools');
    await waitFor(async () => /^\s*2 tools\s*$/.test((await button.textContent()) ?? ''), 'the counted tools');
    await button.click();
    const panel = page.getByTestId('dev-extension-tools-panel');
    await waitFor(async () => /ext_dev_notes\.create/.test((await panel.textContent()) ?? ''), 'the tools shown');
    await button.click();
    await panel.waitFor({ state: 'detached' });
    await button.click();
    await panel.waitFor();
    assert.equal((await calls('/api/developer/extensions/101/mcp-tools')).length, 1);
  });

  test('an icon from the list or a typed icon class is saved alone; a search matching nothing says so', async () => {
    const page = await openDraft();
    const search = page.getByTestId('dev-active-icon-search').locator('input');
    await search.fill('truck');
    await page.getByTestId('dev-active-icon-mdi-truck-outline').click();
    const put = await waitFor(async () => (await calls('/api/developer/extensions/101', 'PUT'))[0], 'the icon saved');
    assert.deepEqual(put.body, { icon: 'mdi-truck-outline' });

    await search.fill('rabbit');
    await page.getByTestId('dev-active-icons-none').waitFor();
    assert.equal(await page.getByTestId('dev-active-icon-custom').count(), 0);
    await search.fill('mdi-rabbit');
    await page.getByTestId('dev-active-icon-custom').click();
    const second = await waitFor(async () => (await calls('/api/developer/extensions/101', 'PUT'))[1], 'the typed icon saved');
    assert.deepEqual(second.body, { icon: 'mdi-rabbit' });
  });

  test('a new version uploads the chosen bundle and saves the typed release notes once it passes', async () => {
    const page = await openDraft();
    await page.getByTestId('dev-active-revise').click();
    const dialog = page.getByTestId('dev-active-version-dialog');
    await dialog.waitFor();
    assert.match((await dialog.textContent()) ?? '', /fresh bundle \.zip for Field Notes/);
    await dialog.getByTestId('dev-active-release-notes').locator('textarea').first().fill('Faster sync');
    const chooser = page.waitForEvent('filechooser');
    await page.getByTestId('dev-active-choose-bundle').click();
    await (await chooser).setFiles({ name: 'notes.zip', mimeType: 'application/zip', buffer: storedZip({ 'index.js': 'export default {}' }) });

    const upload = await waitFor(async () => (await calls('/api/developer/extensions/101/upload-bundle', 'POST'))[0], 'the upload');
    assert.equal(upload.bearer, true);
    const notes = await waitFor(async () => (await calls('/api/developer/extensions/101', 'PUT'))[0], 'the notes saved');
    assert.deepEqual(notes.body, { release_notes: 'Faster sync' });
    // the record comes back with the new version
    await waitFor(
      async () => (await inStore(page, 'developerExtension', (s) => s.currentExtension?.version)) === '0.3.1',
      'the record reloaded with the new version',
    );
  });

  test('a refused bundle shows the server error and leaves the notes unsaved', async () => {
    const page = await openDraft();
    await page.getByTestId('dev-active-revise').click();
    await page.getByTestId('dev-active-release-notes').locator('textarea').first().fill('Never shipped');
    const chooser = page.waitForEvent('filechooser');
    await page.getByTestId('dev-active-choose-bundle').click();
    await (await chooser).setFiles({ name: 'notes.zip', mimeType: 'application/zip', buffer: Buffer.from('not a zip at all') });
    await waitFor(async () => (await calls('/api/developer/extensions/101/upload-bundle', 'POST')).length === 1, 'the upload');
    await waitFor(
      async () => /not a zip archive/i.test(await inStore(page, 'notifications', (s) => JSON.stringify(s.$state))),
      'the server error shown',
    );
    assert.equal((await calls('/api/developer/extensions/101', 'PUT')).length, 0);
  });
});
