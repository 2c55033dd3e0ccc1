// AI credit top-up: the offer, saved cards through card set-ups, and the
// charge that raises the balance (pushed live on the credit channel).
import { ApiError, invalid } from '../http.mjs';
import { dashed } from '../realtime/channels.mjs';

const PAYMENT_METHOD_ID = /^pm_[A-Za-z0-9_]{1,64}$/;

const round2 = (n) => Math.round(n * 100) / 100;

function methodsView(billing) {
  return { methods: billing.methods.map((m) => ({ ...m })), default_id: billing.methods.find((m) => m.is_default)?.id ?? null };
}

export function register({ router }) {
  const billingOf = (ctx) => ctx.store('billing');
  const balanceOf = (ctx) => ctx.store('session').creditBalance;

  router.get('/api/billing/balance', (ctx) => ({ data: { ...balanceOf(ctx) } }));
  router.get('/api/billing/recharge-options', (ctx) => ({ data: structuredClone(billingOf(ctx).options) }));
  router.get('/api/billing/stripe-key', (ctx) => ({ data: { publishable_key: billingOf(ctx).publishableKey } }));
  router.get('/api/billing/payment-methods', (ctx) => ({ data: methodsView(billingOf(ctx)) }));

  router.post('/api/billing/setup-intent', (ctx) => {
    const billing = billingOf(ctx);
    const id = `seti_sim_${billing.nextIntent++}`;
    billing.setupIntents.add(id);
    return { data: { client_secret: `${id}_secret_${ctx.workspace.slug}` } };
  });

  router.post('/api/billing/confirm-payment-method', (ctx) => {
    const id = ctx.body?.payment_method_id;
    if (typeof id !== 'string' || !PAYMENT_METHOD_ID.test(id)) throw invalid({ payment_method_id: ['A valid payment method is required.'] });
    const billing = billingOf(ctx);
    if (!billing.methods.some((m) => m.id === id)) {
      billing.methods.push({ id, brand: 'visa', last4: '4242', exp_month: 4, exp_year: 2031, is_default: billing.methods.length === 0 });
    }
    return { data: methodsView(billing) };
  });

  router.post('/api/billing/remove-payment-method', (ctx) => {
    const billing = billingOf(ctx);
    billing.methods = billing.methods.filter((m) => m.id !== ctx.body?.payment_method_id);
    if (billing.methods.length && !billing.methods.some((m) => m.is_default)) billing.methods[0].is_default = true;
    return { data: methodsView(billing) };
  });

  router.post('/api/billing/checkout', (ctx) => {
    const billing = billingOf(ctx);
    const balance = balanceOf(ctx);
    const amount = Number(ctx.body?.amount_local);
    if (!Number.isFinite(amount) || amount < 1) throw invalid({ amount_local: ['The amount must be at least 1.'] });
    if (ctx.body?.currency !== balance.currency) throw invalid({ currency: ['The currency does not match the balance.'] });
    if (billing.methods.length === 0) throw new ApiError(422, { message: 'No payment method on file.', error: 'no_payment_method' });
    balance.balance_local = round2(balance.balance_local + amount);
    balance.balance_usd_cents += Math.round((amount / billing.options.fx_rate) * 100);
    billing.charges.push({ amount_local: amount, currency: balance.currency, at: new Date().toISOString() });
    ctx.sim.broadcast({
      channel: `private-credit-balance.${dashed(ctx.tenant.id)}`,
      event: 'credit.balance.changed',
      data: { ...balance },
      workspace: ctx.workspace.slug,
    });
    const account_status = { ...ctx.store('session').accountStatus };
    return { data: { success: true, balance_usd_cents: balance.balance_usd_cents, balance_local: balance.balance_local, account_status } };
  });
}
