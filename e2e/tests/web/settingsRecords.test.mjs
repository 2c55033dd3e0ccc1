// The form data, form prefix and bank account sections in Chromium against
// the simulator: key normalisation, the customer numbering save, the detail
// formatter as typed and as stored, the masked list and the one default.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { emitHostEvent, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';
import { WORKSPACES } from '../../../simulator/src/fixtures/workspaces.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const ada = user('ada@acme.test');

const control = (method, path, body) => env.sim.control(method, path, body);
const seeded = WORKSPACES.find((w) => w.slug === 'acme').users.find((u) => u.id === 7).component_access;
const KEYS = ['component.settings', ...['formData', 'formBuilder', 'bankAccounts'].map((s) => `component.settings.${s}`)];

async function openSection(section, testId) {
  await control('PATCH', `/control/workspaces/acme/users/${ada.id}`, { component_access: [...seeded, ...KEYS] });
  const page = await openSignedIn(env, acme, ada);
  await emitHostEvent(page, 'menu:open-settings', `"${section}"`);
  await page.getByTestId(testId).waitFor();
  return page;
}
const sent = async (path) => (await requestsTo(env.sim, path)).filter((r) => r.method !== 'GET').map((r) => r.body);

describe('form data', () => {
  test('a typed key is normalised; saving reports the records updated', async () => {
    const page = await openSection('formData', 'form-data-settings');
    await page.locator('[data-testid="form-data-kind"][data-kind="contacts"]').click();
    await page.getByTestId('schema-add').click();
    const key = page.getByTestId('schema-field-key').last().locator('input');
    await key.pressSequentially('9My Key#');
    assert.equal(await key.inputValue(), 'my_key');
    await page.getByTestId('schema-save').click();
    assert.equal((await page.getByTestId('schema-message').innerText()).trim(), 'Schema saved, 12 contact(s) updated');
    const [{ value }] = await sent('/api/tenant-config/contact_form_schema');
    assert.deepEqual(value.fields.at(-1), { key: 'my_key', type: 'text', required: false, default: '' });
  });

  test('a cleared prefix and a start of 0 save as the defaults after the pause', async () => {
    const page = await openSection('formData', 'form-data-settings');
    await page.locator('[data-testid="form-data-kind"][data-kind="contacts"]').click();
    await page.getByTestId('customer-numbering').waitFor();
    await page.getByTestId('numbering-prefix').locator('input').fill('');
    await page.getByTestId('numbering-start').locator('input').fill('0');
    await waitFor(async () => (await sent('/api/tenant-config/customer-account-start')).length === 1, 'numbering saved');
    assert.deepEqual(await sent('/api/tenant-config/customer-account-prefix'), [{ value: 'CUST-' }]);
    assert.deepEqual(await sent('/api/tenant-config/customer-account-start'), [{ value: 1 }]);
    assert.equal((await page.getByTestId('numbering-preview').innerText()).trim(), 'CUST-000001');
  });

  test('form prefixes save together', async () => {
    const page = await openSection('formBuilder', 'form-settings-panel');
    await waitFor(async () => (await page.getByTestId('form-prefix').locator('input').inputValue()) === 'FRM', 'prefixes loaded');
    await page.getByTestId('submission-prefix').locator('input').fill('ANS');
    await page.getByTestId('form-prefixes-save').click();
    await page.getByTestId('form-prefixes-message').waitFor();
    assert.deepEqual(await sent('/api/forms-settings'), [{ form_prefix: 'FRM', submission_prefix: 'ANS' }]);
  });
});

describe('bank accounts', () => {
  const detail = (page, key) => page.locator(`[data-testid="bank-detail"][data-field="${key}"] input`);
  async function addAccount(page, { nickname, country, fill, makeDefault = false }) {
    await page.getByTestId('bank-add').click();
    await page.getByTestId('bank-dialog').waitFor();
    if (country) {
      await page.getByTestId('bank-country').locator('input[type="text"]').fill(country);
      await page.locator('.v-overlay .v-list-item').filter({ hasText: country }).first().click();
    }
    await page.getByTestId('bank-nickname').locator('input').fill(nickname);
    await page.getByTestId('bank-holder').locator('input').fill('Acme Test Ltd');
    await page.getByTestId('bank-name').locator('input').fill('Test Bank');
    for (const [key, value] of Object.entries(fill)) await detail(page, key).pressSequentially(value);
    if (makeDefault) await page.getByTestId('bank-default').locator('input').check();
    await page.getByTestId('bank-save').click();
    await page.getByTestId('bank-dialog').waitFor({ state: 'detached' });
  }

  test('a sort code shows under its mask and is stored bare; an IBAN is stored bare and listed masked; one default', async () => {
    const page = await openSection('bankAccounts', 'bank-accounts-settings');
    await page.getByTestId('bank-empty').waitFor();
    await page.getByTestId('bank-add').click();
    await detail(page, 'sort_code').pressSequentially('123456');
    assert.equal(await detail(page, 'sort_code').inputValue(), '12-34-56');
    await page.keyboard.press('Escape');
    await page.getByTestId('bank-dialog').waitFor({ state: 'detached' });

    await addAccount(page, { nickname: 'UK', fill: { sort_code: '123456', account_number: '12345678' }, makeDefault: true });
    await addAccount(page, { nickname: 'EU', country: 'Germany', fill: { iban: 'GB29 NWBK 6016 1331 9268 19' }, makeDefault: true });
    const puts = await sent('/api/tenant-config/bank_accounts');
    const [uk, eu] = puts.at(-1).value.accounts;
    assert.equal(uk.sort_code, '123456');
    assert.equal(eu.iban, 'GB29NWBK60161331926819');
    assert.match(eu.id, /^ba_[0-9a-z]+_[0-9a-z]{6}$/);
    assert.deepEqual(puts.at(-1).value.accounts.map((a) => a.is_default), [false, true]);
    assert.deepEqual(await page.getByTestId('bank-row-summary').allInnerTexts(), ['123456 / ****5678', 'GB29****6819']);
    assert.deepEqual(await page.getByTestId('bank-row-default').count(), 1);
  });
});
