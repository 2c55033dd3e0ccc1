// Channel authorisation at POST /broadcasting/auth: who may join what, and
// that the signature it gives is the one the realtime server accepts.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, connected, user, workspace } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const authorise = (slug, token, body, opts = {}) =>
  call(sim, '/broadcasting/auth', { method: 'POST', base: workspace(sim, slug).origin, token, body, ...opts });

// [workspace, user email, channel, may join]
const CASES = [
  ['acme', 'ada@acme.test', 'private-tenant.acme_db.user.7', true],
  ['acme', 'ada@acme.test', 'private-tenant.acme_db.user.12', false],
  ['acme', 'ada@acme.test', 'private-tenant.acme_db.user.7.extra', true],
  ['acme', 'ada@acme.test', 'private-tenant.acme_db.user.70', false],
  ['acme', 'ada@acme.test', 'private-tenant.acme_db.contacts', true],
  ['acme', 'ada@acme.test', 'private-tenant.acme_db', true],
  ['acme', 'ada@acme.test', 'private-tenant.acme--test', true],
  ['acme', 'ada@acme.test', 'private-credit-balance.acme--test', true],
  ['acme', 'ada@acme.test', 'private-tenant-support.acme_db', true],
  // the id with its dots, or the key of another tenant, is not this tenant's channel
  ['acme', 'ada@acme.test', 'private-tenant.acme.test', false],
  ['acme', 'ada@acme.test', 'private-tenant.acme.test.contacts', false],
  ['acme', 'ada@acme.test', 'private-tenant.globex--eu--db.contacts', false],
  ['acme', 'ada@acme.test', 'private-credit-balance.globex--test', false],
  ['acme', 'ada@acme.test', 'private-agent.5', false],
  ['acme', 'ada@acme.test', 'presence-tenant.acme_db.room', false],
  // a contact's channel: a contact of the caller's workspace only
  ['acme', 'ada@acme.test', 'private-contact.5', true],
  ['acme', 'ada@acme.test', 'private-contact.99', false],
  ['acme', 'ada@acme.test', 'private-contact.g-1', false],
  ['acme', 'ada@acme.test', 'tenant.acme_db.contacts', false],
  // user 7 of the other workspace: own channel there, not the same id here
  ['globex', 'gunnar@globex.test', 'private-tenant.globex--eu--db.user.7', true],
  ['globex', 'gunnar@globex.test', 'private-tenant.acme_db.user.7', false],
  ['globex', 'gunnar@globex.test', 'private-tenant.globex.eu.db.user.7', false],
  ['globex', 'gunnar@globex.test', 'private-credit-balance.globex--test', true],
  ['globex', 'gunnar@globex.test', 'private-contact.g-1', true],
  ['globex', 'gunnar@globex.test', 'private-contact.5', false],
];

describe('channel authorisation', () => {
  test('a user may join their own user channel and their tenant’s channels, nothing else', async () => {
    for (const [slug, email, channel, allowed] of CASES) {
      const ws = workspace(sim, slug);
      const res = await authorise(slug, user(sim, slug, email).token, { socket_id: '123.456', channel_name: channel });
      const label = `${email} -> ${channel}`;
      assert.equal(res.status, allowed ? 200 : 403, label);
      if (allowed) assert.match(res.json.auth, new RegExp(`^${ws.reverb.key}:[0-9a-f]{64}$`), label);
      else assert.equal(res.json.auth, undefined, label);
    }
  });

  test('the form body of the Pusher client and the JSON body of the app both work', async () => {
    const { token } = user(sim, 'acme', 'ada@acme.test');
    const fields = { socket_id: '123.456', channel_name: 'private-tenant.acme_db.user.7' };
    const asJson = await authorise('acme', token, fields);
    const asForm = await authorise('acme', token, new URLSearchParams(fields).toString(), {
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    });
    assert.equal(asForm.status, 200);
    assert.equal(asForm.json.auth, asJson.json.auth);
  });

  test('missing or malformed fields are a 422 naming the field', async () => {
    const { token } = user(sim, 'acme', 'ada@acme.test');
    for (const [body, field] of [
      [{ channel_name: 'private-tenant.acme_db.user.7' }, 'socket_id'],
      [{ socket_id: 'abc', channel_name: 'private-tenant.acme_db.user.7' }, 'socket_id'],
      [{ socket_id: '1.2' }, 'channel_name'],
    ]) {
      const res = await authorise('acme', token, body);
      assert.equal(res.status, 422);
      assert.ok(Array.isArray(res.json.errors[field]), field);
    }
  });

  test('the signature is bound to the socket: it subscribes that socket and no other', async () => {
    const { token } = user(sim, 'acme', 'ada@acme.test');
    const a = await connected(sim);
    const b = await connected(sim);
    try {
      const channel = 'private-tenant.acme_db.user.7';
      const { auth } = (await authorise('acme', token, { socket_id: a.socketId, channel_name: channel })).json;
      b.send('pusher:subscribe', { channel, auth });
      const refused = await b.next('pusher:error');
      assert.equal(refused.data.code, 4009);
      a.send('pusher:subscribe', { channel, auth });
      const ok = await a.next('pusher_internal:subscription_succeeded');
      assert.equal(ok.channel, channel);
    } finally {
      a.close();
      b.close();
    }
  });
});
