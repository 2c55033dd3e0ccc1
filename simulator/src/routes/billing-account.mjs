// Automatic recharge, top-up history and receipts, the network's platform
// fees, usage by entity, the travel wallet with its cards and payouts, the
// card-payments account with a fake onboarding page, and client accounts with
// their cards and charges. Money moves only in memory.
import { randomBytes } from 'node:crypto';
import { ApiError, invalid, notFound } from '../http.mjs';
import { AUTH, Reply } from '../router.mjs';
import { readFileSync } from 'node:fs';
import { makePdf } from '../fixtures/file-bytes.mjs';
import { monthOf } from '../fixtures/billing-account.mjs';

const MONTH = /^\d{4}-(0[1-9]|1[0-2])$/;
const DATE = /^\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])$/;

const account = (ctx) => ctx.store('billingAccount');

function cents(body, field, { nullable = false } = {}) {
  const value = body[field];
  if (nullable && value === null) return null;
  if (!Number.isInteger(value) || value < 0) throw invalid({ [field]: [`The ${field} must be a whole number of cents.`] });
  return value;
}

function text(value) {
  return typeof value === 'string' && value.trim() !== '' ? value.trim() : null;
}

const pdf = (title) => Reply.bytes(200, makePdf([title]), 'application/pdf');

// A deterministic set of usage rows for a date range.
function usageRows(from, to) {
  const seed = Number(from.replace(/-/g, '')) % 7;
  const entities = ['Contacts', 'Invoices', 'Mail', 'Tasks'];
  return entities.map((entity, i) => {
    const count = 3 + ((seed + i * 3) % 9);
    const kind = i === 2 ? 'free' : i === 3 ? 'free_policy' : 'paid';
    return { entity, action: i % 2 ? 'update' : 'create', count, cost: kind === 'paid' ? count * 0.02 : 0, billing_kind: kind, from, to };
  });
}

function ensureTravelCard(ctx) {
  const card = account(ctx).travelCards.find((c) => c.id === ctx.params.id);
  if (!card) throw notFound('No such travel card.');
  return card;
}

function clientAccount(ctx) {
  const found = account(ctx).clientAccounts.find((a) => a.id === ctx.params.id);
  if (!found) throw notFound('No such client account.');
  return found;
}

const summaryOf = (a) => ({
  id: a.id,
  name: a.name,
  contact_id: a.contact_id,
  contact_name: a.contact_name,
  notes: a.notes,
  cards_count: a.methods.length,
  total_charged_cents: a.charges.filter((c) => c.status === 'succeeded').reduce((sum, c) => sum + c.amount, 0),
});

function contactName(ctx, id) {
  if (id === null || id === undefined || id === '') return null;
  const contact = ctx.store('records')?.contacts?.find((c) => String(c.id) === String(id));
  if (!contact) throw invalid({ contact_id: ['No such contact.'] });
  return contact.display_name ?? contact.name ?? null;
}

function accountFields(ctx, body) {
  const name = text(body.name);
  if (!name) throw invalid({ name: ['The name field is required.'] });
  const contactId = body.contact_id ?? null;
  return {
    name,
    contact_id: contactId === null ? null : String(contactId),
    contact_name: contactName(ctx, contactId),
    notes: text(body.notes),
  };
}

function paymentsAnswer(p) {
  return { data: { ...p } };
}

