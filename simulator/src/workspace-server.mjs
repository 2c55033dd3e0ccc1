// The HTTPS listener of one workspace. Every request passes, in order: the
// network mode, the per-route faults, CORS, the router, the bearer check and
// the handler; then it is logged (tokens redacted).
import { STATUS_CODES } from 'node:http';
import { createServer } from 'node:https';
import { ApiError, bearerToken, readBody, sendHtml, sendJson, sleep, unauthenticated } from './http.mjs';
import { AUTH, Reply } from './router.mjs';

/**
 * @param {object} workspace  one workspace of the world
 * @param {object} shared     router, cors, faults, network, log, tokens, channels, settings, reverbFor, signal
 * @param {{key: string, cert: string}} tls
 */
export function createWorkspaceServer(workspace, shared, tls) {
  const { router, cors, faults, network, log, tokens, signal } = shared;
  const server = createServer({ key: tls.key, cert: tls.cert });
  // Longer than any client keeps an idle connection: closing one at the
  // moment a client reuses it resets that client's next request.
  server.keepAliveTimeout = 120_000;

  server.on('connection', (socket) => {
    if (network.for(workspace.slug).mode === 'unreachable') socket.destroy();
  });

  server.on('request', (req, res) => {
    handle(req, res).catch((err) => {
      console.error(`[simulator] ${req.method} ${req.url?.split('?')[0]} failed:`, err);
      if (!res.headersSent) sendJson(res, 500, { message: 'Server Error' });
      else res.destroy();
    });
  });

  async function handle(req, res) {
    const url = new URL(req.url, workspace.origin);
    const corsHeaders = cors.headersFor(req.headers.origin);
    const token = bearerToken(req);
    const record = { workspace: workspace.slug, req, url, bearer: token !== null, bearerClass: classify(req, token) };

    const netMode = network.for(workspace.slug);
    if (netMode.mode === 'unreachable') return req.socket.destroy();
    if (netMode.mode === 'slow' && !(await sleep(netMode.delayMs, signal))) return req.socket.destroy();

    let body;
    let bodyError = null;
    try {
      body = (await readBody(req)).data;
    } catch (err) {
      if (!(err instanceof ApiError)) throw err;
      bodyError = err;
    }
    record.body = body;

    const fault = faults.take({ workspace: workspace.slug, method: req.method, path: url.pathname });
    if (fault) {
      record.fault = fault.id;
      if (fault.delayMs && !(await sleep(fault.delayMs, signal))) return req.socket.destroy();
      if (fault.status !== null) {
        const faultBody = fault.body ?? { message: STATUS_CODES[fault.status] ?? 'Error' };
        sendJson(res, fault.status, faultBody, { ...corsHeaders, ...fault.headers });
        return log.add({ ...record, status: fault.status });
      }
    }

    if (cors.isPreflight(req)) {
      cors.preflight(req, res);
      return log.add({ ...record, status: res.statusCode });
    }

    // Looked up only now: a delay or a racing refresh may have revoked it meanwhile.
    const grant = tokens.lookup(token);
    const user = grant?.workspace === workspace ? grant.user : null;
    const reply = await route(req, url, { token, user, body, bodyError });
    if (reply.kind === 'stream') {
      // Logged when the headers go: a stream that never ends must still show.
      log.add({ ...record, user: user?.id, status: reply.status });
      return stream(res, reply, corsHeaders);
    }
    send(res, reply, corsHeaders);
    log.add({ ...record, user: user?.id, status: reply.status });
  }

  // Classed on arrival, so a sign-out or refresh that revokes the token still logs what was sent.
  function classify(req, token) {
    if (req.headers.authorization === undefined) return 'absent';
    return tokens.lookup(token)?.workspace === workspace ? 'session' : 'other';
  }

  async function route(req, url, { token, user, body, bodyError }) {
    const match = router.match(req.method, url.pathname);
    if (!match) return Reply.json(404, { message: 'Not found.' });
    if (match.allowed) {
      return Reply.json(405, { message: `The ${req.method} method is not supported for this route.` }, { Allow: match.allowed.join(', ') });
    }
    const { route: r, params } = match;
    try {
      // A token that names nobody of this workspace is refused even where a token is optional.
      if ((r.auth === AUTH.USER && !user) || (r.auth === AUTH.OPTIONAL && token !== null && !user)) {
        throw unauthenticated();
      }
      if (bodyError) throw bodyError;
      const ctx = {
        req,
        url,
        query: url.searchParams,
        params,
        body: body ?? {},
        token,
        user,
        workspace,
        tenant: workspace.tenant,
        sim: shared,
        store: (area) => workspace.store[area],
      };
      const result = await r.handler(ctx);
      return result instanceof Reply ? result : Reply.json(200, result ?? {});
    } catch (err) {
      if (err instanceof ApiError) return Reply.json(err.status, err.body);
      throw err;
    }
  }

  // Each write leaves at once: no compression, no buffering, no length.
  async function stream(res, reply, corsHeaders) {
    res.socket?.setNoDelay(true);
    res.writeHead(reply.status, { ...corsHeaders, ...reply.headers });
    res.flushHeaders();
    const gone = new AbortController();
    const stop = () => gone.abort();
    res.on('close', stop);
    signal.addEventListener('abort', stop, { once: true });
    try {
      await reply.body(res, gone.signal);
    } finally {
      signal.removeEventListener('abort', stop);
      if (!res.writableEnded && !res.destroyed) res.end();
    }
  }

  function send(res, reply, corsHeaders) {
    const headers = { ...corsHeaders, ...reply.headers };
    if (reply.kind === 'html') return sendHtml(res, reply.status, reply.body, headers);
    if (reply.kind === 'bytes') {
      res.writeHead(reply.status, { ...headers, 'Content-Length': reply.body.length, 'Cache-Control': 'no-store' });
      return res.end(reply.body);
    }
    if (reply.kind === 'redirect') {
      res.writeHead(reply.status, { ...headers, 'Content-Length': 0, 'Cache-Control': 'no-store' });
      return res.end();
    }
    return sendJson(res, reply.status, reply.body, headers);
  }

  return server;
}
