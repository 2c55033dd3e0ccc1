// The simulated platform: workspaces with their people, area state, bearer
// tokens and the realtime app of each workspace. Every secret is made here,
// per run.
import { randomBytes, timingSafeEqual } from 'node:crypto';
import { FIXTURES } from './fixtures/index.mjs';
import { WORKSPACES } from './fixtures/workspaces.mjs';

const randomToken = () => randomBytes(32).toString('base64url');

export function safeEqual(a, b) {
  const x = Buffer.from(String(a));
  const y = Buffer.from(String(b));
  return x.length === y.length && timingSafeEqual(x, y);
}

/** Bearer tokens of all workspaces; a token names one user of one workspace. */
export class TokenStore {
  #tokens = new Map();

  mint(workspace, user) {
    const token = randomToken();
    this.#tokens.set(token, { workspace, user, revoked: false });
    return token;
  }

  /** The live grant of a token, or null when unknown or revoked. */
  lookup(token) {
    const grant = token ? this.#tokens.get(token) : undefined;
    return grant && !grant.revoked ? grant : null;
  }

  revoke(token) {
    const grant = this.#tokens.get(token);
    if (grant) grant.revoked = true;
  }
}

function makeWorkspace(seed) {
  const users = seed.users.map((u) => ({
    has_god_mode: false,
    is_master_user: false,
    is_super_admin: false,
    role: 'member',
    social_provider: null,
    avatar_url: null,
    email_verified_at: '2024-01-15T09:00:00.000000Z',
    ...structuredClone(u),
    password: randomBytes(9).toString('base64url'),
    // The six digits the user's authenticator would show, fixed for the run.
    authenticatorCode: String(randomBytes(4).readUInt32BE() % 1_000_000).padStart(6, '0'),
  }));
  const workspace = {
    slug: seed.slug,
    tenant: structuredClone(seed.tenant),
    users,
    // Realtime application of this workspace (Pusher key and signing secret).
    app: { key: randomBytes(10).toString('hex'), secret: randomBytes(32).toString('hex') },
    domain: null, // set once its listener has a port
    origin: null,
    store: {},
  };
  for (const [area, module] of Object.entries(FIXTURES)) workspace.store[area] = module.seed(workspace);
  return workspace;
}

export function buildWorld(seeds = WORKSPACES) {
  const tokens = new TokenStore();
  const workspaces = seeds.map(makeWorkspace);
  // Every seeded user starts with one token so suites can skip the sign-in page.
  const initialTokens = new Map();
  for (const ws of workspaces) for (const user of ws.users) initialTokens.set(user, tokens.mint(ws, user));

  const findWorkspace = (ref) => workspaces.find((ws) => ref === ws.slug || ref === ws.tenant.id || ref === ws.domain) ?? null;

  return { workspaces, tokens, initialTokens, findWorkspace };
}

/** The user record as the server sends it: no password. */
export function publicUser(user) {
  const { password: _password, authenticatorCode: _code, ...rest } = user;
  return rest;
}