function registerStatements(router) {
  router.get('/api/billing/auto-topup', (ctx) => ({ data: { ...account(ctx).autoTopup, fx_rate: account(ctx).fxRate } }));

  router.put('/api/billing/auto-topup', (ctx) => {
    const st = account(ctx);
    const body = ctx.body;
    if (typeof body.enabled !== 'boolean') throw invalid({ enabled: ['The enabled field must be true or false.'] });
    const cap = cents(body, 'monthly_cap_usd_cents', { nullable: true });
    if (body.enabled) {
      const threshold = cents(body, 'threshold_usd_cents');
      const amount = cents(body, 'amount_usd_cents');
      if (amount < 100) throw new ApiError(422, { message: 'The recharge amount must be at least $1.00.' });
      Object.assign(st.autoTopup, { threshold_usd_cents: threshold, amount_usd_cents: amount });
    }
    Object.assign(st.autoTopup, { enabled: body.enabled, paused: false, monthly_cap_usd_cents: cap });
    return { data: { ...st.autoTopup, fx_rate: st.fxRate } };
  });

  router.get('/api/billing/topup-history', (ctx) => ({ data: { topups: account(ctx).topups.map((t) => ({ ...t })) } }));

  router.get('/api/billing/topup-receipt/:id', (ctx) => {
    const topup = account(ctx).topups.find((t) => t.id === ctx.params.id);
    if (!topup) throw notFound('No such top-up.');
    return pdf(`VAT receipt ${topup.id}`);
  });

  router.get('/api/billing/platform-fees', (ctx) => {
    const fees = account(ctx).fees;
    const months = Object.keys(fees).sort().reverse();
    const asked = ctx.query.get('month');
    if (asked !== null && !MONTH.test(asked)) throw invalid({ month: ['The month must be YYYY-MM.'] });
    const month = asked ?? months[0] ?? monthOf(0);
    const rows = (fees[month] ?? []).map((r) => ({ ...r }));
    const sum = (field) => Math.round(rows.reduce((s, r) => s + r[field], 0) * 100) / 100;
    return { data: { months, month, currency: 'GBP', rows, totals: { charge: sum('charge'), fee: sum('fee') } } };
  });

  router.get('/api/billing/platform-fees/pdf', (ctx) => {
    const month = ctx.query.get('month') ?? '';
    if (!MONTH.test(month)) throw invalid({ month: ['The month must be YYYY-MM.'] });
    return pdf(`Platform fees ${month}`);
  });

  router.get('/api/billing/entity-usage', (ctx) => {
    const from = ctx.query.get('from') ?? '';
    const to = ctx.query.get('to') ?? '';
    if (!DATE.test(from) || !DATE.test(to) || from > to) throw invalid({ from: ['from and to must be dates, from first.'] });
    const rows = account(ctx).usageRows ?? usageRows(from, to);
    return {
      data: {
        from,
        to,
        total_actions: rows.reduce((s, r) => s + r.count, 0),
        total_cost: Math.round(rows.reduce((s, r) => s + r.cost, 0) * 100) / 100,
        rows,
      },
    };
  });
}

function registerTravel(router) {
  router.get('/api/billing/travel-wallet', (ctx) => {
    const { topups, ...wallet } = account(ctx).travel;
    return { data: { ...structuredClone(wallet), balance_cents: Math.round(wallet.balance * 100), pending_topups: topups.length } };
  });

  router.post('/api/billing/travel-wallet/topup', (ctx) => {
    const travel = account(ctx).travel;
    const amount = ctx.body.amount_cents;
    if (!Number.isInteger(amount) || amount < 100) throw new ApiError(422, { message: 'The top-up must be at least 1.00.' });
    const method = ctx.body.method ?? 'bank';
    if (method !== 'bank') throw new ApiError(422, { message: 'Only bank transfers are taken.' });
    const record = {
      id: `twt_${travel.topups.length + 1}`,
      amount_cents: amount,
      method,
      status: 'recorded',
      reference: travel.transfer_in?.reference ?? null,
    };
    travel.topups.push(record);
    return { data: { ...record } };
  });

  router.get('/api/billing/travel-cards', (ctx) => ({ data: account(ctx).travelCards.map((c) => ({ ...c })) }));

  router.post('/api/billing/travel-cards/client-key', () => ({ data: { client_key: `ck_sim_${randomBytes(8).toString('hex')}` } }));

  router.post('/api/billing/travel-cards', (ctx) => {
    const st = account(ctx);
    const b = ctx.body;
    const vendorId = text(b.vendor_card_id);
    if (!vendorId) throw invalid({ vendor_card_id: ['The vendor card id field is required.'] });
    const last4 = String(b.last4 ?? '');
    if (!/^\d{4}$/.test(last4)) throw invalid({ last4: ['The last4 must be four digits.'] });
    const card = {
      id: `tc_${st.nextTravelCard++}`,
      vendor_card_id: vendorId,
      brand: text(b.brand) ?? 'card',
      last4,
      expiry_month: Number(b.expiry_month) || null,
      expiry_year: Number(b.expiry_year) || null,
      cardholder_name: text(b.cardholder_name),
      is_default: st.travelCards.length === 0,
    };
    st.travelCards.push(card);
    return Reply.json(201, { data: { ...card } });
  });

  router.post('/api/billing/travel-cards/:id/default', (ctx) => {
    const card = ensureTravelCard(ctx);
    for (const c of account(ctx).travelCards) c.is_default = c === card;
    return { data: { ...card } };
  });

  router.delete('/api/billing/travel-cards/:id', (ctx) => {
    const st = account(ctx);
    const card = ensureTravelCard(ctx);
    st.travelCards = st.travelCards.filter((c) => c !== card);
    if (card.is_default && st.travelCards[0]) st.travelCards[0].is_default = true;
    return Reply.json(204, null);
  });

  router.get('/api/billing/travel-payouts/summary', (ctx) => {
    const { requests: _requests, ...summary } = account(ctx).payouts;
    return { data: summary };
  });

  router.get('/api/billing/travel-payouts', (ctx) => ({ data: account(ctx).payouts.requests.map((r) => ({ ...r })) }));

  router.post('/api/billing/travel-payouts/request', (ctx) => {
    const payouts = account(ctx).payouts;
    const amount = Number(ctx.body.amount);
    const cents = Math.round(amount * 100);
    if (!(amount > 0)) throw new ApiError(422, { message: 'Enter an amount above zero.' });
    if (cents > payouts.requestable_cents) throw new ApiError(422, { message: 'That is more than you can request.' });
    payouts.requests.unshift({
      id: `tp_${payouts.requests.length + 1}`,
      amount_cents: cents,
      currency: text(ctx.body.currency) ?? 'GBP',
      status: 'requested',
      created_at: new Date().toISOString(),
      notes: text(ctx.body.notes),
    });
    payouts.requestable_cents -= cents;
    payouts.pending_requested_cents += cents;
    const { requests: _requests, ...summary } = payouts;
    return { data: { summary } };
  });
}

