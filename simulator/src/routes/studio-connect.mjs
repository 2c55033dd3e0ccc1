// The extension studio's agent connection: credentials with an expiry, the
// connection check with its verdict, the last time an outside client was
// seen, and the permission reset, under the developer base. The workspace
// base shares quick-setup, test and reset with the outside-agent routes;
// only its last-seen lives here. What the check answers is set through
// /control/studio-connect.
import { randomBytes } from 'node:crypto';
import { WORKSPACE_TOOLS } from '../fixtures/mcp.mjs';

const DAY = 86_400_000;
const MCP_PATH = '/mcp/v1';
const VERDICTS = [
  'ok',
  'permission_allowlist_excludes_every_tool',
  'developer_gate_excludes_every_remaining_tool',
  'no_tool_definitions_registered',
  'unknown_zero_cause',
];

/** The check's settings of one workspace, kept with its MCP state. */
export const connectState = (mcp) => (mcp.studioConnect ??= { expiresInDays: 20, verdict: null, lastSeenSeconds: null });

export const expiresAt = (mcp) => new Date(Date.now() + connectState(mcp).expiresInDays * DAY).toISOString();

const zeroTools = (verdict) => ({
  connected: true,
  tool_count: 0,
  error: null,
  diagnostics: { verdict, permission_list_size: 3, registered_tools: WORKSPACE_TOOLS.length },
});

/** The answer of a check whose verdict was set, or null for the real one. */
export function forcedCheck(mcp) {
  const { verdict } = connectState(mcp);
  return verdict === null || verdict === 'ok' ? null : zeroTools(verdict);
}

export function resetPermissions(mcp) {
  mcp.allowlistNone = false;
  const state = connectState(mcp);
  if (state.verdict === 'permission_allowlist_excludes_every_tool') state.verdict = null;
}

function lastSeen(mcp) {
  const { lastSeenSeconds } = connectState(mcp);
  return lastSeenSeconds === null
    ? { ever_seen: false, at: null }
    : { ever_seen: true, at: new Date(Date.now() - lastSeenSeconds * 1000).toISOString() };
}

const developerKey = (userId) => `developer:${userId}`;

export function register({ router }) {
  const mcp = (ctx) => ctx.store('mcp');

  router.post('/api/developer/mcp/quick-setup', (ctx) => {
    const store = mcp(ctx);
    const credential = {
      userId: ctx.user.id,
      mode: 'build',
      siteId: null,
      token: `vmcp_${randomBytes(24).toString('base64url')}`,
      api_key: `vk_${randomBytes(18).toString('hex')}`,
    };
    store.credentials.set(developerKey(ctx.user.id), credential);
    return {
      data: {
        mcp_url: `${ctx.workspace.origin}${MCP_PATH}`,
        token: credential.token,
        api_key: credential.api_key,
        expires_at: expiresAt(store),
      },
    };
  });

  router.post('/api/developer/mcp/test', (ctx) => {
    const store = mcp(ctx);
    if (!store.credentials.has(developerKey(ctx.user.id))) {
      return { data: { connected: false, tool_count: 0, error: 'No credentials have been generated yet.' } };
    }
    const forced = forcedCheck(store);
    if (forced) return { data: forced };
    if (store.allowlistNone) {
      return { data: zeroTools('permission_allowlist_excludes_every_tool') };
    }
    return { data: { connected: true, tool_count: WORKSPACE_TOOLS.length, error: null, diagnostics: { verdict: 'ok' } } };
  });

  router.post('/api/developer/mcp/reset-permissions', (ctx) => {
    resetPermissions(mcp(ctx));
    return { success: true };
  });

  router.get('/api/developer/mcp/last-seen', (ctx) => ({ data: lastSeen(mcp(ctx)) }));
  router.get('/api/mcp/last-seen', (ctx) => ({ data: lastSeen(mcp(ctx)) }));
}

export function control({ router, ControlError, object, workspace }) {
  // {expires_in_days, verdict ("ok" or null for the real check), last_seen_seconds (null: never seen)}
  router.post('/control/studio-connect', (ctx) => {
    const input = object(ctx.body ?? {});
    const state = connectState(workspace(input.workspace).store.mcp);
    if ('expires_in_days' in input) {
      if (!Number.isFinite(input.expires_in_days)) throw new ControlError('expires_in_days must be a number');
      state.expiresInDays = input.expires_in_days;
    }
    if ('verdict' in input) {
      if (input.verdict !== null && (typeof input.verdict !== 'string' || !input.verdict))
        throw new ControlError('verdict must be a text or null');
      state.verdict = input.verdict;
    }
    if ('last_seen_seconds' in input) {
      if (input.last_seen_seconds !== null && !(Number.isFinite(input.last_seen_seconds) && input.last_seen_seconds >= 0)) {
        throw new ControlError('last_seen_seconds must be a number of seconds or null');
      }
      state.lastSeenSeconds = input.last_seen_seconds;
    }
    return { studioConnect: { ...state }, known_verdicts: VERDICTS };
  });
}
