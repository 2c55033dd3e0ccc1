// Identity checks: a contact's people and results, the quote and its
// refusals, starting checks against the credit balance, resends, the checks of
// any party with their locks and deliveries, who may join the two channels,
// and the fake provider's steps announced on both.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, pusherClient, user, workspace } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const as = (email, slug = 'acme') => {
  const { token } = user(sim, slug, email);
  return (path, opts = {}) => call(sim, path, { token, base: workspace(sim, slug).origin, ...opts });
};
const grace = () => as('grace@acme.test');
const KEY_CONTACTS = [
  { name: 'Jo Buyer', email: 'jo@brightwater.test' },
  { name: 'No Mail', email: '' },
  { name: 'Bo Bounce', email: 'bo@bounce.brightwater.test' },
];
const withKeyContacts = () => grace()('/api/contacts/2', { method: 'PUT', body: { key_contacts: KEY_CONTACTS } });
const quote = (refs) => grace()(`/api/contacts/2/identity/checks/quote?${refs.map((r) => `refs[]=${encodeURIComponent(r)}`).join('&')}`);
const start = (body) => grace()('/api/contacts/2/identity/checks', { method: 'POST', body });

describe('a contact’s identity', () => {
  test('lists the contact and its named key contacts; a workspace with checks off answers 409', async () => {
    await withKeyContacts();
    const { data } = (await grace()('/api/contacts/2/identity')).json;
    assert.deepEqual(
      data.people.map((p) => [p.ref, p.name, p.can_select]),
      [
        ['contact', 'Brightwater Ltd', true],
        ['key:0', 'Jo Buyer', true],
        ['key:1', 'No Mail', false],
        ['key:2', 'Bo Bounce', true],
      ],
    );
    assert.deepEqual([data.identity.summary, data.checks_enabled], ['none', true]);
    assert.equal((await as('gunnar@globex.test', 'globex')('/api/contacts/g-1/identity')).status, 409);
  });

  test('quotes the fee per person in dollars and the local currency, and refuses what cannot be sent', async () => {
    await withKeyContacts();
    const { data } = (await quote(['contact', 'key:0'])).json;
    assert.deepEqual([data.chargeable_count, data.total_cents, data.sufficient, data.shortfall_cents], [2, 300, true, 0]);
    assert.deepEqual(data.local, { fee: 1.19, total: 2.37, balance: 19.75, shortfall: 0, currency: 'GBP' });

    await sim.control('PUT', '/control/workspaces/acme/identity-checks', { fee_usd_cents: 1500 });
    const short = (await quote(['contact', 'key:0'])).json.data;
    assert.deepEqual([short.sufficient, short.shortfall_cents], [false, 500]);

    const cases = [
      [['key:1'], 'person_without_email'],
      [Array.from({ length: 11 }, () => 'contact').map((r, i) => (i ? `x${i}` : r)), 'too_many_people'],
    ];
    for (const [refs, code] of cases) {
      const answer = await quote(refs);
      assert.deepEqual([answer.status, answer.json.code], [422, code], code);
    }
    await sim.control('PUT', '/control/workspaces/acme/identity-checks', { enabled: false });
    assert.equal((await quote(['contact'])).json.code, 'kyc_disabled');
  });

  test('starting checks: a short balance answers 402 with the quote, an unknown sender is refused, a sent link charges and shows', async () => {
    await withKeyContacts();
    await sim.control('PUT', '/control/workspaces/acme/identity-checks', { fee_usd_cents: 1500 });
    const refused = await start({ refs: ['contact', 'key:0'], sender_id: 'inbox-1' });
    assert.deepEqual([refused.status, refused.json.quote.shortfall_cents], [402, 500]);
    await sim.control('PUT', '/control/workspaces/acme/identity-checks', { fee_usd_cents: 150 });
    assert.equal((await start({ refs: ['contact'], sender_id: 'someone-else' })).json.code, 'unknown_sender');

    const sent = await start({ refs: ['key:0', 'key:2'], sender_id: 'inbox-1' });
    assert.deepEqual(
      sent.json.data.checks.map((c) => [c.ref, c.delivery.sent]),
      [
        ['key:0', true],
        ['key:2', false],
      ],
    );
    const balance = (await grace()('/api/billing/balance')).json.data.balance_usd_cents;
    assert.equal(balance, 2500 - 300);
    const { identity } = (await grace()('/api/contacts/2/identity')).json.data;
    assert.deepEqual(
      identity.people.map((p) => [p.ref, p.status, p.sent_from_address, p.send_error]),
      [
        ['key:0', 'pending', 'grace@acme.test', null],
        ['key:2', 'pending', null, 'mailbox_unavailable'],
      ],
    );

    const resend = (ref) => grace()('/api/contacts/2/identity/checks/resend', { method: 'POST', body: { ref, sender_id: 'platform' } });
    assert.equal((await resend('key:2')).status, 200);
    assert.deepEqual([(await resend('contact')).status, (await resend('contact')).json.code], [422, 'not_resendable']);
  });
});

