// The realtime voice service on a listener of its own: the page posts its
// session offer to /voice/calls with the one-time key the workspace minted,
// and a WebRTC peer answers it. Only loopback candidates are offered, so a
// test browser in a loopback-only network reaches it. Events go both ways on
// the "oai-events" data channel: scripted ones out, the page's ones logged.
import https from 'node:https';
import { VOICE_SCRIPTS } from './fixtures/voice-events.mjs';

const MAX_SDP_BYTES = 64 * 1024;
const GATHER_WAIT_MS = 3000;
// how long a relayed offer waits for the test's answer, and a test for an offer
const RELAY_WAIT_MS = 30_000;
const OFFER_WAIT_MS = 20_000;

function keepLoopbackCandidates(sdp) {
  return sdp
    .split(/\r\n/)
    .filter((line) => !line.startsWith('a=candidate:') || / 127\.0\.0\.1 /.test(line))
    .join('\r\n');
}

function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > limit) {
        reject(Object.assign(new Error('too large'), { status: 413 }));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

function gathered(pc) {
  if (pc.iceGatheringState === 'complete') return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(done, GATHER_WAIT_MS);
    const { unSubscribe } = pc.iceGatheringStateChange.subscribe((state) => state === 'complete' && done());
    function done() {
      clearTimeout(timer);
      unSubscribe();
      resolve();
    }
  });
}

/**
 * @param {object} opts
 * @param {{cert: string, key: string}} opts.certs
 * @param {object} opts.cors
 * @param {(key: string) => object|null} opts.takeKey  the minted key's owner, used up; null when unknown
 */
