// The MCP servers the workspace's agents use, and the loopback stand-ins
// they talk to: a fixture MCP server and a fake OAuth provider. OAuth
// secrets stay here: answers never carry `client_secret`, `access_token` or
// `refresh_token`, and `oauth_token` only says whether a token exists. A
// test connects only to this workspace's own fixture; any other address is
// refused, so nothing leaves the machine.
import { randomBytes } from 'node:crypto';
import { ApiError, invalid, notFound } from '../http.mjs';
import { AUTH, Reply } from '../router.mjs';
import { tenantKey } from '../realtime/channels.mjs';
import { FIXTURE_CAPABILITIES, FIXTURE_ENDPOINT } from '../fixtures/mcp.mjs';

const TRANSPORTS = ['streamable_http', 'sse'];
const AUTH_TYPES = ['none', 'api_key', 'bearer_token', 'oauth2', 'basic'];
const OAUTH_SECRETS = ['client_secret', 'access_token', 'refresh_token'];
const OAUTH_FIELDS = ['authorization_endpoint', 'token_endpoint', 'client_id', 'scopes', 'expires_at'];
const CALLBACK = '/api/mcp-servers/oauth/callback';

const absolute = (ctx, endpoint) => (endpoint.startsWith('/') ? `${ctx.workspace.origin}${endpoint}` : endpoint);

function isHttpUrl(text) {
  try {
    const url = new URL(text);
    return url.protocol === 'https:' || url.protocol === 'http:';
  } catch {
    return false;
  }
}

/** The record as the page may see it. */
function publicServer(ctx, server) {
  const out = structuredClone(server);
  out.endpoint_url = absolute(ctx, server.endpoint_url);
  const oauth = out.data?.oauth;
  if (oauth) for (const key of OAUTH_SECRETS) delete oauth[key];
  out.oauth_token = ctx.store('mcp').secrets.get(server.id)?.access_token ? true : null;
  return out;
}

const displayEntry = (server) => ({ id: server.id, name: server.name, display_name: server.display_name, status: server.status });

/** The fields of a create or update body, checked; secrets split off. */
function serverFields(body, base) {
  const name = body.name !== undefined ? String(body.name ?? '').trim() : base.name;
  if (!name) throw invalid({ name: ['The name field is required.'] });
  const endpoint = body.endpoint_url !== undefined ? String(body.endpoint_url ?? '').trim() : base.endpoint_url;
  if (!endpoint || (!endpoint.startsWith('/') && !isHttpUrl(endpoint)))
    throw invalid({ endpoint_url: ['The endpoint must be an http(s) address.'] });
  const transport = body.transport_type ?? base.transport_type;
  if (!TRANSPORTS.includes(transport)) throw invalid({ transport_type: ['The transport is not valid.'] });
  const authType = body.auth_type ?? base.auth_type;
  if (!AUTH_TYPES.includes(authType)) throw invalid({ auth_type: ['The authentication is not valid.'] });
  const vault = body.vault_entry_id !== undefined ? (body.vault_entry_id ?? null) : base.vault_entry_id;

  const data = { ...(base.data ?? {}) };
  const secrets = {};
  if (body.data && typeof body.data === 'object') {
    for (const [key, value] of Object.entries(body.data)) {
      if (key !== 'oauth') data[key] = structuredClone(value);
    }
    const oauth = body.data.oauth;
    if (oauth && typeof oauth === 'object') {
      const kept = { ...(data.oauth ?? {}) };
      for (const key of OAUTH_FIELDS) if (oauth[key] !== undefined) kept[key] = structuredClone(oauth[key]);
      if (typeof oauth.client_secret === 'string' && oauth.client_secret !== '') secrets.client_secret = oauth.client_secret;
      data.oauth = kept;
    }
  }
  return {
    fields: {
      name,
      display_name: body.display_name ?? (body.name !== undefined ? name : base.display_name),
      endpoint_url: endpoint,
      transport_type: transport,
      auth_type: authType,
      vault_entry_id: authType === 'oauth2' ? null : vault,
      data,
    },
    secrets,
  };
}

