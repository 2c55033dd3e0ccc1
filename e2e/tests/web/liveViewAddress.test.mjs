// The live view's address bar against the simulator's server browser
// session: what is typed is normalised, logged and kept in a history with
// suggestions, and a refused address is logged as failed.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { liveSuite } from './liveViewSuite.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { sent, logEntries, openConnected, navigateTo } = await liveSuite();

describe('the address bar', () => {
  test('normalises what is typed, logs it without the scheme, and keeps a history without repeats', async () => {
    const page = await openConnected();
    assert.equal(await page.getByTestId('live-address').locator('input').inputValue(), 'shop.test/');
    const cases = [
      ['wikipedia', 'https://wikipedia.com'],
      ['shop.test/p?q=1', 'https://shop.test/p?q=1'],
      ['HTTP://Docs.test', 'HTTP://Docs.test'],
      ['wikipedia', 'https://wikipedia.com'],
    ];
    for (const [i, [text, url]] of cases.entries()) {
      await navigateTo(page, text);
      await waitFor(async () => (await sent('POST', '/navigate')).length === i + 1, `navigation ${i + 1}`);
      assert.deepEqual((await sent('POST', '/navigate'))[i].body, { url });
    }
    await page.getByTestId('live-navigating').waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('live-address').locator('input').inputValue(), 'wikipedia.com');
    const navigations = (await logEntries(page)).filter((e) => e.action === 'Navigate');
    assert.deepEqual(navigations.map((e) => e.detail), ['wikipedia.com', 'Docs.test', 'shop.test/p?q=1', 'wikipedia.com']);

    // Suggestions: the history entries holding the text, each once, newest first.
    const field = page.getByTestId('live-address').locator('input');
    await field.fill('');
    await field.focus();
    await field.fill('TEST');
    await page.getByTestId('live-suggestions').waitFor();
    assert.deepEqual(await page.getByTestId('live-suggestion').allInnerTexts(), ['Docs.test', 'shop.test/p?q=1']);
    await page.getByTestId('live-suggestion').nth(1).click();
    await waitFor(async () => (await sent('POST', '/navigate')).length === 5, 'the suggestion to navigate');
    assert.deepEqual((await sent('POST', '/navigate'))[4].body, { url: 'https://shop.test/p?q=1' });
  });

  test('a refused address is logged as failed with the server’s error; an empty field sends nothing', async () => {
    const page = await openConnected();
    await navigateTo(page, 'best shoes 2026');
    await waitFor(async () => (await logEntries(page)).some((e) => e.action === 'Navigate' && !e.success), 'the failed navigation');
    assert.deepEqual((await sent('POST', '/navigate'))[0].body, { url: 'https://best shoes 2026' });
    assert.equal((await logEntries(page)).find((e) => e.action === 'Navigate').detail, 'This address cannot be opened.');
    await navigateTo(page, '   ');
    await page.waitForTimeout(300);
    assert.equal((await sent('POST', '/navigate')).length, 1);
  });
});
