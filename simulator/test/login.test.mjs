// The desktop sign-in page and its redirect to the app's deep link.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user, workspace } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const form = (fields) => ({
  method: 'POST',
  headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
  body: new URLSearchParams(fields).toString(),
});

// The app's own reading of a connect link: domain, else a tenant with a dot,
// else tenant + "." + host.
function linkDomain(link) {
  const q = link.searchParams;
  if (q.get('domain')) return q.get('domain');
  const tenant = q.get('tenant');
  if (tenant?.includes('.')) return tenant;
  return tenant && q.get('host') ? `${tenant}.${q.get('host')}` : null;
}

describe('sign-in page', () => {
  test('GET /login?desktop=osx shows a form and the workspace’s people', async () => {
    const res = await call(sim, '/login?desktop=osx');
    assert.equal(res.status, 200);
    assert.match(res.headers['content-type'], /text\/html/);
    assert.match(res.text, /<form method="post" action="\/login">/);
    assert.match(res.text, /name="desktop" value="osx"/);
    for (const u of workspace(sim, 'acme').users) {
      assert.ok(res.text.includes(u.email), u.email);
      assert.ok(!res.text.includes(u.password), 'no password on the page');
    }
    assert.ok(!res.text.includes('gunnar@globex.test'), 'only this workspace’s people');
  });

  test('only the desktop sign-in is served', async () => {
    assert.equal((await call(sim, '/login')).status, 404);
    const ada = user(sim, 'acme', 'ada@acme.test');
    assert.equal((await call(sim, '/login', form({ email: ada.email, password: ada.password }))).status, 404);
  });
});

describe('signing in', () => {
  test('good credentials end in a vask://connect link whose token signs that user in here only', async () => {
    for (const [slug, email] of [
      ['acme', 'ada@acme.test'],
      ['acme', 'carl@acme.test'],
      ['globex', 'petra@globex.test'],
    ]) {
      const ws = workspace(sim, slug);
      const u = user(sim, slug, email);
      // the address is taken without case, as people type it
      const res = await call(sim, '/login', {
        base: ws.origin,
        ...form({ email: email.toUpperCase(), password: u.password, desktop: 'osx' }),
      });
      assert.equal(res.status, 302, email);
      const link = new URL(res.headers.location);
      assert.equal(link.protocol, 'vask:');
      assert.equal(link.hostname, 'connect');
      assert.equal(link.searchParams.get('domain'), ws.domain);
      assert.equal(link.searchParams.get('name'), ws.name);
      const token = link.searchParams.get('token');
      assert.notEqual(token, u.token, 'a new token per sign-in');
      const me = await call(sim, '/api/user', { base: ws.origin, token });
      assert.equal(me.json.data.id, u.id);
      const other = sim.workspaces.find((w) => w !== ws);
      assert.equal((await call(sim, '/api/user', { base: other.origin, token })).status, 401);
    }
  });

  test('bad credentials stay on the page with the error and mint nothing', async () => {
    const ada = user(sim, 'acme', 'ada@acme.test');
    const gunnar = user(sim, 'globex', 'gunnar@globex.test');
    for (const [label, email, password] of [
      ['wrong password', ada.email, `${ada.password}x`],
      ['empty password', ada.email, ''],
      ['unknown address', 'nobody@acme.test', ada.password],
      ['user of another workspace', gunnar.email, gunnar.password],
    ]) {
      const res = await call(sim, '/login', form({ email, password, desktop: 'osx' }));
      assert.equal(res.status, 422, label);
      assert.equal(res.headers.location, undefined, label);
      assert.match(res.text, /These credentials do not match our records\./, label);
    }
  });

  test('the page escapes what it echoes back', async () => {
    const res = await call(sim, '/login', form({ email: '"><script>x()</script>', password: 'p', desktop: 'osx' }));
    assert.equal(res.status, 422);
    assert.ok(!res.text.includes('<script>'));
    assert.ok(res.text.includes('&lt;script&gt;'));
  });

  test('the older link forms name the same domain', async () => {
    const ada = user(sim, 'acme', 'ada@acme.test');
    const ws = workspace(sim, 'acme');
    for (const [loginLink, keys] of [
      ['domain', ['domain', 'name', 'token']],
      ['tenant-host', ['tenant', 'host', 'name', 'token']],
      ['tenant', ['tenant', 'name', 'token']],
    ]) {
      await sim.control('PUT', '/control/settings', { loginLink });
      const res = await call(sim, '/login', form({ email: ada.email, password: ada.password, desktop: 'osx' }));
      const link = new URL(res.headers.location);
      assert.deepEqual([...link.searchParams.keys()], keys, loginLink);
      assert.equal(linkDomain(link), ws.domain, loginLink);
      if (loginLink === 'tenant-host') assert.ok(!link.searchParams.get('tenant').includes('.'));
      assert.equal((await call(sim, '/api/user', { token: link.searchParams.get('token') })).status, 200);
    }
  });

  test('the request log keeps the password and the minted token out', async () => {
    const ada = user(sim, 'acme', 'ada@acme.test');
    const res = await call(sim, '/login', form({ email: ada.email, password: ada.password, desktop: 'osx' }));
    const token = new URL(res.headers.location).searchParams.get('token');
    const { requests } = await sim.control('GET', '/control/requests');
    const entry = requests.find((r) => r.path === '/login' && r.method === 'POST');
    assert.equal(entry.body.password, '[redacted]');
    assert.equal(entry.body.email, ada.email);
    const text = JSON.stringify(requests);
    assert.ok(!text.includes(ada.password) && !text.includes(token));
  });
});
