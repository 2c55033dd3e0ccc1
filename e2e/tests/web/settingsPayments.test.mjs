// The payments and client accounts sections in Chromium against the
// simulator: Stripe onboarding through the fake hosted page and back, the
// return keys, unlinking, and charging a client account's card once.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { asUser, browserSuite, requestsTo } from './harness.mjs';
import { request } from 'node:https';
import { emitHostEvent, inStore, openSignedIn } from './signedIn.mjs';
import { hostState } from './pageHost.mjs';
import { waitFor } from '../../lib/wait.mjs';

const FAKE_STRIPE = readFileSync(new URL('../../../simulator/src/fixtures/stripe-stand-in.js', import.meta.url), 'utf8');

const { env, acme, user } = await browserSuite({
  simulator: { wsScheme: 'http' },
  keepSignedIn: true,
  context: (context) => context.route('https://js.stripe.com/v3/', (route) => route.fulfill({ contentType: 'text/javascript', body: FAKE_STRIPE })),
});
const grace = user('grace@acme.test');
const control = (method, path, body) => env.sim.control(method, path, body);
const api = (method, path, body) => asUser(env.sim, acme, grace, method, path, body);
const text = async (page, id) => (await page.getByTestId(id).textContent()).trim();
const status = (page) => page.locator('[data-testid="payments-settings"]:not([data-status="loading"])').getAttribute('data-status');

/** Where the simulator sends a browser that opens the address. */
const visit = (address) =>
  new Promise((resolve, reject) => {
    const req = request(address, { ca: readFileSync(env.sim.caPath) }, (res) => {
      res.resume();
      resolve(res.headers.location ?? null);
    });
    req.on('error', reject);
    req.end();
  });

async function openSection(section, path) {
  const page = await openSignedIn(env, acme, grace, path ? { path } : {});
  if (!path) await emitHostEvent(page, 'menu:open-settings', JSON.stringify(section));
  await page.getByTestId(`${section}-settings`).waitFor();
  return page;
}

describe('payments', () => {
  test('not connected, onboarding in the system browser, back through the program link connected without a reload, then unlinked', async () => {
    const page = await openSection('payments');
    assert.equal(await status(page), 'not_connected');
    await page.evaluate(() => (window.__marker = 1));
    await page.getByTestId('payments-connect').click();
    // The window stays; the hosted onboarding goes to the system browser, marked for the desktop.
    const opened = await waitFor(async () => (await hostState(page)).calls.find((c) => c.cmd === 'plugin:shell|open')?.args.path, 'the system browser');
    const address = new URL(opened);
    assert.equal(address.searchParams.get('desktop'), 'osx');
    assert.equal(address.pathname, '/__fake-stripe/onboarding');
    assert.equal(new URL(page.url()).origin, env.origin);
    // The stand-in browser finishes the onboarding, which ends at the program link.
    assert.equal(await visit(address), 'vask://oauth-complete?context=billing');
    await emitHostEvent(page, 'deep-link://new-url', ['vask://oauth-complete?context=billing']);
    await page.locator('[data-testid="payments-settings"][data-status="connected"]').waitFor();
    assert.equal(await page.evaluate(() => window.__marker), 1);
    assert.equal(await text(page, 'payments-business'), 'Acme Test');
    assert.match(await text(page, 'payments-account'), /^acct_sim_/);
    assert.equal(await text(page, 'payments-verified'), 'vsup_sim_1');

    await page.getByTestId('payments-disconnect').click();
    assert.equal(
      (await page.getByTestId('confirm-message').textContent()).trim(),
      'Disconnecting unlinks this Stripe account from your tenant. The Stripe account itself is not deleted, you can reconnect later from this page.',
    );
    await page.getByTestId('confirm-accept').click();
    await page.locator('[data-testid="payments-settings"][data-status="not_connected"]').waitFor();
    assert.equal(await text(page, 'payments-notice'), 'Stripe account unlinked.');
    assert.equal((await requestsTo(env.sim, '/api/payments/disconnect')).length, 1);
  });

  test('back from Stripe with the return key: connected says so and the key goes', async () => {
    await control('PUT', '/control/workspaces/acme/billing-account', { payments: { status: 'connected', business_name: 'Acme Test', stripe_account_id: 'acct_sim_1' } });
    const page = await openSection('payments', '/?openSettings=payments&stripe_payments=complete');
    await page.getByTestId('payments-notice').waitFor();
    assert.equal(await text(page, 'payments-notice'), 'Stripe onboarding complete, you can now charge customers.');
    await waitFor(() => !new URL(page.url()).searchParams.has('stripe_payments'), 'the key removed');
    assert.equal(await status(page), 'connected');
  });

  test('an onboarding in progress offers to resume; a workspace without payments offers nothing', async () => {
    await control('PUT', '/control/workspaces/acme/billing-account', { payments: { status: 'onboarding', stripe_account_id: 'acct_sim_x' } });
    const page = await openSection('payments');
    assert.equal(await status(page), 'onboarding');
    assert.equal(await text(page, 'payments-resume'), 'Resume Stripe Onboarding');
    await control('PUT', '/control/workspaces/acme/billing-account', { payments: { status: 'network_not_configured' } });
    const other = await openSection('payments');
    assert.equal(await text(other, 'payments-unavailable'), "Payments aren't available yet");
    assert.equal(await other.locator('[data-testid="payments-settings"] button').count(), 0);
  });

  test('the settings opened at "payments" with an expired link says so and removes only its key', async () => {
    const page = await openSection('payments', '/?openSettings=payments&stripe_payments=refresh&keep=1');
    await page.getByTestId('payments-notice').waitFor();
    assert.equal(await text(page, 'payments-notice'), 'Onboarding link expired. Try again.');
    await waitFor(() => !new URL(page.url()).searchParams.has('stripe_payments'), 'the key removed');
    assert.equal(new URL(page.url()).searchParams.get('keep'), '1');
    assert.equal(await page.getByTestId('settings-section').getAttribute('data-section'), 'payments');
  });
});

