// Second factors: the authenticator's codes and the calls they unlock, the
// password-protected calls (a DELETE with a body included), passkey
// registration checked as a relying party does, step-up demands and the voice PIN.
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { totpCode } from '../src/routes/security.mjs';
import { call, user } from '../test-support/helpers.mjs';
import { totp } from '../test-support/totp.mjs';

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
const ORIGIN = 'http://localhost:5174';

async function enableTotp(who) {
  const prepared = await as(who)('/api/user/security/totp/prepare', { method: 'POST' });
  const confirmed = await as(who)('/api/user/security/totp/confirm', { method: 'POST', body: { code: totp(prepared.json.secret) } });
  assert.equal(confirmed.status, 200);
  return { secret: prepared.json.secret, codes: confirmed.json.recovery_codes };
}

describe('the authenticator', () => {
  test('codes follow RFC 6238 (its SHA-1 vector)', () => {
    const secret = 'GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ'; // "12345678901234567890"
    assert.equal(totpCode(secret, 1), '287082');
    assert.equal(totp(secret, 59_000), '287082');
    assert.equal(totpCode(secret, Math.floor(1111111109 / 30)), '081804');
  });

  test('a new user starts on e-mail codes with every method allowed', async () => {
    const record = (await as(ada)('/api/user/security')).json;
    assert.equal(record.two_factor_method, 'email_otp');
    assert.equal(record.totp_enabled, false);
    assert.equal(record.require_authenticator_for_agents, true);
    assert.deepEqual(record.allowed_methods, ['email_otp', 'totp', 'passkey']);
    assert.deepEqual(record.passkeys, []);
  });

  test('prepare gives a base32 secret and an SVG QR; a code one step off is accepted, two steps off is not', async () => {
    const prepared = (await as(ada)('/api/user/security/totp/prepare', { method: 'POST' })).json;
    assert.match(prepared.secret, /^[A-Z2-7]{32}$/);
    assert.match(prepared.qr_code, /^<svg [^>]*>/);
    assert.doesNotMatch(prepared.qr_code, /onload|<script/);
    const confirm = (code) => as(ada)('/api/user/security/totp/confirm', { method: 'POST', body: { code } });
    const far = await confirm(totp(prepared.secret, Date.now(), 3));
    assert.deepEqual([far.status, far.json.message], [422, 'The code is not valid.']);
    const near = await confirm(totp(prepared.secret, Date.now(), -1));
    assert.equal(near.status, 200);
    assert.equal(near.json.recovery_codes.length, 8);
    for (const { code } of near.json.recovery_codes) assert.match(code, /^[A-Z2-7]{4}-[A-Z2-7]{4}$/);
    assert.equal((await as(ada)('/api/user/security')).json.totp_enabled, true);
  });

  test('each prepare has its own secret, and the record never carries it or the codes', async () => {
    const first = (await as(ada)('/api/user/security/totp/prepare', { method: 'POST' })).json.secret;
    const second = (await as(ada)('/api/user/security/totp/prepare', { method: 'POST' })).json.secret;
    assert.notEqual(first, second);
    const { codes } = await enableTotp(ada);
    const text = (await as(ada)('/api/user/security')).text;
    assert.ok(!text.includes(second) && !codes.some(({ code }) => text.includes(code)));
  });

  test('the hostile QR switch sends live markup', async () => {
    await sim.control('PUT', '/control/workspaces/acme/security', { hostile_qr: true });
    const markup = (await as(ada)('/api/user/security/totp/prepare', { method: 'POST' })).json.qr_code;
    for (const bit of ['onload=', '<script>', '<foreignObject', 'href="https://evil.test/']) assert.ok(markup.includes(bit), bit);
  });

  test('the method needs its factor set up and allowed', async () => {
    const put = (method) => as(ada)('/api/user/security/method', { method: 'PUT', body: { method } });
    assert.equal((await put('totp')).status, 422);
    assert.equal((await put('sms')).status, 422);
    await enableTotp(ada);
    assert.deepEqual((await put('totp')).json, { two_factor_method: 'totp' });
    await sim.control('PUT', '/control/workspaces/acme/security', { allowed_methods: ['email_otp'] });
    assert.equal((await put('totp')).status, 422);
    assert.deepEqual((await as(ada)('/api/user/security')).json.allowed_methods, ['email_otp']);
  });
});

