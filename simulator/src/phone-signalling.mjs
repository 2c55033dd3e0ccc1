// The phone SDK's signalling, as far as a call from the page needs it: the
// SDK's websocket on /signal sends "listen" with the access token, then
// "register" for ringing calls and "invite" with its SDP offer for an
// outgoing one. The offer goes to the test (as the voice service's relay
// does), a peer page there answers, and the answer goes back as "ringing"
// and "answer". Digits, hang-ups and the call's parameters are logged for
// tests; tokens and SDP are not kept.
import https from 'node:https';
import { randomBytes } from 'node:crypto';
import { WebSocketServer } from 'ws';

// the host names the SDK signals to when no edge is chosen
export const PHONE_SIGNALLING_HOSTS = ['voice-js.roaming.twilio.com'];

const MAX_MESSAGE_BYTES = 256 * 1024;
const MAX_SDP_BYTES = 64 * 1024;
const ANSWER_WAIT_MS = 30_000;
const OFFER_WAIT_MS = 20_000;
const HEARTBEAT_MS = 5000;
// access-token errors the SDK knows
const INVALID_TOKEN = { code: 20101, message: 'Invalid Access Token' };

/**
 * @param {object} opts
 * @param {{cert: string, key: string}} opts.certs
 * @param {(token: string) => object|null} opts.tokenOwner  who a minted voice token belongs to; null when unknown
 */
export function createPhoneSignalling({ certs, tokenOwner }) {
  let log = [];
  let offerQueue = [];
  let offerWaiters = [];
  let waitingAnswers = new Map(); // offer id -> (sdp) => void
  let nextOffer = 1;
  const sockets = new Set();
  const timers = new Set();

  const record = (entry) => log.push({ at: Date.now(), ...entry });

  function handOver(offer) {
    const waiter = offerWaiters.shift();
    if (waiter) waiter(offer);
    else offerQueue.push(offer);
  }

  function accept(ws) {
    sockets.add(ws);
    let owner = null;
    const send = (type, payload) => ws.readyState === ws.OPEN && ws.send(JSON.stringify({ type, version: '1.6', payload }));
    // the SDK takes a quiet socket for a dead one: a heartbeat line, which it echoes
    const heartbeat = setInterval(() => ws.readyState === ws.OPEN && ws.send('\n'), HEARTBEAT_MS);
    ws.on('close', () => {
      clearInterval(heartbeat);
      sockets.delete(ws);
    });
    ws.on('message', (data) => {
      if (String(data) === '\n') return;
      let message;
      try {
        message = JSON.parse(String(data));
      } catch {
        record({ type: 'unreadable' });
        return;
      }
      const { type, payload = {} } = message ?? {};
      if (type === 'listen') {
        owner = typeof payload.token === 'string' ? tokenOwner(payload.token) : null;
        record({ type, authorized: owner !== null });
        if (!owner) return send('error', { error: INVALID_TOKEN });
        return send('connected', { region: 'gll', token: { identity: owner.identity } });
      }
      if (!owner) return send('error', { error: INVALID_TOKEN });
      if (type === 'register') {
        record({ type });
        return send('ready', {});
      }
      if (type === 'invite') {
        const callsid = String(payload.callsid ?? '');
        const sdp = typeof payload.sdp === 'string' ? payload.sdp : '';
        const params = Object.fromEntries(new URLSearchParams(String(payload.twilio?.params ?? '')));
        record({ type, callsid, params, sdp_length: sdp.length });
        if (!sdp.startsWith('v=0') || Buffer.byteLength(sdp) > MAX_SDP_BYTES) {
          return send('hangup', { callsid, error: { code: 31000, message: 'An SDP offer is required.' } });
        }
        const id = String(nextOffer++);
        const timer = setTimeout(() => {
          waitingAnswers.delete(id);
          send('hangup', { callsid, error: { code: 31000, message: 'No one answered.' } });
        }, ANSWER_WAIT_MS);
        timers.add(timer);
        waitingAnswers.set(id, (answer) => {
          clearTimeout(timer);
          timers.delete(timer);
          waitingAnswers.delete(id);
          const sid = `CA${randomBytes(16).toString('hex')}`;
          send('ringing', { callsid: sid, sdp: answer });
          send('answer', { callsid: sid, sdp: answer });
        });
        handOver({ id, sdp, params });
        return;
      }
      if (type === 'dtmf') return record({ type, callsid: String(payload.callsid ?? ''), digits: String(payload.dtmf ?? '') });
      if (type === 'hangup' || type === 'reject') return record({ type, callsid: String(payload.callsid ?? '') });
      record({ type: String(type) });
    });
  }

  const server = https.createServer({ cert: certs.cert, key: certs.key }, (req, res) => res.writeHead(404).end());
  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_MESSAGE_BYTES });
  server.on('upgrade', (req, socket, head) => {
    if (new URL(req.url, 'https://127.0.0.1').pathname !== '/signal') {
      socket.end('HTTP/1.1 404 Not Found\r\n\r\n');
      return;
    }
    wss.handleUpgrade(req, socket, head, accept);
  });

  return {
    server,
    /** The next offer from the page, {id, sdp, params}; null when none comes in time. */
    nextOffer() {
      const offer = offerQueue.shift();
      if (offer) return Promise.resolve(offer);
      return new Promise((resolve) => {
        const waiter = (o) => {
          clearTimeout(timer);
          resolve(o);
        };
        const timer = setTimeout(() => {
          offerWaiters = offerWaiters.filter((w) => w !== waiter);
          resolve(null);
        }, OFFER_WAIT_MS);
        offerWaiters.push(waiter);
      });
    },
    /** Answers an offer; false for an id not waiting. */
    answer(id, sdp) {
      if (typeof sdp !== 'string' || !sdp.startsWith('v=0') || Buffer.byteLength(sdp) > MAX_SDP_BYTES)
        throw new TypeError('sdp must be an SDP answer of at most 64 KiB');
      const waiting = waitingAnswers.get(String(id));
      if (!waiting) return false;
      waiting(sdp);
      return true;
    },
    log: () => structuredClone(log),
    reset() {
      log = [];
      offerQueue = [];
      for (const waiter of offerWaiters) waiter(null);
      offerWaiters = [];
      waitingAnswers = new Map();
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
    },
    async close() {
      this.reset();
      for (const ws of sockets) ws.terminate();
      const closing = new Promise((resolve) => (server.listening ? server.close(() => resolve()) : resolve()));
      server.closeAllConnections?.();
      await closing;
    },
  };
}
