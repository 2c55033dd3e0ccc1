// The reach-out tab against the simulator: the recipients preview asked with
// complete filters only, the outbox's daily-limit warning while no SES sender
// is given, and a paused campaign edited and saved with start being resumed.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ keepSignedIn: true });
const grace = () => user('grace@acme.test');

const requests = async (method, path) => (await requestsTo(env.sim, path)).filter((r) => r.method === method);
const previews = () => requests('GET', '/api/ext_reachout/campaigns/recipients-preview');

async function openReachout() {
  const page = await openSignedIn(env, acme, grace());
  await inStore(page, 'tabs', (tabs) => void tabs.openTab('native_reachout', 'native_reachout', { name_key: 'ext_reachout.title' }, { preview: false }));
  await page.getByTestId('reachout-campaign-rc-1').waitFor();
  return page;
}
async function choose(page, testId, option) {
  await page.getByTestId(testId).click();
  await page.getByRole('option', { name: option, exact: true }).click();
}

describe('the reach-out tab', () => {
  test('shows its metrics; the builder previews with complete filters only and warns on the daily limit only without an SES sender', async () => {
    const page = await openReachout();
    assert.deepEqual(
      await Promise.all(['active', 'sent', 'replies'].map((m) => page.getByTestId(`reachout-metric-${m}`).textContent())).then((l) => l.map((s) => s.trim())),
      ['1', '100', '11'],
    );
    await page.getByTestId('reachout-new').click();
    await page.getByTestId('reachout-builder').waitFor();
    await page.getByTestId('reachout-name').locator('input').fill('Fair leads');
    await choose(page, 'reachout-pipeline', 'Sales');
    await page.getByTestId('reachout-preview').filter({ hasText: '500 emailable of 500 deals' }).waitFor();

    await page.getByTestId('reachout-add-filter').click();
    await page.getByTestId('reachout-add-filter').click();
    await page.getByTestId('reachout-filter-1').getByTestId('reachout-filter-field').click();
    await page.getByRole('option', { name: 'Has an email', exact: true }).click();
    await waitFor(async () => (await previews()).some((r) => r.query.includes('filters=')), 'a preview with a filter');
    const last = new URLSearchParams((await previews()).at(-1).query);
    // The value filter without a value is left out; the "has" filter goes without one.
    assert.deepEqual(JSON.parse(last.get('filters')), [{ field: 'has_email' }]);

    await page.getByTestId('reachout-stages').click();
    await page.getByRole('option', { name: 'Lead', exact: true }).click();
    await page.getByRole('option', { name: 'Qualified', exact: true }).click();
    await page.keyboard.press('Escape');
    await page.getByTestId('reachout-preview').filter({ hasText: '250 emailable of 250 deals' }).waitFor();
    assert.deepEqual(new URLSearchParams((await previews()).at(-1).query).getAll('stage_ids[]'), ['101', '102']);

    await page.getByTestId('reachout-step-outbox').click();
    await choose(page, 'reachout-inbox', 'grace@acme.test');
    await page.getByTestId('reachout-daily-limit').filter({ hasText: 'about 200 emails/day' }).waitFor();
    await page.getByTestId('reachout-ses-warning').waitFor();
    await page.getByTestId('reachout-sender').locator('input').fill('out@acme.test');
    await page.getByTestId('reachout-ses-warning').waitFor({ state: 'detached' });
    await page.getByTestId('reachout-verify').click();
    await page.getByTestId('reachout-ses-status').filter({ hasText: 'Pending' }).waitFor();
    await page.getByTestId('reachout-sender').locator('input').fill('');
    await page.getByTestId('reachout-ses-warning').waitFor();
    assert.deepEqual(page.errors, []);
  });

  test('editing a paused campaign and saving with start puts it and resumes it', async () => {
    const page = await openReachout();
    await page.getByTestId('reachout-campaign-rc-2').getByTestId('reachout-edit').click();
    await page.getByTestId('reachout-builder').waitFor();
    assert.equal(await page.getByTestId('reachout-name').locator('input').inputValue(), 'Dormant accounts');
    await page.getByTestId('reachout-name').locator('input').fill('Dormant accounts 2');
    await page.getByTestId('reachout-step-review').click();
    await page.getByTestId('reachout-start').locator('input').check();
    await page.getByTestId('reachout-save').click();
    await page.getByTestId('reachout-builder').waitFor({ state: 'detached' });
    await page.getByTestId('reachout-campaign-rc-2').getByTestId('reachout-status').filter({ hasText: 'Active' }).waitFor();
    const [put] = await requests('PUT', '/api/ext_reachout/campaigns/rc-2');
    assert.equal(put.body.name, 'Dormant accounts 2');
    assert.deepEqual(put.body.data.recipient_query.stage_ids, [104]);
    assert.deepEqual(
      (await requestsTo(env.sim, '/api/ext_reachout/campaigns/rc-2/resume')).map((r) => r.status),
      [200],
    );
    assert.equal((await requestsTo(env.sim, '/api/ext_reachout/campaigns/rc-2/start')).length, 0);
    assert.deepEqual(page.errors, []);
  });
});
