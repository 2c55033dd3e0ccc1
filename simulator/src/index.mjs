// startSimulator: the workspace server peer for tests and local use. Each
// seeded workspace gets its own HTTPS listener on loopback (its domain is
// "127.0.0.1:<port>"), all share one Pusher-protocol realtime listener, and a
// control plane for tests sits on a port of its own.
import { randomBytes } from 'node:crypto';
import { rm, writeFile } from 'node:fs/promises';
import { AgentEngine } from './agent-engine.mjs';
import { createControlServer, DEFAULT_SETTINGS } from './control.mjs';
import { makeCors } from './cors.mjs';
import { Faults, NetworkModes } from './faults.mjs';
import { ChannelRules, tenantKey } from './realtime/channels.mjs';
import { createRealtimeServer } from './realtime/server.mjs';
import { RequestLog } from './request-log.mjs';
import { Router } from './router.mjs';
import { ROUTE_MODULES } from './routes/index.mjs';
import { makeRunCertificates } from './tls.mjs';
import { createVoiceService } from './voice-service.mjs';
import { createPhoneSignalling } from './phone-signalling.mjs';
import { createWorkspaceServer } from './workspace-server.mjs';
import { buildWorld } from './world.mjs';
import { CDN_FILES } from './fixtures/extensions.mjs';
import { createOutsideOrigins } from './outside-origins.mjs';
import { startFixtureShop } from './agent-browser/fixture-shop.mjs';
import { Planner } from './agent-browser/planner.mjs';
import { Screencast } from './agent-browser/screencast.mjs';

export const LOOPBACK = '127.0.0.1';

function listen(server, port) {
  return new Promise((resolve, reject) => {
    const onError = (err) => reject(err);
    server.once('error', onError);
    server.listen(port, LOOPBACK, () => {
      server.off('error', onError);
      resolve(server.address().port);
    });
  });
}

function closeServer(server) {
  if (!server.listening) return Promise.resolve();
  server.closeAllConnections?.();
  return new Promise((resolve) => server.close(() => resolve()));
}

function checkPort(name, value) {
  if (!Number.isInteger(value) || value < 0 || value > 65535) throw new TypeError(`${name} must be a port number`);
}

/**
 * Starts the simulator.
 * @param {object} [opts]
 * @param {number} [opts.port=0]          port of the first workspace, the next ones follow it; 0 picks free ports
 * @param {number} [opts.wsPort=0]        realtime port; 0 picks a free one
 * @param {'https'|'http'} [opts.wsScheme='https']  realtime over TLS, or plain ws where TLS forces port 443 on the client
 * @param {number} [opts.controlPort=0]   control plane port
 * @param {string[]} [opts.extraOrigins] origins allowed besides the app's own
 * @param {string} [opts.certDir]         where ca.pem is written (kept); a temp folder removed on stop when absent
 * @param {{caPath: string, ca: string, cert: string, key: string}} [opts.certificates]  a CA and server
 *                                        certificate made earlier (makeRunCertificates), served instead of new ones
 * @param {string} [opts.runFile]         JSON file with ports, tokens and users, written at start and removed on stop
 * @param {number} [opts.voicePort=0]     the realtime voice service's port
 * @param {number} [opts.shopSecurePort]  the fixture shop over HTTPS (as shop.test, under the run's certificate) on this loopback port too
 * @param {number} [opts.phoneSignallingPort=0]  the phone SDK's signalling stand-in (443 where a program resolves the SDK's host to loopback)
 * @param {number} [opts.cdnPort=0]       the "cdn" host (443 where a program resolves the code editor's public host to loopback)
 */
