// The contact family: lists, changes with their broadcasts, versions, sharing
// and the control calls that push and seed.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, connected, multipart, user } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const as = (email, slug = 'acme') => {
  const { token } = user(sim, slug, email);
  return (path, opts = {}) => call(sim, path, { token, ...opts, base: sim.workspaces.find((w) => w.slug === slug).origin });
};

/** A raw socket on `channel`, authorised as Ada; `next(event)` waits for that broadcast. */
async function listen(channel) {
  const s = await connected(sim);
  const auth = await call(sim, '/broadcasting/auth', {
    method: 'POST',
    token: user(sim, 'acme', 'ada@acme.test').token,
    body: { socket_id: s.socketId, channel_name: channel },
  });
  s.send('pusher:subscribe', { channel, auth: auth.json.auth });
  await s.next('pusher_internal:subscription_succeeded');
  return { next: async (event) => JSON.parse((await s.next(event)).data), close: s.close };
}

describe('contact lists', () => {
  test('pages, searches, filters by type and activity, and sorts either way', async () => {
    const get = as('ada@acme.test');
    const first = (await get('/api/contacts?per_page=4&page=1')).json;
    assert.deepEqual(first.meta, { current_page: 1, last_page: 2, per_page: 4, total: 6 });
    const names = async (query) => (await get(`/api/contacts?${query}`)).json.data.map((c) => c.display_name);
    assert.deepEqual(await names('search=bright'), ['Brightwater Ltd']);
    assert.deepEqual(await names('filter[type]=supplier&sort=display_name'), ['Acme Supplies', 'Cobalt Freight']);
    assert.deepEqual(await names('filter[type]=customer&sort=-display_name'), [
      'Foxglove Studio',
      'Evergreen Farms',
      'Cobalt Freight',
      'Brightwater Ltd',
    ]);
    assert.equal((await get('/api/contacts?sort=password')).status, 422);
    await get('/api/contacts/4', { method: 'DELETE' });
    assert.ok(!(await names('filter[is_active]=true')).includes('Delta Dental'));
    assert.deepEqual(await names('filter[is_active]=false'), ['Delta Dental']);
  });
});

describe('contact changes', () => {
  test('create, update and delete announce on the tenant and record channels; an empty customer number is assigned', async () => {
    const tenant = await listen('private-tenant.acme_db.contacts');
    const record = await listen('private-contact.2');
    try {
      const send = as('ada@acme.test');
      const made = (await send('/api/contacts', { method: 'POST', body: { name: 'Nova Ltd' } })).json.data;
      assert.equal(made.display_name, 'Nova Ltd');
      assert.equal((await tenant.next('contact.created')).display_entry.id, made.id);
      assert.equal((await send('/api/contacts', { method: 'POST', body: {} })).status, 422);
      const body = { name: 'Bright', customer_account_number: '', data: { website: 'x.test' }, key_contacts: [{ name: 'Ann' }] };
      const saved = (await send('/api/contacts/2', { method: 'PUT', body })).json.data;
      assert.equal(saved.customer_account_number, 'CUST-00002');
      const pushed = await record.next('contact.updated');
      assert.deepEqual([pushed.data, pushed.key_contacts, pushed.display_entry.id], [{ website: 'x.test' }, [{ name: 'Ann' }], '2']);
      assert.equal((await tenant.next('contact.updated')).display_entry.id, '2');
      await send('/api/contacts/2', { method: 'DELETE' });
      assert.equal((await tenant.next('contact.updated')).display_entry.is_active, false);
    } finally {
      tenant.close();
      record.close();
    }
  });

  test('versions list newest first and a restore brings one back', async () => {
    const send = as('ada@acme.test');
    await send('/api/contacts/6', { method: 'PUT', body: { company: 'Foxglove Two' } });
    await send('/api/contacts/6', { method: 'PUT', body: { company: 'Foxglove Three' } });
    const versions = (await send('/api/contacts/6/history')).json.data;
    assert.deepEqual(
      versions.map((v) => [v.id, v.user.name, v.change_summary]),
      [
        [2, 'Ada Staff', 'Updated company'],
        [1, 'Ada Staff', 'Updated company'],
      ],
    );
    const restored = (await send('/api/contacts/6/restore', { method: 'POST', body: { history_id: 1 } })).json.data;
    assert.equal(restored.display_name, 'Foxglove Studio');
    assert.equal((await send('/api/contacts/6/restore', { method: 'POST', body: { history_id: 99 } })).status, 422);
  });

  test('a contact shared with some users is hidden from the others', async () => {
    const ada = as('ada@acme.test');
    const grace = user(sim, 'acme', 'grace@acme.test');
    const shared = (await ada('/api/contacts/3/share', { method: 'POST', body: { share_with_everyone: false, user_ids: [] } })).json.data;
    assert.deepEqual(
      shared.shared_with.map((u) => u.email),
      ['ada@acme.test'],
    );
    const asGrace = as(grace.email);
    assert.equal((await asGrace('/api/contacts/3')).status, 403);
    assert.ok(!(await asGrace('/api/contacts?per_page=50')).json.data.some((c) => c.id === '3'));
    const users = (await ada('/api/contacts/shareable-users?search=grace')).json.data;
    assert.deepEqual(
      users.map((u) => u.email),
      ['grace@acme.test'],
    );
  });
});

