// The extension library and an extension's own view in Chromium: paging and
// search, the questions before install and removal, the follow-ups in the
// order the store makes them, install from a code, and a credentials schema
// whose sign-in address is not a web address.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, waitFor } from './harness.mjs';
import { openSignedIn, inStore } from './signedIn.mjs';
import { hostState } from './pageHost.mjs';

const { env, acme, user } = await browserSuite({ keepSignedIn: true });
const grace = () => user('grace@acme.test');

async function openLibrary(page) {
  await inStore(page, 'tabs', (store) => store.openTab('extensions_library', 'list', { name: 'Library' }, { preview: false }));
  const library = page.getByTestId('extensions-library');
  await library.getByTestId('library-entry-ext_cat_01').waitFor();
  return library;
}

const log = async () =>
  (await env.sim.control('GET', '/control/requests')).requests.filter((r) => r.method !== 'OPTIONS' && r.path.startsWith('/api/'));
const libraryQueries = async () => (await log()).filter((r) => r.path === '/api/extensions-library' && r.query).map((r) => r.query);


describe('the extension library', () => {
  test('pages on scroll and searches after a pause', async () => {
    const page = await openSignedIn(env, acme, grace());
    const library = await openLibrary(page);
    const entries = library.locator('[data-testid^="library-entry-ext_"]');
    assert.equal(await entries.count(), 30);
    await library.getByTestId('library-list').evaluate((el) => el.scrollTo(0, el.scrollHeight));
    await waitFor(async () => (await entries.count()) === 60, 'the second page');
    await library.getByTestId('library-search').locator('input').fill('credentials fixture');
    await waitFor(async () => (await entries.count()) === 1, 'the search result');
    assert.deepEqual(await libraryQueries(), [
      '?page=1&per_page=30&type=all',
      '?page=2&per_page=30&type=all',
      '?page=1&per_page=30&type=all&search=credentials+fixture',
    ]);
  });

  test('installs a third party’s extension only on yes, then runs the follow-ups in order and opens it', async () => {
    const page = await openSignedIn(env, acme, grace());
    const library = await openLibrary(page);
    const entry = library.getByTestId('library-entry-ext_fx_creds');
    await entry.getByTestId('library-entry-install').click();
    const question = page.getByTestId('extension-confirm');
    await question.waitFor();
    assert.match(await question.getByTestId('extension-confirm-text').textContent(), /\(Keysmith Ltd\)/);
    await env.sim.control('DELETE', '/control/requests');
    await question.getByTestId('extension-confirm-ok').click();
    const view = page.locator('[data-testid="extension-view"][data-extension-id="ext_fx_creds"]');
    await view.getByTestId('credentials-toggle').waitFor();
    // Each follow-up waits for the one before: the list, the explorer's new directory, the agents' catalogue.
    const order = (await log()).map((r) => `${r.method} ${r.path}`);
    const at = (call) => {
      const i = order.indexOf(call);
      assert.notEqual(i, -1, `${call} in\n${order.join('\n')}`);
      return i;
    };
    const steps = ['POST /api/installed-extensions', 'GET /api/installed-extensions', 'POST /api/init', 'GET /api/init/agent-catalog'].map(at);
    assert.deepEqual(steps, [...steps].sort((a, b) => a - b));
    assert.ok(at('GET /api/init/refresh/creds_accounts') < steps[3]);
    assert.ok(at('GET /api/installed-extensions/ext_fx_creds/resolve') > steps[3]);
    const frame = page.frameLocator('iframe[data-extension-frame]').frameLocator('iframe');
    assert.equal(await frame.locator('[data-fx="creds"]').textContent(), 'fields: account,api_key,legacy,region,signup');
  });

  test('asks before removing from the list', async () => {
    const page = await openSignedIn(env, acme, grace());
    const library = await openLibrary(page);
    await library.getByTestId('library-entry-ext_demo').getByTestId('library-entry-uninstall').click();
    await page.getByTestId('extension-confirm').waitFor();
    await page.getByTestId('extension-confirm-cancel').click();
    await page.getByTestId('extension-confirm').waitFor({ state: 'detached' });
    assert.deepEqual((await log()).filter((r) => r.method === 'DELETE'), []);
    await library.getByTestId('library-entry-ext_demo').getByTestId('library-entry-uninstall').click();
    await page.getByTestId('extension-confirm-ok').click();
    await library.getByTestId('library-entry-ext_demo').getByTestId('library-entry-install').waitFor();
  });

  test('checks a code on its sixteenth letter or digit once typing rests for 400 ms', async () => {
    const page = await openSignedIn(env, acme, grace());
    const library = await openLibrary(page);
    await library.getByTestId('library-install-code').click();
    const field = page.getByTestId('install-code-field').locator('input');
    await field.pressSequentially('ABCD-EFGH-JKLM-NPQ');
    await page.waitForTimeout(600);
    const checks = async () => (await log()).filter((r) => r.path === '/api/installed-extensions/validate-code');
    assert.deepEqual(await checks(), []);
    const typedAt = Date.now();
    await field.press('R');
    await page.getByTestId('install-code-preview').waitFor();
    const [check] = await checks();
    assert.ok(Date.parse(check.time) - typedAt >= 380, `checked ${Date.parse(check.time) - typedAt} ms after the key`);
    await page.getByTestId('install-code-install').click();
    await page.getByTestId('install-code-dialog').waitFor({ state: 'detached' });
    await waitFor(async () => (await libraryQueries()).length === 2, 'the reload');
    assert.deepEqual((await log()).filter((r) => r.path === '/api/installed-extensions/by-code').length, 1);
  });
});

describe("an extension's credentials", () => {
  test('a sign-in page opens in the system browser from https only; javascript: offers nothing', async () => {
    await env.sim.control('POST', '/control/requests').catch(() => {});
    const page = await openSignedIn(env, acme, grace());
    await inStore(page, 'extensions', (store) => store.install('ext_fx_creds'));
    await inStore(page, 'tabs', (store) => store.openTab('extension', 'ext_fx_creds', { name: 'Creds' }, { preview: false }));
    const view = page.locator('[data-testid="extension-view"][data-extension-id="ext_fx_creds"]');
    await view.getByTestId('credentials-toggle').click();
    await view.getByTestId('credentials-form').waitFor();
    assert.equal(await view.getByTestId('credential-legacy').getByTestId('credential-connect').count(), 0);
    await view.getByTestId('credential-account').getByTestId('credential-connect').click();
    const opened = await waitFor(async () => (await hostState(page)).calls.filter((c) => c.cmd === 'plugin:shell|open'), 'the open call');
    assert.deepEqual(opened.map((c) => c.args.path), ['https://auth.sim.test/keysmith/authorize?client=vask']);
    assert.equal(page.context().pages().length, 1);
  });
});
