// The signed-in user's second factors: the method, the agent guard, the
// authenticator (RFC 6238 against a secret made for this run), recovery codes,
// passkey registration checked as a relying party would, and the voice PIN.
// Password-protected calls take the user's password; with step-up switched on,
// the calls that weaken the second factor demand a fresh authenticator step-up.
import { createHash, createHmac, randomBytes } from 'node:crypto';
import QRCode from 'qrcode';
import { ApiError, invalid, notFound } from '../http.mjs';
import { safeEqual } from '../world.mjs';
import { spendStepUp } from './tasks.mjs';

const METHODS = ['email_otp', 'totp', 'passkey'];
const BASE32 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
const STEP_SECONDS = 30;
const CHALLENGE_MS = 5 * 60_000;

function base32(bytes) {
  let bits = 0;
  let value = 0;
  let out = '';
  for (const byte of bytes) {
    value = (value << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      out += BASE32[(value >>> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) out += BASE32[(value << (5 - bits)) & 31];
  return out;
}

function unbase32(text) {
  let bits = 0;
  let value = 0;
  const out = [];
  for (const char of text.replace(/=+$/, '').toUpperCase()) {
    const index = BASE32.indexOf(char);
    if (index < 0) throw new Error('not base32');
    value = (value << 5) | index;
    bits += 5;
    if (bits >= 8) {
      out.push((value >>> (bits - 8)) & 255);
      bits -= 8;
    }
  }
  return Buffer.from(out);
}

/** The 6-digit code of a base32 secret for a 30-second step (SHA-1). */
export function totpCode(secret, step) {
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(step));
  const mac = createHmac('sha1', unbase32(secret)).update(counter).digest();
  const offset = mac[mac.length - 1] & 15;
  return String((mac.readUInt32BE(offset) & 0x7fffffff) % 1_000_000).padStart(6, '0');
}

function totpAccepts(secret, code, now = Date.now()) {
  if (!/^\d{6}$/.test(code)) return false;
  const step = Math.floor(now / 1000 / STEP_SECONDS);
  return [step - 1, step, step + 1].some((s) => safeEqual(totpCode(secret, s), code));
}

const recoveryCode = () => {
  const chars = base32(randomBytes(5));
  return `${chars.slice(0, 4)}-${chars.slice(4, 8)}`;
};
const freshCodes = () => Array.from({ length: 8 }, recoveryCode);

// A minimal CBOR reader: enough for an attestation object and its COSE key.
function readCbor(bytes, at = 0) {
  const head = bytes[at];
  const major = head >> 5;
  const info = head & 31;
  let pos = at + 1;
  let length = info;
  const extra = { 24: 1, 25: 2, 26: 4 }[info] ?? 0;
  if (info > 26) throw new Error('unsupported CBOR length');
  if (extra) length = bytes.readUIntBE(pos, extra);
  pos += extra;
  switch (major) {
    case 0:
      return { value: length, end: pos };
    case 1:
      return { value: -1 - length, end: pos };
    case 2:
      return { value: bytes.subarray(pos, pos + length), end: pos + length };
    case 3:
      return { value: bytes.subarray(pos, pos + length).toString('utf8'), end: pos + length };
    case 4: {
      const list = [];
      for (let i = 0; i < length; i++) {
        const item = readCbor(bytes, pos);
        list.push(item.value);
        pos = item.end;
      }
      return { value: list, end: pos };
    }
    case 5: {
      const map = new Map();
      for (let i = 0; i < length; i++) {
        const key = readCbor(bytes, pos);
        const item = readCbor(bytes, key.end);
        map.set(key.value, item.value);
        pos = item.end;
      }
      return { value: map, end: pos };
    }
    case 7:
      if (info === 20 || info === 21) return { value: info === 21, end: pos };
      if (info === 22) return { value: null, end: pos };
      throw new Error('unsupported CBOR simple value');
    default:
      throw new Error('unsupported CBOR type');
  }
}

const B64URL = /^[A-Za-z0-9_-]+$/;
const fromB64url = (value, what) => {
  if (typeof value !== 'string' || !B64URL.test(value)) throw invalid({ [what]: ['Must be base64url without padding.'] });
  return Buffer.from(value, 'base64url');
};
const refused = (message) => new ApiError(422, { message });

/** Checks a registration answer against the pending challenge; the credential id on success. */
function checkRegistration(ctx, pending, body) {
  if (body.type !== 'public-key') throw refused('The credential type must be public-key.');
  const rawId = fromB64url(body.rawId, 'rawId');
  if (body.id !== body.rawId) throw refused('The credential id does not match rawId.');
  const response = body.response && typeof body.response === 'object' ? body.response : {};
  let client;
  try {
    client = JSON.parse(fromB64url(response.clientDataJSON, 'response.clientDataJSON').toString('utf8'));
  } catch (error) {
    if (error instanceof ApiError) throw error;
    throw refused('clientDataJSON is not JSON.');
  }
  if (client.type !== 'webauthn.create') throw refused('clientDataJSON is not a registration.');
  if (client.challenge !== pending.challenge) throw refused('The challenge does not match.');
  if (!ctx.sim.cors.isAllowed(client.origin)) throw refused('The origin is not allowed.');
  let attestation;
  try {
    attestation = readCbor(fromB64url(response.attestationObject, 'response.attestationObject')).value;
  } catch (error) {
    if (error instanceof ApiError) throw error;
    throw refused('The attestation object cannot be read.');
  }
  if (!(attestation instanceof Map) || attestation.get('fmt') !== 'none') throw refused('Only attestation "none" is accepted.');
  const authData = attestation.get('authData');
  if (!Buffer.isBuffer(authData) || authData.length < 55) throw refused('The authenticator data is too short.');
  const rpIdHash = createHash('sha256').update(pending.rpId).digest();
  if (!authData.subarray(0, 32).equals(rpIdHash)) throw refused('The relying party does not match.');
  const flags = authData[32];
  if (!(flags & 0x01)) throw refused('The user was not present.');
  if (!(flags & 0x40)) throw refused('No credential in the authenticator data.');
  const idLength = authData.readUInt16BE(53);
  const credentialId = authData.subarray(55, 55 + idLength);
  if (!credentialId.equals(rawId)) throw refused('The credential id does not match the authenticator data.');
  return rawId.toString('base64url');
}

function recordOf(ctx, user = ctx.user) {
  const security = ctx.store('security');
  let record = security.records.get(user.id);
  if (!record) {
    record = {
      two_factor_method: 'email_otp',
      totp_enabled: false,
      totp_confirmed_at: null,
      totp_secret: null,
      pending_secret: null,
      require_authenticator_for_agents: true,
      passkeys: [],
      recovery_codes: [],
      challenges: [],
    };
    security.records.set(user.id, record);
  }
  return record;
}

export { recordOf as securityRecordOf, describe as describeSecurity };

function describe(ctx, record) {
  const security = ctx.store('security');
  const voice = security.voice[ctx.user.id] ?? { voice_account_id: null, voice_pin: null, voice_pin_locked_at: null };
  return {
    two_factor_method: record.two_factor_method,
    totp_enabled: record.totp_enabled,
    totp_confirmed_at: record.totp_confirmed_at,
    require_authenticator_for_agents: record.require_authenticator_for_agents,
    passkeys_enabled: record.passkeys.length > 0,
    passkeys: record.passkeys.map(({ id, name, created }) => ({ id, name, created })),
    tenant_policy: security.tenantPolicy,
    allowed_methods: [...security.allowedMethods],
    ...voice,
  };
}

function checkPassword(ctx) {
  if (typeof ctx.body?.password !== 'string' || !safeEqual(ctx.body.password, ctx.user.password)) throw refused('Invalid password');
}

function needStepUp(ctx) {
  if (!ctx.store('security').stepUp) return;
  if (!spendStepUp(ctx.user, ctx.body?.step_up_token)) {
    throw new ApiError(422, { message: 'Confirm with your authenticator to change this.', requires_step_up: true });
  }
}

function qrMarkup(ctx, secret) {
  const label = encodeURIComponent(`Vask:${ctx.user.email}`);
  const uri = `otpauth://totp/${label}?secret=${secret}&issuer=Vask&algorithm=SHA1&digits=6&period=30`;
  return QRCode.toString(uri, { type: 'svg', margin: 1 }).then((svg) =>
    ctx.store('security').hostileQr
      ? svg
          .replace('<svg ', '<svg onload="window.__q=1" ')
          .replace(
            '</svg>',
            '<script>window.__q=2</script><foreignObject width="10" height="10"><div xmlns="http://www.w3.org/1999/xhtml" onclick="window.__q=3">x</div></foreignObject><image href="https://evil.test/pixel.png" width="1" height="1"/></svg>',
          )
      : svg,
  );
}

const codesAnswer = (codes) => ({ recovery_codes: codes.map((code) => ({ code })) });

export function register({ router }) {
  router.get('/api/user/security', (ctx) => describe(ctx, recordOf(ctx)));

  router.put('/api/user/security/method', (ctx) => {
    const record = recordOf(ctx);
    const method = ctx.body?.method;
    if (!METHODS.includes(method) || !ctx.store('security').allowedMethods.includes(method)) {
      throw invalid({ method: ['The selected method is not allowed.'] });
    }
    if (method === 'totp' && !record.totp_enabled) throw refused('Set up the authenticator first.');
    if (method === 'passkey' && record.passkeys.length === 0) throw refused('Register a passkey first.');
    if (method !== record.two_factor_method) needStepUp(ctx);
    record.two_factor_method = method;
    return { two_factor_method: method };
  });

  router.put('/api/user/security/agent-guard', (ctx) => {
    const record = recordOf(ctx);
    if (typeof ctx.body?.enabled !== 'boolean') throw invalid({ enabled: ['Must be true or false.'] });
    if (!ctx.body.enabled && record.require_authenticator_for_agents) needStepUp(ctx);
    record.require_authenticator_for_agents = ctx.body.enabled;
    return { require_authenticator_for_agents: record.require_authenticator_for_agents };
  });

  router.post('/api/user/security/totp/prepare', async (ctx) => {
    const record = recordOf(ctx);
    const secret = base32(randomBytes(20));
    record.pending_secret = secret;
    return { qr_code: await qrMarkup(ctx, secret), secret };
  });

  router.post('/api/user/security/totp/confirm', (ctx) => {
    const record = recordOf(ctx);
    const code = typeof ctx.body?.code === 'string' ? ctx.body.code.trim() : '';
    if (!record.pending_secret) throw refused('Start the authenticator set-up first.');
    const fixed = ctx.store('security').fixedTotpCode;
    if (!(fixed && safeEqual(code, fixed)) && !totpAccepts(record.pending_secret, code)) throw refused('The code is not valid.');
    record.totp_secret = record.pending_secret;
    record.pending_secret = null;
    record.totp_enabled = true;
    record.totp_confirmed_at = new Date().toISOString();
    record.recovery_codes = freshCodes();
    return codesAnswer(record.recovery_codes);
  });

  router.delete('/api/user/security/totp', (ctx) => {
    const record = recordOf(ctx);
    checkPassword(ctx);
    Object.assign(record, { totp_enabled: false, totp_confirmed_at: null, totp_secret: null, recovery_codes: [] });
    if (record.two_factor_method === 'totp') record.two_factor_method = 'email_otp';
    return { two_factor_method: record.two_factor_method };
  });

  // Codes are made anew on every call; old ones stop working.
  router.post('/api/user/security/recovery-codes', (ctx) => {
    const record = recordOf(ctx);
    checkPassword(ctx);
    if (!record.totp_enabled) throw refused('The authenticator is not set up.');
    record.recovery_codes = freshCodes();
    return codesAnswer(record.recovery_codes);
  });

  router.get('/api/passkeys/register/options', (ctx) => {
    const record = recordOf(ctx);
    const rpId = ctx.store('security').rpId;
    const challenge = randomBytes(32).toString('base64url');
    const now = Date.now();
    record.challenges = record.challenges.filter((c) => c.expires > now);
    record.challenges.push({ challenge, rpId, expires: now + CHALLENGE_MS });
    return {
      challenge,
      rp: { id: rpId, name: 'Vask' },
      user: { id: Buffer.from(`user-${ctx.user.id}`).toString('base64url'), name: ctx.user.email, displayName: ctx.user.name },
      pubKeyCredParams: [
        { type: 'public-key', alg: -7 },
        { type: 'public-key', alg: -257 },
      ],
      timeout: 60_000,
      attestation: 'none',
      authenticatorSelection: { residentKey: 'preferred', userVerification: 'preferred' },
      excludeCredentials: record.passkeys.map((p) => ({ type: 'public-key', id: p.credential_id })),
    };
  });

  router.post('/api/passkeys/register', (ctx) => {
    const record = recordOf(ctx);
    const body = ctx.body ?? {};
    let clientChallenge = null;
    try {
      clientChallenge = JSON.parse(Buffer.from(String(body.response?.clientDataJSON ?? ''), 'base64url').toString('utf8')).challenge;
    } catch {
      // checkRegistration names what is wrong
    }
    const now = Date.now();
    const pending = record.challenges.find((c) => c.challenge === clientChallenge && c.expires > now);
    if (!pending) throw refused('The registration challenge is unknown or has expired.');
    // A challenge serves one attempt, good or bad.
    record.challenges = record.challenges.filter((c) => c !== pending);
    const credentialId = checkRegistration(ctx, pending, body);
    if (record.passkeys.some((p) => p.credential_id === credentialId)) throw refused('This passkey is already registered.');
    const name = typeof body.name === 'string' && body.name.trim() ? body.name.trim().slice(0, 100) : 'Passkey';
    const id = `pk-${ctx.store('security').nextPasskey++}`;
    record.passkeys.push({ id, name, created: new Date().toISOString(), credential_id: credentialId });
    return { success: true, id };
  });

  const passkeyOf = (ctx) => {
    const passkey = recordOf(ctx).passkeys.find((p) => p.id === ctx.params.id);
    if (!passkey) throw notFound('No such passkey.');
    return passkey;
  };
  router.put('/api/passkeys/:id', (ctx) => {
    const passkey = passkeyOf(ctx);
    const name = typeof ctx.body?.name === 'string' ? ctx.body.name.trim() : '';
    if (!name) throw invalid({ name: ['The name field is required.'] });
    passkey.name = name.slice(0, 100);
    return { success: true };
  });
  router.delete('/api/passkeys/:id', (ctx) => {
    const passkey = passkeyOf(ctx);
    needStepUp(ctx);
    const record = recordOf(ctx);
    record.passkeys = record.passkeys.filter((p) => p !== passkey);
    return { success: true };
  });

  router.post('/api/user/security/voice-unlock', (ctx) => {
    const voice = ctx.store('security').voice[ctx.user.id];
    if (!voice) throw notFound('No voice identity.');
    voice.voice_pin_locked_at = null;
    return { success: true };
  });
}

const SWITCHES = ['allowed_methods', 'tenant_policy', 'hostile_qr', 'rp_id', 'step_up', 'fixed_totp_code'];
const RECORD_FIELDS = ['two_factor_method', 'totp_enabled', 'require_authenticator_for_agents', 'passkeys', 'voice'];

export function control({ router, workspace, object, ControlError }) {
  // The workspace's policy and the test switches.
  router.put('/control/workspaces/:workspace/security', (ctx) => {
    const security = workspace(ctx.params.workspace).store.security;
    const fields = object(ctx.body);
    const unknown = Object.keys(fields).filter((k) => !SWITCHES.includes(k));
    if (unknown.length > 0) throw new ControlError(`security may only change ${SWITCHES.join(', ')}`);
    if ('allowed_methods' in fields) {
      if (!Array.isArray(fields.allowed_methods) || !fields.allowed_methods.every((m) => METHODS.includes(m))) {
        throw new ControlError(`allowed_methods must list some of ${METHODS.join(', ')}`);
      }
      security.allowedMethods = [...fields.allowed_methods];
    }
    if ('tenant_policy' in fields) security.tenantPolicy = structuredClone(fields.tenant_policy);
    if ('hostile_qr' in fields) security.hostileQr = fields.hostile_qr === true;
    if ('rp_id' in fields) security.rpId = String(fields.rp_id);
    if ('step_up' in fields) security.stepUp = fields.step_up === true;
    // A set-up confirmed by a known code, for tests that cannot read the key.
    if ('fixed_totp_code' in fields) security.fixedTotpCode = typeof fields.fixed_totp_code === 'string' ? fields.fixed_totp_code : null;
    return { allowed_methods: security.allowedMethods, hostile_qr: security.hostileQr, rp_id: security.rpId, step_up: security.stepUp };
  });

  // One user's record as a test arranges it; passkeys get made-up credential ids.
  // The answer carries the authenticator secrets, for a test to compute codes.
  router.patch('/control/workspaces/:workspace/security/users/:id', (ctx) => {
    const ws = workspace(ctx.params.workspace);
    const user = ws.users.find((u) => String(u.id) === ctx.params.id);
    if (!user) throw new ControlError('no such user');
    const fields = object(ctx.body);
    const unknown = Object.keys(fields).filter((k) => !RECORD_FIELDS.includes(k));
    if (unknown.length > 0) throw new ControlError(`a security record may only change ${RECORD_FIELDS.join(', ')}`);
    const record = recordOf({ store: (area) => ws.store[area], user });
    const { voice, passkeys, ...plain } = fields;
    Object.assign(record, plain);
    if (passkeys !== undefined) {
      if (!Array.isArray(passkeys)) throw new ControlError('passkeys must be a list');
      record.passkeys = passkeys.map((p) => ({
        id: `pk-${ws.store.security.nextPasskey++}`,
        name: String(p.name ?? 'Passkey'),
        created: p.created ?? '2026-01-05T09:00:00Z',
        credential_id: randomBytes(16).toString('base64url'),
      }));
    }
    if (voice !== undefined) ws.store.security.voice[user.id] = { ...(ws.store.security.voice[user.id] ?? {}), ...object(voice) };
    return { pending_secret: record.pending_secret, totp_secret: record.totp_secret, passkeys: record.passkeys.map((p) => p.id) };
  });
}
