// The security section in Chromium against the simulator: the method choice,
// the authenticator wizard with a hostile QR answer and codes computed here,
// what recovery codes may be done with and where they must not go, passkeys
// with Chromium's virtual authenticator, step-up demands and the screen lock.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { text } from 'node:stream/consumers';
import { asUser, browserSuite } from './harness.mjs';
import { emitHostEvent, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';
import { totp } from '../../../simulator/test-support/totp.mjs';
import { WORKSPACES } from '../../../simulator/src/fixtures/workspaces.mjs';

const { env, acme, user } = await browserSuite({
  simulator: { wsScheme: 'http' },
  context: (context) => context.grantPermissions(['clipboard-read', 'clipboard-write']),
  keepSignedIn: true,
});
const ada = user('ada@acme.test'); // an administrator: a viewer of the shared vault, owner of a private one

const control = (method, path, body) => env.sim.control(method, path, body);
const requests = async (method, path) =>
  (await control('GET', '/control/requests')).requests.filter((r) => r.method === method && (path instanceof RegExp ? path.test(r.path) : r.path === path));
const seeded = (id) => WORKSPACES.find((w) => w.slug === 'acme').users.find((u) => u.id === id).component_access;
const SECTION = ['component.settings', 'component.settings.security', 'component.settings.passwords'];

async function openSecurity(who, options) {
  await control('PATCH', `/control/workspaces/acme/users/${who.id}`, { component_access: [...seeded(who.id), ...SECTION] });
  const page = await openSignedIn(env, acme, who, options);
  page.logged = [];
  page.on('console', (m) => page.logged.push(m.text()));
  await emitHostEvent(page, 'menu:open-settings', '"security"');
  await page.getByTestId('security-method').waitFor();
  return page;
}

const radioLabels = (page) => page.getByTestId('security-method').locator('.v-radio label').allTextContents();

// Through the wizard to its recovery codes, with the code computed from the key it shows.
async function setUpAuthenticator(page) {
  await page.getByTestId('totp-setup').click();
  const secret = (await page.getByTestId('totp-secret').textContent()).trim();
  await page.getByTestId('totp-next').click();
  await page.getByTestId('totp-code').locator('input').fill(totp(secret));
  await page.getByTestId('totp-confirm').click();
  await page.getByTestId('recovery-code').first().waitFor();
  return { secret, codes: await page.getByTestId('recovery-code').allTextContents() };
}

describe('the method and the authenticator', () => {
  test('a workspace allowing e-mail codes only offers that one option', async () => {
    await control('PUT', '/control/workspaces/acme/security', { allowed_methods: ['email_otp'] });
    const page = await openSecurity(ada);
    assert.deepEqual(await radioLabels(page), ['Email OTP']);
  });

  test('choosing the app starts the set-up; a hostile QR answer shows only as an image; a short code is refused here', async () => {
    await control('PUT', '/control/workspaces/acme/security', { hostile_qr: true });
    const page = await openSecurity(ada);
    assert.deepEqual(await radioLabels(page), ['Email OTP', 'Authenticator App (setup required)', 'Passkey (setup required)']);
    await page.getByTestId('security-method-totp').locator('input').check();
    const qr = page.getByTestId('totp-qr');
    await qr.waitFor();
    assert.equal((await requests('POST', '/api/user/security/totp/prepare')).length, 1);
    assert.ok(await qr.evaluate((img) => img.complete && img.naturalWidth > 0), 'the QR image is drawn');
    assert.match(await qr.getAttribute('src'), /^data:image\/svg\+xml/);
    const dialog = page.getByTestId('totp-dialog');
    assert.deepEqual(
      await dialog.evaluate((el) => ({
        scripts: el.querySelectorAll('script, svg, foreignObject').length,
        handlers: [...el.querySelectorAll('*')].flatMap((e) => [...e.attributes].map((a) => a.name)).filter((n) => n.startsWith('on')),
      })),
      { scripts: 0, handlers: [] },
    );
    assert.equal(await page.evaluate(() => window.__q), undefined);
    const secret = (await page.getByTestId('totp-secret').textContent()).trim();
    assert.match(secret, /^[A-Z2-7]{32}$/);
    await page.getByTestId('totp-secret-copy').click();
    await waitFor(async () => (await page.evaluate(() => navigator.clipboard.readText())) === secret, 'the key copied');

    await page.getByTestId('totp-next').click();
    await page.getByTestId('totp-code').locator('input').fill('12345');
    await page.getByTestId('totp-confirm').click();
    await page.getByText('Please enter a 6-digit code').waitFor();
    assert.equal((await requests('POST', '/api/user/security/totp/confirm')).length, 0);

    await page.getByTestId('totp-code').locator('input').fill(totp(secret));
    await page.getByTestId('totp-confirm').click();
    await page.getByTestId('recovery-code').first().waitFor();
    assert.equal((await page.getByTestId('recovery-code').allTextContents()).length, 8);
    await waitFor(async () => (await requests('PUT', '/api/user/security/method')).length === 1, 'the method saved');
    assert.deepEqual((await requests('PUT', '/api/user/security/method'))[0].body, { method: 'totp' });
    const loads = (await requests('GET', '/api/user/security')).length;
    await page.getByTestId('totp-done').click();
    await waitFor(async () => (await requests('GET', '/api/user/security')).length === loads + 1, 'the record reloaded');
    await page.getByTestId('agent-guard').waitFor();
    assert.equal(await page.getByTestId('totp-status').textContent().then((s) => s.trim()), 'Enabled');
  });

  test('a wrong password keeps the authenticator; the right one removes it and the method falls back', async () => {
    const page = await openSecurity(ada);
    await setUpAuthenticator(page);
    await page.getByTestId('totp-done').click();
    await page.getByTestId('totp-remove').click();
    await page.getByTestId('totp-remove-password').locator('input').fill('wrong');
    await page.getByTestId('totp-remove-confirm').click();
    await page.getByTestId('totp-remove-dialog').getByText('Invalid password').waitFor();
    await page.getByTestId('totp-remove-password').locator('input').fill(ada.password);
    await page.getByTestId('totp-remove-confirm').click();
    await page.getByTestId('totp-setup').waitFor();
    const removals = await requests('DELETE', '/api/user/security/totp');
    assert.deepEqual(
      removals.map((r) => Object.keys(r.body)),
      [['password'], ['password']],
    );
    assert.equal(await page.getByTestId('security-method-email_otp').locator('input').isChecked(), true);
  });
});

describe('recovery codes', () => {
  test('download in the text form and copy all', async () => {
    const page = await openSecurity(ada);
    const { codes } = await setUpAuthenticator(page);
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByTestId('recovery-download').click()]);
    assert.equal(download.suggestedFilename(), 'vask-recovery-codes.txt');
    const lines = (await text(await download.createReadStream())).split('\n');
    assert.deepEqual(lines.slice(0, 2), ['VASK — Account recovery codes', 'Keep this somewhere safe and offline. Each code works once.']);
    assert.match(lines[2], /^Generated: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.deepEqual(lines.slice(3), ['', ...codes]);
    await page.getByTestId('recovery-copy').click();
    await waitFor(async () => (await page.evaluate(() => navigator.clipboard.readText())) === codes.join('\n'), 'the codes copied');
  });

  test('with only a shared vault, saving makes a private "Recovery Codes" vault; a second click sends nothing more', async () => {
    // Ada's own private vault goes first: what is left is shared, and not hers.
    await asUser(env.sim, acme, ada, 'DELETE', '/api/password-vault/vaults/vault-3');
    const page = await openSecurity(ada);
    const { codes } = await setUpAuthenticator(page);
    assert.equal(
      (await page.getByTestId('recovery-vault-note').textContent()).trim(),
      'Agents with credential tools can read your vaults.',
    );
    await control('POST', '/control/faults', { workspace: 'acme', method: 'GET', path: '/api/password-vault/vaults', delayMs: 800, count: 1 });
    await page.getByTestId('recovery-vault').click();
    await page.getByTestId('recovery-vault').click({ force: true });
    await page.getByTestId('recovery-vault').getByText('Saved').waitFor();
    const made = await requests('POST', '/api/password-vault/vaults');
    assert.deepEqual(
      made.map((r) => [r.body.name, r.body.visibility]),
      [['Recovery Codes', 'private']],
    );
    const entries = await requests('POST', /^\/api\/password-vault\/vaults\/[^/]+\/entries$/);
    assert.equal(entries.length, 1);
    assert.notEqual(entries[0].path, '/api/password-vault/vaults/vault-1/entries');
    assert.equal(entries[0].body.record_type, 'secure_note');
    assert.equal(entries[0].body.label, 'VASK — Recovery Codes');
    assert.equal(entries[0].body.fields.title, 'VASK — Recovery Codes');
    assert.deepEqual(entries[0].body.fields.note.split('\n').slice(4), codes);
  });

  test('are gone from the page, the storage and the log once the wizard closes', async () => {
    const page = await openSecurity(ada);
    const { secret, codes } = await setUpAuthenticator(page);
    await page.getByTestId('totp-done').click();
    await page.getByTestId('totp-dialog').waitFor({ state: 'detached' });
    const kept = await page.evaluate(() => [document.documentElement.outerHTML, JSON.stringify({ ...localStorage }), JSON.stringify({ ...sessionStorage })].join('\n'));
    for (const value of [secret, ...codes]) {
      assert.ok(!kept.includes(value), `${value} left in the page`);
      assert.ok(!page.logged.some((line) => line.includes(value)), `${value} logged`);
    }
    const synced = (await requests('POST', '/api/tabs/sync')).map((r) => JSON.stringify(r.body)).join('\n');
    for (const value of [secret, ...codes]) assert.ok(!synced.includes(value), `${value} in the tab sync`);
  });

  test('new codes need the password and replace the shown ones', async () => {
    const page = await openSecurity(ada);
    const first = await setUpAuthenticator(page);
    await page.getByTestId('totp-done').click();
    await page.getByTestId('recovery-open').click();
    await page.getByTestId('recovery-password').locator('input').fill('wrong');
    await page.getByTestId('recovery-regenerate').click();
    await page.getByTestId('recovery-dialog').getByText('Invalid password').waitFor();
    await page.getByTestId('recovery-password').locator('input').fill(ada.password);
    await page.getByTestId('recovery-regenerate').click();
    await page.getByTestId('recovery-dialog').getByTestId('recovery-code').first().waitFor();
    const again = await page.getByTestId('recovery-dialog').getByTestId('recovery-code').allTextContents();
    assert.equal(again.length, 8);
    assert.ok(!again.some((code) => first.codes.includes(code)));
  });
});