describe('client accounts', () => {
  const openAccount = async (page) => {
    await page.locator('[data-testid="client-account-row"][data-account="ca_1"]').click();
    await page.getByTestId('client-account-name').waitFor();
  };

  test('"Set up Payments" shows the payments section each time, and the tab keeps its name', async () => {
    const page = await openSection('clientAccounts');
    for (let round = 0; round < 2; round += 1) {
      await openAccount(page);
      assert.equal(
        await text(page, 'client-account-stripe-warning'),
        'Connect Stripe to charge client accountsComplete the Stripe Connect onboarding in Settings → Payments before you can take card payments from your client accounts.Set up Payments',
      );
      await page.getByTestId('client-account-setup-payments').click();
      await page.getByTestId('payments-settings').waitFor();
      await page.getByTestId('settings-nav-clientAccounts').click();
      await page.getByTestId('clientAccounts-settings').waitFor();
    }
    assert.notEqual(await inStore(page, 'tabs', (tabs) => tabs.getTab('settings', 'settings')?.data?.name), 'Payments');
  });

  test('charging: 0.50 with a card is the least, one POST for a double click, other currencies by code, no card no charge', async () => {
    await control('PUT', '/control/workspaces/acme/billing-account', { payments: { status: 'connected' } });
    await api('POST', '/api/client-accounts/ca_1/confirm-method', { payment_method_id: 'pm_sim_1' });
    await control('POST', '/control/workspaces/acme/client-accounts/ca_1/charges', { amount: 1200, currency: 'sek', description: 'Old order' });
    const page = await openSection('clientAccounts');
    await inStore(page, 'tenant', (tenant) => tenant.$patch({ creditBalance: { ...tenant.creditBalance, currency: 'USD', currency_symbol: '$' } }));
    await openAccount(page);
    await page.getByTestId('client-account-card').waitFor();
    assert.equal(await text(page, 'client-account-charge-amount'), 'SEK 12.00');

    const amount = page.getByTestId('client-account-amount').locator('input');
    const send = page.getByTestId('client-account-charge-send');
    await amount.fill('0.49');
    assert.equal(await send.isDisabled(), true);
    await amount.fill('0.50');
    assert.equal(await send.isDisabled(), false);
    await send.dblclick();
    await page.getByTestId('client-account-charge-notice').waitFor();
    assert.equal(await text(page, 'client-account-charge-notice'), 'Charge completed successfully');
    const charges = (await requestsTo(env.sim, '/api/client-accounts/ca_1/charge')).filter((r) => r.method === 'POST');
    assert.equal(charges.length, 1);
    assert.deepEqual(charges[0].body, { amount_cents: 50, currency: 'USD', description: null, payment_method_id: null });
    await waitFor(async () => (await page.getByTestId('client-account-charge-row').count()) === 2, 'the new charge listed');
    assert.equal(await page.getByTestId('client-account-charge-amount').first().textContent(), '$0.50');

    await page.getByTestId('client-account-card-remove').click();
    await page.getByTestId('client-account-card').waitFor({ state: 'detached' });
    await amount.fill('5');
    assert.equal(await send.isDisabled(), true);
  });

  test('a card added through Stripe.js, and a new account linked to a contact', async () => {
    const page = await openSection('clientAccounts');
    await openAccount(page);
    assert.equal(await text(page, 'client-account-card-add'), 'Add Card');
    await page.getByTestId('client-account-card-add').click();
    await page.getByTestId('fake-card-number').fill('4242424242424242');
    await page.getByTestId('client-account-card-save').click();
    await page.getByTestId('client-account-card').waitFor();
    const [confirm] = await requestsTo(env.sim, '/api/client-accounts/ca_1/confirm-method');
    assert.deepEqual(confirm.body, { payment_method_id: 'pm_sim_1' });
    assert.equal(await text(page, 'client-account-card-add'), 'Update Card');

    await page.getByTestId('client-account-back').click();
    await page.getByTestId('client-account-add').click();
    await page.getByTestId('client-account-editor-name').locator('input').fill('Contoso');
    const picker = page.getByTestId('contact-picker').locator('input');
    await picker.fill('a');
    const item = page.getByTestId('contact-picker-item').first();
    await item.waitFor();
    const [search] = await requestsTo(env.sim, '/api/contacts/picker');
    assert.deepEqual(Object.fromEntries(new URLSearchParams(search.query)), { q: 'a', limit: '15' });
    const chosen = (await item.locator('.v-list-item-title').textContent()).trim();
    await item.click();
    await page.getByTestId('client-account-editor-save').click();
    const row = page.getByTestId('client-account-row').filter({ hasText: 'Contoso' });
    await row.waitFor();
    assert.match(await row.textContent(), new RegExp(chosen.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
  });
});
