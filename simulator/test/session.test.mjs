// Bearer checks, the tenant probe, refresh and sign-out, and the session routes.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, signIn, user, workspace } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

// Every authenticated route of the first scope, with a request that works.
const PROTECTED = [
  ['GET', '/api/user'],
  ['POST', '/api/init'],
  ['POST', '/api/auth/desktop-refresh'],
  ['GET', '/api/user/preferences'],
  ['PUT', '/api/user/preferences', { theme: 'dark' }],
  ['GET', '/api/language-packs/en-US/cascade-manifest'],
  ['GET', '/api/language-packs/en-US/manifest'],
  ['GET', '/api/language-packs/en-US/file/core?level=platform'],
  ['GET', '/api/tabs'],
  ['POST', '/api/tabs/sync', { tabs: [] }],
  ['GET', '/api/init/extension-lang'],
  ['GET', '/api/inbox/inboxes'],
  ['POST', '/api/welcome/evaluate'],
  ['GET', '/api/notifications/unread-count'],
  ['GET', '/api/support-tickets/unseen-count'],
  ['GET', '/api/tenant/security-settings'],
  ['GET', '/api/version'],
  ['GET', '/api/ext_dialer/settings'],
  ['GET', '/api/ext_dialer/sms/unread-count'],
  ['GET', '/api/ext_dialer/onboarding-status'],
  ['GET', '/api/installed-extensions'],
  ['GET', '/api/extensions-library'],
  ['GET', '/api/client/countries'],
  ['POST', '/broadcasting/auth', { socket_id: '1.2', channel_name: 'private-tenant.acme_db.user.7' }],
  ['POST', '/api/logout'],
];

describe('bearer tokens', () => {
  test('every protected route refuses a missing, unknown or foreign token and accepts a good one', async () => {
    const ada = user(sim, 'acme', 'ada@acme.test');
    const gunnar = user(sim, 'globex', 'gunnar@globex.test');
    for (const [method, path, body] of PROTECTED) {
      // logout revokes the token it is called with, so it gets one of its own
      const good = path === '/api/logout' ? await signIn(sim, 'acme', ada.email) : ada.token;
      const cases = [
        ['no token', undefined, 401],
        ['unknown token', 'not-a-token', 401],
        ["another workspace's token", gunnar.token, 401],
        ['own token', good, 200],
      ];
      for (const [label, token, status] of cases) {
        const res = await call(sim, path, { method, token, body });
        assert.equal(res.status, status, `${method} ${path} with ${label}`);
        if (status === 401) assert.equal(res.json.message, 'Unauthenticated.', `${method} ${path} with ${label}`);
      }
    }
  });

  test('the authorization scheme is read without case and a malformed header is no token', async () => {
    const { token } = user(sim, 'acme', 'ada@acme.test');
    const ok = await call(sim, '/api/user', { headers: { Authorization: `bearer ${token}` } });
    assert.equal(ok.status, 200);
    for (const header of [token, `Basic ${token}`, `Bearer ${token} extra`]) {
      const res = await call(sim, '/api/user', { headers: { Authorization: header } });
      assert.equal(res.status, 401, header.slice(0, 12));
    }
  });

  test('unknown routes and wrong methods answer JSON errors', async () => {
    const { token } = user(sim, 'acme', 'ada@acme.test');
    const missing = await call(sim, '/api/no-such-thing', { token });
    assert.equal(missing.status, 404);
    assert.equal(typeof missing.json.message, 'string');
    const wrong = await call(sim, '/api/user', { method: 'DELETE', token });
    assert.equal(wrong.status, 405);
    assert.equal(wrong.headers.allow, 'GET, PUT');
  });

  test('a malformed JSON body is a 400, not a crash', async () => {
    const { token } = user(sim, 'acme', 'ada@acme.test');
    const res = await call(sim, '/api/user/preferences', {
      method: 'PUT',
      token,
      headers: { 'Content-Type': 'application/json' },
      body: '{"theme":',
    });
    assert.equal(res.status, 400);
    assert.match(res.json.message, /JSON/);
  });
});

describe('tenant probe and records', () => {
  test('without a token the probe shows only the public branding', async () => {
    const res = await call(sim, '/api/tenant');
    assert.equal(res.status, 200);
    assert.deepEqual(Object.keys(res.json).sort(), ['bar_color', 'company_name', 'logo_placement', 'logo_url', 'name', 'primary_color']);
    assert.equal(res.json.name, 'Acme Test');
  });

  test('with a token it is the full tenant, whose channel key differs from its id', async () => {
    for (const [slug, email, key] of [
      ['acme', 'ada@acme.test', 'acme_db'],
      ['globex', 'gunnar@globex.test', 'globex.eu.db'],
    ]) {
      const ws = workspace(sim, slug);
      const res = await call(sim, '/api/tenant', { base: ws.origin, token: user(sim, slug, email).token });
      assert.equal(res.status, 200);
      assert.equal(res.json.id, ws.id);
      assert.equal(res.json.tenancy_db_name, key);
      assert.notEqual(res.json.tenancy_db_name, res.json.id);
      assert.equal(res.json.data.bar_color, res.json.bar_color);
    }
  });

  test('a dead token on the probe is a 401, so the client refreshes instead of reading public fields', async () => {
    const res = await call(sim, '/api/tenant', { token: 'expired' });
    assert.equal(res.status, 401);
  });

  test('GET /api/user answers the signed-in user inside data, without a password', async () => {
    for (const [slug, email] of [
      ['acme', 'ada@acme.test'],
      ['acme', 'carl@acme.test'],
      ['globex', 'gunnar@globex.test'],
    ]) {
      const u = user(sim, slug, email);
      const res = await call(sim, '/api/user', { base: workspace(sim, slug).origin, token: u.token });
      assert.equal(res.json.data.id, u.id);
      assert.equal(res.json.data.email, email);
      assert.equal(res.json.data.is_admin, u.isAdmin);
      assert.ok(Array.isArray(res.json.data.permissions) && Array.isArray(res.json.data.component_access));
      assert.equal('password' in res.json.data, false);
    }
  });

  test('POST /api/init gives the realtime settings of this workspace', async () => {
    for (const slug of ['acme', 'globex']) {
      const ws = workspace(sim, slug);
      const res = await call(sim, '/api/init', { method: 'POST', base: ws.origin, token: ws.users[0].token });
      assert.deepEqual(res.json.reverb, { key: ws.reverb.key, host: '127.0.0.1', port: sim.wsPort, scheme: 'https' });
    }
    assert.notEqual(workspace(sim, 'acme').reverb.key, workspace(sim, 'globex').reverb.key);
  });
});

