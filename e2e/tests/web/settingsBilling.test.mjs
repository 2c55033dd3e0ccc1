// The AI credits section in Chromium against the simulator, with Stripe.js and
// the flight provider's card component answered by local fakes at their
// public addresses: the pay button's rules and VAT, adding a card and paying,
// the reload after a balance push, automatic recharge in local currency, the
// statements, and the travel card form's digest check.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { asUser, browserSuite, requestsTo } from './harness.mjs';
import { emitHostEvent, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const FAKE_STRIPE = readFileSync(new URL('../../../simulator/src/fixtures/stripe-stand-in.js', import.meta.url), 'utf8');
const FAKE_CARD_FORM = readFileSync(new URL('./fixtures/fake-duffel-card-form.js', import.meta.url), 'utf8');
// One byte changed: the same component, no longer the pinned one.
const TAMPERED_CARD_FORM = FAKE_CARD_FORM.replace('Save card', 'Save card!');
const CARD_FORM_URL = 'https://assets.duffel.com/components/3.16.1/duffel-card-form.js';

const { env, acme, user } = await browserSuite({
  simulator: { wsScheme: 'http' },
  context: (context) => context.route('https://js.stripe.com/v3/', (route) => route.fulfill({ contentType: 'text/javascript', body: FAKE_STRIPE })),
  keepSignedIn: true,
});
const grace = user('grace@acme.test');
const control = (method, path, body) => env.sim.control(method, path, body);
const api = (method, path, body) => asUser(env.sim, acme, grace, method, path, body);

// Each test starts with the seeded card alone.
const removeCards = () => api('POST', '/api/billing/remove-payment-method', { payment_method_id: 'pm_seed_visa' });

// `fresh`: a page of its own, for a test that loads the card component, which stays in the page it ran in.
async function openBilling({ fresh = false } = {}) {
  const page = await openSignedIn(env, acme, grace, { fresh });
  await emitHostEvent(page, 'menu:open-settings', '"billing"');
  await page.getByTestId('billing-settings').waitFor();
  return page;
}

async function openTopUp() {
  const page = await openBilling();
  await page.getByTestId('billing-add-credit').click();
  await page.getByTestId('billing-tier-10').waitFor();
  return page;
}

const disabled = (page, id) => page.getByTestId(id).isDisabled();
const text = async (page, id) => (await page.getByTestId(id).textContent()).trim();

describe('top-up', () => {
  test('without a card Pay stays off for every tier; with one 0.5 keeps it off and 1 turns it on; VAT at 20 %', async () => {
    await removeCards();
    const page = await openTopUp();
    for (const tier of [10, 25, 50, 100]) {
      await page.getByTestId(`billing-tier-${tier}`).click();
      assert.equal(await disabled(page, 'billing-pay'), true, `tier ${tier}`);
    }
    await api('POST', '/api/billing/confirm-payment-method', { payment_method_id: 'pm_sim_seed' });
    await page.close();

    const again = await openTopUp();
    await again.getByTestId('billing-card').waitFor();
    const custom = again.getByTestId('billing-custom').locator('input');
    await custom.fill('0.5');
    assert.equal(await disabled(again, 'billing-pay'), true);
    await custom.fill('1');
    assert.equal(await disabled(again, 'billing-pay'), false);
    await custom.fill('10');
    assert.match(await text(again, 'billing-vat'), /VAT \(20%\)/);
    assert.equal(await text(again, 'billing-vat-amount'), '£2.00');
    assert.equal(await text(again, 'billing-vat-total'), '£12.00');
    assert.deepEqual(again.errors, []);
  });

  test('a card added through Stripe.js, the first tier paid, and a balance push reloading the setting and history once', async () => {
    await removeCards();
    const page = await openTopUp();
    await control('DELETE', '/control/requests');
    await page.getByTestId('billing-card-add').click();
    await page.getByTestId('fake-card-number').fill('4242424242424242');
    await page.getByTestId('billing-card-save').click();
    await page.getByTestId('billing-card').waitFor();

    const { requests } = await control('GET', '/control/requests');
    const order = requests.map((r) => `${r.method} ${r.path}`).filter((r) => /stripe-key|setup-intent|confirm-payment-method|payment-methods/.test(r));
    assert.deepEqual(order, ['GET /api/billing/stripe-key', 'POST /api/billing/setup-intent', 'POST /api/billing/confirm-payment-method', 'GET /api/billing/payment-methods']);
    const [confirm] = await requestsTo(env.sim, '/api/billing/confirm-payment-method');
    assert.deepEqual(confirm.body, { payment_method_id: 'pm_sim_1' });
    // The fake was handed the client secret the set-up intent answered.
    const setups = await page.evaluate(() => window.__fakeStripe.setups);
    assert.equal(setups.length, 1);
    assert.match(setups[0], /^seti_[0-9a-f]+_secret_[0-9a-f]+$/);

    await page.getByTestId('billing-pay').click();
    await page.getByTestId('billing-pay-notice').waitFor();
    const [checkout] = await requestsTo(env.sim, '/api/billing/checkout');
    assert.deepEqual(checkout.body, { amount_local: 10, currency: 'GBP' });

    // The frame joins the credit channel a moment after its start.
    await waitFor(async () => (await control('GET', '/control/sockets')).sockets?.some((s) => s.channels.includes('private-credit-balance.acme--test')), 'the credit channel', 15_000);
    await control('DELETE', '/control/requests');
    const pushed = Date.now();
    await control('POST', '/control/events', {
      workspace: 'acme',
      channel: 'private-credit-balance.acme--test',
      event: 'credit.balance.changed',
      data: { balance_usd_cents: 98765, balance_local: 777.5, currency: 'GBP', currency_symbol: '£' },
    });
    await waitFor(async () => (await text(page, 'billing-balance')) === '£777.50', 'the pushed balance');
    await waitFor(async () => (await requestsTo(env.sim, '/api/billing/topup-history')).length === 1, 'the history reload');
    assert.ok(Date.now() - pushed >= 1400, 'reloaded no sooner than 1.5 s after the push');
    await new Promise((r) => setTimeout(r, 500));
    assert.equal((await requestsTo(env.sim, '/api/billing/auto-topup')).length, 1);
    assert.equal((await requestsTo(env.sim, '/api/billing/topup-history')).length, 1);
  });
});

describe('suspended account', () => {
  // Ada may see the section but has no top-up key.
  const ada = user('ada@acme.test');
  const billingOnly = () => control('PATCH', `/control/workspaces/acme/users/${ada.id}`, { component_access: ['component.settings', 'component.settings.billing'] });

  async function openAsAda() {
    const page = await openSignedIn(env, acme, ada);
    await emitHostEvent(page, 'menu:open-settings', '"billing"');
    await page.getByTestId('billing-settings').waitFor();
    return page;
  }

  test('without the top-up key there is no top-up; suspended, the section leads with the notice, the panel stays open and usage goes', async () => {
    await billingOnly();
    const plain = await openAsAda();
    await plain.getByTestId('billing-usage').waitFor();
    assert.equal(await plain.getByTestId('billing-add-credit').count(), 0);
    assert.equal(await plain.getByTestId('billing-topup').count(), 0);
    assert.equal(await plain.getByTestId('billing-suspended').count(), 0);
    await plain.close();

    await control('PUT', '/control/workspaces/acme/billing-account', { suspended: true });
    const page = await openAsAda();
    await page.getByTestId('billing-suspended').waitFor();
    assert.equal(await text(page, 'billing-suspended'), 'Add credits to continueYour account balance has been used up. Add credits below to continue.');
    await page.getByTestId('billing-tier-10').waitFor();
    assert.equal(await page.getByTestId('billing-add-credit').count(), 0);
    await page.getByTestId('billing-history').waitFor();
    assert.equal(await page.getByTestId('billing-usage').count(), 0);
  });
});

describe('automatic recharge', () => {
  test('at fx_rate 0.8 a local threshold of 10 and amount of 20 are saved as 1250 and 2500 US cents, no cap', async () => {
    await control('PUT', '/control/workspaces/acme/billing-account', { fx_rate: 0.8 });
    const page = await openBilling();
    assert.match(await text(page, 'billing-auto-banner'), /reaches £0, your AI requests will stop working/);
    await page.getByTestId('billing-auto-open').click();
    await page.getByTestId('billing-auto-enabled').locator('input').check();
    await page.getByTestId('billing-auto-threshold').locator('input').fill('10');
    await page.getByTestId('billing-auto-amount').locator('input').fill('20');
    await page.getByTestId('billing-auto-cap-field').locator('input').fill('');
    await page.getByTestId('billing-auto-save').click();
    await page.getByTestId('billing-auto-notice').waitFor();
    const [put] = (await requestsTo(env.sim, '/api/billing/auto-topup')).filter((r) => r.method === 'PUT');
    assert.deepEqual(put.body, { enabled: true, threshold_usd_cents: 1250, amount_usd_cents: 2500, monthly_cap_usd_cents: null });
    assert.equal(await text(page, 'billing-auto-summary'), "When your balance falls below £10.00, we'll automatically add £20.00.");
  });
});

describe('statements', () => {
  test('"next" on the current month asks nothing; "previous" asks the whole previous month; a receipt is saved by its name', async () => {
    const page = await openBilling();
    await page.getByTestId('billing-usage-row').first().waitFor();
    await control('DELETE', '/control/requests');
    assert.equal(await disabled(page, 'billing-usage-next'), true);
    await page.getByTestId('billing-usage-next').click({ force: true });
    await new Promise((r) => setTimeout(r, 1000));
    assert.deepEqual(await requestsTo(env.sim, '/api/billing/entity-usage'), []);

    await page.getByTestId('billing-usage-prev').click();
    const [asked] = await waitFor(async () => {
      const found = await requestsTo(env.sim, '/api/billing/entity-usage');
      return found.length ? found : null;
    }, 'the previous month');
    const now = new Date();
    const first = new Date(now.getFullYear(), now.getMonth() - 1, 1);
    const last = new Date(now.getFullYear(), now.getMonth(), 0);
    const iso = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    const query = new URLSearchParams(asked.query);
    assert.deepEqual([query.get('from'), query.get('to')], [iso(first), iso(last)]);

    const row = page.getByTestId('billing-topup-row').first();
    const id = await row.getAttribute('data-topup');
    const [download] = await Promise.all([page.waitForEvent('download'), row.getByTestId('billing-receipt').click()]);
    assert.equal(download.suggestedFilename(), `vat-receipt-${id}.pdf`);
    assert.deepEqual(page.errors, []);
  });

  test('the field app\u2019s top-ups are named; the fee statement is saved under its month', async () => {
    const page = await openBilling();
    await page.getByTestId('billing-topup-row').first().waitFor();
    assert.match(await text(page, 'billing-history'), /Field app top-up/);
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByTestId('billing-fees-pdf').click()]);
    assert.match(download.suggestedFilename(), /^platform-fees-\d{4}-\d{2}\.pdf$/);
  });

  test('a long history and usage month draw only the rows in view; the last top-up is reached by scrolling and its receipt saved', async () => {
    await control('POST', '/control/workspaces/acme/seed', { topups: { count: 1000 }, entityUsage: { count: 2000 } });
    const page = await openBilling();
    await page.getByTestId('billing-usage-row').first().waitFor();
    await page.getByTestId('billing-topup-row').first().waitFor();
    const drawn = async (id) => page.getByTestId(id).count();
    assert.ok((await drawn('billing-topup-row')) < 100, 'top-up rows beyond the view are not drawn');
    assert.ok((await drawn('billing-usage-row')) < 100, 'usage rows beyond the view are not drawn');

    const scrollToEnd = (id) => page.getByTestId(id).evaluate((box) => (box.scrollTop = box.scrollHeight));
    await scrollToEnd('billing-usage-list');
    await page.getByTestId('billing-usage-row').filter({ hasText: 'Entity 2000' }).waitFor();
    await scrollToEnd('billing-topup-list');
    const last = page.locator('[data-testid="billing-topup-row"][data-topup="tu_b1000"]');
    await last.waitFor();
    const [download] = await Promise.all([page.waitForEvent('download'), last.getByTestId('billing-receipt').click()]);
    assert.equal(download.suggestedFilename(), 'vat-receipt-tu_b1000.pdf');
    assert.deepEqual(page.errors, []);
  });
});