export async function startSimulator(opts = {}) {
  const {
    port = 0,
    wsPort = 0,
    wsScheme = 'https',
    controlPort = 0,
    extraOrigins = [],
    certDir,
    certificates,
    runFile,
    shopSecurePort,
    voicePort = 0,
    phoneSignallingPort = 0,
    cdnPort = 0,
  } = opts;
  checkPort('port', port);
  checkPort('wsPort', wsPort);
  checkPort('controlPort', controlPort);
  checkPort('voicePort', voicePort);
  checkPort('phoneSignallingPort', phoneSignallingPort);
  checkPort('cdnPort', cdnPort);
  if (shopSecurePort !== undefined) checkPort('shopSecurePort', shopSecurePort);
  if (wsScheme !== 'https' && wsScheme !== 'http') throw new TypeError('wsScheme must be "https" or "http"');

  const world = buildWorld();
  if (port && port + world.workspaces.length - 1 > 65535) throw new TypeError('port leaves no room for every workspace');
  // Given certificates are the caller's to keep.
  const certs = certificates ? { ...certificates, ownsDir: false } : await makeRunCertificates({ dir: certDir });

  const abort = new AbortController();
  const cors = makeCors(extraOrigins);
  const faults = new Faults();
  const network = new NetworkModes();
  const log = new RequestLog();
  const settings = { ...DEFAULT_SETTINGS };
  const channels = new ChannelRules();
  const router = new Router();
  for (const module of ROUTE_MODULES) module.register({ router, channels });

  const realtime = createRealtimeServer({ workspaces: world.workspaces, tls: wsScheme === 'https' ? certs : null, cors, network });
  const agents = new AgentEngine({
    broadcast: (slug, channel, event, data) => realtime.broadcast({ channel, event, data, workspace: slug }),
    hasSubscriber: (slug, channel) => realtime.hasSubscriber(slug, channel),
    signal: abort.signal,
  });
  // a minted key is good for one call set-up, in whichever workspace minted it
  const takeKey = (key) => {
    for (const ws of world.workspaces) {
      const owner = ws.store.liveVoice?.keys.get(key);
      if (owner) {
        ws.store.liveVoice.keys.delete(key);
        return { ...owner, workspace: ws.slug };
      }
    }
    return null;
  };
  const voice = createVoiceService({ certs, cors, takeKey });
  const voiceTokenOwner = (token) => {
    for (const ws of world.workspaces) {
      const minted = ws.store.voice?.tokens?.find((t) => t.token === token);
      if (minted) return { identity: minted.identity, workspace: ws.slug };
    }
    return null;
  };
  const phone = createPhoneSignalling({ certs, tokenOwner: voiceTokenOwner });
  const outside = createOutsideOrigins({ tls: certs, tokens: world.tokens, cdnFiles: CDN_FILES });
  const workspaceServers = new Map(); // slug -> server
  let control = null;
  let realtimePort;
  let shop = null;
  const screencast = new Screencast();

  const stopAll = async () => {
    abort.abort();
    outside.dropTunnels();
    await Promise.all([
      ...[...workspaceServers.values()].map(closeServer),
      realtime.server.listening ? realtime.close() : null,
      control ? closeServer(control) : null,
      voice.close(),
      phone.close(),
      ...outside.servers.map(closeServer),
      shop?.close(),
    ]);
    if (certs.ownsDir) await rm(certs.dir, { recursive: true, force: true });
    if (runFile) await rm(runFile, { force: true });
  };

  const controlToken = randomBytes(32).toString('base64url');
  try {
    realtimePort = await listen(realtime.server, wsPort);
    await listen(voice.server, voicePort);
    await listen(phone.server, phoneSignallingPort);
    for (const server of outside.servers) await listen(server, server === outside.cdn ? cdnPort : 0);
    shop = await startFixtureShop(
      shopSecurePort === undefined ? {} : { secure: { cert: certs.cert, key: certs.key, port: shopSecurePort } },
    );
    const agentBrowser = { planner: new Planner({ shopOrigin: shop.origin }), screencast, shop };
    const shared = {
      agentBrowser,
      router,
      cors,
      faults,
      network,
      log,
      channels,
      settings,
      tokens: world.tokens,
      signal: abort.signal,
      agents,
      reverbFor: (ws) => ({ key: ws.app.key, host: LOOPBACK, port: realtimePort, scheme: wsScheme }),
      // What a route changes, it announces, as the server's own broadcasts do.
      broadcast: (ws, channel, event, data) => realtime.broadcast({ channel, event, data, workspace: ws.slug }),
    };
    for (const [i, ws] of world.workspaces.entries()) {
      const server = createWorkspaceServer(ws, shared, certs);
      screencast.attach(server, ws, cors);
      workspaceServers.set(ws.slug, server);
      const bound = await listen(server, port ? port + i : 0);
      ws.domain = `${LOOPBACK}:${bound}`;
      ws.origin = `https://${ws.domain}`;
    }
    const cutConnections = (slug) => {
      for (const [s, server] of workspaceServers) if (!slug || s === slug) server.closeAllConnections();
      realtime.drop(slug);
    };
    control = createControlServer({
      world,
      faults,
      network,
      log,
      realtime,
      settings,
      controlToken,
      cutConnections,
      agents,
      agentBrowser: shared.agentBrowser,
      voice,
      phone,
      outside,
    });
    await listen(control, controlPort);
  } catch (err) {
    await stopAll();
    throw err;
  }

  const controlUrl = `http://${LOOPBACK}:${control.address().port}`;
  const workspaces = world.workspaces.map((ws) => ({
    slug: ws.slug,
    id: ws.tenant.id,
    channelKey: tenantKey(ws.tenant),
    name: ws.tenant.name,
    domain: ws.domain,
    origin: ws.origin,
    reverb: { key: ws.app.key, host: LOOPBACK, port: realtimePort, scheme: wsScheme },
    users: ws.users.map((u) => ({
      id: u.id,
      name: u.name,
      email: u.email,
      isAdmin: u.is_admin,
      password: u.password,
      authenticatorCode: u.authenticatorCode,
      token: world.initialTokens.get(u),
    })),
  }));

  const info = {
    origin: workspaces[0].origin,
    domain: workspaces[0].domain,
    controlUrl,
    controlToken,
    shopOrigin: shop.origin,
    shopSecureOrigin: shop.secureOrigin,
    caPath: certs.caPath,
    wsPort: realtimePort,
    wsScheme,
    voicePort: voice.server.address().port,
    phoneSignallingPort: phone.server.address().port,
    // A browser given this proxy reaches the cdn and exfil hosts by name (any port); it refuses every other host.
    cdnPort: outside.cdn.address().port,
    outsideProxy: `http://${LOOPBACK}:${outside.proxy.address().port}`,
    voiceCallUrl: `https://${LOOPBACK}:${voice.server.address().port}/voice/calls`,
    workspaces,
  };
  if (runFile) await writeFile(runFile, JSON.stringify({ pid: process.pid, ...info }, null, 2) + '\n', { mode: 0o600 });

  let stopping = null;
  return {
    ...info,
    /** Calls the control plane; resolves the parsed answer, rejects on a non-2xx status. */
    async control(method, path, body) {
      const res = await fetch(controlUrl + path, {
        method,
        headers: { Authorization: `Bearer ${controlToken}`, ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const answer = await res.json();
      if (!res.ok)
        throw Object.assign(new Error(`control ${method} ${path}: ${res.status} ${answer.message}`), { status: res.status, answer });
      return answer;
    },
    stop() {
      stopping ??= stopAll();
      return stopping;
    },
  };
}
