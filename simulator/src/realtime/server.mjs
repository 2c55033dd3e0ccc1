// Pusher protocol 7 over WebSocket: handshake, ping/pong, subscribe and
// unsubscribe (private channels checked against the workspace app's secret),
// and server events pushed by the control plane.
import { randomInt } from 'node:crypto';
import { createServer as createHttpServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { WebSocketServer } from 'ws';
import { isPrivate, isValidChannelName, verifyChannelSignature } from './channels.mjs';

const PROTOCOL = '7';
const ACTIVITY_TIMEOUT_S = 30;
const MAX_MESSAGE_BYTES = 10 * 1024;

const frame = (event, data, channel) => JSON.stringify(channel === undefined ? { event, data } : { event, channel, data });

// pusher:error carries its data as an object, unlike every other event.
const errorFrame = (code, message) => frame('pusher:error', { code, message });

/**
 * @param {object} opts
 * @param {Array} opts.workspaces  each with its realtime `app` {key, secret}
 * @param {{key: string, cert: string} | null} opts.tls  null serves plain ws
 * @param {{isAllowed: (origin: string) => boolean}} opts.cors
 * @param {{for: (slug: string) => {mode: string}}} opts.network
 */
export function createRealtimeServer({ workspaces, tls, cors, network }) {
  const sockets = new Map(); // socket id -> {ws, workspace, channels, connectedAt}
  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_MESSAGE_BYTES });
  const server = tls ? createHttpsServer({ key: tls.key, cert: tls.cert }) : createHttpServer();

  server.on('connection', (socket) => {
    if (network.for('*').mode === 'unreachable') socket.destroy();
  });

  server.on('request', (req, res) => {
    res.writeHead(404, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ message: 'Not found.' }));
  });

  server.on('upgrade', (req, socket, head) => {
    const url = new URL(req.url, 'http://realtime.invalid');
    const m = /^\/app\/([^/]+)$/.exec(url.pathname);
    const origin = req.headers.origin;
    // Non-browser clients send no Origin; a browser from elsewhere is refused.
    if (!m || (origin !== undefined && !cors.isAllowed(origin))) {
      socket.end(`HTTP/1.1 ${m ? '403 Forbidden' : '404 Not Found'}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
      return;
    }
    const workspace = workspaces.find((ws) => ws.app.key === m[1]) ?? null;
    if (workspace && network.for(workspace.slug).mode === 'unreachable') {
      socket.destroy();
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => accept(ws, workspace, url.searchParams.get('protocol')));
  });

  function accept(ws, workspace, protocol) {
    ws.on('error', () => {}); // a dropped peer is normal here
    if (!workspace) {
      ws.send(errorFrame(4001, 'Application does not exist'));
      ws.close(4001, 'Application does not exist');
      return;
    }
    if (protocol !== PROTOCOL) {
      ws.send(errorFrame(4007, 'Unsupported protocol version'));
      ws.close(4007, 'Unsupported protocol version');
      return;
    }
    let socketId;
    do socketId = `${randomInt(1, 1e9)}.${randomInt(1, 1e9)}`;
    while (sockets.has(socketId));
    const entry = { ws, workspace, channels: new Set(), connectedAt: new Date().toISOString() };
    sockets.set(socketId, entry);
    ws.on('close', () => sockets.delete(socketId));
    ws.on('message', (raw) => onMessage(socketId, entry, raw));
    ws.send(frame('pusher:connection_established', JSON.stringify({ socket_id: socketId, activity_timeout: ACTIVITY_TIMEOUT_S })));
  }

  function onMessage(socketId, entry, raw) {
    let message;
    try {
      message = JSON.parse(String(raw));
    } catch {
      entry.ws.send(errorFrame(4200, 'Invalid message format'));
      return;
    }
    let data = message?.data;
    if (typeof data === 'string') {
      try {
        data = JSON.parse(data);
      } catch {
        // leave as text; the handlers below read fields only from objects
      }
    }
    switch (message?.event) {
      case 'pusher:ping':
        entry.ws.send(frame('pusher:pong', {}));
        return;
      case 'pusher:subscribe':
        return subscribe(socketId, entry, data ?? {});
      case 'pusher:unsubscribe':
        if (typeof data?.channel === 'string') entry.channels.delete(data.channel);
        return;
      default:
        if (typeof message?.event === 'string' && message.event.startsWith('client-')) {
          entry.ws.send(errorFrame(4301, 'Client events are not enabled'));
        }
    }
  }

  function subscribe(socketId, entry, { channel, auth }) {
    if (!isValidChannelName(channel)) {
      entry.ws.send(errorFrame(4009, 'Invalid channel name'));
      return;
    }
    if (isPrivate(channel) && !verifyChannelSignature(entry.workspace.app, socketId, channel, auth)) {
      entry.ws.send(errorFrame(4009, `Connection is unauthorized: invalid signature for ${channel}`));
      return;
    }
    entry.channels.add(channel);
    entry.ws.send(frame('pusher_internal:subscription_succeeded', '{}', channel));
  }

  /**
   * Sends an event to every socket on `channel` (of one workspace's app when
   * `workspace` is a slug). The leading dot of a server event name is not sent.
   * @returns {number} how many sockets it reached
   */
  function broadcast({ channel, event, data, workspace }) {
    const text = frame(event.replace(/^\./, ''), JSON.stringify(data ?? {}), channel);
    let delivered = 0;
    for (const entry of sockets.values()) {
      if (workspace && entry.workspace.slug !== workspace) continue;
      if (!entry.channels.has(channel)) continue;
      entry.ws.send(text);
      delivered += 1;
    }
    return delivered;
  }

  /** Whether a socket of this workspace's app has joined `channel`. */
  function hasSubscriber(workspace, channel) {
    for (const entry of sockets.values()) if (entry.workspace.slug === workspace && entry.channels.has(channel)) return true;
    return false;
  }

  function listSockets() {
    return [...sockets].map(([socketId, e]) => ({
      socketId,
      workspace: e.workspace.slug,
      channels: [...e.channels],
      connectedAt: e.connectedAt,
    }));
  }

  /** Cuts the sockets of one workspace's app, or all; clients see a dead link. */
  function drop(workspace) {
    for (const entry of sockets.values()) {
      if (!workspace || entry.workspace.slug === workspace) entry.ws.terminate();
    }
  }

  async function close() {
    for (const entry of sockets.values()) entry.ws.terminate();
    wss.close();
    server.closeAllConnections();
    await new Promise((resolve) => server.close(() => resolve()));
  }

  return { server, broadcast, hasSubscriber, listSockets, drop, close };
}