describe('travel cards', () => {
  const withFlights = () => control('PUT', '/control/workspaces/acme/billing-account', { travel: { flights_installed: true } });
  const serveCardForm = (page, body) =>
    page.route(CARD_FORM_URL, (route) => route.fulfill({ contentType: 'text/javascript', headers: { 'Access-Control-Allow-Origin': '*' }, body }));

  async function openCardForm(page) {
    await page.getByTestId('billing-travel-card-add').click();
    await page.locator('[data-testid="travel-card-form"]:not([data-state="loading"])').waitFor();
  }

  test('the test build pins the fake component', () => {
    const table = JSON.parse(readFileSync(new URL('../../../web/frame/billing/cardComponentDigests.json', import.meta.url), 'utf8'));
    assert.equal(table['3.16.1'], `sha384-${createHash('sha384').update(FAKE_CARD_FORM).digest('base64')}`);
  });

  test('a component whose bytes differ from the pinned digest does not run', async () => {
    await withFlights();
    const page = await openBilling({ fresh: true });
    await serveCardForm(page, TAMPERED_CARD_FORM);
    await openCardForm(page);
    assert.equal(await text(page, 'travel-card-form-error'), 'The card form could not be loaded.');
    assert.equal(await page.evaluate(() => customElements.get('duffel-card-form')), undefined);
  });

  test('a script element with the address put in the page beforehand does not count as loaded', async () => {
    await withFlights();
    const page = await openBilling({ fresh: true });
    await serveCardForm(page, TAMPERED_CARD_FORM);
    await page.evaluate(
      (src) =>
        new Promise((resolve) => {
          const script = document.createElement('script');
          script.src = src;
          script.onload = script.onerror = resolve;
          document.head.appendChild(script);
        }),
      CARD_FORM_URL,
    );
    await openCardForm(page);
    assert.equal(await text(page, 'travel-card-form-error'), 'The card form could not be loaded.');
    assert.equal(await page.locator('[data-testid="travel-card-form"] duffel-card-form').count(), 0);
  });

  const savedCard = async () => (await requestsTo(env.sim, '/api/billing/travel-cards')).filter((r) => r.method === 'POST');
  const PROVIDER_CARD = { vendor_card_id: 'tcd_sim_1', brand: 'visa', last4: '4242', expiry_month: 12, expiry_year: 2030, cardholder_name: 'Ada Lovelace' };

  test('with the pinned component the form is drawn through its render function and a saved card is sent with the provider\u2019s fields', async () => {
    await withFlights();
    const page = await openBilling({ fresh: true });
    await serveCardForm(page, FAKE_CARD_FORM);
    await openCardForm(page);
    await page.getByTestId('fake-duffel-save').click();
    await page.getByTestId('billing-travel-card').waitFor();
    const [saved] = await savedCard();
    assert.deepEqual(saved.body, PROVIDER_CARD);
    const used = await page.evaluate(() => window.__fakeDuffel);
    assert.equal(used.via, 'render');
    assert.equal(used.intent, 'to-save-card');
    assert.match(used.clientKey, /^ck_sim_/);
    // The render function has the set-up; the element carries none of it.
    assert.deepEqual(used.attributes, []);
  });

  test('a component without a render function gets its set-up as attributes, and a render function planted beforehand is never called', async () => {
    await withFlights();
    const page = await openBilling({ fresh: true });
    await serveCardForm(page, FAKE_CARD_FORM);
    await page.evaluate(() => {
      window.__fakeDuffelBare = true;
      window.renderDuffelCardFormCustomElement = () => (window.__planted = true);
    });
    await openCardForm(page);
    await page.getByTestId('fake-duffel-fail').click();
    assert.equal(await text(page, 'travel-card-form-error'), 'Card refused by the provider.');
    assert.deepEqual(await savedCard(), []);
    await page.getByTestId('fake-duffel-save').click();
    await page.getByTestId('billing-travel-card').waitFor();
    const [saved] = await savedCard();
    assert.deepEqual(saved.body, PROVIDER_CARD);
    const used = await page.evaluate(() => window.__fakeDuffel);
    assert.deepEqual({ ...used, clientKey: undefined }, { via: 'attributes', clientKey: undefined, intent: 'to-save-card', multiUse: 'true' });
    assert.match(used.clientKey, /^ck_sim_/);
    assert.equal(await page.evaluate(() => window.__planted), undefined);
  });

  test('a wallet without flights hides the travel balance and cards', async () => {
    const page = await openBilling();
    await page.getByTestId('billing-usage').waitFor();
    await waitFor(async () => (await requestsTo(env.sim, '/api/billing/travel-wallet')).length > 0, 'the wallet read');
    assert.equal(await page.getByTestId('billing-travel').count(), 0);
    assert.equal(await page.getByTestId('billing-travel-cards').count(), 0);
    assert.deepEqual(await requestsTo(env.sim, '/api/billing/travel-cards'), []);
  });
});

