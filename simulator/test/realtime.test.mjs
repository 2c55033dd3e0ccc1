// The Pusher-protocol server: the handshake and its refusals, ping/pong,
// subscribe and unsubscribe, server events, and the real pusher-js client.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, connected, pusherClient, rawSocket, user, waitFor, workspace } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const USER_CHANNEL = 'private-tenant.acme_db.user.7';

async function authFor(socketId, channel, token = user(sim, 'acme', 'ada@acme.test').token) {
  const res = await call(sim, '/broadcasting/auth', { method: 'POST', token, body: { socket_id: socketId, channel_name: channel } });
  assert.equal(res.status, 200);
  return res.json.auth;
}

const channelsOf = async (socketId) => (await sim.control('GET', `/control/sockets/${socketId}`)).channels;

describe('handshake', () => {
  test('a good key gets connection_established with the socket id and activity timeout as a JSON string', async () => {
    const s = await rawSocket(sim);
    try {
      const frame = await s.next('pusher:connection_established');
      assert.equal(typeof frame.data, 'string');
      const data = JSON.parse(frame.data);
      assert.match(data.socket_id, /^\d+\.\d+$/);
      assert.equal(data.activity_timeout, 30);
      const { sockets } = await sim.control('GET', '/control/sockets');
      assert.ok(sockets.some((x) => x.socketId === data.socket_id && x.workspace === 'acme'));
    } finally {
      s.close();
    }
  });

  test('an unknown key or another protocol version gets pusher:error and the socket closes with that code', async () => {
    for (const [opts, code] of [
      [{ key: 'no-such-app' }, 4001],
      [{ protocol: '6' }, 4007],
      [{ protocol: '' }, 4007],
    ]) {
      const s = await rawSocket(sim, opts);
      const frame = await s.next('pusher:error');
      assert.equal(frame.data.code, code, JSON.stringify(opts));
      assert.equal(await s.closed, code);
    }
  });

  test('a browser from a foreign origin is refused at the upgrade; the app’s origin is let in', async () => {
    await assert.rejects(rawSocket(sim, { origin: 'https://evil.test' }), /upgrade refused: 403/);
    const s = await connected(sim, { origin: 'vask-app://app' });
    s.close();
  });

  test('pusher:ping is answered with pusher:pong', async () => {
    const s = await connected(sim);
    try {
      s.send('pusher:ping', {});
      assert.equal((await s.next('pusher:pong')).event, 'pusher:pong');
    } finally {
      s.close();
    }
  });
});

describe('subscriptions', () => {
  test('a private channel needs the signature from /broadcasting/auth; a bad one is refused and not joined', async () => {
    const s = await connected(sim);
    try {
      const good = await authFor(s.socketId, USER_CHANNEL);
      const [key, sig] = good.split(':');
      for (const auth of [undefined, '', `${key}:${'0'.repeat(64)}`, `${key}:${sig.toUpperCase()}`, `other:${sig}`, sig]) {
        s.send('pusher:subscribe', { channel: USER_CHANNEL, ...(auth === undefined ? {} : { auth }) });
        const refused = await s.next('pusher:error');
        assert.equal(refused.data.code, 4009, String(auth));
      }
      assert.deepEqual(await channelsOf(s.socketId), []);
      s.send('pusher:subscribe', { channel: USER_CHANNEL, auth: good });
      assert.deepEqual(await s.next('pusher_internal:subscription_succeeded'), {
        event: 'pusher_internal:subscription_succeeded',
        channel: USER_CHANNEL,
        data: '{}',
      });
      assert.deepEqual(await channelsOf(s.socketId), [USER_CHANNEL]);
    } finally {
      s.close();
    }
  });

  test('a signature made for another workspace’s app does not open this one', async () => {
    const globex = await connected(sim, { key: workspace(sim, 'globex').reverb.key });
    try {
      const channel = 'private-tenant.acme_db.user.7';
      const acmeAuth = await authFor(globex.socketId, channel);
      globex.send('pusher:subscribe', { channel, auth: acmeAuth });
      assert.equal((await globex.next('pusher:error')).data.code, 4009);
    } finally {
      globex.close();
    }
  });

  test('public channels need no signature; unsubscribe leaves; bad names are refused', async () => {
    const s = await connected(sim);
    try {
      s.send('pusher:subscribe', { channel: 'sector.3' });
      assert.equal((await s.next('pusher_internal:subscription_succeeded')).channel, 'sector.3');
      s.send('pusher:unsubscribe', { channel: 'sector.3' });
      await waitFor(async () => (await channelsOf(s.socketId)).length === 0, { what: 'unsubscribe' });
      for (const channel of ['', 'has space', 'x'.repeat(201)]) {
        s.send('pusher:subscribe', { channel });
        assert.equal((await s.next('pusher:error')).data.code, 4009, JSON.stringify(channel));
      }
    } finally {
      s.close();
    }
  });

  test('a subscribe whose data arrives as a JSON string is read too', async () => {
    const s = await connected(sim);
    try {
      s.socket.send(JSON.stringify({ event: 'pusher:subscribe', data: JSON.stringify({ channel: 'sector.3' }) }));
      assert.equal((await s.next('pusher_internal:subscription_succeeded')).channel, 'sector.3');
    } finally {
      s.close();
    }
  });
});