function registerPayments(router) {
  router.get('/api/payments/status', (ctx) => paymentsAnswer(account(ctx).payments));

  const onboardingLink = (ctx) => {
    const p = account(ctx).payments;
    if (p.status === 'network_not_configured') throw new ApiError(409, { message: 'Payments are not enabled for this workspace.' });
    if (p.status === 'connected') throw new ApiError(409, { message: 'Stripe is already connected.' });
    if (p.status === 'not_connected') {
      Object.assign(p, { status: 'onboarding', stripe_account_id: `acct_sim_${randomBytes(6).toString('hex')}` });
    }
    // The page's own origin is where the onboarding returns.
    const back = ctx.req.headers.origin ?? '';
    const query = new URLSearchParams({ account: p.stripe_account_id, back });
    return { data: { onboarding_url: `${ctx.workspace.origin}/__fake-stripe/onboarding?${query}` } };
  };
  router.post('/api/payments/create-account', onboardingLink);
  router.post('/api/payments/refresh-link', onboardingLink);

  router.get('/api/payments/dashboard-link', (ctx) => {
    const p = account(ctx).payments;
    if (p.status !== 'connected') throw new ApiError(409, { message: 'Stripe is not connected.' });
    return {
      data: { dashboard_url: `${ctx.workspace.origin}/__fake-stripe/dashboard?account=${encodeURIComponent(p.stripe_account_id)}` },
    };
  });

  router.post('/api/payments/disconnect', (ctx) => {
    const p = account(ctx).payments;
    if (p.status !== 'connected' && p.status !== 'onboarding') throw new ApiError(409, { message: 'Nothing to disconnect.' });
    Object.assign(p, { status: 'not_connected', business_name: null, stripe_account_id: null, verification_id: null });
    ctx.tenant.stripe_onboarding_complete = false;
    return { data: { ...p } };
  });

  // Stripe's hosted onboarding stand-in: finishing it connects the account and
  // goes back to the page, or to the desktop program when the address is marked.
  router.get(
    '/__fake-stripe/onboarding',
    (ctx) => {
      const p = ctx.store('billingAccount').payments;
      if (p.status !== 'onboarding' || ctx.query.get('account') !== p.stripe_account_id) {
        return Reply.html(400, '<!doctype html><title>Onboarding</title><p>This onboarding link is no longer valid.</p>');
      }
      Object.assign(p, { status: 'connected', business_name: ctx.tenant.name ?? 'Acme Test', verification_id: 'vsup_sim_1' });
      ctx.tenant.stripe_onboarding_complete = true;
      if (ctx.query.get('desktop') === 'osx') return Reply.redirect('vask://oauth-complete?context=billing');
      const back = ctx.query.get('back') ?? '';
      if (!/^https?:\/\/(localhost|127\.0\.0\.1)(:\d+)?$/.test(back)) {
        return Reply.html(200, '<!doctype html><title>Onboarding</title><p>Stripe onboarding complete.</p>');
      }
      return Reply.redirect(`${back}/?openSettings=payments&stripe_payments=complete`);
    },
    { auth: AUTH.NONE },
  );
  // Stripe.js for the desktop test program, whose build names this address.
  // Read on first use: the module is also loaded where it has no file address.
  let standIn = null;
  router.get(
    '/__fake-stripe/v3/',
    () => Reply.bytes(200, (standIn ??= readFileSync(new URL('../fixtures/stripe-stand-in.js', import.meta.url))), 'text/javascript'),
    { auth: AUTH.NONE },
  );
  router.get('/__fake-stripe/dashboard', () => Reply.html(200, '<!doctype html><title>Stripe dashboard</title><p>Dashboard</p>'), {
    auth: AUTH.NONE,
  });
}

