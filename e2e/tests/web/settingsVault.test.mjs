// The credentials section in Chromium against the simulator: rights per vault
// role, the copy buttons an entry offers, the member candidates, the English
// texts for a locale the server has none for, and secrets kept out of the log.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite } from './harness.mjs';
import { emitHostEvent, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';
import { WORKSPACES } from '../../../simulator/src/fixtures/workspaces.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = user('grace@acme.test'); // owner of the shared vault, every right
const ada = user('ada@acme.test'); // a viewer of the shared vault

const control = (method, path, body) => env.sim.control(method, path, body);
const LANG = '/api/installed-extensions/ext_password_vault/lang/';

async function openVault(who, options) {
  const page = await openSignedIn(env, acme, who, options);
  page.logged = [];
  page.on('console', (m) => page.logged.push(m.text()));
  await emitHostEvent(page, 'menu:open-settings', '"passwords"');
  await page.getByTestId('vault-entries').waitFor();
  return page;
}

const row = (page, label) => page.getByTestId('vault-entry').filter({ has: page.getByTestId('entry-label').getByText(label, { exact: true }) });
// A vault input stays read-only until focused, as a user's click does.
async function type(locator, text) {
  await locator.click();
  await locator.fill(text);
}
const copyButtons = (page, label) => row(page, label).locator('[data-testid^="entry-copy-"]').evaluateAll((els) => els.map((e) => e.dataset.testid));

describe('vault roles and rows', () => {
  test('a viewer gets no settings button; rows offer copies only of what they hold', async () => {
    const own = WORKSPACES.find((w) => w.slug === 'acme').users.find((u) => u.id === 7).component_access;
    await control('PATCH', '/control/workspaces/acme/users/7', { component_access: [...own, 'component.settings', 'component.settings.passwords'] });
    const page = await openVault(ada);
    assert.deepEqual(await copyButtons(page, 'Newsletter'), ['entry-copy-email']);
    assert.deepEqual(await copyButtons(page, 'GitHub'), ['entry-copy-username', 'entry-copy-password']);
    assert.equal(await row(page, 'Newsletter').getByTestId('entry-subtitle').textContent(), 'news@acme.test');
    assert.equal(await page.getByTestId('vault-settings-button').count(), 0);
  });

  test('search and the type filter narrow the list', async () => {
    const page = await openVault(grace);
    await page.getByTestId('vault-search').locator('input').fill('RELAY');
    await waitFor(async () => (await page.getByTestId('entry-label').allTextContents()).join() === 'Mail relay', 'only the relay');
    await page.getByTestId('vault-search').locator('input').fill('');
    await page.getByTestId('vault-type-filter').click();
    await page.getByRole('option', { name: 'Login' }).click();
    await waitFor(async () => (await page.getByTestId('entry-label').allTextContents()).join() === 'GitHub,Newsletter', 'only logins');
  });

  test('the owner manages the shared vault; the candidates never include the owner', async () => {
    const page = await openVault(grace);
    await page.getByTestId('vault-settings-button').click();
    await page.getByTestId('vault-member').first().waitFor();
    assert.deepEqual(await page.getByTestId('vault-member').locator('.v-list-item-title').allTextContents(), ['Ada Staff', 'Sam Staff']);
    await page.getByTestId('vault-member-candidate').click();
    const options = await page.getByRole('option').allTextContents();
    assert.ok(options.includes('Ada Staff') && options.includes('Sam Staff'), options.join());
    assert.ok(!options.includes('Grace Owner'), options.join());
  });
});

describe('vault changes', () => {
  const chips = (page) => page.getByTestId('vault-chip').allTextContents();

  test('a new shared vault is selected; an added member resets the role; deleting asks first', async () => {
    const page = await openVault(grace);
    await page.getByTestId('vault-create').click();
    await type(page.getByTestId('vault-name').locator('input'), 'Finance');
    await page.getByTestId('vault-shared').locator('input').check();
    await page.getByTestId('vault-save').click();
    await page.getByTestId('vault-no-entries').waitFor();
    await waitFor(async () => (await chips(page)).map((c) => c.trim()).includes('Finance'), 'the new vault listed');
    assert.equal((await page.locator('[data-testid="vault-chip"].v-chip--variant-flat').textContent()).trim(), 'Finance');

    await page.getByTestId('vault-settings-button').click();
    await page.getByTestId('vault-member-role').click();
    await page.getByRole('option', { name: 'Editor' }).click();
    await page.getByTestId('vault-member-candidate').click();
    await page.getByRole('option', { name: 'Sam Staff' }).click();
    await page.getByTestId('vault-member-add').click();
    await page.getByTestId('vault-member').getByText('Sam Staff').waitFor();
    assert.equal((await page.getByTestId('vault-member').locator('.v-list-item-subtitle').textContent()).trim(), 'Editor');
    assert.equal((await page.getByTestId('vault-member-role').locator('.v-select__selection').textContent()).trim(), 'Viewer');

    const deletes = async () =>
      (await control('GET', '/control/requests')).requests.filter((r) => r.method === 'DELETE' && r.path.startsWith('/api/password-vault/vaults/')).length;
    await page.getByTestId('vault-delete').click();
    await page.getByTestId('vault-confirm-delete').waitFor();
    assert.equal(await deletes(), 0, 'nothing deleted before the confirmation');
    await page.getByTestId('vault-confirm-delete').click();
    await waitFor(async () => !(await chips(page)).map((c) => c.trim()).includes('Finance'), 'the vault gone');
    assert.equal(await deletes(), 1);
  });
});

describe('texts', () => {
  test('a locale without vault texts on the server shows the English ones', async () => {
    const page = await openVault(grace, { language: 'lt-LT' });
    await page.getByTestId('vault-settings').getByText('Credentials', { exact: true }).waitFor();
    const asked = (await control('GET', '/control/requests')).requests.filter((r) => r.path.startsWith(LANG)).map((r) => r.path);
    assert.deepEqual(asked, [`${LANG}lt-LT/frontend`, `${LANG}en-US/frontend`]);
    assert.equal(await row(page, 'GitHub').getByTestId('entry-type').textContent(), 'Login');
  });
});

describe('secrets', () => {
  test('fields are masked and kept from autofill; a failed save logs no field value', async () => {
    const page = await openVault(grace);
    await row(page, 'GitHub').click();
    const password = page.getByTestId('entry-field-password').locator('input');
    const username = page.getByTestId('entry-field-username').locator('input');
    assert.deepEqual(
      await password.evaluate((i) => [i.type, i.autocomplete, i.readOnly, i.dataset.lpignore, i.dataset['1pIgnore']]),
      ['password', 'new-password', true, 'true', 'true'],
    );
    assert.deepEqual(await username.evaluate((i) => [i.type, i.autocomplete]), ['text', 'one-time-code']);
    await page.getByTestId('entry-reveal-password').click();
    assert.equal(await password.getAttribute('type'), 'text');
    await type(password, 'Changed-Secret-9');

    await control('POST', '/control/faults', { workspace: 'acme', method: 'PUT', path: '/api/password-vault/vaults/vault-1/entries/e-1', status: 500, count: 1 });
    await page.getByTestId('entry-save').click();
    await waitFor(() => page.logged.some((line) => line.includes('Save entry failed')), 'the failure logged');
    for (const secret of ['Changed-Secret-9', 'gh-Secret-1', 'acme-ops']) assert.ok(!page.logged.some((line) => line.includes(secret)), secret);
  });

  test('a saved entry is listed and its fields are gone from the closed editor', async () => {
    const page = await openVault(grace);
    await page.getByTestId('entry-create').click();
    await type(page.getByTestId('entry-label-input').locator('input'), 'Wiki');
    await type(page.getByTestId('entry-field-password').locator('input'), 'wiki-pass');
    await page.getByTestId('entry-save').click();
    await row(page, 'Wiki').waitFor();
    assert.equal(await page.locator('input').evaluateAll((inputs) => inputs.some((i) => i.value === 'wiki-pass')), false);
    const posted = (await control('GET', '/control/requests')).requests.find((r) => r.method === 'POST' && r.path === '/api/password-vault/vaults/vault-1/entries');
    assert.deepEqual(Object.keys(posted.body).sort(), ['fields', 'hostname', 'label', 'record_type']);
    assert.equal(posted.body.hostname, null);
    // Reopened from the reloaded list: the server kept the value.
    await row(page, 'Wiki').click();
    assert.equal(await page.getByTestId('entry-field-password').locator('input').inputValue(), 'wiki-pass');
  });
});
