// A live call's transcript in the call tab, in Chromium against the
// simulator: 20 transcript events a second for 60 s, and for each the time
// from its arrival on the socket to the first frame that shows it, against
// appending the same text to a plain DOM node on arrival in the same run.
// Reports the 95th percentiles and their ratio (target: at most 2x).
//
//   npm --prefix web run build && (cd e2e && node ../bench/dialer_transcript.mjs)
//   SECONDS=20 node ../bench/dialer_transcript.mjs
import { setUp } from '../e2e/tests/web/harness.mjs';
import { channelsOf, inStore, openSignedIn } from '../e2e/tests/web/signedIn.mjs';

const SECONDS = Number(process.env.SECONDS || 60);
const PER_SECOND = 20;
const TARGET = 2;
const CALL = 'call-live';

// Stamps each transcript event as it arrives, appends its text to a plain
// node of its own, and on every frame records which texts the frame shows:
// the call tab's transcript for the app, the plain node for the baseline.
const traceTranscript = () => {
  const pending = [];
  const plainPending = [];
  const trace = (window.__transcript = { app: [], plain: [], seen: 0 });
  let plain = null;
  const arrived = (raw) => {
    if (typeof raw !== 'string' || !raw.includes('bench line ')) return;
    let text;
    try {
      const message = JSON.parse(raw);
      const data = typeof message.data === 'string' ? JSON.parse(message.data) : message.data;
      text = data?.payload?.text;
    } catch {
      return;
    }
    if (typeof text !== 'string' || pending.some((p) => p.text === text)) return;
    trace.seen += 1;
    pending.push({ text, at: performance.now() });
    queueMicrotask(() => {
      plain ??= document.body.appendChild(Object.assign(document.createElement('div'), { id: 'bench-plain' }));
      const at = performance.now();
      plain.appendChild(document.createElement('div')).textContent = text;
      plainPending.push({ node: plain.lastChild, at });
    });
  };
  const Socket = window.WebSocket;
  window.WebSocket = class extends Socket {
    set onmessage(handler) {
      super.onmessage = (event) => {
        arrived(event.data);
        handler(event);
      };
    }
    get onmessage() {
      return super.onmessage;
    }
  };
  const frame = () => {
    const now = performance.now();
    if (pending.length) {
      const lines = document.querySelectorAll('[data-testid="dialer-transcript-text"]');
      const shown = new Set();
      for (let i = Math.max(0, lines.length - 40); i < lines.length; i++) shown.add(lines[i].textContent);
      for (let i = pending.length - 1; i >= 0; i--) {
        if (!shown.has(pending[i].text)) continue;
        trace.app.push(now - pending[i].at);
        pending.splice(i, 1);
      }
    }
    for (const p of plainPending.splice(0)) if (p.node.isConnected) trace.plain.push(now - p.at);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
};

const p95 = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))] : NaN;
};

const env = await setUp({ simulator: { wsScheme: 'http' } });
let failed = false;
try {
  const acme = env.sim.workspaces[0];
  const ada = acme.users.find((u) => u.email === 'ada@acme.test');
  await env.context.addInitScript(traceTranscript);
  const page = await openSignedIn(env, acme, ada, { width: 1440, height: 900 });
  await inStore(page, 'tabs', (tabs, call) => void tabs.openTab('dialer_call', call, { name: call }, { preview: false }), CALL);
  await page.getByTestId('dialer-call-name').waitFor();
  for (let i = 0; i < 200 && !(await channelsOf(env, page)).includes(`private-dialer-call.${CALL}`); i++) await page.waitForTimeout(50);

  const count = SECONDS * PER_SECOND;
  const events = Array.from({ length: count }, (_, i) => ({
    type: 'transcript_partial',
    payload: { speaker: i % 2 ? 'caller' : 'agent', text: `bench line ${i} about the delivery on Friday`, partial: false },
  }));
  await env.sim.control('POST', `/control/workspaces/acme/dialer/calls/${CALL}/events`, { events, gap_ms: 1000 / PER_SECOND });
  await page.waitForFunction((n) => window.__transcript.app.length >= n, count, { timeout: 30_000 }).catch(() => {});
  const { app, plain, seen } = await page.evaluate(() => window.__transcript);
  const ours = p95(app);
  const base = p95(plain);
  const ratio = ours / base;
  const ok = app.length === count && ratio <= TARGET;
  failed = !ok;
  console.log(`live call transcript, ${count} events at ${PER_SECOND} a second for ${SECONDS} s (${seen} arrived, ${app.length} painted)`);
  console.log(`  event to paint p95: call tab ${ours.toFixed(1)} ms   plain DOM append ${base.toFixed(1)} ms   ratio ${ratio.toFixed(2)}x (target ${TARGET}x): ${ok ? 'ok' : 'MISSED'}`);
} finally {
  await env.tearDown();
}
process.exit(failed ? 1 : 0);
