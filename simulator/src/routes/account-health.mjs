// The account health of a contact or group account, its invoices and bills,
// and the mails found for a contact in the connected inboxes. The balances are the server's own figures: a
// save that tries to set them is refused, so a page that sends them back shows.
import { ApiError, invalid, notFound } from '../http.mjs';
import { metaPage } from '../paging.mjs';
import { visibleTo } from './contacts.mjs';

const EDITABLE = [
  'account_type',
  'account_currency',
  'settlement_bank_id',
  'credit_limit',
  'invoice_terms',
  'supplier_credit_facility',
  'supplier_currency',
  'supplier_invoice_terms',
];
const COMPUTED = ['balance', 'total_invoices_due', 'supplier_balance'];
const TERMS = ['net_7', 'net_14', 'net_30', 'net_45', 'net_60', 'net_90', 'eom', 'eom_15', 'eom_30', 'mfi', 'cod', 'pia', 'due_on_receipt'];
const STATUSES = ['draft', 'awaiting_approval', 'awaiting_payment', 'paid', 'applied', 'overdue', 'void'];
const UNPAID = ['awaiting_approval', 'awaiting_payment', 'overdue'];

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

function findAccount(ctx, id) {
  const found = ctx.store('records').groupAccounts.find((a) => String(a.id) === String(id));
  if (!found) throw notFound('No such group account.');
  return found;
}

// A group account's ledger is that of the contacts linked to it.
const memberIds = (ctx, account) =>
  (ctx.store('records').links ?? [])
    .filter((l) => l.kind === 'group_account_contact' && l.target === String(account.id))
    .map((l) => l.contact_id);

function findContact(ctx, id) {
  const found = ctx.store('records').contacts.find((c) => String(c.id) === String(id));
  if (!found) throw notFound('No such contact.');
  if (!visibleTo(found, ctx.user)) throw new ApiError(403, { message: 'You do not have access to this contact.' });
  return found;
}

const invoice = (id, contactId, type, status, total, date) => ({
  id,
  number: `${type === 'sales_invoice' ? 'INV' : 'BILL'}-${id.replace(/\D/g, '').padStart(4, '0')}`,
  contact_id: contactId,
  type,
  status,
  date,
  due_date: date,
  total,
  amount_due: UNPAID.includes(status) ? total : 0,
});

// Brightwater (2) buys, Acme Supplies (1) sells to us, Cobalt (3) does both.
function ledger(ctx) {
  const records = ctx.store('records');
  records.invoices ??= [
    invoice('inv-1', '2', 'sales_invoice', 'awaiting_payment', 1200, '2025-03-01'),
    invoice('inv-11', '2', 'sales_invoice', 'paid', 300, '2025-02-01'),
    invoice('inv-12', '2', 'sales_invoice', 'overdue', 450, '2025-01-05'),
    invoice('inv-13', '2', 'sales_invoice', 'void', 80, '2024-12-20'),
    invoice('inv-14', '2', 'sales_invoice', 'awaiting_approval', 95, '2025-03-10'),
    invoice('bill-1', '1', 'purchase_invoice', 'awaiting_payment', 640, '2025-02-15'),
    invoice('bill-2', '3', 'purchase_invoice', 'paid', 210, '2025-02-20'),
    invoice('inv-15', '3', 'sales_invoice', 'awaiting_payment', 75, '2025-03-02'),
  ];
  return records.invoices;
}

const due = (rows) => rows.reduce((sum, r) => sum + r.amount_due, 0);