describe('contact logos', () => {
  const PNG = Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex');
  const upload = (who, id, parts) => who(`/api/contacts/${id}/logo`, { method: 'POST', ...multipart(parts) });

  test('an upload is kept, announced, served back as a picture only, and removed again', async () => {
    const record = await listen('private-contact.2');
    try {
      const ada = as('ada@acme.test');
      const sent = await upload(ada, '2', { logo: { filename: 'l.png', type: 'image/png', bytes: PNG } });
      assert.equal(sent.status, 200);
      const { logo, logo_url: url } = sent.json.data;
      assert.ok(logo && url.endsWith(logo), url);
      await record.next('contact.updated');
      assert.deepEqual(
        [
          (await ada('/api/contacts/2')).json.data.logo_url,
          (await ada('/api/contacts?per_page=50')).json.data.find((c) => c.id === '2').logo_url,
        ],
        [url, url],
      );
      const served = await call(sim, url);
      assert.deepEqual([served.status, served.headers['content-type'], served.bytes.equals(PNG)], [200, 'image/png', true]);
      assert.match(served.headers['content-security-policy'], /default-src 'none'/);

      const removed = await ada('/api/contacts/2/logo', { method: 'DELETE' });
      assert.deepEqual(removed.json.data, { logo: null, logo_url: null });
      assert.equal((await ada('/api/contacts/2')).json.data.logo_url, null);
    } finally {
      record.close();
    }
  });

  for (const [name, parts, status] of [
    ['an SVG', { logo: { filename: 'l.svg', type: 'image/svg+xml', bytes: Buffer.from('<svg/>') } }, 422],
    ['a file that is no picture', { logo: { filename: 'x.html', type: 'text/html', bytes: Buffer.from('<b>') } }, 422],
    ['a logo over 2 MB', { logo: { filename: 'l.png', type: 'image/png', bytes: Buffer.alloc(2 * 1024 * 1024 + 1) } }, 422],
    ['a logo under another field', { file: { filename: 'l.png', type: 'image/png', bytes: PNG } }, 422],
  ]) {
    test(`refuses ${name} and keeps the contact as it was`, async () => {
      const ada = as('ada@acme.test');
      assert.equal((await upload(ada, '2', parts)).status, status);
      assert.equal((await ada('/api/contacts/2')).json.data.logo_url ?? null, null);
    });
  }

  test('is refused on a contact the user may not see', async () => {
    await as('ada@acme.test')('/api/contacts/3/share', { method: 'POST', body: { share_with_everyone: false, user_ids: [] } });
    const grace = as('grace@acme.test');
    assert.equal((await upload(grace, '3', { logo: { filename: 'l.png', type: 'image/png', bytes: PNG } })).status, 403);
    assert.equal((await grace('/api/contacts/3/logo', { method: 'DELETE' })).status, 403);
    assert.equal((await upload(grace, '999', { logo: { filename: 'l.png', type: 'image/png', bytes: PNG } })).status, 404);
  });
});