function registerClientAccounts(router) {
  router.get('/api/client-accounts', (ctx) => ({ data: account(ctx).clientAccounts.map(summaryOf) }));

  router.post('/api/client-accounts', (ctx) => {
    const st = account(ctx);
    const record = { id: `ca_${st.nextClientAccount++}`, ...accountFields(ctx, ctx.body), methods: [], charges: [] };
    st.clientAccounts.push(record);
    return Reply.json(201, { data: summaryOf(record) });
  });

  router.get('/api/client-accounts/:id', (ctx) => ({ data: summaryOf(clientAccount(ctx)) }));

  router.put('/api/client-accounts/:id', (ctx) => {
    const record = clientAccount(ctx);
    Object.assign(record, accountFields(ctx, ctx.body));
    return { data: summaryOf(record) };
  });

  router.delete('/api/client-accounts/:id', (ctx) => {
    const st = account(ctx);
    const record = clientAccount(ctx);
    st.clientAccounts = st.clientAccounts.filter((a) => a !== record);
    return Reply.json(204, null);
  });

  router.get('/api/client-accounts/:id/payment-methods', (ctx) => ({
    data: { methods: clientAccount(ctx).methods.map((m) => ({ ...m })) },
  }));

  router.post('/api/client-accounts/:id/setup-intent', (ctx) => {
    clientAccount(ctx);
    return { data: { client_secret: `seti_sim_${randomBytes(6).toString('hex')}_secret_${randomBytes(6).toString('hex')}` } };
  });

  const methodId = (body) => {
    const id = text(body.payment_method_id);
    if (!id) throw invalid({ payment_method_id: ['The payment method id field is required.'] });
    return id;
  };

  router.post('/api/client-accounts/:id/confirm-method', (ctx) => {
    const record = clientAccount(ctx);
    const id = methodId(ctx.body);
    let method = record.methods.find((m) => m.id === id);
    if (!method) {
      method = { id, brand: 'visa', last4: '4242', exp_month: 12, exp_year: 2030, is_default: false };
      record.methods.push(method);
    }
    for (const m of record.methods) m.is_default = m === method;
    return { data: { methods: record.methods.map((m) => ({ ...m })) } };
  });

  router.post('/api/client-accounts/:id/remove-method', (ctx) => {
    const record = clientAccount(ctx);
    const id = methodId(ctx.body);
    const removed = record.methods.find((m) => m.id === id);
    if (!removed) throw notFound('No such card.');
    record.methods = record.methods.filter((m) => m !== removed);
    if (removed.is_default && record.methods[0]) record.methods[0].is_default = true;
    return { data: { methods: record.methods.map((m) => ({ ...m })) } };
  });

  router.get('/api/client-accounts/:id/charges', (ctx) => ({ data: clientAccount(ctx).charges.map((c) => ({ ...c })) }));

  router.post('/api/client-accounts/:id/charge', (ctx) => {
    const record = clientAccount(ctx);
    const b = ctx.body;
    if (!Number.isInteger(b.amount_cents) || b.amount_cents < 50)
      throw new ApiError(422, { error: { message: 'The amount must be at least 0.50.' } });
    if (!account(ctx).payments || account(ctx).payments.status !== 'connected') {
      throw new ApiError(422, { error: { message: 'Connect Stripe before charging client accounts.' } });
    }
    const method =
      b.payment_method_id === null || b.payment_method_id === undefined
        ? record.methods.find((m) => m.is_default)
        : record.methods.find((m) => m.id === b.payment_method_id);
    if (!method) throw new ApiError(422, { error: { message: 'No card to charge.' } });
    const charge = {
      id: `cch_${record.charges.length + 1}`,
      amount: b.amount_cents,
      currency: String(b.currency ?? 'usd').toLowerCase(),
      description: text(b.description),
      payment_method_id: method.id,
      status: 'succeeded',
      created_at: new Date().toISOString(),
    };
    record.charges.unshift(charge);
    return { data: { ...charge } };
  });
}

