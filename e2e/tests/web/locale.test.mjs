// The interface language from the desktop store's saved `language`: the
// page fetches that locale's catalogue and nothing of the other locales; an
// unknown locale stays English.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite } from './harness.mjs';

const { env } = await browserSuite();

const CATALOGUE = /\/assets\/([a-z]{2}-(?:[A-Z]{2}|419))-[\w-]{8}\.js$/;

/** Opens the connect screen with a saved language; gives the page and the script assets it fetched. */
async function connectScreenIn(language) {
  const scripts = [];
  const page = await env.context.newPage();
  page.on('response', (response) => {
    if (response.url().endsWith('.js')) scripts.push({ url: response.url() });
  });
  const warnings = [];
  page.on('console', (message) => message.type() === 'warning' && warnings.push(message.text()));
  await page.addInitScript((lang) => localStorage.setItem('desktop', JSON.stringify({ language: lang })), language);
  await page.goto(`${env.origin}/connect`);
  await page.getByTestId('workspace-connect').waitFor();
  return { page, scripts, warnings };
}

const catalogues = (scripts) => scripts.map((s) => CATALOGUE.exec(s.url)?.[1]).filter(Boolean);
const title = (page) => page.getByTestId('connect-title').textContent();

describe('the saved language', () => {
  for (const [language, heading, continueText] of [
    ['de-DE', 'Verbinde deinen Workspace', 'Weiter'],
    ['es-419', 'Conecta tu espacio de trabajo', 'Continuar'],
  ]) {
    test(`${language} shows its texts from the first screen on, fetching only its own catalogue`, async () => {
      const { page, scripts } = await connectScreenIn(language);
      // The connect screen appears only after the boot, which waits for the catalogue.
      assert.equal(await title(page), heading);
      assert.equal((await page.getByTestId('connect-continue').textContent()).trim(), continueText);
      assert.deepEqual(catalogues(scripts), [language]);
    });
  }

  test('that no catalogue or workspace pack knows stays en-US, with a warning', async () => {
    const { page, scripts, warnings } = await connectScreenIn('xx-YY');
    const warned = () => warnings.includes('Locale xx-YY not found, falling back to en-US');
    for (let i = 0; i < 50 && !warned(); i++) await page.waitForTimeout(100);
    assert.ok(warned(), warnings.join('\n'));
    assert.equal(await title(page), 'Connect your workspace');
    assert.deepEqual(catalogues(scripts), []);
  });

  test('en-US needs no catalogue of its own: it is part of the first download', async () => {
    const { page, scripts } = await connectScreenIn('en-US');
    assert.equal(await title(page), 'Connect your workspace');
    assert.deepEqual(catalogues(scripts), []);
  });
});
