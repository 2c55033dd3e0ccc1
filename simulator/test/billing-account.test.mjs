// The settings' billing family: automatic recharge, statements and their
// PDFs, usage by entity, the travel wallet, the payments status machine with
// its fake onboarding page, and client accounts with cards and charges.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
let token;
before(async () => {
  sim = await startSimulator();
  token = user(sim, 'acme', 'ada@acme.test').token;
});
afterEach(() => sim.control('POST', '/control/reset'));
after(() => sim?.stop());

const api = (path, opts = {}) => call(sim, path, { token, ...opts });
const send = (method, path, body) => api(path, { method, body });

describe('automatic recharge and statements', () => {
  test('a suspended account is said so at sign-in and with the storage status; the switch takes only true or false', async () => {
    await sim.control('PUT', '/control/workspaces/acme/billing-account', { suspended: true });
    assert.equal((await send('POST', '/api/init', {})).json.account_status.suspended, true);
    assert.equal((await api('/api/billing/storage')).json.data.account_status.suspended, true);
    await sim.control('POST', '/control/reset');
    assert.equal((await send('POST', '/api/init', {})).json.account_status.suspended, undefined);
    await sim.control('PUT', '/control/workspaces/acme/billing-account', { suspended: false });
    assert.equal((await send('POST', '/api/init', {})).json.account_status.suspended, false);
    await assert.rejects(
      sim.control('PUT', '/control/workspaces/acme/billing-account', { suspended: 'yes' }),
      /suspended must be true or false/,
    );
  });

  test('a saved setting is answered back with the rate; an enabled one needs its amounts', async () => {
    await sim.control('PUT', '/control/workspaces/acme/billing-account', { fx_rate: 0.8 });
    const saved = await send('PUT', '/api/billing/auto-topup', {
      enabled: true,
      threshold_usd_cents: 1250,
      amount_usd_cents: 2500,
      monthly_cap_usd_cents: null,
    });
    assert.equal(saved.status, 200);
    assert.deepEqual((await api('/api/billing/auto-topup')).json.data, {
      enabled: true,
      paused: false,
      threshold_usd_cents: 1250,
      amount_usd_cents: 2500,
      monthly_cap_usd_cents: null,
      auto_spend_this_month_usd_cents: 0,
      fx_rate: 0.8,
    });
    for (const body of [
      { enabled: true },
      { enabled: 'yes' },
      { enabled: true, threshold_usd_cents: 1.5, amount_usd_cents: 200, monthly_cap_usd_cents: null },
    ]) {
      assert.equal((await send('PUT', '/api/billing/auto-topup', body)).status, 422, JSON.stringify(body));
    }
    const off = await send('PUT', '/api/billing/auto-topup', { enabled: false, monthly_cap_usd_cents: null });
    assert.equal(off.json.data.enabled, false);
  });

  test('receipts and fee statements are PDFs; a month must read YYYY-MM', async () => {
    const [first] = (await api('/api/billing/topup-history')).json.data.topups;
    const receipt = await api(`/api/billing/topup-receipt/${first.id}`);
    assert.equal(receipt.headers['content-type'], 'application/pdf');
    assert.equal(receipt.bytes.subarray(0, 5).toString(), '%PDF-');
    assert.equal((await api('/api/billing/topup-receipt/nope')).status, 404);

    const fees = (await api('/api/billing/platform-fees')).json.data;
    assert.equal(fees.month, fees.months[0]);
    assert.equal(fees.totals.fee, Math.round(fees.rows.reduce((s, r) => s + r.fee, 0) * 100) / 100);
    const older = (await api(`/api/billing/platform-fees?month=${fees.months[1]}`)).json.data;
    assert.equal(older.month, fees.months[1]);
    const statement = await api(`/api/billing/platform-fees/pdf?month=${fees.months[1]}`);
    assert.equal(statement.bytes.subarray(0, 5).toString(), '%PDF-');
    for (const month of ['2026-13', '../x', '']) {
      assert.equal((await api(`/api/billing/platform-fees/pdf?month=${encodeURIComponent(month)}`)).status, 422, month);
    }
  });

  test('entity usage needs a date range and sums its rows', async () => {
    const usage = (await api('/api/billing/entity-usage?from=2026-11-01&to=2026-11-30')).json.data;
    assert.equal(
      usage.total_actions,
      usage.rows.reduce((s, r) => s + r.count, 0),
    );
    assert.ok(usage.rows.some((r) => r.billing_kind === 'free_policy'));
    assert.equal((await api('/api/billing/entity-usage?from=2026-11-30&to=2026-11-01')).status, 422);
    assert.equal((await api('/api/billing/entity-usage?from=2026-11')).status, 422);
  });
});

