// Billing: balance, top-up and storage purchase move the workspace's figures;
// cards are added and removed; bad amounts are refused.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
let token;
before(async () => {
  sim = await startSimulator();
  token = user(sim, 'acme', 'ada@acme.test').token;
});
after(() => sim?.stop());

const api = (path, opts = {}) => call(sim, path, { token, ...opts });
const post = (path, body) => api(path, { method: 'POST', body });

describe('credit and storage', () => {
  test('a top-up raises the balance that GET /api/billing/balance and POST /api/init report', async () => {
    const before = (await api('/api/billing/balance')).json.data;
    const topup = (await post('/api/billing/checkout', { amount_local: 10, currency: 'GBP' })).json.data;
    assert.equal(topup.success, true);
    assert.equal(topup.balance_local, before.balance_local + 10);
    assert.ok(topup.balance_usd_cents > before.balance_usd_cents);
    assert.deepEqual((await api('/api/billing/balance')).json.data, {
      ...before,
      balance_local: topup.balance_local,
      balance_usd_cents: topup.balance_usd_cents,
    });
    assert.equal((await post('/api/init')).json.credit_balance.balance_usd_cents, topup.balance_usd_cents);
  });

  test('a reset fills an emptied balance again', async () => {
    await sim.control('POST', '/control/reset');
    const seeded = (await api('/api/billing/balance')).json.data;
    await sim.control('PUT', '/control/billing/balance', { balance_local: 0 });
    assert.equal((await api('/api/billing/balance')).json.data.balance_local, 0);
    await sim.control('POST', '/control/reset');
    assert.deepEqual((await api('/api/billing/balance')).json.data, seeded);
  });

  test('buying storage raises the allowance and charges the balance', async () => {
    const { storage } = (await api('/api/billing/storage')).json.data;
    const bought = (await post('/api/billing/storage/purchase', { gb_amount: 10, currency: 'GBP' })).json.data;
    assert.equal(bought.storage.total_limit_gb, storage.total_limit_gb + 10);
    assert.equal(bought.account_status.storage_over_quota, false);
    assert.equal((await api('/api/billing/balance')).json.data.balance_usd_cents, bought.balance_usd_cents);
  });

  for (const [path, body] of [
    ['/api/billing/checkout', { amount_local: 0 }],
    ['/api/billing/checkout', { amount_local: '10' }],
    ['/api/billing/storage/purchase', {}],
  ]) {
    test(`${path} refuses ${JSON.stringify(body)}`, async () => {
      const res = await post(path, body);
      assert.equal(res.status, 422);
      assert.equal(typeof Object.values(res.json.errors)[0][0], 'string');
    });
  }
});

describe('cards', () => {
  test('a confirmed card becomes the default and a removed default passes to the next card', async () => {
    assert.match((await api('/api/billing/stripe-key')).json.data.publishable_key, /^pk_test_[0-9a-f]{24}$/);
    assert.match((await post('/api/billing/setup-intent', {})).json.data.client_secret, /^seti_/);
    await post('/api/billing/confirm-payment-method', { payment_method_id: 'pm_new' });
    let { data } = (await api('/api/billing/payment-methods')).json;
    assert.equal(data.default_id, 'pm_new');
    assert.deepEqual(
      data.methods.map((m) => m.id),
      ['pm_seed_visa', 'pm_new'],
    );
    await post('/api/billing/remove-payment-method', { payment_method_id: 'pm_new' });
    ({ data } = (await api('/api/billing/payment-methods')).json);
    assert.equal(data.default_id, 'pm_seed_visa');
    assert.equal((await post('/api/billing/remove-payment-method', { payment_method_id: 'pm_gone' })).status, 404);
  });

  test('billing needs a signed-in user', async () => {
    assert.equal((await call(sim, '/api/billing/balance')).status, 401);
  });
});