export function createVoiceService({ certs, cors, takeKey }) {
  let calls = [];
  let events = [];
  let peers = new Set();
  let mode = 'normal';
  // The relay answerer: offers go to the test, which has a peer page answer.
  let answerer = 'werift';
  let relayed = new Map(); // id -> { sdp, answer(sdp) }
  let offerQueue = [];
  let offerWaiters = [];
  let nextOffer = 1;

  function relay(sdp) {
    const id = String(nextOffer++);
    return {
      id,
      answered: new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          relayed.delete(id);
          reject(Object.assign(new Error('no answer'), { status: 504 }));
        }, RELAY_WAIT_MS);
        relayed.set(id, {
          answer(answer) {
            clearTimeout(timer);
            relayed.delete(id);
            resolve(answer);
          },
        });
        const offer = { id, sdp };
        const waiter = offerWaiters.shift();
        if (waiter) waiter(offer);
        else offerQueue.push(offer);
      }),
    };
  }

  const channels = () => [...peers].flatMap((p) => (p.channel && p.channel.readyState === 'open' ? [p.channel] : []));

  async function answerCall(req, res, corsHeaders) {
    const auth = String(req.headers.authorization ?? '');
    const bearer = auth.startsWith('Bearer ') ? auth.slice(7) : '';
    const contentType = String(req.headers['content-type'] ?? '');
    const owner = bearer ? takeKey(bearer) : null;
    const sdp = await readBody(req, MAX_SDP_BYTES);
    // the key itself is not kept: whether it matched is what tests read
    calls.push({ authorized: owner !== null, content_type: contentType, sdp_length: sdp.length, chat: owner?.chat ?? null });
    if (!owner) {
      res.writeHead(401, { ...corsHeaders, 'Content-Type': 'application/json' }).end('{"error":{"message":"Invalid key."}}');
      return;
    }
    if (!contentType.startsWith('application/sdp') || !sdp.startsWith('v=0')) {
      res.writeHead(400, { ...corsHeaders, 'Content-Type': 'application/json' }).end('{"error":{"message":"An SDP offer is required."}}');
      return;
    }
    if (answerer === 'relay') {
      const answer = await relay(sdp).answered;
      res.writeHead(201, { ...corsHeaders, 'Content-Type': 'application/sdp' }).end(answer);
      return;
    }
    // Loaded on the first call: most runs place none, and every run would pay its load.
    const { RTCPeerConnection } = await import('werift');
    const pc = new RTCPeerConnection({ iceAdditionalHostAddresses: ['127.0.0.1'], iceUseIpv6: false });
    const peer = { pc, channel: null, state: 'new', rtp: 0 };
    peers.add(peer);
    // what tests read of the media: whether the caller's audio arrives
    pc.connectionStateChange.subscribe((state) => (peer.state = state));
    pc.onTrack.subscribe((track) => track.onReceiveRtp.subscribe(() => peer.rtp++));
    pc.onDataChannel.subscribe((channel) => {
      if (channel.label !== 'oai-events') return;
      peer.channel = channel;
      channel.onMessage.subscribe((data) => {
        const text = typeof data === 'string' ? data : data.toString('utf8');
        let event;
        try {
          event = JSON.parse(text);
        } catch {
          event = { unreadable: text.slice(0, 200) };
        }
        events.push({ at: Date.now(), chat: owner.chat, event });
      });
    });
    await pc.setRemoteDescription({ type: 'offer', sdp });
    await pc.setLocalDescription(await pc.createAnswer());
    await gathered(pc);
    const answer = keepLoopbackCandidates(pc.localDescription.sdp);
    res.writeHead(201, { ...corsHeaders, 'Content-Type': 'application/sdp' }).end(answer);
    // a service that answers but never connects: the page must give up on its own
    if (mode === 'silent') {
      peers.delete(peer);
      await pc.close();
    }
  }

  const server = https.createServer({ cert: certs.cert, key: certs.key }, (req, res) => {
    const corsHeaders = cors.headersFor(req.headers.origin);
    if (cors.isPreflight(req)) {
      cors.preflight(req, res);
      return;
    }
    const path = new URL(req.url, 'https://127.0.0.1').pathname;
    if (req.method !== 'POST' || path !== '/voice/calls') {
      res.writeHead(404, corsHeaders).end();
      return;
    }
    answerCall(req, res, corsHeaders).catch((error) => {
      if (!res.headersSent) res.writeHead(error.status ?? 500, corsHeaders).end();
    });
  });

  return {
    server,
    /** Plays a named script or literal steps on every open channel; resolves with how many got it. */
    async play(steps) {
      const list = typeof steps === 'string' ? VOICE_SCRIPTS[steps] : steps;
      if (!Array.isArray(list)) throw new TypeError(`unknown voice script: ${steps}`);
      const open = channels();
      for (const step of list) {
        if (step.after_ms) await new Promise((r) => setTimeout(r, step.after_ms));
        for (const channel of open) if (channel.readyState === 'open') channel.send(JSON.stringify(step.event));
      }
      return open.length;
    },
    setAnswerer(next) {
      if (next !== 'werift' && next !== 'relay') throw new TypeError('answerer must be werift or relay');
      answerer = next;
    },
    /** The next relayed offer, {id, sdp}; null when none comes in time. */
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
    /** Answers a relayed offer; false for an id not waiting. */
    answer(id, sdp) {
      if (typeof sdp !== 'string' || !sdp.startsWith('v=0') || Buffer.byteLength(sdp) > MAX_SDP_BYTES)
        throw new TypeError('sdp must be an SDP answer of at most 64 KiB');
      const waiting = relayed.get(String(id));
      if (!waiting) return false;
      waiting.answer(sdp);
      return true;
    },
    setMode(next) {
      if (next !== 'normal' && next !== 'silent') throw new TypeError('mode must be normal or silent');
      mode = next;
    },
    log: () => ({
      calls: structuredClone(calls),
      events: structuredClone(events),
      open_channels: channels().length,
      peers: [...peers].map((p) => ({ state: p.state, rtp_packets: p.rtp, channel: p.channel?.readyState ?? null })),
    }),
    async reset() {
      const old = [...peers];
      peers = new Set();
      calls = [];
      events = [];
      mode = 'normal';
      answerer = 'werift';
      offerQueue = [];
      for (const waiter of offerWaiters) waiter(null);
      offerWaiters = [];
      relayed = new Map();
      await Promise.all(old.map((p) => p.pc.close().catch(() => {})));
    },
    async close() {
      await this.reset();
      const closing = new Promise((resolve) => (server.listening ? server.close(() => resolve()) : resolve()));
      server.closeAllConnections?.();
      await closing;
    },
  };
}