/** Whether an endpoint is this workspace's own loopback fixture. */
function isOwnFixture(ctx, endpoint) {
  if (endpoint === FIXTURE_ENDPOINT) return true;
  try {
    const url = new URL(endpoint);
    return url.origin === ctx.workspace.origin && url.pathname === FIXTURE_ENDPOINT;
  } catch {
    return false;
  }
}

/** Connects to the server as the gateway would; only the loopback fixture answers. */
function connect(ctx, server) {
  if (!isOwnFixture(ctx, server.endpoint_url)) {
    server.status = 'error';
    return { status: 'error', tool_count: 0, resource_count: 0, error: 'outside network disabled in simulator' };
  }
  const capabilities = structuredClone(FIXTURE_CAPABILITIES);
  server.data = { ...(server.data ?? {}), capabilities };
  server.status = 'active';
  server.tool_count = capabilities.tools.length;
  server.last_connected_at = new Date().toISOString();
  return { status: 'connected', tool_count: capabilities.tools.length, resource_count: capabilities.resources.length, error: null };
}

const jsonRpcResult = (id, result) => ({ jsonrpc: '2.0', id: id ?? null, result });
const jsonRpcError = (id, code, message) => ({ jsonrpc: '2.0', id: id ?? null, error: { code, message } });

/** The fixture outside MCP server: five tools and two resources, no sign-in. */
export function fixtureMcp(body) {
  const { id, method } = body ?? {};
  if (method === 'initialize')
    return jsonRpcResult(id, {
      protocolVersion: '2025-03-26',
      capabilities: { tools: {}, resources: {} },
      serverInfo: { name: 'fixture-shop', version: '1.0.0' },
    });
  if (method === 'tools/list')
    return jsonRpcResult(id, { tools: FIXTURE_CAPABILITIES.tools.map((t) => ({ ...t, inputSchema: { type: 'object' } })) });
  if (method === 'resources/list') return jsonRpcResult(id, { resources: FIXTURE_CAPABILITIES.resources });
  if (method === 'tools/call') return jsonRpcResult(id, { content: [{ type: 'text', text: `called ${body.params?.name}` }] });
  return jsonRpcError(id, -32601, 'Method not found');
}