function healthOf(ctx, contact, { ids = [String(contact.id)], kyc = false } = {}) {
  const stored = (contact.health ??= {
    ...(kyc ? { kyc_status: 'pending' } : {}),
    account_type: contact.is_customer ? 'approved_credit' : 'cash',
    account_currency: 'GBP',
    settlement_bank_id: null,
    credit_limit: null,
    invoice_terms: 'net_30',
    supplier_credit_facility: null,
    supplier_currency: contact.country_code === 'NL' ? 'EUR' : 'GBP',
    supplier_invoice_terms: 'net_14',
  });
  const rows = ledger(ctx).filter((r) => ids.includes(r.contact_id));
  const sales = rows.filter((r) => r.type === 'sales_invoice');
  const bills = rows.filter((r) => r.type === 'purchase_invoice');
  const aging = { current: 0, days_30: 0, days_60_plus: 0 };
  for (const r of sales) if (r.amount_due) aging[r.status === 'overdue' ? 'days_60_plus' : 'current'] += r.amount_due;
  // A control push may set the balances directly; otherwise they follow the ledger.
  return {
    ...structuredClone(stored),
    balance: stored.balance ?? due(sales),
    total_invoices_due: stored.total_invoices_due ?? due(sales),
    supplier_balance: stored.supplier_balance ?? due(bills),
    _meta: { charts: { aging, payment_trend: { amounts: [0, 120, 300, 0, 300, 95] } } },
  };
}

function checkHealth(body, { kyc = false } = {}) {
  const errors = {};
  if (kyc && 'kyc_status' in body && !['approved', 'in_progress', 'pending'].includes(body.kyc_status)) {
    errors.kyc_status = ['Unknown KYC status.'];
  }
  for (const key of COMPUTED) if (key in body) errors[key] = ['This figure is computed by the server.'];
  if ('account_type' in body && !['cash', 'approved_credit'].includes(body.account_type)) errors.account_type = ['Unknown account type.'];
  for (const key of ['invoice_terms', 'supplier_invoice_terms']) {
    if (key in body && body[key] !== null && !TERMS.includes(body[key])) errors[key] = ['Unknown invoice terms.'];
  }
  for (const key of ['credit_limit', 'supplier_credit_facility']) {
    if (key in body && body[key] !== null && !(typeof body[key] === 'number' && Number.isFinite(body[key]) && body[key] >= 0)) {
      errors[key] = ['Must be a number of at least 0.'];
    }
  }
  const unknown = Object.keys(body).filter((k) => !EDITABLE.includes(k) && !COMPUTED.includes(k) && !(kyc && k === 'kyc_status'));
  for (const key of unknown) errors[key] = ['Unknown field.'];
  if (Object.keys(errors).length > 0) throw invalid(errors);
}

function mailsOf(ctx, contact) {
  const records = ctx.store('records');
  records.contactMails ??= {};
  records.contactMails[contact.id] ??=
    String(contact.id) === '2'
      ? Array.from({ length: 23 }, (_, i) => ({
          id: `m-${contact.id}-${i + 1}`,
          provider: 'google',
          inbox_id: 'inbox-1',
          inbox_name: 'Google',
          folder_id: 'INBOX',
          provider_message_id: `pm-${contact.id}-${i + 1}`,
          subject:
            i === 0
              ? `Quarterly statement and the remaining questions about the March delivery schedule, invoices and credit`
              : `Order ${i + 1}`,
          from_name: i % 3 === 0 ? '' : 'Ben Brightwater',
          from_email: 'ben@brightwater.test',
          date: new Date(Date.UTC(2025, 2, 28 - i, 9)).toISOString(),
          body_preview: `Message ${i + 1}`,
          has_attachments: i % 4 === 0,
        }))
      : [];
  return records.contactMails[contact.id];
}