export function register({ router }) {
  registerStatements(router);
  registerTravel(router);
  registerPayments(router);
  registerClientAccounts(router);
}

// Control calls: set the exchange rate, the payments status, the travel
// wallet's fields, whether the account is suspended and a client account's charges; seed many top-ups and usage
// rows for benchmarks.
export function control({ router, ControlError, object, workspace, seeder }) {
  const STATUSES = ['not_connected', 'onboarding', 'connected', 'network_not_configured'];
  router.put('/control/workspaces/:workspace/billing-account', (ctx) => {
    const ws = workspace(ctx.params.workspace);
    const st = ws.store.billingAccount;
    const { fx_rate, payments, travel, auto_topup, suspended } = object(ctx.body);
    if (suspended !== undefined) {
      if (typeof suspended !== 'boolean') throw new ControlError('suspended must be true or false');
      ws.store.session.accountStatus.suspended = suspended;
    }
    if (fx_rate !== undefined) {
      if (!(typeof fx_rate === 'number' && fx_rate > 0)) throw new ControlError('fx_rate must be a positive number');
      st.fxRate = fx_rate;
    }
    if (payments !== undefined) {
      if (!STATUSES.includes(payments.status)) throw new ControlError(`payments.status must be one of ${STATUSES.join(', ')}`);
      Object.assign(st.payments, structuredClone(payments));
      ws.tenant.stripe_onboarding_complete = st.payments.status === 'connected';
    }
    if (travel !== undefined) Object.assign(st.travel, structuredClone(object(travel)));
    if (auto_topup !== undefined) Object.assign(st.autoTopup, structuredClone(object(auto_topup)));
    return {
      fx_rate: st.fxRate,
      payments: { ...st.payments },
      auto_topup: { ...st.autoTopup },
      suspended: ws.store.session.accountStatus.suspended === true,
    };
  });

  router.post('/control/workspaces/:workspace/client-accounts/:id/charges', (ctx) => {
    const record = workspace(ctx.params.workspace).store.billingAccount.clientAccounts.find((a) => a.id === ctx.params.id);
    if (!record) throw new ControlError(`no client account ${ctx.params.id}`);
    const charge = {
      id: `cch_${record.charges.length + 1}`,
      created_at: new Date().toISOString(),
      status: 'succeeded',
      ...object(ctx.body),
    };
    record.charges.unshift(charge);
    return { charge };
  });

  seeder('topups', (ws, { count }) => {
    const st = ws.store.billingAccount;
    const start = Date.now();
    st.topups = Array.from({ length: count }, (_, i) => ({
      id: `tu_b${i + 1}`,
      created_at: new Date(start - i * 3600_000).toISOString(),
      source: ['manual', 'auto_topup', 'torvik'][i % 3],
      status: 'completed',
      amount_local: 10 + (i % 5) * 5,
      currency: 'GBP',
    }));
    return { count: st.topups.length };
  });
  seeder('entityUsage', (ws, { count }) => {
    ws.store.billingAccount.usageRows = Array.from({ length: count }, (_, i) => ({
      entity: `Entity ${i + 1}`,
      action: i % 2 ? 'update' : 'create',
      count: 1 + (i % 9),
      cost: (1 + (i % 9)) * 0.01,
      billing_kind: i % 4 === 0 ? 'free' : 'paid',
    }));
    return { count };
  });
}
