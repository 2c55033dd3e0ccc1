// The human-resources tab against the simulator: the dashboard's parts, a
// calendar day shown and written back unchanged, leave that follows the HR
// module's live data, review cycles activated from draft only, and a policy
// turned into a document and e-mailed as a PDF.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asUser, browserSuite, requestsTo, waitFor } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = () => user('grace@acme.test');
const sent = async (method, path) => (await requestsTo(env.sim, path)).filter((r) => r.method === method);

async function openHr(filter) {
  const page = await openSignedIn(env, acme, grace());
  await inStore(page, 'tabs', (tabs, filter) => void tabs.openTab('native_hr', 'hr', { name: 'HR', filter }, { preview: false }), filter);
  await page.getByTestId('native-hr').waitFor();
  return page;
}

describe('human resources', () => {
  test('the dashboard shows my actions and employees per department, with no department as "Unassigned"', async () => {
    const page = await openHr('dashboard');
    await page.getByTestId('hr-action-expiring').filter({ hasText: '1 certifications expiring soon' }).waitFor();
    await page.getByTestId('hr-action-policies').filter({ hasText: '1 policies waiting for your acknowledgement' }).waitFor();
    await page.getByTestId('hr-department-bar').nth(2).waitFor();
    const bars = await page.getByTestId('hr-department-bar').allInnerTexts();
    assert.deepEqual(bars.map((b) => b.replace(/\s+/g, ' ').trim()), ['Engineering 1', 'Operations 1', 'Unassigned 1']);
    await page.getByTestId('hr-card-reviews').click();
    await page.getByTestId('hr-section-title').filter({ hasText: 'Performance reviews' }).waitFor();
    await page.getByTestId('hr-back').click();
    await page.getByTestId('hr-dashboard').waitFor();
    assert.deepEqual(page.errors, []);
  });

  test('2026-02-03 shows as "3 Feb 2026" and, picked again, is written back unchanged', async () => {
    const page = await openHr('training');
    const row = page.getByTestId('hr-training-row').filter({ hasText: 'First aid' });
    await row.filter({ hasText: '3 Feb 2026' }).waitFor();
    await row.getByTestId('hr-training-edit').click();
    const field = page.getByTestId('hr-training-start').locator('input');
    await page.waitForFunction(() => document.querySelector('[data-testid="hr-training-start"] input')?.value === '3 Feb 2026');
    await field.click();
    const picker = page.getByTestId('hr-training-start-picker');
    await picker.waitFor();
    await picker.locator('.v-date-picker-month__day:not(.v-date-picker-month__day--adjacent) button', { hasText: /^3$/ }).click();
    await picker.waitFor({ state: 'hidden' });
    assert.equal(await field.inputValue(), '3 Feb 2026');
    await page.getByTestId('hr-training-save').click();
    await waitFor(async () => (await sent('PUT', '/api/hr-training/1')).length === 1, 'the training save');
    const [put] = await sent('PUT', '/api/hr-training/1');
    assert.deepEqual([put.body.start_date, put.body.end_date], ['2026-02-03', '2026-02-04']);
    await page.getByTestId('hr-note').filter({ hasText: 'Training record saved.' }).waitFor();
    assert.deepEqual(page.errors, []);
  });

  test('a leave request made elsewhere appears through the live data; approving it leaves the pending list', async () => {
    const page = await openHr('leave');
    await page.getByTestId('hr-leave-row').first().waitFor();
    assert.equal(await page.getByTestId('hr-leave-row').count(), 1);
    const year = new Date().getFullYear();
    await asUser(env.sim, acme, user('ada@acme.test'), 'POST', '/api/hr-leave', { employee_id: 1, leave_type_id: 2, start_date: `${year}-09-01`, end_date: `${year}-09-01`, reason: 'Dentist' });
    await page.getByTestId('hr-leave-row').nth(1).waitFor();
    await page.getByTestId('hr-leave-row').first().getByTestId('hr-leave-approve').click();
    await page.getByTestId('hr-note').filter({ hasText: 'Leave request approved.' }).waitFor();
    await expectCount(page.getByTestId('hr-leave-row'), 1);
    assert.deepEqual(page.errors, []);
  });

  test('a review cycle is activated only from draft', async () => {
    const page = await openHr('reviews');
    const active = page.getByTestId('hr-cycle-1');
    const draft = page.getByTestId('hr-cycle-2');
    await draft.getByTestId('hr-cycle-status').filter({ hasText: 'Draft' }).waitFor();
    await active.getByTestId('hr-cycle-status').filter({ hasText: 'Active' }).waitFor();
    assert.equal(await active.getByTestId('hr-cycle-activate').count(), 0);

    await draft.getByTestId('hr-cycle-activate').click();
    await draft.getByTestId('hr-cycle-status').filter({ hasText: 'Active' }).waitFor();
    assert.equal(await draft.getByTestId('hr-cycle-activate').count(), 0);
    await page.getByTestId('hr-note').filter({ hasText: 'Review cycle activated.' }).waitFor();
    assert.deepEqual((await sent('PUT', '/api/hr-reviews/cycles/2')).map((r) => [r.status, r.body.status]), [[200, 'active']]);
    assert.deepEqual(await sent('PUT', '/api/hr-reviews/cycles/1'), []);

    // A new cycle starts as a draft and can be activated in turn.
    await page.getByTestId('hr-cycle-new').click();
    await page.getByTestId('hr-cycle-name').locator('input').fill('Q3 check-in');
    await page.getByTestId('hr-cycle-save').click();
    const made = page.locator('[data-testid^="hr-cycle-"]').filter({ hasText: 'Q3 check-in' });
    await made.getByTestId('hr-cycle-status').filter({ hasText: 'Draft' }).waitFor();
    await made.getByTestId('hr-cycle-activate').waitFor();
    assert.deepEqual(page.errors, []);
  });

  test('a policy converted and e-mailed opens a compose tab with its PDF attached', async () => {
    const page = await openHr('policies');
    await page.getByTestId('hr-policy-row').filter({ hasText: 'Remote work' }).click();
    const dialog = page.getByTestId('hr-policy-dialog');
    await dialog.getByTestId('hr-policy-content').filter({ hasText: 'Work from anywhere two days a week.' }).waitFor();
    await dialog.getByTestId('hr-policy-convert').click();
    await dialog.getByTestId('hr-policy-email').click();
    const compose = await waitFor(
      () => inStore(page, 'tabs', (tabs) => tabs.tabs.find((t) => t.type === 'compose') ?? null),
      'the compose tab',
    );
    assert.match(String(compose.resource_id), /^email-doc-d-\w+-\d+$/);
    assert.equal(compose.data.prefill.subject, 'Remote work');
    await page.getByTestId('compose-attachment').filter({ hasText: 'Remote work.pdf' }).waitFor();
    const [converted] = await sent('POST', '/api/hr-policies/1/convert-to-document');
    const documentId = compose.resource_id.split('-').slice(2, -1).join('-');
    assert.equal(converted.status, 200);
    assert.equal((await sent('GET', `/api/documents/${documentId}/pdf-preview`)).length, 1);
    assert.deepEqual(page.errors, []);
  });
});

async function expectCount(locator, n) {
  await waitFor(async () => (await locator.count()) === n, `${n} rows`);
}