describe('contact control calls', () => {
  test('a pushed update carries the omitted flags in place of the omitted parts; seeding adds contacts', async () => {
    const record = await listen('private-contact.5');
    try {
      await sim.control('POST', '/control/workspaces/acme/contacts/5/push', { omit: ['data'], changes: { company: 'Evergreen Two' } });
      const event = await record.next('contact.updated');
      assert.equal(event.data_omitted, true);
      assert.equal('data' in event, false);
      assert.equal(event.display_entry.display_name, 'Evergreen Two');
      assert.ok(Array.isArray(event.key_contacts));
      await assert.rejects(sim.control('POST', '/control/workspaces/acme/contacts/5/push', { omit: ['name'] }), /422/);
    } finally {
      record.close();
    }
    const { contacts } = await sim.control('POST', '/control/workspaces/acme/seed', { contacts: { count: 30 } });
    assert.equal(contacts.total, 36);
    const page = (await as('ada@acme.test')('/api/contacts?per_page=5')).json;
    assert.equal(page.meta.total, 36);
  });
});

describe('welcome e-mails', () => {
  test('per type and locale: saved texts come back, unknown types and locales are refused, a test needs the sender’s address', async () => {
    const send = as('ada@acme.test');
    const first = (await send('/api/welcome-email/customer')).json;
    assert.deepEqual(
      [first.enabled, first.default_locale, first.supported_locales],
      [false, 'en-US', ['en-US', 'en-GB', 'de-DE', 'fr-FR']],
    );
    assert.equal(first.subject, first.locales['en-US'].subject);
    assert.equal((await send('/api/welcome-email/partner')).status, 404);
    assert.equal(
      (await send('/api/welcome-email/customer', { method: 'PUT', body: { locale: 'xx', subject: 's', html: 'h' } })).status,
      422,
    );
    const saved = (
      await send('/api/welcome-email/customer', {
        method: 'PUT',
        body: { locale: 'de-DE', subject: 'Hallo', html: '<p>h</p>', enabled: true },
      })
    ).json;
    assert.deepEqual([saved.enabled, saved.locales['de-DE']], [true, { subject: 'Hallo', html: '<p>h</p>' }]);
    assert.equal((await send('/api/welcome-email/supplier')).json.enabled, false);
    assert.deepEqual((await send('/api/welcome-email/customer/test', { method: 'POST', body: { locale: 'de-DE' } })).json, {
      sent: true,
      to: 'ada@acme.test',
    });
    const ada = user(sim, 'acme', 'ada@acme.test');
    await sim.control('PATCH', `/control/workspaces/acme/users/${ada.id}`, { email: '' });
    const refused = await send('/api/welcome-email/customer/test', { method: 'POST', body: {} });
    assert.deepEqual([refused.status, refused.json.code], [422, 'no_recipient']);
  });
});

