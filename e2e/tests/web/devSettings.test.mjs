// The studio's developer settings in Chromium against the simulator: the
// authenticator set-up confirmed with the test code, its recovery codes shown
// once and gone on reopening; the team's revoke through the frame's
// confirmation; the password change's refusals in the server's words; the
// seeds in dependency order and their reset; profile and language.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';

const { env, acme, user } = await browserSuite({ keepSignedIn: true });
const grace = () => user('grace@acme.test');

async function openSettings(page, section) {
  await inStore(
    page,
    'tabs',
    (tabs) => void tabs.openTab('native_extension_studio', 'extension_builder', { name: 'Studio' }, { preview: false }),
  );
  await page.getByTestId('studio-workspace').waitFor();
  await inStore(page, 'extensionStudio', (studio) => studio.openSettings());
  await page.getByTestId('dev-settings').waitFor();
  if (section) {
    await page.getByTestId(`dev-settings-nav-${section}`).click();
    await page.locator(`[data-testid="dev-settings"][data-page="${section}"]`).waitFor();
  }
}

const bodiesOf = async (path, method) => (await requestsTo(env.sim, path)).filter((r) => r.method === method).map((r) => r.body);

describe('developer settings', () => {
  test('the header, the profile dialog with the server\u2019s refusal, the language and the connection guide', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openSettings(page);
    assert.equal((await page.getByTestId('dev-settings-initials').innerText()).trim(), 'GO');
    assert.equal((await page.getByTestId('dev-settings-email').innerText()).trim(), 'grace@acme.test');
    await page.getByTestId('dev-settings-header').getByText('DEV', { exact: true }).waitFor();
    assert.equal((await page.getByTestId('dev-profile-line').innerText()).trim(), 'Grace Owner — grace@acme.test');

    await page.getByTestId('dev-profile-edit').click();
    await page.getByTestId('dev-profile-email').locator('input').fill('ada@acme.test');
    await page.getByTestId('dev-profile-save').click();
    await page.getByTestId('dev-profile-error').getByText('This e-mail address is already taken.').waitFor();
    await page.getByTestId('dev-profile-email').locator('input').fill('nope');
    await page.getByTestId('dev-profile-save').click();
    await page.getByTestId('dev-profile-error').getByText('Enter a valid e-mail address.').waitFor();
    await page.getByTestId('dev-profile-email').locator('input').fill('grace@acme.test');
    await page.getByTestId('dev-profile-name').locator('input').fill('Grace Builder');
    await page.getByTestId('dev-profile-save').click();
    await page.getByTestId('dev-profile-dialog').waitFor({ state: 'detached' });
    assert.deepEqual((await bodiesOf('/api/developer/settings/profile', 'PUT')).at(-1), { name: 'Grace Builder', email: 'grace@acme.test' });

    await page.getByTestId('dev-language').click();
    await page.locator('.v-overlay .v-list-item').filter({ hasText: 'Deutsch' }).click();
    await expectPoll(() => bodiesOf('/api/developer/settings/profile', 'PUT').then((b) => b.at(-1)), { language: 'de-DE' });

    await page.evaluate(() => localStorage.setItem('dev-connect-helper-dismissed', '1'));
    await page.getByTestId('dev-connect-show').click();
    await page.locator('[data-testid="studio-main"]').first().waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('dev-connect-helper-dismissed')), null);
    assert.equal(await inStore(page, 'devTabs', (tabs) => tabs.activeTab?.type), 'connect');
  });

  test('the authenticator set-up: a wrong code refused, "123456" turns it on, the codes shown once and gone after leaving', async () => {
    await env.sim.control('PUT', '/control/workspaces/acme/security', { fixed_totp_code: '123456' });
    const page = await openSignedIn(env, acme, grace());
    await openSettings(page, 'security');
    await page.getByTestId('dev-method-totp').locator('input').check();
    const secret = (await page.getByTestId('dev-totp-secret').innerText()).trim();
    assert.match(secret, /^[A-Z2-7]{16,}$/);
    await page.getByTestId('dev-totp-code').locator('input').fill('000000');
    await page.getByTestId('dev-totp-verify').click();
    await page.getByTestId('dev-totp-dialog').getByText('The code is not valid.').waitFor();
    await page.getByTestId('dev-totp-code').locator('input').fill('123456');
    await page.getByTestId('dev-totp-verify').click();
    await page.getByTestId('dev-recovery-codes').waitFor();
    const codes = await page.getByTestId('dev-recovery-code').allInnerTexts();
    assert.equal(codes.length, 8);
    assert.equal(await page.getByTestId('dev-totp-secret').count(), 0, 'the key is gone once the codes show');

    await env.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(page.url()).origin });
    await page.getByTestId('dev-recovery-copy').click();
    await page.getByTestId('dev-recovery-copy').getByText('Copied').waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), codes.join('\n'));

    const [download] = await Promise.all([page.waitForEvent('download'), page.getByTestId('dev-recovery-download').click()]);
    assert.equal(download.suggestedFilename(), 'vask-recovery-codes.txt');
    const saved = path.join(mkdtempSync(path.join(tmpdir(), 'dev-settings-')), 'codes.txt');
    await download.saveAs(saved);
    const text = readFileSync(saved, 'utf8');
    const lines = text.split('\n');
    assert.deepEqual(lines.slice(0, 2), ['VASK — Account recovery codes', 'Keep this somewhere safe and offline. Each code works once.']);
    assert.match(lines[2], /^Generated: \d{4}-\d\d-\d\dT/);
    assert.deepEqual(lines.slice(4), codes);

    await page.getByTestId('dev-totp-done').click();
    await page.getByTestId('dev-totp-dialog').waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('dev-method-totp').locator('input').isChecked(), true);
    // Leaving the page and coming back shows no codes and no key; nothing of them is kept in the page's storage.
    await page.getByTestId('dev-settings-nav-team').click();
    await page.getByTestId('dev-settings-nav-security').click();
    await page.getByTestId('dev-totp-disable').waitFor();
    assert.equal(await page.getByTestId('dev-recovery-code').count(), 0);
    const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
    for (const value of [secret, ...codes]) assert.ok(!stored.includes(value), 'a secret in page storage');
    assert.ok(!page.errors.length, String(page.errors));

    // Turning it off asks for the password and shows the server's words for a wrong one.
    await page.getByTestId('dev-totp-disable').click();
    await page.getByTestId('dev-totp-disable-password').locator('input').fill('wrong');
    await page.getByTestId('dev-totp-disable-confirm').click();
    await page.getByTestId('dev-totp-disable-dialog').getByText('Invalid password').waitFor();
    await page.getByTestId('dev-totp-disable-password').locator('input').fill(grace().password);
    await page.getByTestId('dev-totp-disable-confirm').click();
    await page.getByTestId('dev-totp-disable').waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('dev-method-email_otp').locator('input').isChecked(), true);
    const deletes = (await requestsTo(env.sim, '/api/user/security/totp')).filter((r) => r.method === 'DELETE');
    assert.equal(deletes.length, 2);
  });

  test('the password change: all fields required, the server\u2019s error.message, its message, and the success text', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openSettings(page, 'security');
    const fill = async (current, next, confirmation) => {
      await page.getByTestId('dev-password-current').locator('input').fill(current);
      await page.getByTestId('dev-password-new').locator('input').fill(next);
      await page.getByTestId('dev-password-confirm').locator('input').fill(confirmation);
      await page.getByTestId('dev-password-submit').click();
    };
    const cases = [
      ['', 'newpassword1', 'newpassword1', 'All three fields are required.'],
      ['wrong', 'newpassword1', 'newpassword1', 'The current password is incorrect.'],
      [grace().password, 'newpassword1', 'different1', 'The password confirmation does not match.'],
      [grace().password, 'newpassword1', 'newpassword1', 'Password changed successfully.'],
    ];
    for (const [current, next, confirmation, shown] of cases) {
      await fill(current, next, confirmation);
      await page.getByTestId('dev-password-message').getByText(shown, { exact: true }).waitFor();
    }
    assert.equal((await bodiesOf('/api/developer/settings/password', 'PUT')).length, 3, 'the empty field never reached the server');
  });

  test('the team: three members, the owner revokes another after the frame\u2019s confirmation, and a cancel sends nothing', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openSettings(page, 'team');
    const members = page.getByTestId('dev-team-member');
    await members.nth(2).waitFor();
    assert.equal(await members.count(), 3);
    assert.equal(await page.getByTestId('dev-team-you').count(), 1);
    assert.deepEqual(await page.getByTestId('dev-team-role').allInnerTexts(), ['Owner', 'Developer', 'Developer']);
    assert.equal(await members.nth(0).getByTestId('dev-team-revoke').count(), 0, 'no revoke for oneself');

    await members.nth(1).getByTestId('dev-team-revoke').click();
    await page.getByTestId('confirm-message').getByText('Remove developer portal access for Ada Staff?', { exact: false }).waitFor();
    await page.getByTestId('confirm-close').click();
    await page.getByTestId('confirm-dialog').waitFor({ state: 'hidden' });
    assert.equal((await requestsTo(env.sim, '/api/developer/settings/team/2')).length, 0);

    await members.nth(1).getByTestId('dev-team-revoke').click();
    await page.getByTestId('confirm-accept').click();
    await expectPoll(() => members.count(), 2);
    assert.deepEqual(
      (await requestsTo(env.sim, '/api/developer/settings/team/2')).map((r) => r.method),
      ['DELETE'],
    );
    assert.deepEqual(await members.allInnerTexts().then((t) => t.map((x) => x.includes('Ada Staff'))), [false, false]);
  });

  test('a developer who is not the owner sees the team without revoke buttons', async () => {
    await env.sim.control('PUT', '/control/workspaces/acme/developer-team/owner', { email: 'ada@acme.test' });
    const page = await openSignedIn(env, acme, grace());
    await openSettings(page, 'team');
    await page.getByTestId('dev-team-member').nth(2).waitFor();
    assert.deepEqual(await page.getByTestId('dev-team-role').allInnerTexts(), ['Developer', 'Owner', 'Developer']);
    assert.equal(await page.getByTestId('dev-team-revoke').count(), 0);
  });

  test('tenant data: states per extension, seeding in dependency order with the server\u2019s refusal, and the reset after its confirmation', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openSettings(page, 'tenant-data');
    await page.getByText('Seed your dev tenant with realistic test data so you can exercise your mounted app against a populated workspace.').waitFor();
    const row = (id) => page.locator(`[data-testid="dev-seed"][data-extension="${id}"]`);
    await row('crm_deals').waitFor();
    await row('crm_deals').getByText('Requires: crm_contacts').waitFor();
    await row('ext_fx_i18n').getByText('No seeder yet for this extension.').waitFor();
    await row('ext_fx_hello').getByText('Ready to seed.').waitFor();
    assert.equal(await row('ext_fx_i18n').getByTestId('dev-seed-button').isDisabled(), true);
    assert.equal(await page.getByTestId('dev-seed-reset').isDisabled(), true);

    await row('crm_deals').getByTestId('dev-seed-button').click();
    await page.getByTestId('dev-seed-error').getByText('Seed crm_contacts first.').waitFor();
    await row('crm_contacts').getByTestId('dev-seed-button').click();
    await row('crm_contacts').getByTestId('dev-seed-button').getByText('Seeded').waitFor();
    await row('crm_deals').getByTestId('dev-seed-button').click();
    await row('crm_deals').getByTestId('dev-seed-button').getByText('Seeded').waitFor();
    assert.equal(await row('crm_deals').getByTestId('dev-seed-button').isDisabled(), true);

    await page.getByTestId('dev-seed-reset').click();
    await page.getByTestId('confirm-message').getByText('This will delete every row that was inserted by a Seed button. Rows you created manually are safe.').waitFor();
    await page.getByTestId('confirm-accept').click();
    await row('crm_contacts').getByTestId('dev-seed-button').getByText('Seed', { exact: true }).waitFor();
    assert.equal(await page.getByTestId('dev-seed-reset').isDisabled(), true);

    const seedCalls = (await env.sim.control('GET', '/control/requests')).requests.filter((r) => r.path.startsWith('/api/developer/seeds'));
    assert.deepEqual(
      seedCalls.map((r) => `${r.method} ${r.path}`),
      [
        'GET /api/developer/seeds',
        'POST /api/developer/seeds/crm_deals',
        'POST /api/developer/seeds/crm_contacts',
        'POST /api/developer/seeds/crm_deals',
        'POST /api/developer/seeds/reset',
      ],
    );
    assert.ok(seedCalls.every((r) => r.bearer), 'each seed call carries the bearer to the workspace');
  });

  test('narrow screens show the list or one page, with back and the frame\u2019s reset event returning to the list', async () => {
    const page = await openSignedIn(env, acme, grace(), { width: 700, height: 900 });
    await openSettings(page);
    await page.getByTestId('dev-settings-nav').waitFor();
    assert.equal(await page.getByTestId('dev-settings-page').count(), 0);
    await page.getByTestId('dev-settings-nav-team').click();
    await page.getByTestId('dev-settings-team').waitFor();
    assert.equal(await page.getByTestId('dev-settings-nav').count(), 0);
    await page.getByTestId('dev-settings-back').click();
    await page.getByTestId('dev-settings-nav').waitFor();
    await page.getByTestId('dev-settings-nav-security').click();
    await page.getByTestId('dev-settings-security').waitFor();
    await page.evaluate(() => window.dispatchEvent(new Event('settings-reset-mobile')));
    await page.getByTestId('dev-settings-nav').waitFor();
  });
});

async function expectPoll(read, expected, timeout = 10_000) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    last = await read();
    try {
      assert.deepEqual(last, expected);
      return;
    } catch (error) {
      if (Date.now() > end) throw error;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}
