// The general settings section's records in Chromium against the simulator:
// documents and their identifiers, the signature, account closure with its
// terms, storage, and the section opened by address.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mountLazyBlocks, openSignedIn } from './signedIn.mjs';
import { generalSuite } from './settingsGeneralSuite.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, grace, control, patchTenant, fault, sent, openGeneral, joinedTenantChannel } = await generalSuite();

describe('documents', () => {
  test('a workspace without a country shows no identifier fields and says so in the footer preview', async () => {
    await patchTenant({ country_code: null });
    const page = await openGeneral();
    await page.getByTestId('documents-preview').waitFor();
    assert.equal(await page.getByTestId('documents-identifiers').count(), 0);
    assert.equal((await page.getByTestId('documents-preview-footer').textContent()).trim(), 'No business identifiers configured.');
  });

  test('identifiers save a second after the last edit and fill the footer line; the company info keeps its lines', async () => {
    const page = await openGeneral();
    await page.getByTestId('documents-identifiers-slot').waitFor({ state: 'attached' });
    await mountLazyBlocks(page);
    await page.getByTestId('documents-legal-vat_number').locator('input').fill('GB123456789');
    await page.getByTestId('documents-legal-registered_office').locator('textarea').first().fill('1 High Street\nLondon');
    await waitFor(async () => (await sent('/api/tenant-config/company_legal_info', 'PUT')).length > 0, 'the identifiers saved');
    assert.deepEqual((await sent('/api/tenant-config/company_legal_info', 'PUT')).at(-1).body, {
      value: { vat_number: 'GB123456789', registered_office: '1 High Street\nLondon' },
    });
    await page.getByTestId('general-documents').getByTestId('saved-mark').first().waitFor();
    assert.equal(
      (await page.getByTestId('documents-preview-footer').textContent()).trim(),
      'Registered Office: 1 High Street, London  |  Vat Number: GB123456789',
    );
    const info = page.getByTestId('documents-company-info').locator('textarea').first();
    await info.fill('Acme <b>Ltd</b>\nLondon');
    await waitFor(async () => (await sent('/api/settings/signature/company-info', 'PUT')).length > 0, 'the company info saved');
    const preview = page.getByTestId('documents-preview-info');
    assert.equal(await preview.innerText(), 'Acme <b>Ltd</b>\nLondon');
    assert.equal(await preview.locator('b').count(), 0);
  });
});

describe('signature', () => {
  test('the template preview is sanitised; edit mode shows the raw text', async () => {
    const template = '<p>Hi</p><img src=x onerror=window.__s=1><script>window.__s=2</script>';
    const page = await openGeneral();
    await page.getByTestId('signature-edit-mode').click();
    await page.getByTestId('signature-template').locator('textarea').first().fill(template);
    await page.getByTestId('signature-save').click();
    await waitFor(async () => (await sent('/api/settings/signature', 'PUT')).length === 1, 'the template saved');
    await page.getByTestId('signature-preview-mode').click();
    const preview = page.getByTestId('signature-template-preview');
    assert.equal((await preview.textContent()).trim(), 'Hi');
    assert.equal(await preview.locator('script, [onerror]').count(), 0);
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.__s), undefined);
    await page.getByTestId('signature-edit-mode').click();
    assert.equal(await page.getByTestId('signature-template').locator('textarea').first().inputValue(), template);
  });

  test('generate fills the template from the company info and shows the preview', async () => {
    const page = await openGeneral();
    await page.getByTestId('signature-generate').click();
    await page.getByTestId('signature-template-preview').locator('strong').waitFor();
    assert.equal((await page.getByTestId('signature-template-preview').locator('strong').textContent()).trim(), 'Acme Test Ltd');
  });
});

