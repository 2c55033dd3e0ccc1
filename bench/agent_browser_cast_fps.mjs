// The screencast of a web agent-browser session in the session dialog, in
// Chromium against the simulator: frames drawn per second against the
// stream's 12 and 30 frames per second (1280 x 720 JPEG), and the median time
// from a frame's arrival on the socket to its drawing on the canvas. Targets:
// at least 0.95x at 12 fps and 0.9x at 30, the median under one frame time.
//
//   npm --prefix web run build && (cd e2e && node ../bench/agent_browser_cast_fps.mjs)
//   SECONDS=20 node ../bench/agent_browser_cast_fps.mjs
import { setUp } from '../e2e/tests/web/harness.mjs';
import { inStore, openSignedIn } from '../e2e/tests/web/signedIn.mjs';

const SECONDS = Number(process.env.SECONDS || 10);
const TARGETS = [
  { fps: 12, ratio: 0.95 },
  { fps: 30, ratio: 0.9 },
];

// Follows each frame from the socket through its Blob and object address to
// the drawImage that puts it on the session's canvas.
const traceFrames = () => {
  const arrived = new WeakMap();
  const blobs = new WeakMap();
  const addresses = new Map();
  window.__cast = { received: 0, drawn: 0, latencies: [] };
  const Socket = window.WebSocket;
  window.WebSocket = class extends Socket {
    set onmessage(handler) {
      super.onmessage = (event) => {
        if (event.data instanceof ArrayBuffer) {
          window.__cast.received += 1;
          arrived.set(event.data, performance.now());
        }
        handler(event);
      };
    }
  };
  const PlainBlob = window.Blob;
  window.Blob = class extends PlainBlob {
    constructor(parts, options) {
      super(parts, options);
      const at = parts && arrived.get(parts[0]);
      if (at !== undefined) blobs.set(this, at);
    }
  };
  const objectUrl = URL.createObjectURL;
  URL.createObjectURL = (object) => {
    const address = objectUrl(object);
    if (blobs.has(object)) addresses.set(address, blobs.get(object));
    return address;
  };
  const draw = CanvasRenderingContext2D.prototype.drawImage;
  CanvasRenderingContext2D.prototype.drawImage = function (image, ...rest) {
    const result = draw.call(this, image, ...rest);
    if (this.canvas?.dataset?.testid === 'cast-canvas') {
      window.__cast.drawn += 1;
      const at = addresses.get(image?.src);
      if (at !== undefined) {
        window.__cast.latencies.push(performance.now() - at);
        addresses.delete(image.src);
      }
    }
    return result;
  };
};

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};

async function measure(env, page, fps) {
  await env.sim.control('PUT', '/control/screencast/fps', { fps });
  await page.locator('[data-testid="session-row"][data-session="101"]').click();
  await page.getByTestId('session-dialog').waitFor();
  await page.getByTestId('cast-connecting').waitFor({ state: 'detached' });
  await page.waitForTimeout(1000);
  const read = () => page.evaluate(() => ({ ...window.__cast, latencies: window.__cast.latencies.length }));
  const start = await read();
  const from = start.latencies;
  await page.waitForTimeout(SECONDS * 1000);
  const end = await read();
  const latencies = await page.evaluate((from) => window.__cast.latencies.slice(from), from);
  await page.getByTestId('session-close').click();
  await page.getByTestId('session-dialog').waitFor({ state: 'detached' });
  return { drawn: (end.drawn - start.drawn) / SECONDS, received: (end.received - start.received) / SECONDS, latency: median(latencies) };
}

const env = await setUp({ simulator: { wsScheme: 'http' } });
let failed = false;
try {
  const acme = env.sim.workspaces[0];
  const grace = acme.users.find((u) => u.email === 'grace@acme.test');
  await env.context.addInitScript(traceFrames);
  const page = await openSignedIn(env, acme, grace, { width: 1440, height: 900 });
  await inStore(page, 'tabs', (tabs) => void tabs.openTab('native_browser_tab', 'list', { name_key: 'frame.agentBrowser' }, { preview: false }));
  await page.locator('[data-testid="session-row"][data-session="101"]').waitFor();
  for (const { fps, ratio } of TARGETS) {
    const { drawn, received, latency } = await measure(env, page, fps);
    const frame = 1000 / fps;
    const ok = drawn / fps >= ratio && latency < frame;
    failed ||= !ok;
    console.log(
      `agent-browser screencast at ${fps} fps: ${drawn.toFixed(2)} drawn and ${received.toFixed(2)} received per second; ` +
        `drawn against the stream ${(drawn / fps).toFixed(3)}x (target ${ratio}x); ` +
        `median frame-to-canvas ${latency.toFixed(1)} ms against a frame of ${frame.toFixed(1)} ms: ${ok ? 'ok' : 'MISSED'}`,
    );
  }
} finally {
  await env.tearDown();
}
process.exit(failed ? 1 : 0);