describe('password-protected calls', () => {
  for (const [what, method, path] of [
    ['removing the authenticator', 'DELETE', '/api/user/security/totp'],
    ['new recovery codes', 'POST', '/api/user/security/recovery-codes'],
  ]) {
    test(`${what} refuses a wrong or missing password with "Invalid password"`, async () => {
      await enableTotp(ada);
      for (const body of [{ password: 'wrong' }, {}]) {
        const answer = await as(ada)(path, { method, body });
        assert.deepEqual([answer.status, answer.json.message], [422, 'Invalid password']);
      }
    });
  }

  test('removing the authenticator reads the DELETE body and falls back to e-mail codes', async () => {
    await enableTotp(ada);
    await as(ada)('/api/user/security/method', { method: 'PUT', body: { method: 'totp' } });
    const answer = await as(ada)('/api/user/security/totp', { method: 'DELETE', body: { password: ada.password } });
    assert.deepEqual(answer.json, { two_factor_method: 'email_otp' });
    const logged = (await sim.control('GET', '/control/requests')).requests.find((r) => r.method === 'DELETE');
    assert.deepEqual(Object.keys(logged.body), ['password']);
    assert.equal((await as(ada)('/api/user/security')).json.totp_enabled, false);
  });

  test('new recovery codes replace the old ones', async () => {
    const { codes } = await enableTotp(ada);
    const again = (await as(ada)('/api/user/security/recovery-codes', { method: 'POST', body: { password: ada.password } })).json;
    assert.equal(again.recovery_codes.length, 8);
    assert.ok(!again.recovery_codes.some(({ code }) => codes.some((old) => old.code === code)));
  });
});

// A registration answer as an authenticator makes it, with parts a test may spoil.
function cbor(value) {
  const head = (major, n) =>
    n < 24
      ? Buffer.from([(major << 5) | n])
      : n < 256
        ? Buffer.from([(major << 5) | 24, n])
        : Buffer.from([(major << 5) | 25, n >> 8, n & 255]);
  if (Buffer.isBuffer(value)) return Buffer.concat([head(2, value.length), value]);
  if (typeof value === 'string') return Buffer.concat([head(3, Buffer.byteLength(value)), Buffer.from(value)]);
  if (typeof value === 'number') return value >= 0 ? head(0, value) : head(1, -1 - value);
  const entries = value instanceof Map ? [...value] : Object.entries(value);
  return Buffer.concat([head(5, entries.length), ...entries.flatMap(([k, v]) => [cbor(k), cbor(v)])]);
}

function credential(
  options,
  { type = 'webauthn.create', origin = ORIGIN, rpId = options.rp.id, flags = 0x41, fmt = 'none', otherId = false } = {},
) {
  const raw = randomBytes(16);
  const coseKey = cbor(
    new Map([
      [1, 2],
      [3, -7],
      [-1, 1],
      [-2, randomBytes(32)],
      [-3, randomBytes(32)],
    ]),
  );
  const id = otherId ? randomBytes(16) : raw;
  const authData = Buffer.concat([
    createHash('sha256').update(rpId).digest(),
    Buffer.from([flags, 0, 0, 0, 0]),
    Buffer.alloc(16),
    Buffer.from([0, id.length]),
    id,
    coseKey,
  ]);
  const clientData = Buffer.from(JSON.stringify({ type, challenge: options.challenge, origin }));
  return {
    id: raw.toString('base64url'),
    rawId: raw.toString('base64url'),
    type: 'public-key',
    response: {
      clientDataJSON: clientData.toString('base64url'),
      attestationObject: cbor({ fmt, attStmt: {}, authData }).toString('base64url'),
    },
    name: 'Laptop',
  };
}

