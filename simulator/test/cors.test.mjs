// CORS: preflights and the allow headers on real answers, for the app's
// origins, an extra origin given at start, and foreign origins.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

const EXTRA = 'http://localhost:6006';
const APP_ORIGINS = ['vask-app://app', 'http://localhost:5174', 'http://127.0.0.1:5174', 'http://localhost:4173', 'http://127.0.0.1:4173'];
const FOREIGN = ['https://evil.test', 'null', 'vask-app://other', 'http://localhost:5175'];
const CLIENT_HEADERS = ['authorization', 'content-type', 'accept', 'x-vask-client', 'x-requested-with', 'x-socket-id', 'if-match'];

let sim;
before(async () => {
  sim = await startSimulator({ extraOrigins: [EXTRA] });
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const preflight = (path, origin, method = 'GET') =>
  call(sim, path, {
    method: 'OPTIONS',
    origin,
    headers: { 'Access-Control-Request-Method': method, 'Access-Control-Request-Headers': CLIENT_HEADERS.join(',') },
  });

describe('preflight', () => {
  test('allowed origins get the methods and every header the clients send', async () => {
    for (const origin of [...APP_ORIGINS, EXTRA]) {
      for (const [path, method] of [
        ['/api/user', 'GET'],
        ['/api/user/preferences', 'PUT'],
        ['/broadcasting/auth', 'POST'],
        ['/api/tenant', 'GET'],
      ]) {
        const res = await preflight(path, origin, method);
        assert.equal(res.status, 204, `${origin} ${method} ${path}`);
        assert.equal(res.headers['access-control-allow-origin'], origin);
        assert.ok(res.headers['access-control-allow-methods'].split(/,\s*/).includes(method));
        const allowed = res.headers['access-control-allow-headers'].toLowerCase().split(/,\s*/);
        for (const h of CLIENT_HEADERS) assert.ok(allowed.includes(h), `${h} allowed for ${origin}`);
        assert.match(res.headers.vary, /Origin/);
      }
    }
  });

  test('foreign origins are refused without allow headers', async () => {
    for (const origin of FOREIGN) {
      const res = await preflight('/api/user', origin);
      assert.equal(res.status, 403, origin);
      assert.equal(res.headers['access-control-allow-origin'], undefined, origin);
    }
  });

  test('a preflight needs no token and is not hit by a fault on its route', async () => {
    await sim.control('POST', '/control/faults', { path: '/api/user', status: 500 });
    const res = await preflight('/api/user', APP_ORIGINS[0]);
    assert.equal(res.status, 204);
    const real = await call(sim, '/api/user', { origin: APP_ORIGINS[0], token: user(sim, 'acme', 'ada@acme.test').token });
    assert.equal(real.status, 500);
    assert.equal(real.headers['access-control-allow-origin'], APP_ORIGINS[0]);
  });
});

describe('answers', () => {
  test('successes, errors and the public probe carry the allow and expose headers for an allowed origin', async () => {
    const { token } = user(sim, 'acme', 'ada@acme.test');
    const origin = 'vask-app://app';
    for (const [path, opts, status] of [
      ['/api/tenant', {}, 200],
      ['/api/user', { token }, 200],
      ['/api/user', {}, 401],
      ['/api/nothing-here', { token }, 404],
    ]) {
      const res = await call(sim, path, { origin, ...opts });
      assert.equal(res.status, status, path);
      assert.equal(res.headers['access-control-allow-origin'], origin, path);
      assert.equal(res.headers['access-control-expose-headers'], 'ETag', path);
    }
  });

  test('a foreign origin gets its answer without allow headers, so its page cannot read it', async () => {
    const res = await call(sim, '/api/tenant', { origin: 'https://evil.test' });
    assert.equal(res.status, 200);
    assert.equal(res.headers['access-control-allow-origin'], undefined);
  });
});
