// What the settings' general section asks of the workspace: uploaded
// pictures, the signature, legal fields and keyed configuration, account
// closure with its terms document, the language-pack builder and storage.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, multipart, user } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
afterEach(() => sim.control('POST', '/control/reset'));
after(() => sim?.stop());

const as =
  (email) =>
  (path, opts = {}) =>
    call(sim, path, { token: user(sim, 'acme', email).token, ...opts });
const ada = as('ada@acme.test');
const carl = as('carl@acme.test');
const PNG = Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex');

describe('uploaded pictures', () => {
  const upload = (who, path, field, file) => who(path, { method: 'POST', ...multipart({ [field]: file }) });

  test('a logo and an app icon are kept, put into the tenant record and served back as images', async () => {
    const logo = await upload(ada, '/api/tenant/logo', 'logo', { filename: 'l.png', type: 'image/png', bytes: PNG });
    assert.equal(logo.status, 200);
    const served = await call(sim, logo.json.logo_url);
    assert.deepEqual([served.status, served.headers['content-type'], served.bytes.equals(PNG)], [200, 'image/png', true]);
    assert.match(served.headers['content-security-policy'], /default-src 'none'/);
    const icon = await upload(ada, '/api/tenant/favicon', 'favicon', { filename: 'i.png', type: 'image/png', bytes: PNG });
    const tenant = (await ada('/api/tenant')).json;
    assert.deepEqual([tenant.logo_path, tenant.favicon_urls['192']], [logo.json.logo_path, icon.json.favicon_urls['192']]);
    await ada('/api/tenant/logo', { method: 'DELETE' });
    assert.equal((await ada('/api/tenant')).json.logo_url, null);
  });

  for (const [name, path, field, file, status] of [
    ['an icon that is not PNG', '/api/tenant/favicon', 'favicon', { filename: 'i.jpg', type: 'image/jpeg', bytes: PNG }, 422],
    ['a logo that is no picture', '/api/tenant/logo', 'logo', { filename: 'x.html', type: 'text/html', bytes: Buffer.from('<b>') }, 422],
    [
      'a logo over 2 MiB',
      '/api/tenant/logo',
      'logo',
      { filename: 'l.png', type: 'image/png', bytes: Buffer.alloc(2 * 1024 * 1024 + 1) },
      422,
    ],
    ['a logo under the wrong field', '/api/tenant/logo', 'file', { filename: 'l.png', type: 'image/png', bytes: PNG }, 422],
  ]) {
    test(`refuses ${name}`, async () => {
      assert.equal((await upload(ada, path, field, file)).status, status);
    });
  }

  test('a member may not upload once branding is locked', async () => {
    await ada('/api/tenant/settings', { method: 'PUT', body: { branding_locked: true } });
    const file = { filename: 'l.png', type: 'image/png', bytes: PNG };
    assert.equal((await upload(carl, '/api/tenant/logo', 'logo', file)).status, 403);
    assert.equal((await ada('/api/tenant')).json.data.branding_locked, true, 'the lock comes back with the record');
  });
});

describe('signature', () => {
  test('texts are saved, logos added and removed, and the template generated from escaped company info', async () => {
    await ada('/api/settings/signature/company-info', { method: 'PUT', body: { company_info: 'Acme <Ltd>\n1 Road' } });
    await ada('/api/settings/signature/terms', { method: 'PUT', body: { terms: 'No liability.' } });
    const added = await ada('/api/settings/signature/upload-logo', {
      method: 'POST',
      ...multipart({ logo: { filename: 's.png', type: 'image/png', bytes: PNG } }),
    });
    assert.equal(added.json.logos.length, 1);
    const generated = await ada('/api/settings/signature/generate', { method: 'POST' });
    assert.match(generated.json.template, /<strong>Acme &lt;Ltd&gt;<\/strong><br>1 Road/);
    const saved = (await ada('/api/settings/signature')).json.data;
    assert.deepEqual([saved.terms, saved.template], ['No liability.', generated.json.template]);
    const removed = await ada('/api/settings/signature/logo', { method: 'DELETE', body: { path: added.json.logos[0].path } });
    assert.deepEqual(removed.json.logos, []);
  });

  test('is for administrators; blank company info is refused', async () => {
    assert.equal((await carl('/api/settings/signature')).status, 403);
    assert.equal((await ada('/api/settings/signature/company-info', { method: 'PUT', body: { company_info: ' ' } })).status, 422);
  });
});

describe('legal fields and keyed configuration', () => {
  test('the field groups name the countries they apply to', async () => {
    const { groups, fallback, universal } = (await ada('/api/company-legal-fields')).json;
    assert.ok(groups.find((g) => g.country_codes.includes('GB')).fields.some((f) => f.key === 'registered_office' && f.multiline));
    assert.ok(fallback.fields.length > 0 && universal.some((f) => f.key === 'website'));
  });

  test('a value is stored as sent; schema keys answer synced; unknown keys and members are refused', async () => {
    const value = { vat_number: 'GB123', registered_office: 'A\nB' };
    assert.deepEqual((await ada('/api/tenant-config/company_legal_info', { method: 'PUT', body: { value } })).json, { data: value });
    assert.deepEqual((await ada('/api/tenant-config/company_legal_info')).json, { data: value });
    const synced = async (key) => (await ada(`/api/tenant-config/${key}`, { method: 'PUT', body: { value: { fields: [] } } })).json;
    assert.deepEqual(await synced('contact_form_schema'), { synced: 12 });
    assert.deepEqual(await synced('group_account_form_schema'), { synced: 0 });
    assert.equal((await ada('/api/tenant-config/..%2Fuser')).status, 404);
    assert.equal((await carl('/api/tenant-config/company_legal_info', { method: 'PUT', body: { value: {} } })).status, 403);
  });
});

