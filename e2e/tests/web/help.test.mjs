// The help tab against the simulator: pages in every interface language with
// their front matter, search, and the fallback to en-US.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { browserSuite } from './harness.mjs';
import { openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const LOCALES = ['en-US', 'en-GB', 'de-DE', 'es-ES', 'es-419', 'fr-FR', 'it-IT', 'ja-JP', 'pt-BR', 'nl-NL', 'el-GR', 'fi-FI', 'et-EE', 'lv-LV', 'lt-LT', 'sk-SK', 'sl-SI', 'pt-PT'];
const PAGES = ['getting-started', 'contacts', 'tasks', 'inbox', 'agents', 'templates', 'settings', 'shortcuts'];

const { env, acme, user } = await browserSuite({ keepSignedIn: true });
const ada = user('ada@acme.test');

const navSlugs = (page) =>
  page.locator('[data-testid^="help-nav-"]').evaluateAll((items) => items.map((i) => i.dataset.testid.replace('help-nav-', '')));

// A language's pages load after the switch; until then the last one's stay. Its
// own first heading, read from its page file, says which are shown.
const headingOf = (locale, slug) =>
  /^# (.+)$/m.exec(readFileSync(new URL(`../../../web/frame/help/pages/${locale}/${slug}.md`, import.meta.url), 'utf8'))[1].trim();

async function setLocale(page, locale) {
  await page.evaluate((locale) => {
    const app = document.querySelector('#app').__vue_app__;
    app.config.globalProperties.$i18n.locale = locale;
  }, locale);
}

// Runs `steps` and puts the page's language back, for the next test on the page.
async function inOtherLocales(page, steps) {
  const was = await page.evaluate(() => document.querySelector('#app').__vue_app__.config.globalProperties.$i18n.locale);
  try {
    await steps();
  } finally {
    await setLocale(page, was);
  }
}

describe('help pages', () => {
  test('every interface language lists its pages in front-matter order and renders them', async () => {
    const page = await openSignedIn(env, acme, ada);
    await page.getByTestId('help-button').click();
    await page.getByTestId('help-view').waitFor();
    await page.getByTestId('help-hub').waitFor();
    const firstHeadings = new Set();
    await inOtherLocales(page, async () => {
      for (const locale of LOCALES) {
        await setLocale(page, locale);
        await waitFor(async () => (await navSlugs(page)).length === PAGES.length + 1, `the ${locale} pages`);
        assert.deepEqual(await navSlugs(page), ['overview', ...PAGES], locale);
        await page.getByTestId('help-nav-getting-started').click();
        const article = page.getByTestId('help-page');
        const heading = headingOf(locale, 'getting-started');
        await waitFor(async () => (await article.locator('h1').textContent().catch(() => null))?.trim() === heading, `the ${locale} getting-started page`);
        // The front matter is parsed away, not shown, and the steps render as a list.
        assert.doesNotMatch(await article.textContent(), /titleKey|order:|---/, locale);
        assert.equal(await article.locator('ol > li').count(), 3, locale);
        firstHeadings.add(await article.locator('h1').textContent());
        await page.getByTestId('help-nav-shortcuts').click();
        await waitFor(async () => (await article.locator('li').count()) === 8, `the ${locale} shortcuts`);
        assert.match(await article.textContent(), /Ctrl\+Shift\+P/);
      }
    });
    assert.ok(firstHeadings.size >= 15, `each language has its own page (${[...firstHeadings].join(', ')})`);
  });

  test('a language without pages shows the en-US pages; search narrows the list', async () => {
    const page = await openSignedIn(env, acme, ada);
    await page.getByTestId('help-button').click();
    await page.getByTestId('help-view').waitFor();
    await inOtherLocales(page, async () => {
      await setLocale(page, 'de-DE');
      await page.getByTestId('help-nav-getting-started').click();
      await waitFor(async () => (await page.getByTestId('help-page').locator('h1').textContent()) === headingOf('de-DE', 'getting-started'), 'the de-DE pages');
      await setLocale(page, 'zh-CN');
      await waitFor(async () => (await page.getByTestId('help-page').locator('h1').textContent()) === 'Getting started', 'the en-US pages');
      await page.getByTestId('help-search').locator('input').fill('mailbox');
      await waitFor(async () => (await navSlugs(page)).join() === 'overview,inbox', 'the search result');
    });
  });
});