describe('clipboard parse', () => {
  test('reads "Key: value" lines into fields and "Name <address>" lines into key contacts; refuses a bad request', async () => {
    const send = as('ada@acme.test');
    const text = 'Company: Acme Ltd\nAddress.Town City: Leeds\nconstructor.prototype.polluted: yes\nAnn Lee <ann@acme.test>\nnoise';
    const { json } = await send('/api/clipboard-parse', {
      method: 'POST',
      body: { source_text: text, entity_type: 'department', entity_id: 'dep-1', current_data: {} },
    });
    assert.deepEqual(json.data, {
      extracted_data: { company: 'Acme Ltd', address: { town_city: 'Leeds' } },
      key_contacts: [{ name: 'Ann Lee', email: 'ann@acme.test' }],
    });
    assert.deepEqual(
      (
        await send('/api/clipboard-parse', {
          method: 'POST',
          body: { source_text: 'hello', entity_type: 'hiring_candidate', entity_id: 'new' },
        })
      ).json.data,
      {
        extracted_data: {},
        key_contacts: null,
      },
    );
    for (const body of [
      { source_text: ' ', entity_type: 'department', entity_id: 'x' },
      { source_text: 'a: b', entity_type: 'contact', entity_id: 'x' },
      { source_text: 'a: b', entity_type: 'department' },
    ]) {
      assert.equal((await send('/api/clipboard-parse', { method: 'POST', body })).status, 422, JSON.stringify(body));
    }
  });
});

describe('account health, invoices and mails', () => {
  test('health follows the ledger, saves only its own fields, and keeps what a push set', async () => {
    const send = as('ada@acme.test');
    const health = async () => (await send('/api/contacts/2/health')).json.data.health;
    const first = await health();
    assert.deepEqual(
      [first.balance, first.total_invoices_due, first._meta.charts.aging],
      [1745, 1745, { current: 1295, days_30: 0, days_60_plus: 450 }],
    );
    assert.equal(first._meta.charts.payment_trend.amounts.length, 6);

    const put = (body) => send('/api/contacts/2/health', { method: 'PUT', body });
    const saved = await put({ credit_limit: 2000, invoice_terms: 'eom', account_type: 'cash' });
    assert.equal(saved.status, 200);
    assert.deepEqual(
      [saved.json.data.health.credit_limit, saved.json.data.health.invoice_terms, saved.json.data.health.balance],
      [2000, 'eom', 1745],
    );
    for (const body of [{ balance: 0 }, { invoice_terms: 'net_1000' }, { credit_limit: -5 }, { credit_limit: '500' }, { password: 'x' }]) {
      assert.equal((await put(body)).status, 422, JSON.stringify(body));
    }

    await sim.control('POST', '/control/workspaces/acme/contacts/2/push', {
      changes: { health: { ...first, balance: -600, credit_limit: 500 } },
    });
    assert.deepEqual([(await health()).balance, (await health()).credit_limit], [-600, 500]);
    assert.equal((await as('ada@acme.test')('/api/contacts/999/health')).status, 404);
  });

  test('invoices page by contact, type and status; mails page by 20; billing roles are listed', async () => {
    const get = as('ada@acme.test');
    const numbers = async (query) => (await get(`/api/accounting/invoices?${query}`)).json.data.map((r) => r.status);
    assert.deepEqual(await numbers('contact_id=2&type=sales_invoice'), [
      'awaiting_payment',
      'paid',
      'overdue',
      'void',
      'awaiting_approval',
    ]);
    assert.deepEqual(await numbers('contact_id=2&type=sales_invoice&status=awaiting_approval,awaiting_payment'), [
      'awaiting_payment',
      'awaiting_approval',
    ]);
    assert.deepEqual(await numbers('contact_id=1&type=purchase_invoice'), ['awaiting_payment']);
    assert.equal((await get('/api/accounting/invoices?contact_id=2&type=sales_invoice&per_page=2&page=2')).json.meta.total, 5);
    for (const query of ['type=sales_invoice', 'contact_id=2&type=quote', 'contact_id=2&type=sales_invoice&status=lost']) {
      assert.equal((await get(`/api/accounting/invoices?${query}`)).status, 422, query);
    }

    const mails = (await get('/api/contacts/2/emails?page=2&per_page=20')).json;
    assert.deepEqual([mails.data.length, mails.meta.total], [3, 23]);
    assert.deepEqual((await get('/api/contacts/4/emails')).json.data, []);
    assert.deepEqual((await get('/api/contacts/billing-roles')).json.billing_roles, ['invoices', 'statements', 'remittances']);
  });
});