describe('account closure', () => {
  test('the request needs the phrase; the schedule can be cancelled', async () => {
    const wrong = await ada('/api/account/end-schedule', { method: 'POST', body: { confirmation: 'delete  my account' } });
    assert.equal(wrong.status, 422);
    assert.match(wrong.json.error.message, /phrase/);
    const made = await ada('/api/account/end-schedule', { method: 'POST', body: { confirmation: 'delete my account' } });
    assert.ok(Date.parse(made.json.data.scheduled_for) > Date.now());
    assert.equal((await carl('/api/account/end-schedule', { method: 'DELETE' })).status, 403);
    assert.equal((await ada('/api/account/end-schedule', { method: 'DELETE' })).json.data, null);
  });

  test('the terms document is served plainly and the log tells whether credentials came along', async () => {
    const { terms_url } = (await ada('/api/account/end-schedule')).json;
    await call(sim, terms_url);
    await call(sim, terms_url, { token: user(sim, 'acme', 'ada@acme.test').token, headers: { Cookie: 'a=1' } });
    const { requests } = await sim.control('GET', '/control/requests');
    const fetched = requests.filter((r) => r.path === new URL(terms_url).pathname);
    assert.deepEqual(
      fetched.map((r) => [r.status, r.bearer, r.cookie]),
      [
        [200, false, false],
        [200, true, true],
      ],
    );
    await sim.control('PUT', '/control/workspaces/acme/account-terms', { title: 'T', sections: [] });
    assert.deepEqual((await call(sim, terms_url)).json, { title: 'T', sections: [] });
  });
});

describe('language-pack builder', () => {
  const order = (body = {}) =>
    ada('/api/language-packs', {
      method: 'POST',
      body: { locale: 'sw', language_name: 'Swahili', native_name: 'Kiswahili', include_core: true, extension_ids: ['ext_forms'], ...body },
    });
  const move = (id, body) => sim.control('PATCH', `/control/workspaces/acme/language-packs/${id}`, body);

  test('estimates the chosen content; an order starts queued and is listed', async () => {
    const estimate = await ada('/api/language-packs/estimate', {
      method: 'POST',
      body: { include_core: false, extension_ids: ['ext_forms'] },
    });
    assert.equal(estimate.json.data.total_keys, 130);
    assert.equal(
      (await ada('/api/language-packs/estimate', { method: 'POST', body: { include_core: false, extension_ids: [] } })).status,
      422,
    );
    const pack = (await order()).json.data;
    assert.deepEqual([pack.status, pack.total_keys, pack.translated_keys], ['queued', 1930, 0]);
    assert.deepEqual(
      (await ada('/api/language-packs')).json.data.map((p) => p.id),
      [pack.id],
    );
    assert.equal((await carl('/api/language-packs', { method: 'POST', body: {} })).status, 403);
  });

  test('the control plane moves a pack; events only leave the stored pack, polls only send nothing', async () => {
    const { id } = (await order()).json.data;
    const polled = async () => (await ada(`/api/language-packs/${id}`)).json.data;
    await move(id, { status: 'building', translated_keys: 50, total_keys: 200, deliver: 'events' });
    assert.equal((await polled()).status, 'queued');
    const quiet = await move(id, { status: 'building', translated_keys: 50, total_keys: 200, deliver: 'polls' });
    assert.equal(quiet.delivered, 0);
    assert.deepEqual([(await polled()).translated_keys, (await polled()).progress_percent], [50, 25]);
    await move(id, { status: 'paused', pause_reason: 'credits' });
    assert.equal((await ada(`/api/language-packs/${id}/resume`, { method: 'POST' })).json.data.status, 'building');
    await move(id, { status: 'completed', translated_keys: 200 });
    assert.equal((await ada(`/api/language-packs/${id}/cancel`, { method: 'POST' })).status, 422);
    assert.ok('new_keys' in (await ada(`/api/language-packs/${id}/rebuild`, { method: 'POST' })).json);
    await ada(`/api/language-packs/${id}/corrections`, { method: 'POST', body: { instruction: 'Use "du"' } });
    assert.deepEqual(
      (await ada(`/api/language-packs/${id}/corrections`)).json.data.map((c) => [c.instruction, c.status]),
      [['Use "du"', 'pending']],
    );
    await assert.rejects(move(id, { status: 'done' }), /status must be/);
  });
});

describe('storage', () => {
  test('a purchase beyond the balance is refused with the shortfall; the status carries the price', async () => {
    const status = (await ada('/api/billing/storage')).json.data.storage;
    assert.equal(status.price_per_gb, 50);
    const refused = await ada('/api/billing/storage/purchase', { method: 'POST', body: { gb_amount: 100000, currency: 'GBP' } });
    assert.equal(refused.status, 402);
    assert.equal(refused.json.code, 'INSUFFICIENT_BALANCE');
    assert.ok(refused.json.shortfall_local > 0);
  });

  test('a measured change is stored and pushed on the tenant channel', async () => {
    const set = await sim.control('PUT', '/control/workspaces/acme/storage', { percent_used: 120, over_quota: true });
    assert.equal(set.storage.percent_used, 120);
    assert.equal((await ada('/api/billing/storage')).json.data.account_status.storage_over_quota, true);
    await assert.rejects(sim.control('PUT', '/control/workspaces/acme/storage', { price: 1 }), /may only change/);
  });
});
