// Language packs in the general settings section, in Chromium against the
// simulator: the wizard with its search and estimate, a build followed by
// pushes or polls, and the live list.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { generalSuite } from './settingsGeneralSuite.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { control, fault, sent, push, openGeneral, joinedTenantChannel } = await generalSuite();

describe('language packs', () => {
  const movePack = (id, body) => control('PATCH', `/control/workspaces/acme/language-packs/${id}`, body);

  async function wizard() {
    const page = await openGeneral();
    await page.getByTestId('general-pack-add').click();
    await page.getByTestId('pack-languages').waitFor();
    return page;
  }

  async function startSwahili(page) {
    await page.getByTestId('pack-search').locator('input').fill('swa');
    await page.locator('[data-locale="sw"]').click();
    await page.getByTestId('pack-next').click();
    await page.getByTestId('pack-next').click();
    await page.getByTestId('pack-start').click();
    await page.getByTestId('pack-step-building').waitFor();
  }

  test('search, content choice and the estimate with a short balance', async () => {
    const page = await wizard();
    await page.getByTestId('pack-search').locator('input').fill('DE');
    assert.deepEqual(
      await page.locator('[data-locale]').evaluateAll((els) => els.map((e) => e.dataset.locale)),
      ['de-AT', 'de-CH'],
    );
    await page.getByTestId('pack-search').locator('input').fill('qqqq');
    await page.getByText('No matching languages found.').waitFor();
    await page.getByTestId('pack-search').locator('input').fill('');
    await page.locator('[data-locale="cy"]').click();
    await page.getByTestId('pack-next').click();
    for (const id of ['pack-core', 'pack-extension-ext_accounting', 'pack-extension-ext_forms']) await page.getByTestId(id).locator('input').uncheck();
    assert.equal(await page.getByTestId('pack-next').isDisabled(), true);
    await page.getByTestId('pack-core').locator('input').check();
    await fault({
      method: 'POST',
      path: '/api/language-packs/estimate',
      status: 200,
      body: { data: { total_keys: 1200, estimated_cost_usd_cents: 1234, current_balance_usd_cents: 500 } },
      count: 1,
    });
    await page.getByTestId('pack-next').click();
    assert.equal(await page.getByTestId('pack-cost').textContent(), '$12.34');
    assert.equal(await page.getByTestId('pack-balance').textContent(), '$5.00');
    assert.match(await page.getByTestId('pack-balance').getAttribute('class'), /text-error/);
    await page.getByText('Insufficient AI credits for this translation.').waitFor();
    assert.equal(await page.getByTestId('pack-start').isDisabled(), false);
  });

  test('a build follows its own pack only and completes once', async () => {
    const page = await wizard();
    await joinedTenantChannel();
    await startSwahili(page);
    const text = page.getByTestId('pack-progress-text');
    await push('language-pack.progress', { pack_id: 99, status: 'building', translated_keys: 7, total_keys: 9 });
    await push('language-pack.progress', { pack_id: 41, status: 'building', translated_keys: 50, total_keys: 200 });
    await waitFor(async () => (await text.textContent()) === '50 of 200 keys translated', 'the pushed progress');
    assert.equal(await page.getByTestId('pack-progress').getAttribute('data-percent'), '25');
    await push('language-pack.progress', { pack_id: 41, status: 'completed', translated_keys: 200, total_keys: 200 });
    await page.getByTestId('pack-use').waitFor();
    // The stored pack is not yet complete: a poll after completion would undo it.
    await page.waitForTimeout(5600);
    assert.equal(await page.getByTestId('pack-dialog').getAttribute('data-step'), '5');
    assert.equal((await sent('/api/language-packs/41/corrections', 'GET')).length, 1);
    const polls = (await sent('/api/language-packs/41', 'GET')).length;
    await page.waitForTimeout(5600);
    assert.equal((await sent('/api/language-packs/41', 'GET')).length, polls, 'no polls after completion');
  });

  test('a paused pack resumes and is polled; after closing, the list still follows pushes', async () => {
    const page = await wizard();
    await joinedTenantChannel();
    await startSwahili(page);
    await movePack(41, { status: 'paused', pause_reason: 'credits', deliver: 'polls' });
    await page.getByText('Translation paused, AI credits exhausted.').waitFor({ timeout: 8000 });
    await page.getByTestId('pack-resume').click();
    await waitFor(async () => (await sent('/api/language-packs/41/resume', 'POST')).length === 1, 'the resume');
    const before = (await sent('/api/language-packs/41', 'GET')).length;
    await waitFor(async () => (await sent('/api/language-packs/41', 'GET')).length >= before + 2, 'two more polls', 12000);
    const times = (await sent('/api/language-packs/41', 'GET')).slice(-2).map((r) => Date.parse(r.time));
    assert.ok(times[1] - times[0] >= 4500, `polled ${times[1] - times[0]} ms apart`);
    await page.getByTestId('pack-dialog-close').click();
    const card = page.getByTestId('pack-card-41');
    await card.waitFor();
    await push('language-pack.progress', { pack_id: 41, status: 'building', translated_keys: 30, total_keys: 1930 });
    await waitFor(async () => (await card.getByTestId('pack-counts').textContent()).includes('30 of 1930'), 'the card updated');
  });
});
