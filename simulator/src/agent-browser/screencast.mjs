// The screencast source behind the addresses the screencast-url calls hand
// out: a WebSocket on the workspace's own HTTPS listener that sends JPEG
// frames of a deterministic test pattern and records the input it is sent.
// Each address carries a random one-time token, valid 60 s and bound to its
// session; the Origin must be one of the app's. Queries are never logged.
import { createHash, randomBytes } from 'node:crypto';
import { WebSocketServer } from 'ws';
import { RowJpegEncoder } from './jpeg-rows.mjs';

const TOKEN_TTL_MS = 60_000;
const MAX_INPUT_BYTES = 4096;
const PATH = /^\/cast\/(ab|bt)\/([A-Za-z0-9_-]{1,64})$/;

const clampInt = (value, lo, hi, fallback) => {
  const n = Number.parseInt(String(value ?? ''), 10);
  return Number.isFinite(n) ? Math.min(hi, Math.max(lo, n)) : fallback;
};

const hashColour = (text) => {
  const h = createHash('sha256')
    .update(String(text ?? ''))
    .digest();
  return [h[0], h[1], h[2]];
};

// Seven-segment blocks: which of a..g are lit for each digit.
const SEGMENTS = ['abcdef', 'bc', 'abdeg', 'abcdg', 'bcfg', 'acdfg', 'acdefg', 'abc', 'abcdefg', 'abcdfg'];

/** One RGBA frame of the pattern for a session's state. */
export function renderFrame({ width, height, counter, background, click, textChars, url }) {
  const data = Buffer.alloc(width * height * 4);
  const rect = (x0, y0, w, h, [r, g, b]) => {
    const left = Math.max(0, x0);
    const right = Math.min(width, x0 + w);
    if (right <= left) return;
    const pixel = Buffer.from([r, g, b, 255]);
    for (let y = Math.max(0, y0); y < Math.min(height, y0 + h); y++) data.fill(pixel, (y * width + left) * 4, (y * width + right) * 4);
  };
  rect(0, 0, width, height, background);
  rect(0, height - 24, width, 24, hashColour(url));
  const digits = String(counter).padStart(5, '0');
  const s = 6;
  for (const [n, ch] of [...digits].entries()) {
    const x = 12 + n * (s * 5);
    const lit = SEGMENTS[Number(ch)];
    const white = [255, 255, 255];
    if (lit.includes('a')) rect(x, 12, s * 3, s, white);
    if (lit.includes('b')) rect(x + s * 3, 12, s, s * 3, white);
    if (lit.includes('c')) rect(x + s * 3, 12 + s * 3, s, s * 3, white);
    if (lit.includes('d')) rect(x, 12 + s * 6, s * 3, s, white);
    if (lit.includes('e')) rect(x - s, 12 + s * 3, s, s * 3, white);
    if (lit.includes('f')) rect(x - s, 12, s, s * 3, white);
    if (lit.includes('g')) rect(x, 12 + s * 3, s * 3, s, white);
  }
  if (textChars > 0) rect(12, 80, Math.min(width - 24, textChars * 8), 10, [0, 200, 0]);
  if (click) {
    rect(click.x - 10, click.y, 21, 1, [255, 0, 0]);
    rect(click.x, click.y - 10, 1, 21, [255, 0, 0]);
  }
  return data;
}

export class Screencast {
  #tokens = new Map(); // token -> {slug, kind, id, expires}
  #sockets = new Set();
  #inputs = [];
  #state = new Map(); // `${slug}/${kind}/${id}` -> renderer state
  // Rows that did not change since an earlier frame are not encoded again, so 30 fps at 1280 x 720 fits.
  #jpeg = new RowJpegEncoder();
  // fps: a rate every new stream sends at, whatever its address asked (for measuring the page).
  hooks = { refuse: false, stall: false, fps: null };

  /** A one-time address for a session's stream, on the workspace's own origin. */
  issue(workspace, kind, id, { quality, maxWidth, fps }) {
    const token = randomBytes(24).toString('base64url');
    this.#tokens.set(token, { slug: workspace.slug, kind, id: String(id), expires: Date.now() + TOKEN_TTL_MS });
    const q = new URLSearchParams({ t: token, quality: String(quality), maxWidth: String(maxWidth), fps: String(fps) });
    return `wss://${workspace.domain}/cast/${kind}/${encodeURIComponent(String(id))}?${q}`;
  }

