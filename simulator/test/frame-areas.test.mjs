// The frame's stateful areas: notifications, dashboard layout and
// widget files, the lock and account calls, help and voicemail.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, connected, signIn, user, workspace } from '../test-support/helpers.mjs';

let sim;
let ada;
let grace;
let carl;
before(async () => {
  sim = await startSimulator();
  ada = user(sim, 'acme', 'ada@acme.test');
  grace = user(sim, 'acme', 'grace@acme.test');
  carl = user(sim, 'acme', 'carl@acme.test');
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const as =
  (who) =>
  (path, opts = {}) =>
    call(sim, path, { token: who.token, ...opts });

describe('notifications', () => {
  test('filters, counts, marks read and dismisses per user', async () => {
    const get = as(carl);
    const all = await get('/api/notifications?per_page=30&page=1');
    assert.equal(all.json.data.length, 3);
    assert.equal(all.json.meta.unread_count, 2);
    assert.equal(all.json.meta.last_page, 1);
    const unread = await get('/api/notifications?unread_only=true');
    assert.ok(unread.json.data.every((n) => n.read_at === null));
    const urgent = await get('/api/notifications?type=urgent');
    assert.deepEqual(
      urgent.json.data.map((n) => n.type),
      ['urgent'],
    );

    const [first] = unread.json.data;
    assert.equal((await get(`/api/notifications/${first.id}`, { method: 'PUT', body: { action: 'mark_read' } })).status, 200);
    assert.equal((await get('/api/notifications/unread-count')).json.unread_count, 1);
    assert.equal((await get(`/api/notifications/${first.id}`, { method: 'PUT', body: { action: 'dismiss' } })).status, 200);
    assert.equal((await get('/api/notifications')).json.data.length, 2);
    assert.equal((await get(`/api/notifications/${first.id}`, { method: 'PUT', body: { action: 'dismiss' } })).status, 404);
    assert.equal((await get(`/api/notifications/${urgent.json.data[0].id}`, { method: 'PUT', body: { action: 'explode' } })).status, 422);

    // Another user's list is untouched.
    assert.equal((await as(ada)('/api/notifications/unread-count')).json.unread_count, 2);
    await get('/api/notifications/mark-all-read', { method: 'POST' });
    assert.equal((await get('/api/notifications/unread-count')).json.unread_count, 0);
  });

  test('sending to everyone reaches every list and is pushed on the plain tenant channel', async () => {
    const socket = await connected(sim);
    const channel = 'private-tenant.acme--test';
    const auth = await call(sim, '/broadcasting/auth', {
      method: 'POST',
      token: grace.token,
      body: { socket_id: socket.socketId, channel_name: channel },
    });
    socket.send('pusher:subscribe', { channel, auth: auth.json.auth });
    await socket.next('pusher_internal:subscription_succeeded');

    const sent = await as(grace)('/api/notifications', {
      method: 'POST',
      body: { title: 'Fire drill', body: 'At 3pm', type: 'everyone', priority: 'normal' },
    });
    assert.equal(sent.status, 200);
    const pushed = await socket.next('notification.pushed');
    assert.equal(JSON.parse(pushed.data).notification.title, 'Fire drill');
    assert.equal((await as(ada)('/api/notifications')).json.data[0].title, 'Fire drill');
    assert.equal((await as(grace)('/api/notifications', { method: 'POST', body: { title: ' ' } })).status, 422);
    socket.close();
  });
});

describe('dashboard', () => {
  test('no saved layout reads as an empty list; a saved one comes back per user', async () => {
    assert.deepEqual((await as(ada)('/api/dashboard/preferences')).json, { widgets: [], skin: 'default' });
    const widgets = [{ id: 'credits', type: 'credits', colSpan: 3, position: 0, visible: true }];
    assert.equal((await as(ada)('/api/dashboard/preferences', { method: 'POST', body: { widgets, skin: 'gloss' } })).status, 200);
    assert.deepEqual((await as(ada)('/api/dashboard/preferences')).json, { widgets, skin: 'gloss' });
    assert.deepEqual((await as(carl)('/api/dashboard/preferences')).json.widgets, []);
    assert.equal((await as(ada)('/api/dashboard/preferences', { method: 'POST', body: { widgets: [{}] } })).status, 422);
  });

  test('widget files are served as bytes; only the vouched one matches its digest', async () => {
    const { structure } = (await as(ada)('/api/init', { method: 'POST' })).json;
    for (const [module, matches] of [
      ['demo', true],
      ['ledger', false],
    ]) {
      const entry = structure.find((d) => d.name === module);
      const res = await as(ada)(`/api/client/extensions/${entry.extension_id}/file/${entry.dashboard_widget.widget_file ?? 'widget.js'}`);
      assert.equal(res.status, 200);
      assert.match(res.headers['content-type'], /javascript/);
      const digest = `sha384-${createHash('sha384').update(res.text).digest('base64')}`;
      assert.equal(digest === entry.dashboard_widget.widget_integrity, matches, module);
    }
    assert.equal((await as(ada)('/api/client/extensions/ext_demo/file/other.js')).status, 404);
  });
});

describe('lock and account', () => {
  test('the lock setting is staff only and validated', async () => {
    assert.equal((await as(carl)('/api/tenant/security-settings')).status, 403);
    const cases = [
      [{ inactivity_lock_enabled: 'yes' }, 422],
      [{ inactivity_lock_timeout_minutes: 0 }, 422],
      [{ inactivity_lock_enabled: true, inactivity_lock_timeout_minutes: 5 }, 200],
    ];
    for (const [body, status] of cases)
      assert.equal((await as(ada)('/api/tenant/security-settings', { method: 'PUT', body })).status, status);
    assert.deepEqual((await as(ada)('/api/tenant/security-settings')).json, {
      inactivity_lock_enabled: true,
      inactivity_lock_timeout_minutes: 5,
    });
    await as(ada)('/api/tenant/security-settings', {
      method: 'PUT',
      body: { inactivity_lock_enabled: false, inactivity_lock_timeout_minutes: 10 },
    });
  });

  test('the password check answers 422 for a wrong password and keeps the session', async () => {
    const token = await signIn(sim, 'acme', ada.email);
    const confirm = (password) => call(sim, '/api/auth/confirm-password', { method: 'POST', token, body: { password } });
    assert.equal((await confirm('wrong')).status, 422);
    assert.equal((await confirm(ada.password)).status, 200);
    assert.equal((await call(sim, '/api/user', { token })).status, 200);
  });

  test('social verification names https addresses for known providers only', async () => {
    const google = await as(grace)('/api/auth/social/google/redirect');
    assert.equal(new URL(google.json.redirect_url).protocol, 'https:');
    assert.equal((await as(grace)('/api/auth/social/..%2Fuser/redirect')).status, 404);
  });

  test('a password change needs the current password and a confirmed new one', async () => {
    const token = await signIn(sim, 'acme', carl.email);
    const change = (body) => call(sim, '/api/user/password', { method: 'PUT', token, body });
    const next = 'a-longer-secret';
    assert.equal((await change({ current_password: 'nope', new_password: next, new_password_confirmation: next })).status, 422);
    assert.equal(
      (await change({ current_password: carl.password, new_password: 'short', new_password_confirmation: 'short' })).status,
      422,
    );
    assert.equal(
      (await change({ current_password: carl.password, new_password: next, new_password_confirmation: 'other-secret' })).status,
      422,
    );
    assert.equal((await change({ current_password: carl.password, new_password: next, new_password_confirmation: next })).status, 200);
    assert.equal(
      (await change({ current_password: next, new_password: carl.password, new_password_confirmation: carl.password })).status,
      200,
    );
  });
});

describe('help and referrals', () => {
  test('walkthrough scripts have stop sections; invites report each recipient', async () => {
    const { script } = (await as(ada)('/api/help-buddy/walkthrough/core')).json;
    assert.match(script, /^## Stop 1: /m);
    assert.equal((await as(ada)('/api/help-buddy/walkthrough/nope')).status, 404);
    assert.equal((await as(ada)('/api/refer-earn/invite', { method: 'POST', body: { emails: ['x@y.test'], phones: [] } })).status, 422);
    await as(ada)('/api/refer-earn/terms', { method: 'POST' });
    const { results } = (
      await as(ada)('/api/refer-earn/invite', {
        method: 'POST',
        body: { emails: ['ada@acme.test', 'carl@acme.test', 'new@firm.test', 'bad'], phones: ['+44 7700 900000'], locale: 'en-GB' },
      })
    ).json;
    assert.deepEqual(
      results.map((r) => r.error ?? 'ok'),
      ['self', 'already_member', 'ok', 'invalid', 'sms_not_configured'],
    );
  });

  test('the programme is on in Acme and off in Globex', async () => {
    const gunnar = user(sim, 'globex', 'gunnar@globex.test');
    assert.equal((await as(ada)('/api/refer-earn')).json.data.enabled, true);
    assert.equal(
      (await call(sim, '/api/refer-earn', { token: gunnar.token, base: workspace(sim, 'globex').origin })).json.data.enabled,
      false,
    );
  });
});

describe('calls and voicemail', () => {
  test("the dialer settings list the workspace's numbers with their capabilities", async () => {
    const settings = (await as(ada)('/api/ext_dialer/settings')).json;
    assert.deepEqual(
      settings.numbers.map((n) => [n.number, n.country_code]),
      [
        ['447700900001', 'GB'],
        ['+14155550123', 'us'],
      ],
    );
    assert.deepEqual([settings.has_number, settings.phone_number], [true, '447700900001']);
    const gunnar = user(sim, 'globex', 'gunnar@globex.test');
    assert.equal(
      (await call(sim, '/api/ext_dialer/settings', { token: gunnar.token, base: workspace(sim, 'globex').origin })).status,
      403,
      'no phone access',
    );
  });

  test('voice tokens only for users with phone access; routing is validated', async () => {
    assert.ok((await as(ada)('/api/ext_dialer/voice-token', { method: 'POST' })).json.token);
    assert.equal((await as(carl)('/api/ext_dialer/voice-token', { method: 'POST' })).json.token, undefined);
    assert.equal(
      (await as(ada)('/api/ext_dialer/inbound-route', { method: 'POST', body: { call_id: 'CA1', route: 'agent' } })).status,
      200,
    );
    assert.equal(
      (await as(ada)('/api/ext_dialer/inbound-route', { method: 'POST', body: { call_id: 'CA1', route: 'hangup' } })).status,
      422,
    );
  });

  test('voicemails page, read, archive and play a real WAV file', async () => {
    const first = (await as(ada)('/api/ext_dialer/messages?per_page=2&page=1')).json;
    assert.equal(first.messages.length, 2);
    assert.equal(first.has_more, true);
    assert.equal(first.unread_count, 2);
    const withAudio = first.messages.find((m) => m.has_audio);
    const { url } = (await as(ada)(`/api/ext_dialer/messages/${withAudio.id}/audio`)).json;
    const audio = await call(sim, new URL(url).pathname);
    assert.equal(audio.headers['content-type'], 'audio/wav');
    assert.equal(audio.text.slice(0, 4), 'RIFF');
    const silent = first.messages.find((m) => !m.has_audio);
    assert.equal((await as(ada)(`/api/ext_dialer/messages/${silent.id}/audio`)).status, 404);

    await as(ada)(`/api/ext_dialer/messages/${withAudio.id}/read`, { method: 'POST' });
    await as(ada)(`/api/ext_dialer/messages/${silent.id}/archive`, { method: 'POST', body: { archived: true } });
    const now = (await as(ada)('/api/ext_dialer/messages')).json;
    assert.equal(now.total, 2);
    assert.equal(now.unread_count, 0);
  });
});