describe('passkey registration', () => {
  const options = async () => (await as(ada)('/api/passkeys/register/options')).json;
  const register = (body) => as(ada)('/api/passkeys/register', { method: 'POST', body, origin: ORIGIN });

  test('a sound answer registers once; its challenge cannot serve again; the options then exclude it', async () => {
    const opts = await options();
    assert.equal(Buffer.from(opts.challenge, 'base64url').length, 32);
    assert.deepEqual(opts.rp, { id: 'localhost', name: 'Vask' });
    assert.equal(opts.attestation, 'none');
    const body = credential(opts);
    assert.equal((await register(body)).status, 200);
    const replay = await register(credential(opts));
    assert.deepEqual([replay.status, replay.json.message], [422, 'The registration challenge is unknown or has expired.']);
    const record = (await as(ada)('/api/user/security')).json;
    assert.equal(record.passkeys_enabled, true);
    assert.deepEqual(
      record.passkeys.map((p) => p.name),
      ['Laptop'],
    );
    assert.deepEqual((await options()).excludeCredentials, [{ type: 'public-key', id: body.rawId }]);
  });

  for (const [what, spoil, message] of [
    ['a sign-in answer', { type: 'webauthn.get' }, 'clientDataJSON is not a registration.'],
    ['a foreign origin', { origin: 'https://evil.test' }, 'The origin is not allowed.'],
    ['another relying party', { rpId: 'evil.test' }, 'The relying party does not match.'],
    ['no user presence', { flags: 0x40 }, 'The user was not present.'],
    ['a packed attestation', { fmt: 'packed' }, 'Only attestation "none" is accepted.'],
    ['a credential id other than rawId', { otherId: true }, 'The credential id does not match the authenticator data.'],
  ]) {
    test(`${what} is refused`, async () => {
      const answer = await register(credential(await options(), spoil));
      assert.deepEqual([answer.status, answer.json.message], [422, message]);
      assert.deepEqual((await as(ada)('/api/user/security')).json.passkeys, []);
    });
  }

  test('an expired challenge is refused', async (t) => {
    const opts = await options();
    t.mock.timers.enable({ apis: ['Date'], now: Date.now() + 5 * 60_000 + 1 });
    const answer = await register(credential(opts));
    t.mock.timers.reset();
    assert.equal(answer.status, 422);
  });

  test('the rp.id switch names a relying party the page is not on', async () => {
    await sim.control('PUT', '/control/workspaces/acme/security', { rp_id: 'evil.test' });
    assert.equal((await options()).rp.id, 'evil.test');
  });

  test('rename trims and needs a name; delete leaves passkeys_enabled as the rest say', async () => {
    const { passkeys } = await sim.control('PATCH', '/control/workspaces/acme/security/users/7', {
      passkeys: [{ name: 'A' }, { name: 'B' }],
    });
    assert.equal((await as(ada)(`/api/passkeys/${passkeys[0]}`, { method: 'PUT', body: { name: '  ' } })).status, 422);
    await as(ada)(`/api/passkeys/${passkeys[0]}`, { method: 'PUT', body: { name: '  Laptop ' } });
    assert.deepEqual(
      (await as(ada)('/api/user/security')).json.passkeys.map((p) => p.name),
      ['Laptop', 'B'],
    );
    for (const id of passkeys) assert.equal((await as(ada)(`/api/passkeys/${id}`, { method: 'DELETE' })).status, 200);
    assert.equal((await as(ada)('/api/user/security')).json.passkeys_enabled, false);
    assert.equal((await as(mia)(`/api/passkeys/${passkeys[0]}`, { method: 'DELETE' })).status, 404);
  });
});

describe('step-up and the voice PIN', () => {
  test('with step-up on, weakening calls demand it and take a fresh token once', async () => {
    await enableTotp(ada);
    await as(ada)('/api/user/security/method', { method: 'PUT', body: { method: 'totp' } });
    await sim.control('PUT', '/control/workspaces/acme/security', { step_up: true });
    const weaken = (token) =>
      as(ada)('/api/user/security/agent-guard', { method: 'PUT', body: { enabled: false, ...(token && { step_up_token: token }) } });
    const demanded = await weaken();
    assert.deepEqual([demanded.status, demanded.json.requires_step_up], [422, true]);
    const { step_up_token } = (await as(ada)('/api/user/security/step-up', { method: 'POST', body: { code: ada.authenticatorCode } })).json;
    assert.equal((await weaken(step_up_token)).status, 200);
    assert.equal(
      (await as(ada)('/api/user/security/agent-guard', { method: 'PUT', body: { enabled: true } })).status,
      200,
      'strengthening asks nothing',
    );
    assert.equal((await weaken(step_up_token)).status, 422, 'a token serves once');
  });

  test('a member sees their voice identity; unlocking clears the lock', async () => {
    await sim.control('PATCH', '/control/workspaces/acme/security/users/31', { voice: { voice_pin_locked_at: '2026-01-05T09:00:00Z' } });
    const record = (await as(mia)('/api/user/security')).json;
    assert.deepEqual([record.voice_account_id, record.voice_pin, record.voice_pin_locked_at], ['VA-031', '4821', '2026-01-05T09:00:00Z']);
    assert.equal((await as(mia)('/api/user/security/voice-unlock', { method: 'POST' })).status, 200);
    assert.equal((await as(mia)('/api/user/security')).json.voice_pin_locked_at, null);
    assert.equal((await as(ada)('/api/user/security/voice-unlock', { method: 'POST' })).status, 404);
  });
});