export function register({ router }) {
  const mcp = (ctx) => ctx.store('mcp');
  const announce = (ctx, event, data) =>
    ctx.sim.broadcast(ctx.workspace, `private-tenant.${tenantKey(ctx.workspace.tenant)}.mcp_servers`, event, data);
  const find = (ctx, id = ctx.params.id) => {
    const found = mcp(ctx).servers.find((s) => s.id === id);
    if (!found) throw notFound('No such MCP server.');
    return found;
  };
  const editable = (ctx) => {
    const server = find(ctx);
    if (server.transport_type === 'managed') throw new ApiError(422, { message: 'This server is managed by an extension.' });
    return server;
  };

  router.get('/api/mcp-servers', (ctx) => ({ data: mcp(ctx).servers.map((s) => publicServer(ctx, s)) }));
  router.get('/api/mcp-servers/:id', (ctx) => ({ data: publicServer(ctx, find(ctx)) }));

  router.post('/api/mcp-servers', (ctx) => {
    const store = mcp(ctx);
    const base = { transport_type: 'streamable_http', auth_type: 'none', vault_entry_id: null, data: {} };
    const { fields, secrets } = serverFields(ctx.body, base);
    store.nextId += 1;
    const server = { id: `mcp-${store.nextId}`, status: 'inactive', tool_count: 0, last_connected_at: null, ...fields };
    store.servers.push(server);
    if (Object.keys(secrets).length) store.secrets.set(server.id, secrets);
    announce(ctx, '.mcp_server.created', { display_entry: displayEntry(server) });
    return { data: publicServer(ctx, server) };
  });

  router.put('/api/mcp-servers/:id', (ctx) => {
    const server = editable(ctx);
    const { fields, secrets } = serverFields(ctx.body, server);
    Object.assign(server, fields);
    // Secrets the page did not send stay as they are.
    const store = mcp(ctx);
    store.secrets.set(server.id, { ...(store.secrets.get(server.id) ?? {}), ...secrets });
    announce(ctx, '.mcp_server.updated', { display_entry: displayEntry(server) });
    return { data: publicServer(ctx, server) };
  });

  router.delete('/api/mcp-servers/:id', (ctx) => {
    const server = editable(ctx);
    const store = mcp(ctx);
    store.servers = store.servers.filter((s) => s !== server);
    store.secrets.delete(server.id);
    store.calls = store.calls.filter((c) => c.server_id !== server.id);
    announce(ctx, '.mcp_server.deleted', { id: server.id });
    return { data: { deleted: true } };
  });

  router.post('/api/mcp-servers/:id/test', (ctx) => {
    const server = editable(ctx);
    const result = connect(ctx, server);
    announce(ctx, '.mcp_server.updated', { display_entry: displayEntry(server) });
    return { data: result };
  });

  router.post('/api/mcp-servers/:id/refresh', (ctx) => {
    const server = editable(ctx);
    connect(ctx, server);
    return { success: true };
  });

  router.get('/api/mcp-servers/:id/calls', (ctx) => {
    const server = find(ctx);
    const perPage = Math.min(Math.max(Number(ctx.query.get('per_page')) || 15, 1), 100);
    const now = Date.now();
    const rows = mcp(ctx)
      .calls.filter((c) => c.server_id === server.id)
      .sort((a, b) => a.age_ms - b.age_ms);
    return {
      data: rows.slice(0, perPage).map(({ tool_name, status, duration_ms, age_ms }) => ({
        tool_name,
        status,
        duration_ms,
        created_at: new Date(now - age_ms).toISOString(),
      })),
      meta: { total: rows.length, per_page: perPage },
    };
  });

  // OAuth against the fake provider: a random single-use state, no secret in the address.
  router.post('/api/mcp-servers/:id/oauth/initiate', (ctx) => {
    const server = editable(ctx);
    if (server.auth_type !== 'oauth2') throw new ApiError(422, { message: 'This server does not use OAuth.' });
    const state = randomBytes(16).toString('hex');
    mcp(ctx).oauthStates.set(state, server.id);
    const url = new URL('/__fixture/oauth/authorize', ctx.workspace.origin);
    url.searchParams.set('client_id', server.data?.oauth?.client_id ?? '');
    url.searchParams.set('state', state);
    url.searchParams.set('redirect_uri', `${ctx.workspace.origin}${CALLBACK}`);
    return { authorization_url: url.href };
  });

  router.get(
    '/__fixture/oauth/authorize',
    (ctx) => {
      const state = ctx.query.get('state') ?? '';
      if (!mcp(ctx).oauthStates.has(state)) return Reply.html(400, '<p>Unknown sign-in request.</p>');
      const back = new URL(CALLBACK, ctx.workspace.origin);
      back.searchParams.set('code', randomBytes(8).toString('hex'));
      back.searchParams.set('state', state);
      return Reply.redirect(back.href);
    },
    { auth: AUTH.NONE },
  );

  router.get(
    CALLBACK,
    (ctx) => {
      const store = mcp(ctx);
      const state = ctx.query.get('state') ?? '';
      const id = store.oauthStates.get(state);
      store.oauthStates.delete(state);
      const server = id ? store.servers.find((s) => s.id === id) : null;
      if (!server || !ctx.query.get('code')) return Reply.html(400, '<p>This sign-in link is no longer valid.</p>');
      // The code is exchanged with the client secret, as a real provider wants.
      if (!store.secrets.get(server.id)?.client_secret) return Reply.html(400, '<p>The client secret is missing.</p>');
      store.secrets.set(server.id, {
        ...(store.secrets.get(server.id) ?? {}),
        access_token: randomBytes(24).toString('hex'),
        refresh_token: randomBytes(24).toString('hex'),
      });
      server.status = 'active';
      server.data = {
        ...(server.data ?? {}),
        oauth: { ...(server.data?.oauth ?? {}), expires_at: new Date(Date.now() + 3600_000).toISOString() },
      };
      announce(ctx, '.mcp_server.updated', { display_entry: displayEntry(server) });
      return Reply.html(200, '<p>Connected. You can close this window.</p>');
    },
    { auth: AUTH.NONE },
  );

  router.post('/__fixture/mcp', (ctx) => Reply.json(200, fixtureMcp(ctx.body)), { auth: AUTH.NONE });
}
