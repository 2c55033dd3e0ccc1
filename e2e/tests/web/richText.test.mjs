// The rich-text field in Chromium: typing, formatting and links in a real
// editing surface, a binding that never echoes, the disabled state, and link
// removal. The field runs alone in a page served from its sources.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { browserSuite } from './harness.mjs';

const WEB = fileURLToPath(new URL('../../../web/', import.meta.url));
const FIXTURE = fileURLToPath(new URL('./fixtures/rich-text/', import.meta.url));

const { env } = await browserSuite();
let server;
let cacheDir;
before(async () => {
  const { createServer } = await import(pathToFileURL(join(WEB, 'node_modules/vite/dist/node/index.js')).href);
  cacheDir = await mkdtemp(join(tmpdir(), 'vask-rich-text-'));
  // The app's own build settings (plugins, aliases), with the fixture as the page.
  server = await createServer({
    configFile: join(WEB, 'vite.config.ts'),
    root: FIXTURE,
    cacheDir,
    logLevel: 'error',
    server: { host: '127.0.0.1', port: 0, strictPort: false, fs: { allow: [WEB, FIXTURE] } },
  });
  await server.listen();
});
after(async () => {
  await server?.close();
  if (cacheDir) await rm(cacheDir, { recursive: true, force: true });
});

async function field() {
  const page = await env.context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error));
  // the first page of a fresh server waits for its dependencies to be bundled, which a slow machine takes long to do
  await page.goto(server.resolvedUrls.local[0], { timeout: 90000 });
  const prose = page.locator('[data-testid="rich-text-editor"] .ProseMirror');
  await prose.waitFor({ timeout: 60000 });
  const updates = async () => JSON.parse(await page.getByTestId('updates').innerText());
  const setFromOutside = async (html) => {
    await page.getByTestId('outside').fill(html);
    await page.getByTestId('set').click();
  };
  return { page, prose, updates, setFromOutside };
}

describe('rich-text field', () => {
  test('typing and formatting emit the editor’s HTML; a value set from outside replaces the text and is never echoed', async () => {
    const { page, prose, updates, setFromOutside } = await field();
    await prose.click();
    await page.keyboard.press('End');
    await page.keyboard.type(' and more');
    await page.keyboard.press('Shift+Home');
    await page.getByTestId('rich-text-bold').click();
    const typed = await updates();
    assert.ok(typed.length >= 2, 'each change is emitted');
    assert.equal(
      typed.at(-1),
      '<p><strong>Hello </strong><a target="_blank" rel="noopener noreferrer" href="https://example.com/a"><strong>there</strong></a><strong> and more</strong></p>',
    );

    // The same HTML from outside changes nothing; another replaces the text; neither is emitted.
    const before = typed.length;
    await setFromOutside(typed.at(-1));
    await setFromOutside('<h2>Plan</h2><ul><li><p>One</p></li></ul><script>window.__ran = 1</script><img src=x onerror="window.__ran = 2">');
    await prose.locator('h2', { hasText: 'Plan' }).waitFor();
    assert.equal(await prose.locator('li').innerText(), 'One');
    assert.equal(await prose.locator('script, img').count(), 0, 'outside HTML enters only through the editor’s schema');
    assert.equal(await page.evaluate(() => window.__ran), undefined);
    await setFromOutside('');
    await page.locator('[data-testid="rich-text-editor"] .ProseMirror p.is-editor-empty').waitFor();
    assert.equal((await updates()).length, before, 'no echo of values set from outside');
    assert.deepEqual(page.errors, []);
  });

  test('disabled: typing changes nothing and every toolbar button is off, until it is enabled again', async () => {
    const { page, prose, updates } = await field();
    await page.getByTestId('disabled').check();
    await page.waitForFunction(() => document.querySelector('.ProseMirror')?.getAttribute('contenteditable') === 'false');
    await prose.click();
    await page.keyboard.type('nope');
    assert.equal(await prose.innerText(), 'Hello there');
    const buttons = page.getByTestId('rich-text-toolbar').locator('button');
    assert.ok((await buttons.count()) >= 10);
    for (const disabled of await buttons.evaluateAll((els) => els.map((el) => el.disabled))) assert.equal(disabled, true);
    assert.deepEqual(await updates(), []);

    await page.getByTestId('disabled').uncheck();
    await page.waitForFunction(() => document.querySelector('.ProseMirror')?.getAttribute('contenteditable') === 'true');
    await prose.click();
    await page.keyboard.press('End');
    await page.keyboard.type('!');
    assert.equal(await prose.innerText(), 'Hello there!');
    assert.equal((await updates()).length, 1);
  });

  test('the link button removes the link at the caret without a dialog; elsewhere it sets one, web and mail addresses only', async () => {
    const { page, prose, updates } = await field();
    await prose.locator('a').click();
    await page.getByTestId('rich-text-link').click();
    assert.equal(await page.getByTestId('rich-text-link-dialog').count(), 0, 'no dialog inside a link');
    assert.equal(await prose.locator('a').count(), 0);
    assert.equal((await updates()).at(-1), '<p>Hello there</p>');

    const linkSelection = async (address) => {
      await prose.click();
      await page.keyboard.press('End');
      await page.keyboard.press('Shift+Control+ArrowLeft');
      await page.getByTestId('rich-text-link').click();
      const dialog = page.getByTestId('rich-text-link-dialog');
      await dialog.getByTestId('rich-text-link-address').locator('input').fill(address);
      await dialog.getByTestId('rich-text-link-address').locator('input').press('Enter');
      await dialog.waitFor({ state: 'detached' });
    };
    await linkSelection('javascript:alert(1)');
    assert.equal(await prose.locator('a').count(), 0, 'a script address is no link');
    await linkSelection('  mailto:ada@acme.test ');
    assert.equal(await prose.locator('a').getAttribute('href'), 'mailto:ada@acme.test');
    assert.equal(await prose.locator('a').innerText(), 'there');
  });
});
