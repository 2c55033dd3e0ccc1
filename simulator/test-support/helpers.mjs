// Shared test helpers: HTTPS calls that trust the run's CA, a raw Pusher
// socket, and bounded waits.
import { readFileSync } from 'node:fs';
import { request } from 'node:https';
import WebSocket from 'ws';

/**
 * One HTTPS request to a workspace. Resolves {status, headers, text, json, bytes};
 * rejects on a network failure.
 */
export function call(sim, path, { method = 'GET', headers = {}, body, token, origin, base } = {}) {
  const url = new URL(path, base ?? sim.origin);
  const hdrs = { Accept: 'application/json', ...headers };
  if (token) hdrs.Authorization = `Bearer ${token}`;
  if (origin) hdrs.Origin = origin;
  let payload;
  if (body !== undefined) {
    if (typeof body === 'string' || Buffer.isBuffer(body)) payload = body;
    else {
      payload = JSON.stringify(body);
      hdrs['Content-Type'] ??= 'application/json';
    }
    // Node sends a DELETE body without a length unless told, and the server would read it as a new request.
    hdrs['Content-Length'] = Buffer.byteLength(payload);
  }
  return new Promise((resolve, reject) => {
    const req = request(url, { method, headers: hdrs, ca: readFileSync(sim.caPath), agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const bytes = Buffer.concat(chunks);
        const text = bytes.toString('utf8');
        let json;
        try {
          json = text ? JSON.parse(text) : undefined;
        } catch {
          json = undefined;
        }
        resolve({ status: res.statusCode, headers: res.headers, text, json, bytes });
      });
    });
    req.on('error', reject);
    req.setTimeout(10_000, () => req.destroy(new Error('request timed out')));
    req.end(payload);
  });
}

export const user = (sim, slug, email) => {
  const found = sim.workspaces.find((w) => w.slug === slug)?.users.find((u) => u.email === email);
  if (!found) throw new Error(`no seeded user ${email} in ${slug}`);
  return found;
};

export const workspace = (sim, slug) => sim.workspaces.find((w) => w.slug === slug);

/** Signs in through the login form; resolves a fresh token. */
export async function signIn(sim, slug, email) {
  const ws = workspace(sim, slug);
  const u = user(sim, slug, email);
  const res = await call(sim, '/login', {
    method: 'POST',
    base: ws.origin,
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ email: u.email, password: u.password, desktop: 'osx' }).toString(),
  });
  if (res.status !== 302) throw new Error(`sign-in failed: ${res.status}`);
  return new URL(res.headers.location).searchParams.get('token');
}

