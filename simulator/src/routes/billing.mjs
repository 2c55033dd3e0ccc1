// The workspace's AI-credit billing: balance, recharge tiers and top-up,
// storage and its purchase, the card payment key and saved cards. Money moves
// only in this simulator's memory; no card service is reached.
import { randomBytes } from 'node:crypto';
import { ApiError, invalid, notFound } from '../http.mjs';

// Local currency per US dollar, and the VAT rate shown with the tiers.
const FX_RATE = 0.79;
const VAT_RATE = 0.2;
const TIERS = [10, 25, 50, 100];
const STORAGE_PRICE_PER_GB = 0.5;

const round2 = (n) => Math.round(n * 100) / 100;

function billingOf(ctx) {
  return { session: ctx.store('session'), billing: ctx.store('billing') };
}

function positive(body, field) {
  const value = body[field];
  if (typeof value !== 'number' || !Number.isFinite(value) || value <= 0) {
    throw invalid({ [field]: [`The ${field.replace('_', ' ')} must be a positive number.`] });
  }
  return value;
}

function charge(session, amountLocal) {
  const balance = session.creditBalance;
  balance.balance_local = round2(balance.balance_local - amountLocal);
  balance.balance_usd_cents -= Math.round((amountLocal / FX_RATE) * 100);
}

function defaultId(billing) {
  return billing.methods.find((m) => m.is_default)?.id ?? null;
}

export function register({ router }) {
  router.get('/api/billing/balance', (ctx) => ({ data: { ...ctx.store('session').creditBalance } }));

  router.get('/api/billing/recharge-options', (ctx) => ({
    data: {
      tiers: TIERS.map((local_amount) => ({ local_amount, usd_cents: Math.round((local_amount / FX_RATE) * 100) })),
      currency: ctx.tenant.currency,
      fx_rate: FX_RATE,
      vat_rate: VAT_RATE,
    },
  }));

  router.post('/api/billing/checkout', (ctx) => {
    const amount = positive(ctx.body, 'amount_local');
    const { session } = billingOf(ctx);
    charge(session, -amount);
    return {
      data: {
        success: true,
        balance_usd_cents: session.creditBalance.balance_usd_cents,
        balance_local: session.creditBalance.balance_local,
        account_status: { ...session.accountStatus },
      },
    };
  });

  router.get('/api/billing/storage', (ctx) => {
    const { session, billing } = billingOf(ctx);
    const price_per_gb = Math.round(STORAGE_PRICE_PER_GB * 100);
    return { data: { account_status: { ...session.accountStatus }, storage: { ...billing.storage, price_per_gb } } };
  });

  router.post('/api/billing/storage/purchase', (ctx) => {
    const gb = positive(ctx.body, 'gb_amount');
    if (!Number.isInteger(gb)) throw invalid({ gb_amount: ['The gb amount must be a whole number.'] });
    const { session, billing } = billingOf(ctx);
    const cost = round2(gb * STORAGE_PRICE_PER_GB);
    const shortfall = round2(cost - session.creditBalance.balance_local);
    if (shortfall > 0) {
      throw new ApiError(402, {
        code: 'INSUFFICIENT_BALANCE',
        message: 'Not enough credit for this purchase.',
        shortfall_local: shortfall,
      });
    }
    charge(session, cost);
    const storage = billing.storage;
    storage.total_limit_gb += gb;
    storage.percent_used = Math.round((storage.usage_gb / storage.total_limit_gb) * 100);
    storage.over_quota = storage.usage_gb > storage.total_limit_gb;
    session.accountStatus.storage_over_quota = storage.over_quota;
    return {
      data: {
        account_status: { storage_over_quota: storage.over_quota },
        storage: { ...storage },
        balance_usd_cents: session.creditBalance.balance_usd_cents,
        balance_local: session.creditBalance.balance_local,
      },
    };
  });

  router.get('/api/billing/stripe-key', (ctx) => ({ data: { publishable_key: billingOf(ctx).billing.publishableKey } }));

  router.get('/api/billing/payment-methods', (ctx) => {
    const { billing } = billingOf(ctx);
    return { data: { methods: billing.methods.map((m) => ({ ...m })), default_id: defaultId(billing) } };
  });

  router.post('/api/billing/setup-intent', (ctx) => {
    billingOf(ctx);
    return { data: { client_secret: `seti_${randomBytes(8).toString('hex')}_secret_${randomBytes(8).toString('hex')}` } };
  });

  router.post('/api/billing/confirm-payment-method', (ctx) => {
    const { billing } = billingOf(ctx);
    const id = ctx.body.payment_method_id;
    if (typeof id !== 'string' || id === '') throw invalid({ payment_method_id: ['The payment method id field is required.'] });
    for (const m of billing.methods) m.is_default = false;
    billing.methods.push({ id, brand: 'visa', last4: String(1000 + billing.nextMethod++), exp_month: 1, exp_year: 2031, is_default: true });
    return { data: { default_id: id } };
  });

  router.post('/api/billing/remove-payment-method', (ctx) => {
    const { billing } = billingOf(ctx);
    const at = billing.methods.findIndex((m) => m.id === ctx.body.payment_method_id);
    if (at < 0) throw notFound('No such payment method.');
    const [removed] = billing.methods.splice(at, 1);
    if (removed.is_default && billing.methods[0]) billing.methods[0].is_default = true;
    return { data: { default_id: defaultId(billing) } };
  });
}