describe('passkeys', () => {
  test('deleting both asks first; after the last one the method falls back and "Passkey" needs set-up', async () => {
    await control('PATCH', '/control/workspaces/acme/security/users/7', {
      passkeys: [{ name: 'Laptop' }, { name: 'Phone' }],
      two_factor_method: 'passkey',
    });
    const page = await openSecurity(ada);
    assert.deepEqual(await page.getByTestId('passkey-name').allTextContents(), ['Laptop', 'Phone']);
    await page.getByTestId('passkey-delete').first().click();
    assert.equal(
      (await page.getByTestId('passkey-delete-text').textContent()).trim(),
      'Are you sure you want to delete the passkey "Laptop"? This action cannot be undone.',
    );
    await page.getByTestId('passkey-delete-confirm').click();
    await waitFor(async () => (await page.getByTestId('passkey-name').allTextContents()).join() === 'Phone', 'one left');
    assert.equal((await requests('PUT', '/api/user/security/method')).length, 0, 'the method stays while a passkey remains');
    await page.getByTestId('passkey-delete').click();
    await page.getByTestId('passkey-delete-confirm').click();
    await page.getByTestId('passkeys-empty').waitFor();
    assert.deepEqual(
      (await requests('PUT', '/api/user/security/method')).map((r) => r.body),
      [{ method: 'email_otp' }],
    );
    const option = page.getByTestId('security-method-passkey');
    await waitFor(async () => (await option.textContent()).includes('Passkey (setup required)'), 'the option marked');
    assert.equal(await option.locator('input').isDisabled(), true);
  });

  async function withAuthenticator(page, verified = true) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('WebAuthn.enable');
    const { authenticatorId } = await cdp.send('WebAuthn.addVirtualAuthenticator', {
      options: { protocol: 'ctap2', transport: 'internal', hasResidentKey: true, hasUserVerification: true, isUserVerified: verified, automaticPresenceSimulation: true },
    });
    return { cdp, authenticatorId };
  }
  const localhost = () => env.origin.replace('//127.0.0.1:', '//localhost:');

  test('the virtual authenticator registers "My Passkey" with base64url fields', async () => {
    const page = await openSecurity(ada, { origin: localhost() });
    await withAuthenticator(page);
    await page.getByTestId('passkey-add').click();
    const name = page.getByTestId('passkey-name-input').locator('input');
    await name.waitFor();
    assert.equal(await name.inputValue(), 'My Passkey');
    await page.getByTestId('passkey-name-save').click();
    await waitFor(async () => (await page.getByTestId('passkey-name').allTextContents()).includes('My Passkey'), 'the passkey listed');
    const [sent] = await requests('POST', '/api/passkeys/register');
    assert.equal(sent.body.type, 'public-key');
    assert.equal(sent.body.name, 'My Passkey');
    for (const value of [sent.body.rawId, sent.body.response.clientDataJSON, sent.body.response.attestationObject]) assert.match(value, /^[A-Za-z0-9_-]+$/);
    assert.equal(sent.body.id, sent.body.rawId);
  });

  test('a failed user verification reads as cancelled and sends nothing', async () => {
    const page = await openSecurity(ada, { origin: localhost() });
    await withAuthenticator(page, false);
    await page.getByTestId('passkey-add').click();
    await page.getByTestId('passkey-error').getByText('Passkey registration was canceled').waitFor();
    assert.equal((await requests('POST', '/api/passkeys/register')).length, 0);
  });

  test('a relying party the page is not on gives the secure-connection message', async () => {
    await control('PUT', '/control/workspaces/acme/security', { rp_id: 'evil.test' });
    const page = await openSecurity(ada, { origin: localhost() });
    await withAuthenticator(page);
    await page.getByTestId('passkey-add').click();
    await page.getByTestId('passkey-error').getByText("Passkeys need a secure connection on this workspace's own address.").waitFor();
    assert.equal((await requests('POST', '/api/passkeys/register')).length, 0);
  });
});

