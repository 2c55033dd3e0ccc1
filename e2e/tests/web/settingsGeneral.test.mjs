// The general settings section in Chromium against the simulator: uploads,
// documents and their identifiers, the signature, account closure with its
// terms, storage, and language packs with the wizard and the live list.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { emitHostEvent, mountLazyBlocks, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' } });
const grace = user('grace@acme.test'); // administrator with every right
const TENANT_CHANNEL = 'private-tenant.acme--test';

const control = (method, path, body) => env.sim.control(method, path, body);
const patchTenant = (fields) => control('PATCH', '/control/workspaces/acme/tenant', fields);
const fault = (rule) => control('POST', '/control/faults', { workspace: 'acme', ...rule });
const sent = async (path, method) => (await requestsTo(env.sim, path)).filter((r) => !method || r.method === method);
const push = (event, data) => control('POST', '/control/events', { channel: TENANT_CHANNEL, event, data });

// `prepare` runs in the page before the section opens.
async function openGeneral(who = grace, size, prepare) {
  const page = await openSignedIn(env, acme, who, size);
  if (prepare) await page.evaluate(prepare);
  await emitHostEvent(page, 'menu:open-settings', '"general"');
  await page.getByTestId('general-settings').waitFor();
  await mountLazyBlocks(page);
  return page;
}

// Pushes reach the page once it has joined the plain tenant channel.
const joinedTenantChannel = () =>
  waitFor(async () => (await control('GET', '/control/sockets')).sockets?.some((s) => s.channels.includes(TENANT_CHANNEL)), 'the tenant channel', 15000);

describe('uploads', () => {
  const big = (name, mimeType) => ({ name, mimeType, buffer: Buffer.alloc(3 * 1024 * 1024, 1) });

  test('files over 2 MB are refused before sending, with the message at the top', async () => {
    const page = await openGeneral();
    await page.getByTestId('general-icon-input').setInputFiles(big('icon.png', 'image/png'));
    await page.getByText('Icon must be under 2 MB.').waitFor();
    const snackbar = await page.locator('.v-snackbar__wrapper').boundingBox();
    assert.ok(snackbar.y < 200, 'shown at the top');
    await page.getByTestId('general-logo-input').setInputFiles(big('logo.jpg', 'image/jpeg'));
    await page.getByText('Logo must be under 2 MB.').waitFor();
    assert.deepEqual([await sent('/api/tenant/favicon'), await sent('/api/tenant/logo')], [[], []]);
  });

  test('a picked logo is uploaded and shown from the address the server gives back', async () => {
    const page = await openGeneral();
    const png = Buffer.from(
      'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
      'base64',
    );
    await page.getByTestId('general-logo-input').setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: png });
    const image = page.getByTestId('general-logo-image');
    await image.waitFor();
    assert.match(await image.getAttribute('src'), new RegExp(`^${acme.origin}/storage/uploads/logos/`));
    await waitFor(() => image.evaluate((img) => img.complete && img.naturalWidth === 1), 'the logo drawn');
    assert.equal((await sent('/api/tenant/logo', 'POST'))[0].body.files[0].field, 'logo');
  });
});

describe('screen colours', () => {
  test('a typed colour is saved as "#" hex on commit; cleared, it sends null; a non-colour sends nothing', async () => {
    const page = await openGeneral();
    const field = page.getByTestId('general-colour-login_bg_color').locator('input');
    await field.fill('1e293b');
    await field.press('Enter');
    await waitFor(async () => (await sent('/api/tenant/settings', 'PUT')).length === 1, 'the colour saved');
    await field.fill('url(x)');
    await field.blur();
    await field.fill('');
    await field.blur();
    await waitFor(async () => (await sent('/api/tenant/settings', 'PUT')).length === 2, 'the colour cleared');
    assert.deepEqual(
      (await sent('/api/tenant/settings', 'PUT')).map((r) => r.body),
      [{ login_bg_color: '#1E293B' }, { login_bg_color: null }],
    );
  });

  test('picker choices save once the choosing settles, cut to "#" and six digits', async () => {
    const page = await openGeneral();
    await page.getByTestId('general-logo-bg-picker').click();
    const swatches = page.locator('.v-color-picker-swatches__color');
    await swatches.nth(5).waitFor();
    // Three choices in quick succession, closer together than any loaded machine could click them.
    await swatches.evaluateAll((els) => [1, 4, 5].forEach((i) => els[i].click()));
    await waitFor(async () => (await sent('/api/tenant/logo-bg-color', 'PUT')).length > 0, 'the colour saved');
    await page.waitForTimeout(700);
    const bodies = (await sent('/api/tenant/logo-bg-color', 'PUT')).map((r) => r.body.logo_bg_color.toLowerCase());
    assert.deepEqual(bodies, ['#0f172a']);
  });

  test('the eyedropper saves what it picks; a browser without one gets no button', async () => {
    const page = await openGeneral(grace, undefined, () => {
      window.EyeDropper = class {
        open = async () => ({ sRGBHex: '#102b4e' });
      };
    });
    await page.getByTestId('general-logo-bg-eyedropper').click();
    await waitFor(async () => (await sent('/api/tenant/logo-bg-color', 'PUT')).length === 1, 'the picked colour saved');
    assert.deepEqual((await sent('/api/tenant/logo-bg-color', 'PUT'))[0].body, { logo_bg_color: '#102b4e' });
    const without = await openGeneral(grace, undefined, () => delete window.EyeDropper);
    await without.getByTestId('general-logo-bg').waitFor();
    assert.equal(await without.getByTestId('general-logo-bg-eyedropper').count(), 0);
  });

  test('a theme swatch saves its colour and repaints the theme at once', async () => {
    const page = await openGeneral();
    await page.getByTestId('general-swatches-theme_primary').click();
    await page.getByTestId('general-swatch-indigo').click();
    await waitFor(async () => (await sent('/api/tenant/settings', 'PUT')).length === 1, 'the theme colour saved');
    assert.deepEqual((await sent('/api/tenant/settings', 'PUT'))[0].body, { theme_primary: '#6366F1' });
    const primary = () => page.evaluate(() => getComputedStyle(document.querySelector('.v-application')).getPropertyValue('--v-theme-primary').trim());
    await waitFor(async () => (await primary()) === '99,102,241', 'the theme repainted');
    await page.reload();
    await page.getByTestId('staff-frame').waitFor();
    await waitFor(async () => (await primary()) === '99,102,241', 'the theme kept after a restart');
  });

  test('the sign-in preview takes the bar colour until it has its own, and the card its text by contrast', async () => {
    await patchTenant({ login_bg_color: null, login_card_color: '#102b4e' });
    const page = await openGeneral();
    const preview = page.getByTestId('general-login-preview');
    const look = async () => ({
      background: await preview.evaluate((el) => getComputedStyle(el).backgroundColor),
      card: await page.getByTestId('general-login-card').evaluate((el) => [getComputedStyle(el).backgroundColor, getComputedStyle(el).color]),
    });
    assert.deepEqual(await look(), { background: 'rgb(31, 58, 95)', card: ['rgb(16, 43, 78)', 'rgb(255, 255, 255)'] });
    const field = page.getByTestId('general-colour-login_bg_color').locator('input');
    await field.fill('#000000');
    await field.press('Enter');
    await waitFor(async () => (await look()).background === 'rgb(0, 0, 0)', 'the preview repainted');
  });
});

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
