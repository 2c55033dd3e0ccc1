// The interface language from the desktop store's saved `language`: the
// page fetches that locale's catalogue and nothing of the other locales; an
// unknown locale stays English.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite } from './harness.mjs';
import { openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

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
    await waitFor(warned, 'the fallback warning', 5000);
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

// Labels of the frame a user sees at once, and of the tabs the top bar opens.
// "Chat", "Dashboard" and "Navigation" are German words too.
const FRAME_LABELS = [
  'Calendar', 'Tech Support', 'Settings', 'Notifications', 'Voicemails', 'Help', 'Lock screen', 'Commands',
  'Agents', 'Files', 'Account', 'Close', 'Close Tab', 'Tab search', 'Business modules', 'Expand', 'Refer and earn',
  'Search files…', 'Home', 'Inbox', 'Calendars', 'Contacts', 'Shortcuts', 'Operations', 'Extensions',
  'Earlier tabs', 'Later tabs',
];

test('the frame in de-DE shows none of its English labels, the tabs it opens included', async () => {
  const acme = env.sim.workspaces[0];
  const grace = acme.users.find((u) => u.email === 'grace@acme.test');
  const page = await openSignedIn(env, acme, grace, { language: 'de-DE' });
  await page.getByTestId('support-button').click();
  await page.getByTestId('calendar-button').click();
  await page.locator('[data-testid="tab-chip"][data-type="calendar"]').waitFor();
  await page.locator('[data-testid="tab-chip"][data-type="support_tickets"]').waitFor();
  const seen = await page.evaluate(() => {
    const texts = new Set();
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.textContent.trim();
      if (text && node.parentElement?.checkVisibility()) texts.add(text);
    }
    for (const el of document.querySelectorAll('[title], [aria-label], [placeholder]')) {
      for (const name of ['title', 'aria-label', 'placeholder']) if (el.getAttribute(name)) texts.add(el.getAttribute(name).trim());
    }
    return [...texts];
  });
  assert.ok(seen.includes('Kalender'), 'the German frame is shown');
  assert.deepEqual(FRAME_LABELS.filter((label) => seen.includes(label)), []);
  assert.deepEqual(seen.filter((text) => /content\.\.\.$/.test(text)), []);
});