export function register({ router }) {
  router.get('/api/contacts/:id/health', (ctx) => {
    const contact = findContact(ctx, ctx.params.id);
    return {
      data: {
        health: healthOf(ctx, contact),
        currencies: ['GBP', 'EUR', 'USD'],
        accounting_lock: structuredClone(
          contact.accounting_lock ?? { synced: false, provider: null, vendor_logo: null, locked_fields: [] },
        ),
      },
    };
  });

  router.put('/api/contacts/:id/health', (ctx) => {
    const contact = findContact(ctx, ctx.params.id);
    const body = isObject(ctx.body) ? ctx.body : {};
    checkHealth(body);
    const locked = contact.accounting_lock?.locked_fields ?? [];
    const refused = Object.keys(body).filter((k) => locked.includes(k) && body[k] !== healthOf(ctx, contact)[k]);
    if (refused.length > 0) throw invalid(Object.fromEntries(refused.map((k) => [k, ['Kept by the accounting provider.']])));
    healthOf(ctx, contact);
    for (const key of EDITABLE) if (key in body) contact.health[key] = body[key];
    return { data: { health: healthOf(ctx, contact) } };
  });

  router.get('/api/group-accounts/:id/health', (ctx) => {
    const account = findAccount(ctx, ctx.params.id);
    return {
      data: {
        health: healthOf(ctx, account, { ids: memberIds(ctx, account), kyc: true }),
        currencies: ['GBP', 'EUR', 'USD'],
        accounting_lock: { synced: false, provider: null, vendor_logo: null, locked_fields: [] },
      },
    };
  });

  router.put('/api/group-accounts/:id/health', (ctx) => {
    const account = findAccount(ctx, ctx.params.id);
    const body = isObject(ctx.body) ? ctx.body : {};
    checkHealth(body, { kyc: true });
    const options = { ids: memberIds(ctx, account), kyc: true };
    healthOf(ctx, account, options);
    for (const key of [...EDITABLE, 'kyc_status']) if (key in body) account.health[key] = body[key];
    return { data: { health: healthOf(ctx, account, options) } };
  });

  router.get('/api/accounting/invoices', (ctx) => {
    const q = ctx.query;
    const type = q.get('type');
    const accountId = q.get('group_account_id');
    if (!q.get('contact_id') && !accountId) throw invalid({ contact_id: ['The contact or group account is required.'] });
    if (!['sales_invoice', 'purchase_invoice'].includes(type)) throw invalid({ type: ['Unknown invoice type.'] });
    const ids = accountId ? memberIds(ctx, findAccount(ctx, accountId)) : [findContact(ctx, q.get('contact_id')).id];
    const statuses = (q.get('status') ?? '').split(',').filter(Boolean);
    if (statuses.some((s) => !STATUSES.includes(s))) throw invalid({ status: ['Unknown status.'] });
    const rows = ledger(ctx).filter(
      (r) => ids.includes(r.contact_id) && r.type === type && (statuses.length === 0 || statuses.includes(r.status)),
    );
    return metaPage(structuredClone(rows), q, { perPage: 10 });
  });

  router.get('/api/contacts/:id/emails', (ctx) => {
    const contact = findContact(ctx, ctx.params.id);
    return metaPage(structuredClone(mailsOf(ctx, contact)), ctx.query, { perPage: 20 });
  });
  // A pin keeps a copy of the mail with the contact; the row then carries its id.
  router.post('/api/contacts/:id/emails/pin', (ctx) => {
    const contact = findContact(ctx, ctx.params.id);
    const body = ctx.body && typeof ctx.body === 'object' ? ctx.body : {};
    if (typeof body.provider_message_id !== 'string' || !body.provider_message_id) {
      throw invalid({ provider_message_id: ['The message id is required.'] });
    }
    if (!['google', 'microsoft', 'zoho', 'imap', 'domain'].includes(body.provider))
      throw invalid({ provider: ['The provider is invalid.'] });
    const mail = mailsOf(ctx, contact).find((m) => m.provider_message_id === body.provider_message_id);
    if (!mail) throw notFound('No such mail.');
    if (mail.pinned_id) throw new ApiError(409, { message: 'The mail is pinned already.' });
    const records = ctx.store('records');
    records.nextPin = (records.nextPin ?? 0) + 1;
    mail.pinned_id = `pin-${records.nextPin}`;
    mail.pinned_body = structuredClone(body);
    return { data: { pinned_id: mail.pinned_id } };
  });
  router.delete('/api/contacts/:id/emails/pin/:pinned', (ctx) => {
    const contact = findContact(ctx, ctx.params.id);
    const mail = mailsOf(ctx, contact).find((m) => m.pinned_id === ctx.params.pinned);
    if (!mail) throw notFound('No such pin.');
    delete mail.pinned_id;
    delete mail.pinned_body;
    return { data: { unpinned: true } };
  });
}
