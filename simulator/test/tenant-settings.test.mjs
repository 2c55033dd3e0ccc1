// The top bar's colours in the tenant's settings: staff only, hexadecimal
// colours only.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());

describe('top bar colours', () => {
  const put = (email, body) => call(sim, '/api/tenant/settings', { method: 'PUT', token: user(sim, 'acme', email).token, body });

  test('staff set and clear them; the tenant record shows the change', async () => {
    const answer = await put('ada@acme.test', { bar_color: '#0066CC', primary_text_color: null });
    assert.equal(answer.json.data.bar_color, '#0066CC');
    assert.equal(answer.json.data.primary_text_color, null);
    const tenant = await call(sim, '/api/tenant', { token: user(sim, 'acme', 'ada@acme.test').token });
    assert.equal(tenant.json.bar_color, '#0066CC');
  });

  for (const [name, email, body, status] of [
    ['a colour that is not #RRGGBB', 'ada@acme.test', { bar_color: 'red; background: url(x)' }, 422],
    ['a short colour', 'ada@acme.test', { primary_text_color: '#FFF' }, 422],
    ['someone who is not staff', 'carl@acme.test', { bar_color: '#000000' }, 403],
  ]) {
    test(`refuses ${name}`, async () => {
      assert.equal((await put(email, body)).status, status);
    });
  }
});

describe('the general section and the logo', () => {
  const send = (email, path, body) => call(sim, path, { method: 'PUT', token: user(sim, 'acme', email).token, body });
  const tenant = async () => (await call(sim, '/api/tenant', { token: user(sim, 'acme', 'ada@acme.test').token })).json;
  after(() => sim.control('POST', '/control/reset'));

  test('administrators change the workspace fields; each answer is the whole tenant record', async () => {
    const answer = await send('ada@acme.test', '/api/tenant/settings', { timezone: 'Europe/Berlin' });
    assert.equal(answer.status, 200);
    assert.equal(answer.json.data.timezone, 'Europe/Berlin');
    assert.equal(answer.json.data.company_name, 'Acme Test Ltd');
    await send('ada@acme.test', '/api/tenant/settings', { login_bg_color: null, show_document_footer: false });
    await send('ada@acme.test', '/api/tenant/logo-padding-sides', { top: 5, right: 5, bottom: 5, left: 20 });
    await send('ada@acme.test', '/api/tenant/logo-bg-color', { logo_bg_color: '#1e293b' });
    const now = await tenant();
    assert.deepEqual(
      [now.timezone, now.login_bg_color, now.show_document_footer, now.logo_pad_left, now.logo_bg_color],
      ['Europe/Berlin', null, false, 20, '#1e293b'],
    );
  });

  test('branding is open to members until an administrator locks it', async () => {
    assert.equal((await send('carl@acme.test', '/api/tenant/logo-placement', { logo_placement: 'inline' })).status, 200);
    assert.equal((await send('carl@acme.test', '/api/tenant/settings', { splash_bg_color: '#000000' })).status, 200);
    assert.equal(
      (await send('carl@acme.test', '/api/tenant/settings', { branding_locked: true })).status,
      403,
      'only an administrator locks',
    );
    const lock = await send('ada@acme.test', '/api/tenant/settings', {
      branding_locked: true,
      bar_color: '#1f3a5f',
      primary_text_color: '#ffffff',
    });
    assert.equal(lock.json.data.data.branding_locked, true);
    assert.equal((await send('carl@acme.test', '/api/tenant/logo-placement', { logo_placement: 'app_icon' })).status, 403);
    assert.equal((await send('carl@acme.test', '/api/tenant/settings', { splash_bg_color: '#ffffff' })).status, 403);
    assert.equal((await send('ada@acme.test', '/api/tenant/logo-placement', { logo_placement: 'app_icon' })).status, 200);
    assert.equal((await tenant()).logo_placement, 'app_icon');
  });

  for (const [name, email, path, body, status] of [
    ['a member changing the time zone', 'carl@acme.test', '/api/tenant/settings', { timezone: 'Europe/Paris' }, 403],
    ['a blank company name', 'ada@acme.test', '/api/tenant/settings', { company_name: '  ' }, 422],
    ['a login colour that is not hex', 'ada@acme.test', '/api/tenant/settings', { login_bg_color: 'url(x)' }, 422],
    ['an unknown logo source', 'ada@acme.test', '/api/tenant/settings', { splash_logo_source: 'banner' }, 422],
    ['a logo background without "#"', 'ada@acme.test', '/api/tenant/logo-bg-color', { logo_bg_color: '1e293b' }, 422],
    ['padding over 20', 'ada@acme.test', '/api/tenant/logo-padding-sides', { top: 21, right: 0, bottom: 0, left: 0 }, 422],
    ['a side missing', 'ada@acme.test', '/api/tenant/logo-padding-sides', { top: 1, right: 0, bottom: 0 }, 422],
    ['a fractional rounding', 'ada@acme.test', '/api/tenant/logo-border-radius', { logo_border_radius: 2.5 }, 422],
    ['an unknown placement', 'ada@acme.test', '/api/tenant/logo-placement', { logo_placement: 'header' }, 422],
  ]) {
    test(`refuses ${name}`, async () => {
      assert.equal((await send(email, path, body)).status, status);
    });
  }
});

describe('branding set by a test', () => {
  const token = () => user(sim, 'acme', 'ada@acme.test').token;

  test('a patched tenant record is what the workspace serves, until a reset', async () => {
    const patched = await sim.control('PATCH', '/control/workspaces/acme/tenant', {
      logo_url: `${sim.origin}/storage/branding/logo.svg`,
      favicon_urls: { 32: `${sim.origin}/storage/branding/icon-32.svg` },
    });
    assert.equal(patched.tenant.logo_url, `${sim.origin}/storage/branding/logo.svg`);
    assert.equal((await call(sim, '/api/tenant', { token: token() })).json.favicon_urls[32], `${sim.origin}/storage/branding/icon-32.svg`);
    assert.equal(
      (await call(sim, '/api/tenant')).json.logo_url,
      `${sim.origin}/storage/branding/logo.svg`,
      'the public probe shows it too',
    );

    await sim.control('POST', '/control/reset');
    const after = (await call(sim, '/api/tenant', { token: token() })).json;
    assert.equal(after.logo_url, null);
    assert.equal(after.favicon_urls, null);
  });

  test('the channel key and id cannot be changed', async () => {
    await assert.rejects(sim.control('PATCH', '/control/workspaces/acme/tenant', { tenancy_db_name: 'other' }), /cannot change/);
  });

  test('pictures are public; unknown names are 404', async () => {
    const logo = await call(sim, '/storage/branding/logo.svg');
    assert.equal(logo.status, 200);
    assert.match(logo.headers['content-type'], /^image\/svg\+xml/);
    assert.match(logo.text, /logo\.svg/);
    for (const name of ['nope.svg', '..%2Fcontrol.mjs']) assert.equal((await call(sim, `/storage/branding/${name}`)).status, 404);
  });
});
