// The control plane's own guard and the request log it serves.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, connected, signIn, user } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

describe('control token', () => {
  test('every control call needs the run’s token', async () => {
    const calls = [
      ['GET', '/control/requests'],
      ['POST', '/control/events'],
      ['GET', '/control/sockets'],
      ['POST', '/control/faults'],
      ['PUT', '/control/network'],
      ['PUT', '/control/settings'],
      ['POST', '/control/reset'],
    ];
    const ada = user(sim, 'acme', 'ada@acme.test');
    for (const [method, path] of calls) {
      for (const header of [undefined, 'Bearer wrong', `Bearer ${ada.token}`, sim.controlToken]) {
        const res = await fetch(sim.controlUrl + path, { method, headers: header ? { Authorization: header } : {} });
        assert.equal(res.status, 401, `${method} ${path} with ${header?.slice(0, 10)}`);
      }
    }
  });

  test('the control plane is not reachable on a workspace’s address', async () => {
    const res = await call(sim, '/control/requests', { headers: { Authorization: `Bearer ${sim.controlToken}` } });
    assert.equal(res.status, 404);
  });

  test('per-run secrets differ between runs', async () => {
    const other = await startSimulator();
    try {
      assert.notEqual(other.controlToken, sim.controlToken);
      assert.notEqual(other.workspaces[0].reverb.key, sim.workspaces[0].reverb.key);
      assert.notEqual(other.workspaces[0].users[0].password, sim.workspaces[0].users[0].password);
      assert.notEqual(other.workspaces[0].users[0].token, sim.workspaces[0].users[0].token);
      assert.equal((await call(sim, '/api/user', { token: other.workspaces[0].users[0].token })).status, 401);
    } finally {
      await other.stop();
    }
  });
});

describe('request log', () => {
  test('records each request with method, path, headers and status, and never a token', async () => {
    const { token } = user(sim, 'acme', 'ada@acme.test');
    await call(sim, '/api/user?page=2&token=leak&access_token=leak2', {
      token,
      origin: 'vask-app://app',
      headers: { 'X-VASK-Client': 'desktop' },
    });
    await call(sim, '/api/auth/desktop-refresh', { method: 'POST', token, body: { refresh_token: 'leak3', note: 'kept' } });
    await call(sim, '/api/tenant');
    const { requests } = await sim.control('GET', '/control/requests');
    assert.deepEqual(
      requests.map((r) => [r.method, r.path, r.status, r.bearer, r.user]),
      [
        ['GET', '/api/user', 200, true, 7],
        ['POST', '/api/auth/desktop-refresh', 200, true, 7],
        ['GET', '/api/tenant', 200, false, null],
      ],
    );
    const [first, second] = requests;
    assert.equal(first.query, '?page=2&token=%5Bredacted%5D&access_token=%5Bredacted%5D');
    assert.equal(first.headers['x-vask-client'], 'desktop');
    assert.equal(first.headers.origin, 'vask-app://app');
    assert.equal('authorization' in first.headers, false);
    assert.deepEqual(second.body, { refresh_token: '[redacted]', note: 'kept' });
    const text = JSON.stringify(requests);
    assert.ok(!text.includes(token));
    assert.ok(!text.includes('leak'));
  });

  test('classes each bearer as absent, session or other, on arrival and on every path', async () => {
    const ada = user(sim, 'acme', 'ada@acme.test').token;
    const gunnar = user(sim, 'globex', 'gunnar@globex.test').token;
    const fresh = await signIn(sim, 'acme', 'ada@acme.test');
    await sim.control('POST', '/control/faults', { path: '/api/tenant', status: 503, count: 1 });
    const cases = [
      ['no header', '/api/user', {}, 'absent'],
      ['a live token of this workspace', '/api/user', { token: ada }, 'session'],
      ['another workspace’s token', '/api/user', { token: gunnar }, 'other'],
      ['an unknown token', '/api/user', { token: 'wrong' }, 'other'],
      ['not a bearer at all', '/api/user', { headers: { Authorization: 'Basic YTpi' } }, 'other'],
      ['an empty header', '/api/user', { headers: { Authorization: '' } }, 'other'],
      ['an injected fault', '/api/tenant', { token: ada }, 'session'],
      [
        'a preflight',
        '/api/user',
        { method: 'OPTIONS', origin: 'vask-app://app', headers: { 'Access-Control-Request-Method': 'GET' } },
        'absent',
      ],
      // The sign-out revokes the token it came with: logged as sent, then refused.
      ['the sign-out itself', '/api/logout', { method: 'POST', token: fresh }, 'session'],
      ['a revoked token', '/api/user', { token: fresh }, 'other'],
    ];
    for (const [, path, opts] of cases) await call(sim, path, opts);
    const { requests } = await sim.control('GET', '/control/requests');
    assert.deepEqual(
      requests.slice(-cases.length).map((r, i) => [cases[i][0], r.bearerClass]),
      cases.map(([what, , , want]) => [what, want]),
    );
    const text = JSON.stringify(requests);
    for (const token of [ada, gunnar, fresh]) assert.ok(!text.includes(token));
  });

  test('since reads only newer entries; a fault id and a delete are recorded', async () => {
    await call(sim, '/api/tenant');
    const { requests: before } = await sim.control('GET', '/control/requests');
    const fault = await sim.control('POST', '/control/faults', { path: '/api/tenant', status: 500, count: 1 });
    await call(sim, '/api/tenant');
    const { requests: after } = await sim.control('GET', `/control/requests?since=${before.at(-1).seq}`);
    assert.deepEqual(
      after.map((r) => [r.status, r.fault]),
      [[500, fault.id]],
    );
    await sim.control('DELETE', '/control/requests');
    assert.deepEqual((await sim.control('GET', '/control/requests')).requests, []);
  });
});

describe('sockets', () => {
  test('lists each socket with its workspace and channels; an unknown id is a 404', async () => {
    const s = await connected(sim);
    try {
      s.send('pusher:subscribe', { channel: 'sector.3' });
      await s.next('pusher_internal:subscription_succeeded');
      const one = await sim.control('GET', `/control/sockets/${s.socketId}`);
      assert.deepEqual([one.workspace, one.channels], ['acme', ['sector.3']]);
      await assert.rejects(sim.control('GET', '/control/sockets/1.1'), (err) => err.status === 404);
    } finally {
      s.close();
    }
  });
});

describe('a user changed by a test', () => {
  const token = () => user(sim, 'acme', 'ada@acme.test').token;

  test('the workspace serves the change, new rights are pushed on the user channel, and a reset restores the seed', async () => {
    const patched = await sim.control('PATCH', '/control/workspaces/acme/users/7', {
      role: 'super_admin',
      component_access: ['component.settings'],
    });
    assert.equal(patched.user.role, 'super_admin');
    assert.equal(typeof patched.delivered, 'number');
    const served = (await call(sim, '/api/user', { token: token() })).json.data;
    assert.deepEqual([served.role, served.component_access], ['super_admin', ['component.settings']]);
    await sim.control('POST', '/control/reset');
    const restored = (await call(sim, '/api/user', { token: token() })).json.data;
    assert.deepEqual([restored.role, restored.component_access], [undefined, ['component.contact', 'component.task', 'component.dialer']]);
  });

  test('refuses an unknown user or field', async () => {
    await assert.rejects(sim.control('PATCH', '/control/workspaces/acme/users/999', { role: 'member' }), /No such user/);
    await assert.rejects(sim.control('PATCH', '/control/workspaces/acme/users/7', { password: 'x' }), /may only change/);
  });
});
