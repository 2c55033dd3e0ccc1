// The workspace's own MCP server for outside AI clients, and the calls the
// connection settings make. Credentials are minted here; a new quick setup
// replaces the caller's pair for that mode (or site), so the old pair stops
// working at once. Both headers must match, compared in constant time.
import { randomBytes } from 'node:crypto';
import { ApiError } from '../http.mjs';
import { AUTH, Reply } from '../router.mjs';
import { safeEqual } from '../world.mjs';
import { WORKSPACE_TOOLS } from '../fixtures/mcp.mjs';
import { expiresAt, forcedCheck, resetPermissions } from './studio-connect.mjs';

const MODES = ['agent', 'build'];
const MCP_PATH = '/mcp/v1';

const keyOf = (userId, { mode, siteId }) => (siteId ? `site:${siteId}:${userId}` : `${mode}:${userId}`);

/** The tools a credential sees: site credentials only the site family. */
const visibleTools = (store, credential) =>
  store.allowlistNone ? [] : WORKSPACE_TOOLS.filter((t) => !credential.siteId || t.family === 'site');

function findCredential(store, token, apiKey) {
  let found = null;
  // Every pair is compared, so the time taken says nothing about which one matched.
  for (const credential of store.credentials.values()) {
    const tokenOk = safeEqual(token, credential.token);
    const keyOk = safeEqual(apiKey, credential.api_key);
    if (tokenOk && keyOk) found = credential;
  }
  return found;
}

const rpcResult = (id, result) => ({ jsonrpc: '2.0', id: id ?? null, result });
const rpcError = (id, code, message) => ({ jsonrpc: '2.0', id: id ?? null, error: { code, message } });

function answerRpc(store, credential, body) {
  const { id, method, params } = body ?? {};
  if (method === 'initialize')
    return rpcResult(id, {
      protocolVersion: '2025-03-26',
      capabilities: { tools: {} },
      serverInfo: { name: 'vask-sim', version: '1.0.0' },
    });
  if (method === 'tools/list') {
    const tools = visibleTools(store, credential).map(({ name, description }) => ({ name, description, inputSchema: { type: 'object' } }));
    return rpcResult(id, { tools });
  }
  if (method === 'tools/call') {
    const tool = visibleTools(store, credential).find((t) => t.name === params?.name);
    if (!tool) return rpcError(id, -32602, `Unknown tool: ${params?.name}`);
    if (tool.name === 'contact.search') return rpcResult(id, { content: [{ type: 'text', text: 'Ada Lovelace <ada@example.test>' }] });
    return rpcResult(id, { content: [{ type: 'text', text: `${tool.name}: done` }] });
  }
  return rpcError(id, -32601, 'Method not found');
}

export function register({ router }) {
  const mcp = (ctx) => ctx.store('mcp');

  router.post('/api/mcp/quick-setup', (ctx) => {
    const store = mcp(ctx);
    const siteId = ctx.body.site_id === undefined || ctx.body.site_id === null ? null : String(ctx.body.site_id);
    const mode = ctx.body.mode ?? 'agent';
    if (!MODES.includes(mode)) throw new ApiError(422, { message: 'The mode is not valid.', error: 'The mode is not valid.' });
    const credential = {
      userId: ctx.user.id,
      mode,
      siteId,
      token: `vmcp_${randomBytes(24).toString('base64url')}`,
      api_key: `vk_${randomBytes(18).toString('hex')}`,
    };
    store.credentials.set(keyOf(ctx.user.id, { mode, siteId }), credential);
    return {
      data: {
        mcp_url: `${ctx.workspace.origin}${MCP_PATH}`,
        token: credential.token,
        api_key: credential.api_key,
        expires_at: expiresAt(store),
      },
    };
  });

  router.post('/api/mcp/test', (ctx) => {
    const store = mcp(ctx);
    // the workspace's studio checks the build pair it issued
    const credential =
      store.credentials.get(keyOf(ctx.user.id, { mode: 'agent' })) ?? store.credentials.get(keyOf(ctx.user.id, { mode: 'build' }));
    if (!credential) return { data: { connected: false, tool_count: 0, error: 'No credentials have been generated yet.' } };
    const forced = forcedCheck(store);
    if (forced) return { data: forced };
    const tools = visibleTools(store, credential);
    if (tools.length === 0) {
      return {
        data: {
          connected: true,
          tool_count: 0,
          error: null,
          diagnostics: {
            verdict: 'permission_allowlist_excludes_every_tool',
            permission_list_size: 3,
            registered_tools: WORKSPACE_TOOLS.length,
          },
        },
      };
    }
    return { data: { connected: true, tool_count: tools.length, error: null, diagnostics: { verdict: 'ok' } } };
  });

  router.post('/api/mcp/reset-permissions', (ctx) => {
    resetPermissions(mcp(ctx));
    return { success: true };
  });

  const reference = () => ({ tools: WORKSPACE_TOOLS.map((t) => ({ ...t })) });
  router.get('/api/mcp/tools', reference);
  router.get('/api/network/mcp-tools', reference);

  // Outside clients call this with their own credentials, not a session bearer.
  router.post(
    MCP_PATH,
    (ctx) => {
      const store = mcp(ctx);
      const token = /^Bearer\s+(\S+)\s*$/i.exec(String(ctx.req.headers.authorization ?? ''))?.[1] ?? '';
      const apiKey = String(ctx.req.headers['x-api-key'] ?? '');
      const credential = findCredential(store, token, apiKey);
      if (!credential) return Reply.json(401, { error: 'Invalid MCP credentials.' });
      if (ctx.body?.method === 'notifications/initialized') return Reply.json(202, null);
      return Reply.json(200, answerRpc(store, credential, ctx.body));
    },
    { auth: AUTH.NONE },
  );
}
