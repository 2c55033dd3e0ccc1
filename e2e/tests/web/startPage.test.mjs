// The start page in a plain browser: splash, hidden diagnostics, the cached
// branding, the legacy keys and the routes, with no desktop host present.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite } from './harness.mjs';

const { env } = await browserSuite();

const logText = (page) => page.locator('#__boot-log').textContent();

describe('splash and diagnostics', () => {
  test('a healthy start hides the splash and never shows the log, even for a later error', async () => {
    const page = await env.open('/');
    await page.getByTestId('workspace-connect').waitFor();
    await page.waitForFunction(() => document.getElementById('__boot').style.display === 'none');
    assert.equal(await page.locator('#__boot-log').isVisible(), false);
    const log = await logText(page);
    assert.match(log, /Vask starting…/);
    assert.match(log, /build v1\.5\.1053 {2}\d{4}-\d\d-\d\dT/);
    assert.match(log, /UA: .*Chrome/);
    assert.match(log, /bridge object: false, global API object: false/);

    await page.evaluate(() => setTimeout(() => { throw new Error('after mount'); }));
    await page.waitForFunction(() => document.getElementById('__boot-log').textContent.includes('after mount'));
    assert.equal(await page.locator('#__boot-log').isVisible(), false);
  });

  test('a bundle that fails shows its error at once and the empty-app line after 6 s', async () => {
    const page = await env.context.newPage();
    await page.route(/\/assets\/index-[\w-]+\.js$/, (route) =>
      route.fulfill({ contentType: 'text/javascript', body: 'throw new Error("bundle exploded?token=abc123")' }),
    );
    const started = Date.now();
    await page.goto(`${env.origin}/`);
    await page.locator('#__boot-log').waitFor({ state: 'visible' });
    const first = await logText(page);
    assert.match(first, /JS ERROR: .*bundle exploded/);
    assert.match(first, /\n {2}at .*index-[\w-]+\.js:\d+:\d+/);
    assert.doesNotMatch(first, /abc123/, 'a token in an error text is masked');
    assert.doesNotMatch(first, /still EMPTY/);

    await page.waitForFunction(() => document.getElementById('__boot-log').textContent.includes('still EMPTY'), null, {
      timeout: 9000,
    });
    assert.ok(Date.now() - started >= 5900);
    assert.match(await logText(page), /\n\n⚠ #app still EMPTY after 6s — the bundle did not mount\. Any error above is the cause\.$/);
  });
});

describe('before any module runs', () => {
  test('the cached branding of the last workspace becomes window.__sector__', async () => {
    const page = await env.open('/', {
      before: () => localStorage.setItem('vask_sector_meta', JSON.stringify({ workspace: 'acme.test', meta: { id: 3, name: 'Trades' } })),
    });
    assert.deepEqual(await page.evaluate(() => window.__sector__), { id: 3, name: 'Trades' });
  });

  test('an unreadable branding cache leaves window.__sector__ unset', async () => {
    const page = await env.open('/', { before: () => localStorage.setItem('vask_sector_meta', '{broken') });
    await page.getByTestId('workspace-connect').waitFor();
    assert.equal(await page.evaluate(() => 'window.__sector__' in window && window.__sector__), false);
  });

  test('the keys of older versions are removed at start', async () => {
    const keys = ['tenant', 'agent', 'tabs', 'contacts', 'explorer', 'extensions'];
    const page = await env.context.newPage();
    await page.goto(`${env.origin}/tenant-config.json`);
    await page.evaluate((k) => k.forEach((key) => localStorage.setItem(key, '{"old":true}')), keys);
    await page.goto(`${env.origin}/`);
    await page.getByTestId('workspace-connect').waitFor();
    assert.deepEqual(await page.evaluate((k) => k.filter((key) => localStorage.getItem(key) !== null), keys), []);
  });
});

describe('routes without a workspace', () => {
  for (const path of ['/', '/index.html', '/terminal', '/no/such/page']) {
    test(`${path} ends on the connect screen`, async () => {
      const page = await env.open(path);
      await page.getByTestId('workspace-connect').waitFor();
      assert.equal(new URL(page.url()).pathname, '/connect');
      assert.deepEqual(page.errors, []);
    });
  }
});