describe('server events', () => {
  test('an event reaches the sockets on its channel only, without its leading dot, data as a JSON string', async () => {
    const a = await connected(sim);
    const b = await connected(sim);
    try {
      a.send('pusher:subscribe', { channel: USER_CHANNEL, auth: await authFor(a.socketId, USER_CHANNEL) });
      await a.next('pusher_internal:subscription_succeeded');
      b.send('pusher:subscribe', { channel: 'sector.3' });
      await b.next('pusher_internal:subscription_succeeded');

      const payload = { permissions: ['x'], component_access: ['component.task'] };
      const sent = await sim.control('POST', '/control/events', { channel: USER_CHANNEL, event: '.permissions.updated', data: payload });
      assert.equal(sent.delivered, 1);
      const frame = await a.next('permissions.updated');
      assert.equal(frame.channel, USER_CHANNEL);
      assert.deepEqual(JSON.parse(frame.data), payload);
      assert.ok(!b.frames.some((f) => f.event === 'permissions.updated'));

      const none = await sim.control('POST', '/control/events', { channel: 'private-tenant.acme_db.user.12', event: '.force.logout' });
      assert.equal(none.delivered, 0);
      // a workspace filter keeps an event in that workspace's app
      const elsewhere = await sim.control('POST', '/control/events', {
        channel: 'sector.3',
        event: 'branding.updated',
        workspace: 'globex',
      });
      assert.equal(elsewhere.delivered, 0);
    } finally {
      a.close();
      b.close();
    }
  });

  test('the control plane refuses an event without a channel or name', async () => {
    for (const body of [{ event: 'x' }, { channel: 'sector.3' }, { channel: 'sector.3', event: '.' }]) {
      await assert.rejects(sim.control('POST', '/control/events', body), (err) => err.status === 422);
    }
  });
});

describe('pusher-js', () => {
  test('connects, joins its own private channel through /broadcasting/auth and gets events', async () => {
    const ada = user(sim, 'acme', 'ada@acme.test');
    const client = await pusherClient(sim, { token: ada.token });
    try {
      const { socketId } = await client.next('connected');
      client.subscribe(USER_CHANNEL);
      client.subscribe('private-tenant.acme_db.user.12');
      client.subscribe('sector.3');
      await client.next('subscribed', (r) => r.channel === USER_CHANNEL);
      await client.next('subscribed', (r) => r.channel === 'sector.3');
      const refused = await client.next('subscription_error');
      assert.deepEqual(refused, { type: 'subscription_error', channel: 'private-tenant.acme_db.user.12', status: 403 });
      assert.deepEqual((await channelsOf(socketId)).sort(), [USER_CHANNEL, 'sector.3']);

      await sim.control('POST', '/control/events', { channel: USER_CHANNEL, event: '.force.logout', data: { message: 'Bye' } });
      await sim.control('POST', '/control/events', { channel: 'sector.3', event: '.branding.updated', data: {} });
      const logout = await client.next('event', (r) => r.channel === USER_CHANNEL);
      assert.deepEqual(logout, { type: 'event', channel: USER_CHANNEL, event: 'force.logout', data: { message: 'Bye' } });
      assert.equal((await client.next('event', (r) => r.channel === 'sector.3')).event, 'branding.updated');

      client.unsubscribe(USER_CHANNEL);
      await waitFor(async () => !(await channelsOf(socketId)).includes(USER_CHANNEL), { what: 'unsubscribe' });
    } finally {
      await client.stop();
    }
  });

  test('a failed authorisation (a fault on /broadcasting/auth) leaves the channel unjoined', async () => {
    await sim.control('POST', '/control/faults', { method: 'POST', path: '/broadcasting/auth', status: 502, count: 1 });
    const client = await pusherClient(sim, { token: user(sim, 'acme', 'ada@acme.test').token });
    try {
      const { socketId } = await client.next('connected');
      client.subscribe(USER_CHANNEL);
      assert.equal((await client.next('subscription_error')).status, 502);
      assert.deepEqual(await channelsOf(socketId), []);
    } finally {
      await client.stop();
    }
  });
});
