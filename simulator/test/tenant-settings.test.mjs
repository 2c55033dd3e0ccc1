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
    assert.deepEqual(answer.json.data, { bar_color: '#0066CC', primary_text_color: null });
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

describe('branding set by a test', () => {
  const token = () => user(sim, 'acme', 'ada@acme.test').token;

  test('a patched tenant record is what the workspace serves, until a reset', async () => {
    const patched = await sim.control('PATCH', '/control/workspaces/acme/tenant', {
      logo_url: `${sim.origin}/storage/branding/logo.svg`,
      favicon_urls: { 32: `${sim.origin}/storage/branding/icon-32.svg` },
    });
    assert.equal(patched.tenant.logo_url, `${sim.origin}/storage/branding/logo.svg`);
    assert.equal((await call(sim, '/api/tenant', { token: token() })).json.favicon_urls[32], `${sim.origin}/storage/branding/icon-32.svg`);
    assert.equal((await call(sim, '/api/tenant')).json.logo_url, `${sim.origin}/storage/branding/logo.svg`, 'the public probe shows it too');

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
