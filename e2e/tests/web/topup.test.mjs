// The credit top-up against the simulator's billing routes, with Stripe.js
// answered by a local fake at its fixed public address.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const FAKE_STRIPE = readFileSync(new URL('../../../simulator/src/fixtures/stripe-stand-in.js', import.meta.url), 'utf8');

const { env, acme, user } = await browserSuite({
  keepSignedIn: true,
  context: (context) => context.route('https://js.stripe.com/v3/', (route) => route.fulfill({ contentType: 'text/javascript', body: FAKE_STRIPE })),
});
const grace = user('grace@acme.test');

async function openTopUp() {
  const page = await openSignedIn(env, acme, grace);
  // Start without a saved card, so the card has to be entered.
  await page.evaluate(async () => {
    const { data } = await window.axios.get('/api/billing/payment-methods');
    for (const method of data.data.methods) await window.axios.post('/api/billing/remove-payment-method', { payment_method_id: method.id });
  });
  await inStore(page, 'tenant', (tenant) => tenant.$patch({ showRechargeModal: true }));
  await page.getByTestId('recharge-modal').waitFor();
  return page;
}

const money = (page, id) => page.getByTestId(id).textContent();

describe('credit top-up', () => {
  test('a custom amount with VAT, a new card through Stripe.js, and the charge raising the balance', async () => {
    const page = await openTopUp();
    await page.getByTestId('recharge-tier-10').waitFor();
    const balanceBefore = await inStore(page, 'tenant', (t) => t.creditBalance?.balance_local ?? null);

    await page.getByTestId('recharge-custom').locator('input').fill('25');
    assert.match(await money(page, 'recharge-quote'), /£25\.00.*VAT \(20%\).*£5\.00.*Total.*£30\.00/s);

    // Stripe.js came from its fixed address and got the server's publishable key.
    await page.getByTestId('fake-card-number').waitFor();
    assert.deepEqual(await page.evaluate(() => window.__fakeStripe.keys.map((k) => k.startsWith('pk_test_'))), [true]);

    await page.getByTestId('fake-card-number').fill('4242424242424242');
    await page.getByTestId('recharge-pay').click();
    await page.getByTestId('recharge-modal').waitFor({ state: 'detached' });

    const [confirm] = await requestsTo(env.sim, '/api/billing/confirm-payment-method');
    assert.deepEqual(confirm.body, { payment_method_id: 'pm_sim_1' });
    const [checkout] = await requestsTo(env.sim, '/api/billing/checkout');
    assert.deepEqual([checkout.status, checkout.body], [200, { amount_local: 25, currency: 'GBP' }]);
    await waitFor(async () => (await inStore(page, 'tenant', (t) => t.creditBalance?.balance_local)) === Math.round((balanceBefore + 25) * 100) / 100, 'the raised balance');
    assert.deepEqual(page.errors, []);
  });

  test('a declined card shows the provider\'s message and charges nothing; a saved card is used next time', async () => {
    const page = await openTopUp();
    await page.getByTestId('fake-card-number').fill('4000000000000002');
    await page.getByTestId('recharge-tier-50').click();
    await page.getByTestId('recharge-pay').click();
    assert.equal(await page.getByTestId('recharge-error').textContent(), 'Your card was declined.');
    assert.equal((await requestsTo(env.sim, '/api/billing/checkout')).length, 0);

    await page.getByTestId('fake-card-number').fill('4242424242424242');
    await page.getByTestId('recharge-pay').click();
    await page.getByTestId('recharge-modal').waitFor({ state: 'detached' });
    const [checkout] = await requestsTo(env.sim, '/api/billing/checkout');
    assert.deepEqual(checkout.body, { amount_local: 50, currency: 'GBP' });

    await inStore(page, 'tenant', (tenant) => tenant.$patch({ showRechargeModal: true }));
    await page.getByTestId('recharge-card').waitFor();
    assert.match(await page.getByTestId('recharge-card').textContent(), /visa.*ending.*\d{4}/is);
    assert.equal(await page.getByTestId('fake-card-number').count(), 0);
  });
});
