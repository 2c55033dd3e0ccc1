// Fault injection through the control plane: per-route answers, the one-shot
// 401 with a good refresh, token rotation, and the unreachable and slow modes.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, connected, signIn, user, workspace } from '../test-support/helpers.mjs';

let sim;
let token;
before(async () => {
  sim = await startSimulator();
  token = user(sim, 'acme', 'ada@acme.test').token;
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const addFault = (rule) => sim.control('POST', '/control/faults', rule);
const statusOf = async (path, opts = {}) => (await call(sim, path, { token, ...opts })).status;

async function timed(fn) {
  const t0 = performance.now();
  const value = await fn();
  return { value, ms: performance.now() - t0 };
}

describe('per-route faults', () => {
  test('status and body are answered count times, then the route works again', async () => {
    const body = { message: 'Out of credit', error: { code: 'OUT_OF_CREDIT', reason: 'out_of_credit' } };
    await addFault({ method: 'GET', path: '/api/user', status: 500, body, count: 2 });
    for (let i = 0; i < 2; i++) {
      const res = await call(sim, '/api/user', { token });
      assert.equal(res.status, 500);
      assert.deepEqual(res.json, body);
    }
    assert.equal(await statusOf('/api/user'), 200);
    assert.deepEqual((await sim.control('GET', '/control/faults')).faults, []);
  });

  test('without a count a fault stays until removed; without a body it answers the status text', async () => {
    const fault = await addFault({ path: '/api/tabs', status: 403 });
    for (let i = 0; i < 3; i++) {
      const res = await call(sim, '/api/tabs', { token });
      assert.equal(res.status, 403);
      assert.equal(res.json.message, 'Forbidden');
    }
    await sim.control('DELETE', `/control/faults/${fault.id}`);
    assert.equal(await statusOf('/api/tabs'), 200);
  });

  test('method, path pattern and workspace decide which requests a fault hits', async () => {
    const globex = workspace(sim, 'globex');
    const globexToken = user(sim, 'globex', 'gunnar@globex.test').token;
    await addFault({ method: 'POST', path: '/api/init', status: 503 });
    await addFault({ path: '/api/language-packs/*', status: 500 });
    await addFault({ path: '/api/version', status: 502, workspace: 'globex.test' });
    const cases = [
      [{ method: 'POST' }, '/api/init', 503],
      [{ method: 'GET' }, '/api/init', 405],
      [{}, '/api/language-packs/en-US/manifest', 500],
      [{}, '/api/language-packs/de/file/core', 500],
      [{}, '/api/version', 200],
      [{ base: globex.origin, token: globexToken }, '/api/version', 502],
    ];
    for (const [opts, path, status] of cases) assert.equal(await statusOf(path, opts), status, `${opts.method ?? 'GET'} ${path}`);
  });

  test('a delay holds the answer; with no status the real answer follows', async () => {
    // Delays well above what a busy machine adds, so the last call shows none is left.
    await addFault({ path: '/api/user', delayMs: 900, count: 1 });
    const slow = await timed(() => call(sim, '/api/user', { token }));
    assert.equal(slow.value.status, 200);
    assert.ok(slow.ms >= 890, `took ${slow.ms} ms`);
    await addFault({ path: '/api/user', delayMs: 900, status: 504, count: 1 });
    const both = await timed(() => call(sim, '/api/user', { token }));
    assert.equal(both.value.status, 504);
    assert.ok(both.ms >= 890, `took ${both.ms} ms`);
    const fast = await timed(() => call(sim, '/api/user', { token }));
    assert.equal(fast.value.status, 200);
    assert.ok(fast.ms < 600, `took ${fast.ms} ms`);
  });

  test('faults also hit the sign-in page and channel authorisation', async () => {
    await addFault({ path: '/login', status: 500, count: 1 });
    assert.equal((await call(sim, '/login?desktop=osx')).status, 500);
    await addFault({ path: '/broadcasting/auth', status: 403, count: 1 });
    const res = await call(sim, '/broadcasting/auth', {
      method: 'POST',
      token,
      body: { socket_id: '1.2', channel_name: 'private-tenant.acme_db.user.7' },
    });
    assert.equal(res.status, 403);
  });

  test('malformed fault rules are refused', async () => {
    const bad = [
      {},
      { path: 'api/user', status: 500 },
      { path: '/api/user' },
      { path: '/api/user', status: 99 },
      { path: '/api/user', status: 700 },
      { path: '/api/user', status: 500, count: 0 },
      { path: '/api/user', delayMs: -1 },
      { path: '/api/user', delayMs: 10_000_000 },
      { path: '/api/user', status: 500, method: 'GET /x' },
      { path: '/api/user', status: 500, workspace: 'nowhere' },
      { path: '/api/user', status: 500, headers: 'x' },
    ];
    for (const rule of bad) await assert.rejects(addFault(rule), (err) => err.status === 422, JSON.stringify(rule));
    assert.deepEqual((await sim.control('GET', '/control/faults')).faults, []);
  });
});

describe('token faults', () => {
  test('a one-shot 401 on /api/user, then a good refresh and the retry succeeds', async () => {
    const start = await signIn(sim, 'acme', 'ada@acme.test');
    await addFault({ method: 'GET', path: '/api/user', status: 401, body: { message: 'Unauthenticated.' }, count: 1 });
    assert.equal(await statusOf('/api/user', { token: start }), 401);
    const refresh = await call(sim, '/api/auth/desktop-refresh', { method: 'POST', token: start });
    assert.equal(refresh.status, 200);
    assert.equal(await statusOf('/api/user', { token: refresh.json.token }), 200);
  });

  test('with rotation the refresh kills the old token, so a second refresh with it fails', async () => {
    await sim.control('PUT', '/control/settings', { rotateTokens: true });
    const start = await signIn(sim, 'acme', 'ada@acme.test');
    // both held on arrival, so both are in flight before either answers
    await addFault({ path: '/api/auth/desktop-refresh', delayMs: 150, count: 2 });
    const [first, second] = await Promise.all([
      call(sim, '/api/auth/desktop-refresh', { method: 'POST', token: start }),
      call(sim, '/api/auth/desktop-refresh', { method: 'POST', token: start }),
    ]);
    // two refreshes racing with one token: exactly one wins
    assert.deepEqual([first.status, second.status].sort(), [200, 401]);
    const fresh = (first.status === 200 ? first : second).json.token;
    assert.equal(await statusOf('/api/user', { token: start }), 401);
    assert.equal(await statusOf('/api/user', { token: fresh }), 200);
  });

  test('settings are checked and reset restores them', async () => {
    for (const body of [{ rotateTokens: 'yes' }, { loginLink: 'other' }]) {
      await assert.rejects(sim.control('PUT', '/control/settings', body), (err) => err.status === 422);
    }
    await sim.control('PUT', '/control/settings', { rotateTokens: true, loginLink: 'tenant' });
    await sim.control('POST', '/control/reset');
    assert.deepEqual(await sim.control('GET', '/control/settings'), { rotateTokens: false, loginLink: 'domain' });
  });
});

describe('network modes', () => {
  test('unreachable drops connections to one workspace, or all, until set back to normal', async () => {
    const globex = workspace(sim, 'globex');
    const globexToken = user(sim, 'globex', 'gunnar@globex.test').token;
    await sim.control('PUT', '/control/network', { mode: 'unreachable', workspace: 'acme' });
    await assert.rejects(
      call(sim, '/api/tenant'),
      (err) => ['ECONNRESET', 'EPIPE'].includes(err.code) || /socket hang up|disconnected/.test(err.message),
    );
    assert.equal(await statusOf('/api/user', { base: globex.origin, token: globexToken }), 200);

    await sim.control('PUT', '/control/network', { mode: 'unreachable' });
    await assert.rejects(call(sim, '/api/tenant', { base: globex.origin }));

    await sim.control('PUT', '/control/network', { mode: 'normal' });
    // acme's own mode still holds after the all-workspaces mode is lifted
    await assert.rejects(call(sim, '/api/tenant'));
    assert.equal(await statusOf('/api/tenant', { base: globex.origin, token: null }), 200);
    await sim.control('PUT', '/control/network', { mode: 'normal', workspace: 'acme' });
    assert.equal(await statusOf('/api/tenant', { token: null }), 200);
  });

  test('unreachable cuts open realtime sockets of that workspace and refuses new ones', async () => {
    const acme = await connected(sim);
    const globex = await connected(sim, { key: workspace(sim, 'globex').reverb.key });
    try {
      await sim.control('PUT', '/control/network', { mode: 'unreachable', workspace: 'acme' });
      await acme.closed;
      await assert.rejects(connected(sim));
      globex.send('pusher:ping', {});
      await globex.next('pusher:pong');
      await sim.control('PUT', '/control/network', { mode: 'normal', workspace: 'acme' });
      (await connected(sim)).close();
    } finally {
      acme.close();
      globex.close();
    }
  });

  test('slow holds every answer for delayMs', async () => {
    // Well above what a busy machine adds, so normal mode shows the hold is gone.
    await sim.control('PUT', '/control/network', { mode: 'slow', delayMs: 900 });
    for (const path of ['/api/tenant', '/login?desktop=osx']) {
      const { value, ms } = await timed(() => call(sim, path));
      assert.equal(value.status, 200);
      assert.ok(ms >= 890, `${path} took ${ms} ms`);
    }
    await sim.control('PUT', '/control/network', { mode: 'normal' });
    const { ms } = await timed(() => call(sim, '/api/tenant'));
    assert.ok(ms < 600, `took ${ms} ms`);
  });

  test('an unknown mode or workspace is refused', async () => {
    for (const body of [{ mode: 'offline' }, { mode: 'slow', delayMs: -5 }, { mode: 'unreachable', workspace: 'nowhere' }]) {
      await assert.rejects(sim.control('PUT', '/control/network', body), (err) => err.status === 422);
    }
    assert.deepEqual((await sim.control('GET', '/control/network')).modes, {});
  });
});
