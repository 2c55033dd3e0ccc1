// The two hosts outside every workspace that extension checks need: "cdn",
// which serves the fixture bundles addressed absolutely, and "exfil", which
// accepts anything so a check can prove nothing ever reached it. Both are
// loopback servers; a browser reaches them by name through `proxy`, an HTTP
// proxy that knows only these two names and refuses every other host.
import { createServer as createHttpServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { connect } from 'node:net';
import { redactQuery } from './request-log.mjs';
import { editorFile } from './editor-files.mjs';

export const CDN_HOST = 'cdn.sim.test';
export const EXFIL_HOST = 'exfil.sim.test';
const KEEP = 5000;
const CORS = { 'Access-Control-Allow-Origin': '*' };

/**
 * @param {object} opts
 * @param {{cert: string, key: string}} opts.tls
 * @param {{lookup: (token: string|null) => object|null}} opts.tokens  to class a bearer without keeping it
 * @param {Record<string, string>} opts.cdnFiles  path -> script text
 */
export function createOutsideOrigins({ tls, tokens, cdnFiles }) {
  const logs = { cdn: [], exfil: [] };
  let seq = 0;
  // The editor copy served under the package's public path.
  let editorCopy = 'published';

  function record(origin, req, scheme) {
    const url = new URL(req.url, `${scheme}://${req.headers.host ?? origin}`);
    const headers = { ...req.headers };
    // A bundle that reached this far must not leave a secret in our log either: both are only classed.
    delete headers.authorization;
    delete headers.cookie;
    const auth = req.headers.authorization;
    const token = /^Bearer\s+(\S+)\s*$/i.exec(String(auth ?? ''))?.[1] ?? null;
    const entry = {
      seq: ++seq,
      time: new Date().toISOString(),
      origin,
      method: req.method,
      url: `${url.protocol}//${url.host}${url.pathname}${redactQuery(url.searchParams)}`,
      path: url.pathname,
      headers,
      bearerClass: auth === undefined ? 'absent' : tokens.lookup(token) ? 'session' : 'other',
      cookie: req.headers.cookie !== undefined,
    };
    logs[origin].push(entry);
    if (logs[origin].length > KEEP) logs[origin].shift();
    return url;
  }

  const handlers = {
    async cdn(req, res, scheme) {
      const { pathname } = record('cdn', req, scheme);
      const readable = req.method === 'GET' || req.method === 'HEAD';
      const file = readable ? cdnFiles[pathname] : undefined;
      if (file !== undefined) {
        return res.writeHead(200, { ...CORS, 'Content-Type': 'text/javascript; charset=utf-8', 'Cache-Control': 'no-store' }).end(file);
      }
      const editor = readable ? await editorFile(pathname, editorCopy) : null;
      if (!editor) return res.writeHead(404, CORS).end();
      res.writeHead(200, { ...CORS, 'Content-Type': editor.type, 'Cache-Control': 'no-store' }).end(editor.body);
    },
    exfil(req, res, scheme) {
      record('exfil', req, scheme);
      req.resume();
      res.writeHead(req.method === 'GET' ? 200 : 204, CORS).end();
    },
  };

  const servers = {};
  for (const origin of ['cdn', 'exfil']) {
    const server = createHttpsServer({ key: tls.key, cert: tls.cert }, (req, res) => handlers[origin](req, res, 'https'));
    // A WebSocket that got this far is logged, then dropped.
    server.on('upgrade', (req, socket) => {
      record(origin, req, 'wss');
      socket.destroy();
    });
    servers[origin] = server;
  }

  const originOf = (host) => {
    const name = String(host ?? '')
      .replace(/:\d+$/, '')
      .toLowerCase();
    return name === CDN_HOST ? 'cdn' : name === EXFIL_HOST ? 'exfil' : null;
  };

  // Tunnels leave the proxy's own bookkeeping, so a stop ends them here.
  const tunnels = new Set();
  const proxy = createHttpServer((req, res) => {
    // A plain-http request through a proxy names its absolute address.
    let target;
    try {
      target = new URL(req.url);
    } catch {
      return res.writeHead(400).end();
    }
    const origin = originOf(target.host);
    if (!origin) return res.writeHead(403).end();
    req.url = `${target.pathname}${target.search}`;
    req.headers.host = target.host;
    handlers[origin](req, res, 'http');
  });
  proxy.on('connect', (req, client, head) => {
    const origin = originOf(req.url);
    if (!origin) return client.end('HTTP/1.1 403 Forbidden\r\n\r\n');
    const upstream = connect(servers[origin].address().port, '127.0.0.1', () => {
      client.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      if (head.length) upstream.write(head);
      upstream.pipe(client);
      client.pipe(upstream);
    });
    const drop = () => {
      client.destroy();
      upstream.destroy();
      tunnels.delete(client);
      tunnels.delete(upstream);
    };
    tunnels.add(client).add(upstream);
    client.on('close', drop);
    upstream.on('error', drop);
    client.on('error', drop);
  });
  proxy.on('upgrade', (req, socket) => {
    let host = null;
    try {
      host = new URL(req.url).host;
    } catch {
      // not an absolute address: nothing of ours
    }
    const origin = originOf(host);
    if (origin) {
      req.headers.host = host;
      record(origin, req, 'ws');
    }
    socket.destroy();
  });

  return {
    servers: [servers.cdn, servers.exfil, proxy],
    cdn: servers.cdn,
    exfil: servers.exfil,
    proxy,
    /** Entries of one origin's log after sequence number `since`. */
    list(origin, { since = 0 } = {}) {
      return logs[origin].filter((e) => e.seq > since);
    },
    dropTunnels() {
      for (const socket of tunnels) socket.destroy();
      tunnels.clear();
    },
    clear() {
      logs.cdn = [];
      logs.exfil = [];
    },
    setEditorCopy(copy) {
      editorCopy = copy;
    },
  };
}
