// Tokens, API keys and webhook destinations: secrets only in the answers that
// create them, https reply addresses, who may revoke a token, the session's own
// bearer going with "every token", and the canned test deliveries.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
let ada;
let mia;
before(async () => {
  sim = await startSimulator();
  ada = user(sim, 'acme', 'ada@acme.test');
  mia = user(sim, 'acme', 'mia@acme.test');
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const as =
  (who) =>
  (path, opts = {}) =>
    call(sim, path, { token: who.token, ...opts });

describe('tokens', () => {
  test('the plain token is in the create answer only; the list names owners and pages by 10', async () => {
    const made = await as(ada)('/api/tokens', { method: 'POST', body: { name: 'CI', scopes: ['contacts:read'] } });
    const plain = made.json.data.plain_text_token;
    assert.match(plain, /^\d+\|[A-Za-z0-9_-]{40}$/);
    const listed = await as(ada)('/api/tokens?page=1&per_page=10');
    assert.ok(!listed.text.includes(plain.split('|')[1]));
    assert.deepEqual(listed.json.meta, { current_page: 1, last_page: 1, total: 4, per_page: 10 });
    assert.equal(listed.json.data.find((t) => t.name === 'Mia script').user_name, 'Mia Member');
  });

  for (const [what, body] of [
    ['no scope', { name: 'CI', scopes: [] }],
    ['an unknown scope', { name: 'CI', scopes: ['root'] }],
    ['no name', { name: ' ', scopes: ['*'] }],
  ]) {
    test(`a token with ${what} is refused`, async () => {
      assert.equal((await as(ada)('/api/tokens', { method: 'POST', body })).status, 422);
    });
  }

  test('a member revokes only their own token; an administrator any', async () => {
    assert.equal((await as(mia)('/api/tokens/1', { method: 'DELETE' })).status, 403);
    assert.equal((await as(mia)('/api/tokens/3', { method: 'DELETE' })).status, 200);
    assert.equal((await as(ada)('/api/tokens/2', { method: 'DELETE' })).status, 200);
  });

  // Sue's bearer is spent here and used nowhere else.
  test('revoking every token ends the session that asked', async () => {
    const sue = user(sim, 'acme', 'sue@acme.test');
    await as(sue)('/api/tokens', { method: 'POST', body: { name: 'Mine', scopes: ['files'] } });
    assert.equal((await as(sue)('/api/tokens', { method: 'DELETE' })).status, 200);
    assert.equal((await as(sue)('/api/user')).status, 401);
    const left = (await as(ada)('/api/tokens')).json.data;
    assert.deepEqual(
      left.map((t) => t.name),
      ['Zapier', 'Desk agent', 'Mia script'],
    );
  });
});

describe('API keys', () => {
  test('the key and its signing secret are in the create answer only', async () => {
    const made = (
      await as(ada)('/api/api-keys', {
        method: 'POST',
        body: {
          label: 'Bot',
          budget_usd_cents: 1000,
          budget_period: 'daily',
          response_url: 'https://x.test/r',
          auto_approve_tools: ['send_email'],
        },
      })
    ).json.data;
    assert.match(made.api_key, /^vk_live_[0-9a-f]{48}$/);
    assert.match(made.signing_secret, /^whsec_/);
    const listed = await as(ada)('/api/api-keys');
    assert.ok(!listed.text.includes(made.api_key) && !listed.text.includes(made.signing_secret));
    assert.equal(listed.json.data.find((k) => k.id === made.id).key_prefix, made.api_key.slice(0, 12));
  });

  for (const url of ['http://x.test/r', '/relative', 'javascript:alert(1)']) {
    test(`a reply address ${url} is refused`, async () => {
      assert.equal((await as(ada)('/api/api-keys', { method: 'POST', body: { response_url: url, auto_approve_tools: [] } })).status, 422);
    });
  }

  test('revoking all leaves every key revoked; the control plane can replace the list', async () => {
    await as(ada)('/api/api-keys', { method: 'DELETE' });
    assert.deepEqual([...new Set((await as(ada)('/api/api-keys')).json.data.map((k) => k.status))], ['revoked']);
    await sim.control('PUT', '/control/workspaces/acme/api-keys', { keys: Array.from({ length: 25 }, () => ({ status: 'revoked' })) });
    assert.equal((await as(ada)('/api/api-keys')).json.data.length, 25);
  });
});

describe('webhook destinations', () => {
  test('only https addresses; the signing secret only in the create answer', async () => {
    assert.equal(
      (
        await as(ada)('/api/webhook-destinations', {
          method: 'POST',
          body: { label: 'A', type: 'generic', url: 'http://x.test', enabled: true },
        })
      ).status,
      422,
    );
    const made = (
      await as(ada)('/api/webhook-destinations', {
        method: 'POST',
        body: { label: 'A', type: 'generic', url: 'https://x.test/h', enabled: true },
      })
    ).json.data;
    assert.match(made.signing_secret, /^whsec_/);
    assert.ok(!(await as(ada)('/api/webhook-destinations')).text.includes(made.signing_secret));
  });

  test('a test answers what the control plane set; deliveries are fixture rows', async () => {
    assert.deepEqual((await as(ada)('/api/webhook-destinations/1/test', { method: 'POST' })).json.data, {
      status: 'success',
      status_code: 200,
    });
    await sim.control('PUT', '/control/workspaces/acme/webhook-test', { answer: { status: 'failed' } });
    assert.deepEqual((await as(ada)('/api/webhook-destinations/1/test', { method: 'POST' })).json.data, { status: 'failed' });
    assert.deepEqual(
      (await as(ada)('/api/webhook-destinations/1/deliveries')).json.data.map((d) => d.status),
      ['success', 'failed'],
    );
  });
});