describe('checks of any party', () => {
  const kyc = (path, body) => grace()(`/api/kyc/checks${path}`, { method: body ? 'POST' : 'GET', body });
  const request = { party_ref: 'supplier:77', party_display: 'Sam Supplier', supplied_info: { name: 'Sam' }, policy_id: 'standard' };

  test('a request answers a one-time link and a QR code; locks refuse new requests until unlocked; links are delivered', async () => {
    const made = (await kyc('', request)).json;
    assert.match(made.link, /\/__fake-idcheck\/kyc-\d+$/);
    assert.match(made.qr_svg, /<script>/);
    const listed = (await kyc('')).json;
    assert.deepEqual(
      listed.data.map((c) => [c.check_id, c.party_ref, c.status, 'link' in c]),
      [[made.check_id, 'supplier:77', 'pending', false]],
    );

    assert.deepEqual((await kyc('/lock', { party_ref: 'supplier:77' })).json, { locked: true });
    assert.deepEqual((await kyc('')).json.locked_parties, ['supplier:77']);
    assert.equal((await kyc('', request)).status, 423);
    assert.deepEqual((await kyc('/unlock', { party_ref: 'supplier:77' })).json, { locked: false });
    assert.equal((await kyc('', request)).status, 200);

    for (const [body, status] of [
      [{ channel: 'email', to: 'sam@supplier.test' }, 200],
      [{ channel: 'sms', to: '+44 7700 900123' }, 200],
      [{ channel: 'sms', to: 'not a number' }, 422],
      [{ channel: 'fax', to: '123456' }, 422],
    ]) {
      assert.equal((await kyc(`/${made.check_id}/deliver`, body)).status, status, JSON.stringify(body));
    }
    // Only users with the identity-checks component see them.
    assert.equal((await as('ada@acme.test')('/api/kyc/checks')).status, 403);
    await sim.control('PUT', '/control/workspaces/acme/identity-checks', { enabled: false });
    assert.equal((await kyc('', request)).json.code, 'kyc_disabled');
  });

  test('a check’s channel is for its workspace, the owner channel for the own tenant only, and both hear the provider', async () => {
    const { check_id: id } = (await kyc('', request)).json;
    const auth = (who, channel) => who('/broadcasting/auth', { method: 'POST', body: { socket_id: '1.2', channel_name: channel } });
    assert.equal((await auth(grace(), `private-kyc.check.${id}`)).status, 200);
    assert.equal((await auth(grace(), 'private-kyc.check.kyc-999')).status, 403);
    assert.equal((await auth(grace(), 'private-kyc.owner.tenant.acme_test')).status, 200);
    assert.equal((await auth(grace(), 'private-kyc.owner.tenant.globex_test')).status, 403);
    assert.equal((await auth(as('gunnar@globex.test', 'globex'), `private-kyc.check.${id}`)).status, 403);

    const client = await pusherClient(sim, { token: user(sim, 'acme', 'grace@acme.test').token });
    try {
      await client.next('connected');
      for (const channel of [`private-kyc.check.${id}`, 'private-kyc.owner.tenant.acme_test']) {
        client.subscribe(channel);
        await client.next('subscribed', (r) => r.channel === channel);
      }
      await sim.control('POST', `/control/workspaces/acme/identity-checks/${id}/submitted`);
      const submitted = await client.next('event', (r) => r.event === 'KycCheckSubmitted');
      assert.deepEqual([submitted.channel, submitted.data.status], [`private-kyc.check.${id}`, 'processing']);
      await sim.control('POST', `/control/workspaces/acme/identity-checks/${id}/verified`);
      const done = [
        await client.next('event', (r) => r.event === 'KycCheckCompleted'),
        await client.next('event', (r) => r.event === 'KycCheckCompleted'),
      ];
      assert.deepEqual(done.map((e) => e.channel).sort(), [`private-kyc.check.${id}`, 'private-kyc.owner.tenant.acme_test']);
      assert.deepEqual(done[0].data, { check_id: id, party_ref: 'supplier:77', status: 'verified' });
    } finally {
      await client.stop();
    }
  });
});