/** Polls `check` every 20 ms until it returns a truthy value, for at most `ms`. */
export async function waitFor(check, { ms = 3000, what = 'condition' } = {}) {
  const until = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

/**
 * A raw Pusher-protocol socket for protocol-level checks. Collects every frame
 * it receives; `next(event)` waits for the first unread frame of that event.
 */
export async function rawSocket(sim, { key, protocol = '7', origin } = {}) {
  const ws = workspace(sim, 'acme');
  const scheme = sim.wsScheme === 'https' ? 'wss' : 'ws';
  const url = `${scheme}://127.0.0.1:${sim.wsPort}/app/${key ?? ws.reverb.key}?protocol=${protocol}&client=js&version=8.6.0&flash=false`;
  const socket = new WebSocket(url, { ca: readFileSync(sim.caPath), ...(origin ? { origin } : {}) });
  const frames = [];
  const taken = new Set();
  const waiters = [];
  socket.on('message', (raw) => {
    frames.push(JSON.parse(String(raw)));
    waiters.splice(0).forEach((w) => w());
  });
  const closed = new Promise((resolve) => socket.on('close', (code) => resolve(code)));
  await new Promise((resolve, reject) => {
    socket.once('open', resolve);
    socket.once('error', reject);
    socket.once('unexpected-response', (_req, res) => reject(new Error(`upgrade refused: ${res.statusCode}`)));
  });
  socket.on('error', () => {});

  async function next(event, ms = 3000) {
    const until = Date.now() + ms;
    for (;;) {
      const i = frames.findIndex((f, idx) => !taken.has(idx) && f.event === event);
      if (i >= 0) {
        taken.add(i);
        return frames[i];
      }
      const left = until - Date.now();
      if (left <= 0) throw new Error(`no ${event} frame within ${ms} ms`);
      await new Promise((resolve) => {
        const t = setTimeout(resolve, left);
        waiters.push(() => {
          clearTimeout(t);
          resolve();
        });
      });
    }
  }

  const send = (event, data) => socket.send(JSON.stringify({ event, data }));
  return { socket, frames, next, send, closed, close: () => socket.terminate() };
}

/** Connects a raw socket and returns it with its socket id. */
export async function connected(sim, opts) {
  const s = await rawSocket(sim, opts);
  const established = await s.next('pusher:connection_established');
  return { ...s, socketId: JSON.parse(established.data).socket_id };
}

/**
 * Starts the real pusher-js client in a child process (see pusher-child.mjs),
 * connected to `slug`'s realtime app and authorising channels with `token`.
 * `next(type, match)` waits for the first unread report of that type.
 */
export async function pusherClient(sim, { slug = 'acme', token, key } = {}) {
  const { fork } = await import('node:child_process');
  const ws = workspace(sim, slug);
  const child = fork(new URL('./pusher-child.mjs', import.meta.url), [], {
    env: { ...process.env, NODE_EXTRA_CA_CERTS: sim.caPath },
    stdio: ['ignore', 'ignore', 'inherit', 'ipc'],
  });
  const reports = [];
  const taken = new Set();
  const waiters = [];
  child.on('message', (m) => {
    reports.push(m);
    waiters.splice(0).forEach((w) => w());
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));

  async function next(type, match = () => true, ms = 5000) {
    const until = Date.now() + ms;
    for (;;) {
      const i = reports.findIndex((r, idx) => !taken.has(idx) && r.type === type && match(r));
      if (i >= 0) {
        taken.add(i);
        return reports[i];
      }
      const left = until - Date.now();
      if (left <= 0) throw new Error(`pusher-js: no ${type} report within ${ms} ms`);
      await new Promise((resolve) => {
        const t = setTimeout(resolve, left);
        waiters.push(() => {
          clearTimeout(t);
          resolve();
        });
      });
    }
  }

  child.send({
    cmd: 'connect',
    options: {
      key: key ?? ws.reverb.key,
      cluster: 'mt1',
      wsHost: ws.reverb.host,
      wsPort: ws.reverb.port,
      wssPort: ws.reverb.port,
      forceTLS: ws.reverb.scheme === 'https',
      enabledTransports: ['ws', 'wss'],
      disableStats: true,
      channelAuthorization: {
        endpoint: `${ws.origin}/broadcasting/auth`,
        transport: 'ajax',
        headers: { Authorization: `Bearer ${token}` },
      },
    },
  });

  return {
    next,
    reports,
    subscribe: (channel) => child.send({ cmd: 'subscribe', channel }),
    unsubscribe: (channel) => child.send({ cmd: 'unsubscribe', channel }),
    async stop() {
      if (child.connected) child.send({ cmd: 'disconnect' });
      const timer = setTimeout(() => child.kill('SIGKILL'), 2000);
      await exited;
      clearTimeout(timer);
    },
  };
}

/** A multipart/form-data body: text values, or {filename, type, bytes} for files. */
export function multipart(parts) {
  const boundary = 'testBoundary7d1';
  const chunks = [];
  for (const [name, value] of Object.entries(parts)) {
    chunks.push(Buffer.from(`--${boundary}\r\n`));
    if (value && typeof value === 'object' && 'bytes' in value) {
      chunks.push(
        Buffer.from(`Content-Disposition: form-data; name="${name}"; filename="${value.filename}"\r\nContent-Type: ${value.type}\r\n\r\n`),
      );
      chunks.push(value.bytes, Buffer.from('\r\n'));
    } else chunks.push(Buffer.from(`Content-Disposition: form-data; name="${name}"\r\n\r\n${value}\r\n`));
  }
  chunks.push(Buffer.from(`--${boundary}--\r\n`));
  return { body: Buffer.concat(chunks), headers: { 'Content-Type': `multipart/form-data; boundary=${boundary}` } };
}