describe('travel wallet', () => {
  test('cards are saved, made default and removed; payouts freeze the requested amount', async () => {
    const saved = await send('POST', '/api/billing/travel-cards', {
      vendor_card_id: 'tcd_sim_1',
      brand: 'visa',
      last4: '4242',
      expiry_month: 12,
      expiry_year: 2030,
      cardholder_name: 'Ada',
    });
    assert.equal(saved.status, 201);
    const second = (
      await send('POST', '/api/billing/travel-cards', {
        vendor_card_id: 'tcd_sim_2',
        brand: 'mastercard',
        last4: '4444',
        expiry_month: 1,
        expiry_year: 2031,
      })
    ).json.data;
    assert.equal((await send('POST', '/api/billing/travel-cards', { vendor_card_id: 'x', last4: '12' })).status, 422);
    await send('POST', `/api/billing/travel-cards/${second.id}/default`);
    assert.deepEqual(
      (await api('/api/billing/travel-cards')).json.data.map((c) => [c.last4, c.is_default]),
      [
        ['4242', false],
        ['4444', true],
      ],
    );
    assert.equal((await send('DELETE', `/api/billing/travel-cards/${second.id}`)).status, 204);
    assert.deepEqual(
      (await api('/api/billing/travel-cards')).json.data.map((c) => [c.last4, c.is_default]),
      [['4242', true]],
    );

    const asked = await send('POST', '/api/billing/travel-payouts/request', { amount: 12.5, currency: 'GBP', notes: null });
    assert.deepEqual(asked.json.data.summary, { earned_unpaid_cents: 4200, pending_requested_cents: 1250, requestable_cents: 2950 });
    assert.equal(
      (await send('POST', '/api/billing/travel-payouts/request', { amount: 100, currency: 'GBP', notes: null })).json.message,
      'That is more than you can request.',
    );
    assert.equal((await api('/api/billing/travel-payouts')).json.data[0].amount_cents, 1250);
  });
});

describe('card payments account', () => {
  test('not connected, onboarding through the fake page, connected, disconnected', async () => {
    const status = async () => (await api('/api/payments/status')).json.data.status;
    assert.equal(await status(), 'not_connected');
    const created = await api('/api/payments/create-account', { method: 'POST', body: {}, origin: 'http://localhost:4173' });
    const link = new URL(created.json.data.onboarding_url);
    assert.equal(await status(), 'onboarding');
    assert.equal((await api('/api/payments/dashboard-link')).status, 409);

    const back = await call(sim, `${link.pathname}${link.search}`);
    assert.equal(back.status, 302);
    assert.equal(back.headers.location, 'http://localhost:4173/?openSettings=payments&stripe_payments=complete');
    assert.equal(await status(), 'connected');
    assert.match((await api('/api/payments/dashboard-link')).json.data.dashboard_url, /__fake-stripe\/dashboard/);
    // A used link is not a second connection.
    assert.equal((await call(sim, `${link.pathname}${link.search}`)).status, 400);

    await send('POST', '/api/payments/disconnect', {});
    assert.deepEqual((await api('/api/payments/status')).json.data, {
      status: 'not_connected',
      business_name: null,
      stripe_account_id: null,
      verification_id: null,
    });
  });

  test('a desktop onboarding returns through the program link; another origin gets no redirect', async () => {
    const link = new URL(
      (await api('/api/payments/create-account', { method: 'POST', body: {}, origin: 'https://evil.test' })).json.data.onboarding_url,
    );
    const plain = await call(sim, `${link.pathname}${link.search}`);
    assert.equal(plain.status, 200);
    await send('POST', '/api/payments/disconnect', {});
    const again = new URL((await send('POST', '/api/payments/create-account', {})).json.data.onboarding_url);
    again.searchParams.set('desktop', 'osx');
    assert.equal((await call(sim, `${again.pathname}${again.search}`)).headers.location, 'vask://oauth-complete?context=billing');
  });
});

describe('client accounts', () => {
  test('created, carded and charged; a charge needs a connected account, a card and at least 50 cents', async () => {
    const made = (await send('POST', '/api/client-accounts', { name: ' Contoso ', contact_id: null, notes: null })).json.data;
    assert.equal(made.name, 'Contoso');
    assert.equal((await send('POST', '/api/client-accounts', { name: '' })).status, 422);
    const charge = (body) =>
      send('POST', `/api/client-accounts/${made.id}/charge`, { currency: 'USD', description: null, payment_method_id: null, ...body });

    await send('POST', `/api/client-accounts/${made.id}/confirm-method`, { payment_method_id: 'pm_sim_1' });
    assert.equal((await charge({ amount_cents: 50 })).json.error.message, 'Connect Stripe before charging client accounts.');
    await sim.control('PUT', '/control/workspaces/acme/billing-account', { payments: { status: 'connected' } });
    assert.equal((await charge({ amount_cents: 49 })).status, 422);
    assert.equal((await charge({ amount_cents: 50 })).status, 200);
    const [row] = (await api(`/api/client-accounts/${made.id}/charges`)).json.data;
    assert.deepEqual([row.amount, row.currency, row.payment_method_id], [50, 'usd', 'pm_sim_1']);
    assert.deepEqual((await api(`/api/client-accounts/${made.id}`)).json.data.total_charged_cents, 50);

    await send('POST', `/api/client-accounts/${made.id}/remove-method`, { payment_method_id: 'pm_sim_1' });
    assert.equal((await charge({ amount_cents: 50 })).json.error.message, 'No card to charge.');
    assert.equal((await send('DELETE', `/api/client-accounts/${made.id}`)).status, 204);
    assert.equal((await api(`/api/client-accounts/${made.id}`)).status, 404);
  });
});