describe('refresh and sign-out', () => {
  test('a refresh gives a new working token; the old one keeps working unless rotation is on', async () => {
    for (const rotateTokens of [false, true]) {
      await sim.control('PUT', '/control/settings', { rotateTokens });
      const old = await signIn(sim, 'acme', 'ada@acme.test');
      const res = await call(sim, '/api/auth/desktop-refresh', { method: 'POST', token: old });
      assert.equal(res.status, 200);
      const fresh = res.json.token;
      assert.ok(fresh && fresh !== old);
      assert.equal((await call(sim, '/api/user', { token: fresh })).json.data.id, 7);
      assert.equal((await call(sim, '/api/user', { token: old })).status, rotateTokens ? 401 : 200, `rotate ${rotateTokens}`);
      const again = await call(sim, '/api/auth/desktop-refresh', { method: 'POST', token: old });
      assert.equal(again.status, rotateTokens ? 401 : 200, `second refresh, rotate ${rotateTokens}`);
    }
  });

  test('sign-out kills only the token it was sent with', async () => {
    const a = await signIn(sim, 'acme', 'ada@acme.test');
    const b = await signIn(sim, 'acme', 'ada@acme.test');
    assert.equal((await call(sim, '/api/logout', { method: 'POST', token: a })).status, 200);
    assert.equal((await call(sim, '/api/user', { token: a })).status, 401);
    assert.equal((await call(sim, '/api/user', { token: b })).status, 200);
  });
});

describe('permission gates', () => {
  const GATED = [
    // path, email, expected status
    ['/api/support-tickets/unseen-count', 'ada@acme.test', 200],
    ['/api/support-tickets/unseen-count', 'carl@acme.test', 403],
    ['/api/tenant/security-settings', 'carl@acme.test', 403],
    ['/api/ext_dialer/settings', 'ada@acme.test', 200],
    ['/api/ext_dialer/settings', 'grace@acme.test', 200], // god mode, empty component list
    ['/api/ext_dialer/settings', 'carl@acme.test', 403],
  ];
  test('staff-only and component-gated calls refuse with the permission-denied body', async () => {
    for (const [path, email, status] of GATED) {
      const res = await call(sim, path, { token: user(sim, 'acme', email).token });
      assert.equal(res.status, status, `${path} as ${email}`);
      if (status === 403) assert.equal(res.json.code, 'PERMISSION_DENIED');
    }
  });
});

describe('preferences', () => {
  test('PUT merges into the caller’s own preferences and GET and init read them back', async () => {
    const ada = user(sim, 'acme', 'ada@acme.test');
    const grace = user(sim, 'acme', 'grace@acme.test');
    await call(sim, '/api/user/preferences', { method: 'PUT', token: ada.token, body: { theme: 'dark' } });
    const res = await call(sim, '/api/user/preferences', {
      method: 'PUT',
      token: ada.token,
      body: { layout: { showChat: false } },
    });
    assert.deepEqual(res.json.data, { theme: 'dark', layout: { showChat: false } });
    assert.deepEqual((await call(sim, '/api/user/preferences', { token: ada.token })).json.data, res.json.data);
    const init = await call(sim, '/api/init', { method: 'POST', token: ada.token });
    assert.equal(init.json.user_preferences.theme, 'dark');
    assert.deepEqual((await call(sim, '/api/user/preferences', { token: grace.token })).json.data, {});
  });

  test('a body that is not an object is refused with per-field errors', async () => {
    const res = await call(sim, '/api/user/preferences', { method: 'PUT', token: user(sim, 'acme', 'ada@acme.test').token, body: [1] });
    assert.equal(res.status, 422);
    assert.ok(Array.isArray(res.json.errors.preferences));
    assert.equal(res.json.message, res.json.errors.preferences[0]);
  });
});

describe('language packs', () => {
  test('answer the core source and refuse odd locales and unknown sources', async () => {
    const t = user(sim, 'acme', 'ada@acme.test').token;
    const cases = [
      ['/api/language-packs/en-US/cascade-manifest', 200],
      ['/api/language-packs/de/manifest', 200],
      ['/api/language-packs/en-US/file/core?level=tenant', 200],
      ['/api/language-packs/en-US/file/core?level=galaxy', 404],
      ['/api/language-packs/en-US/file/extras', 404],
      ['/api/language-packs/..%2Fetc/manifest', 404],
      ['/api/language-packs/e/manifest', 404],
    ];
    for (const [path, status] of cases) {
      const res = await call(sim, path, { token: t });
      assert.equal(res.status, status, path);
      if (status === 200) assert.equal(typeof res.json.data, 'object');
    }
  });
});
