// The general settings section's look in Chromium against the simulator:
// logo and icon uploads, and the screen colours with their previews.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { generalSuite } from './settingsGeneralSuite.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { acme, grace, patchTenant, sent, openGeneral } = await generalSuite();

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