describe('travel wallet', () => {
  test('a bank-transfer top-up needs the terms, shows the transfer details and reference, is recorded and reloads the wallet', async () => {
    await control('PUT', '/control/workspaces/acme/billing-account', { travel: { flights_installed: true } });
    const page = await openBilling();
    assert.equal(await text(page, 'billing-travel-balance'), '£120.50');
    assert.equal(await text(page, 'billing-travel-available'), 'Available: £100.00');
    await page.getByTestId('billing-travel-topup').click();
    const amount = page.getByTestId('billing-travel-topup-amount').locator('input');
    assert.equal(await amount.inputValue(), '100');
    assert.match(await text(page, 'billing-travel-transfer'), /GB33SIMB04000412345678[\s\S]*ACME-TRAVEL/);
    const send = page.getByTestId('billing-travel-topup-send');
    assert.equal(await send.isDisabled(), true);
    await page.getByTestId('billing-travel-terms').locator('input').check();
    await amount.fill('0.5');
    assert.equal(await send.isDisabled(), true);
    await amount.fill('250.10');
    await control('DELETE', '/control/requests');
    await send.click();
    await page.getByTestId('billing-travel-topup-result').waitFor();
    assert.equal(await text(page, 'billing-travel-topup-result'), 'The top-up is recorded. It shows in the balance once the transfer arrives.');
    const [sent] = (await requestsTo(env.sim, '/api/billing/travel-wallet/topup')).filter((r) => r.method === 'POST');
    assert.deepEqual(sent.body, { amount_cents: 25010, method: 'bank' });
    await waitFor(async () => (await requestsTo(env.sim, '/api/billing/travel-wallet')).length > 0, 'the wallet reloaded');
  });

  test('without transfer details the top-up says so', async () => {
    await control('PUT', '/control/workspaces/acme/billing-account', { travel: { flights_installed: true, transfer_in: null } });
    const page = await openBilling();
    await page.getByTestId('billing-travel-topup').click();
    assert.equal(await text(page, 'billing-travel-no-transfer'), "Bank transfer details aren't set up yet. Please top up by card or contact support.");
    assert.equal(await page.getByTestId('billing-travel-transfer').count(), 0);
  });

  test('the travel section: a payout request starts at the requestable amount, a refusal shows the server\u2019s message, the answer\u2019s figures replace the shown ones', async () => {
    await control('POST', '/control/workspaces/acme/installed-extensions', { ids: ['ext_flights_and_stays'] });
    const page = await openSignedIn(env, acme, grace);
    await emitHostEvent(page, 'menu:open-settings', '"travel"');
    await page.getByTestId('travel-settings').waitFor();
    await waitFor(async () => (await text(page, 'travel-balance')) !== '…', 'the balance');
    assert.equal(await text(page, 'travel-balance'), '£120.50');
    assert.deepEqual(
      [await text(page, 'travel-earned'), await text(page, 'travel-requested'), await text(page, 'travel-requestable')],
      ['£42.00', '£0.00', '£42.00'],
    );
    await page.getByTestId('travel-request').click();
    const amount = page.getByTestId('travel-request-amount').locator('input');
    assert.equal(await amount.inputValue(), '42.00');

    await amount.fill('50');
    await page.getByTestId('travel-request-send').click();
    await page.getByTestId('travel-request-error').waitFor();
    assert.equal(await text(page, 'travel-request-error'), 'That is more than you can request.');

    await amount.fill('12.5');
    await page.getByTestId('travel-request-notes').locator('textarea').first().fill('  March bookings ');
    await page.getByTestId('travel-request-send').click();
    await page.getByTestId('travel-payout-row').waitFor();
    const sent = (await requestsTo(env.sim, '/api/billing/travel-payouts/request')).filter((r) => r.method === 'POST');
    assert.deepEqual(sent.at(-1).body, { amount: 12.5, currency: 'GBP', notes: 'March bookings' });
    assert.deepEqual([await text(page, 'travel-requested'), await text(page, 'travel-requestable')], ['£12.50', '£29.50']);
    assert.match(await text(page, 'travel-payout-row'), /£12\.50/);
    await page.getByTestId('travel-request-dialog').waitFor({ state: 'hidden' });
  });
});