describe('account closure', () => {
  test('the phrase is compared trimmed and lower-cased; a refusal shows the server text', async () => {
    const page = await openGeneral();
    await page.getByTestId('closure-open').click();
    const phrase = page.getByTestId('closure-phrase').locator('input');
    const request = page.getByTestId('closure-request');
    await phrase.fill('delete  my account');
    assert.equal(await request.isDisabled(), true);
    await phrase.fill('Delete My Account ');
    assert.equal(await request.isDisabled(), false);
    await fault({ method: 'POST', path: '/api/account/end-schedule', status: 403, body: { error: { message: 'Not allowed' } }, count: 1 });
    await request.click();
    assert.equal((await page.getByTestId('closure-refusal').textContent()).trim(), 'Not allowed');
    await request.click();
    await page.getByTestId('closure-scheduled').waitFor();
    assert.match(await page.getByTestId('closure-scheduled').textContent(), /^This workspace is scheduled for deletion on \S/);
    assert.deepEqual((await sent('/api/account/end-schedule', 'POST')).at(-1).body, { confirmation: 'delete my account' });
    await page.getByTestId('closure-cancel').click();
    await page.getByTestId('closure-open').waitFor();
    assert.equal((await sent('/api/account/end-schedule', 'DELETE')).length, 1);
  });

  test('the terms come without credentials and their texts show as text', async () => {
    await control('PUT', '/control/workspaces/acme/account-terms', {
      title: 'Closing',
      sections: [{ heading: 'Data', body: '<b>x</b><img src=x onerror=window.__t=1>' }],
    });
    const page = await openGeneral();
    await page.getByTestId('closure-open').click();
    const section = page.getByTestId('closure-terms-section');
    await section.waitFor();
    assert.equal((await section.locator('p').textContent()).trim(), '<b>x</b><img src=x onerror=window.__t=1>');
    assert.equal(await page.evaluate(() => window.__t), undefined);
    const [fetched] = await sent('/legal/account-terms.json');
    assert.deepEqual([fetched.bearer, fetched.cookie], [false, false]);
  });
});

describe('storage', () => {
  test('the bar turns orange at 85 % and full red over the quota, with the warning', async () => {
    const page = await openGeneral();
    const bar = page.getByTestId('storage-bar');
    await bar.waitFor();
    await joinedTenantChannel();
    await control('PUT', '/control/workspaces/acme/storage', { percent_used: 85, usage_gb: 8.5, total_limit_gb: 10 });
    await waitFor(async () => (await bar.getAttribute('data-colour')) === 'warning', 'the orange bar');
    await control('PUT', '/control/workspaces/acme/storage', { percent_used: 120, usage_gb: 12, over_quota: true });
    await waitFor(async () => (await bar.getAttribute('data-colour')) === 'error', 'the red bar');
    assert.equal(await bar.getAttribute('aria-valuenow'), '100');
    await page.getByTestId('storage-over-quota').waitFor();
  });

  test('a purchase refused for the balance shows the shortfall in the balance currency', async () => {
    await fault({
      method: 'POST',
      path: '/api/billing/storage/purchase',
      status: 402,
      body: { code: 'INSUFFICIENT_BALANCE', shortfall_local: 3.5, message: 'No.' },
      count: 1,
    });
    const page = await openGeneral();
    await page.getByTestId('storage-buy').click();
    await page.getByTestId('storage-cost').waitFor();
    await page.getByTestId('storage-purchase').click();
    assert.match(await page.getByTestId('storage-refusal').textContent(), /£3\.50/);
  });
});

describe('opening by address', () => {
  test('?openSettings= opens its section once and leaves the address', async () => {
    const page = await openSignedIn(env, acme, grace, { path: '/?openSettings=security' });
    await page.getByTestId('settings-section').waitFor();
    assert.equal(await page.getByTestId('settings-section').getAttribute('data-section'), 'security');
    assert.equal((await page.locator('[data-testid^="settings-nav-"].v-list-item--active').textContent()).trim(), 'Security');
    assert.equal(await page.locator('[data-testid="tab-chip"][data-type="settings"]').count(), 1);
    await waitFor(async () => !(await page.evaluate(() => location.search)).includes('openSettings'), 'the address cleaned');
  });
});