describe('step-up', () => {
  test('a change the server guards asks for the authenticator and is sent again with the token', async () => {
    const page = await openSecurity(ada);
    await setUpAuthenticator(page);
    await page.getByTestId('totp-done').click();
    await page.getByTestId('agent-guard').waitFor();
    await control('PUT', '/control/workspaces/acme/security', { step_up: true });
    await page.getByTestId('security-method-email_otp').locator('input').check();
    await page.getByTestId('step-up-code').locator('input').fill(ada.authenticatorCode);
    await page.getByTestId('step-up-verify').click();
    await waitFor(async () => (await requests('PUT', '/api/user/security/method')).length === 3, 'sent again');
    const [, refused, retried] = await requests('PUT', '/api/user/security/method');
    assert.deepEqual(refused.body, { method: 'email_otp' });
    assert.equal(retried.body.method, 'email_otp');
    assert.equal(typeof retried.body.step_up_token, 'string');
    await waitFor(() => page.getByTestId('security-method-email_otp').locator('input').isChecked(), 'the method shown');
  });
});

describe('screen lock', () => {
  test('saving sends both values with the time-out as a number, and the frame locks after it', async () => {
    await env.context.clock.install();
    const page = await openSecurity(ada);
    const lock = page.getByTestId('screen-lock-switch');
    await lock.waitFor();
    assert.equal(await lock.locator('input').isChecked(), false);
    await lock.locator('input').check();
    await page.getByTestId('screen-lock-timeout').click();
    await page.getByRole('option', { name: '5 minutes', exact: true }).click();
    await waitFor(async () => (await requests('PUT', '/api/tenant/security-settings')).length === 2, 'both changes saved');
    assert.deepEqual((await requests('PUT', '/api/tenant/security-settings')).at(-1).body, {
      inactivity_lock_enabled: true,
      inactivity_lock_timeout_minutes: 5,
    });
    for (let i = 0; i < 13; i++) await page.clock.runFor(25_000);
    await page.getByTestId('lock-screen').getByText('Your session was locked due to inactivity.').waitFor();
  });

  test('"Lock now" locks at once; a failed load leaves the switch disabled with an error', async () => {
    await control('POST', '/control/faults', { workspace: 'acme', method: 'GET', path: '/api/tenant/security-settings', status: 500, count: 2 });
    const page = await openSecurity(ada);
    await page.getByTestId('screen-lock-error').waitFor();
    assert.equal(await page.getByTestId('screen-lock-switch').locator('input').isDisabled(), true);
    await page.getByTestId('lock-now').click();
    await page.getByTestId('lock-screen').getByText('Enter your password to continue.').waitFor();
  });
});