  /** The renderer state of a session, made on first use. */
  stateOf(slug, kind, id) {
    const key = `${slug}/${kind}/${id}`;
    let state = this.#state.get(key);
    if (!state) {
      state = { background: hashColour(key).map((c) => 40 + (c % 120)), click: null, textChars: 0, url: '', counter: 0, messages: 0 };
      this.#state.set(key, state);
    }
    return state;
  }

  /** The current frame as JPEG bytes (the screenshot call of server sessions). */
  frame(slug, kind, id, { width = 1280, quality = 75 } = {}) {
    const state = this.stateOf(slug, kind, id);
    const height = Math.round((width * 9) / 16);
    return this.#jpeg.encode({ data: renderFrame({ width, height, ...state }), width, height }, quality);
  }

  inputs() {
    return structuredClone(this.#inputs);
  }

  /** Closes every live socket with 1001 (going away); clients must not reconnect on their own. */
  drop() {
    let n = 0;
    for (const s of this.#sockets) {
      s.close(1001, 'going away');
      n++;
    }
    return n;
  }

  reset() {
    this.drop();
    this.#tokens.clear();
    this.#inputs = [];
    this.#state.clear();
    this.hooks = { refuse: false, stall: false, fps: null };
  }

  #take(token, slug, kind, id) {
    const grant = token ? this.#tokens.get(token) : undefined;
    if (!grant) return false;
    this.#tokens.delete(token);
    return grant.slug === slug && grant.kind === kind && grant.id === id && grant.expires > Date.now();
  }

  /** Serves the streams of one workspace on its HTTPS listener. */
  attach(server, workspace, cors) {
    const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_INPUT_BYTES });
    server.on('upgrade', (req, socket, head) => {
      const url = new URL(req.url, 'https://cast.invalid');
      const m = PATH.exec(url.pathname);
      const refuse = (status) => {
        socket.end(`HTTP/1.1 ${status} Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n`);
      };
      if (!m) return refuse(404);
      if (!cors.isAllowed(req.headers.origin)) return refuse(403);
      const [, kind, id] = m;
      if (!this.#take(url.searchParams.get('t'), workspace.slug, kind, id)) return refuse(401);
      const width = Math.min(1280, clampInt(url.searchParams.get('maxWidth'), 16, 1280, 1280));
      const fps = this.hooks.fps ?? clampInt(url.searchParams.get('fps'), 1, 30, 12);
      const quality = clampInt(url.searchParams.get('quality'), 1, 100, 75);
      wss.handleUpgrade(req, socket, head, (ws) => this.#stream(ws, workspace.slug, kind, id, { width, fps, quality }));
    });
  }

  #stream(ws, slug, kind, id, { width, fps, quality }) {
    this.#sockets.add(ws);
    const state = this.stateOf(slug, kind, id);
    const height = Math.round((width * 9) / 16);
    let timer = null;
    const send = () => {
      if (ws.readyState !== ws.OPEN || this.hooks.stall) return;
      // A client that can't keep up gets fewer frames, not a growing queue.
      if (ws.bufferedAmount > 2_000_000) return;
      state.counter += 1;
      const bytes = this.#jpeg.encode({ data: renderFrame({ width, height, ...state }), width, height }, quality);
      ws.send(bytes, { binary: true });
    };
    // Paced by due times, not a plain interval, so a late tick does not lower the rate;
    // a source that fell a whole frame behind starts afresh instead of bursting.
    const period = 1000 / fps;
    let due = performance.now();
    const tick = () => {
      send();
      due += period;
      const now = performance.now();
      if (due < now - period) due = now;
      timer = setTimeout(tick, Math.max(0, due - now));
    };
    tick();
    ws.on('message', (raw, isBinary) => {
      state.messages += 1;
      let message;
      try {
        message = isBinary ? null : JSON.parse(String(raw));
      } catch {
        message = null;
      }
      this.#inputs.push({ session: id, kind, message, at: Date.now() });
      if (!message || typeof message !== 'object') return;
      if (message.type === 'click') state.click = { x: Math.round(Number(message.x) || 0), y: Math.round(Number(message.y) || 0) };
      if (message.type === 'text') state.textChars += String(message.text ?? '').length;
    });
    ws.on('close', () => {
      clearTimeout(timer);
      this.#sockets.delete(ws);
    });
    ws.on('error', () => {});
  }
}
