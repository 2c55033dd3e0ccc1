// The live view of a server browser session in Chromium, and in the desktop
// window, against the simulator: frames the view draws per second against the
// 15 frames per second the stream sends (1280 x 720 JPEG). Reports the ratio;
// it should stay at 0.95 or above.
//
//   npm --prefix web run build && (cd e2e && node ../bench/live_view_fps.mjs)
//   SECONDS=10 node ../bench/live_view_fps.mjs
//   (cd e2e && xvfb-run -a dbus-run-session -- node ../bench/live_view_fps.mjs --desktop)
import { setUp } from '../e2e/tests/web/harness.mjs';
import { inStore, openSignedIn } from '../e2e/tests/web/signedIn.mjs';

const SECONDS = Number(process.env.SECONDS || 10);
const STREAM_FPS = 15;

// Counts what is drawn on the live view's canvas, and the frames that arrive, in the page.
const countDraws = () => {
  const draw = CanvasRenderingContext2D.prototype.drawImage;
  window.__liveDraws = 0;
  window.__liveFrames = 0;
  const Socket = window.WebSocket;
  window.WebSocket = class extends Socket {
    set onmessage(handler) {
      super.onmessage = (event) => {
        window.__liveFrames += 1;
        handler(event);
      };
    }
  };
  CanvasRenderingContext2D.prototype.drawImage = function (...args) {
    if (this.canvas?.dataset?.testid === 'live-canvas') window.__liveDraws += 1;
    return draw.apply(this, args);
  };
};

const openLive = "tabs => void tabs.openTab('browser_session', 'bt-1', { name: 'Live' }, { preview: false })";

async function chromium() {
  const env = await setUp({ simulator: { wsScheme: 'http' } });
  try {
    const acme = env.sim.workspaces[0];
    const grace = acme.users.find((u) => u.email === 'grace@acme.test');
    await env.context.addInitScript(countDraws);
    const page = await openSignedIn(env, acme, grace, { width: 1440, height: 900 });
    await inStore(page, 'tabs', new Function(`return ${openLive}`)());
    await page.getByTestId('live-canvas').waitFor();
    await page.waitForTimeout(1000);
    const count = () => page.evaluate(() => [window.__liveDraws, window.__liveFrames]);
    const [drawn0, got0] = await count();
    await page.waitForTimeout(SECONDS * 1000);
    const [drawn1, got1] = await count();
    return { drawn: (drawn1 - drawn0) / SECONDS, received: (got1 - got0) / SECONDS };
  } finally {
    await env.tearDown();
  }
}

async function desktop() {
  const { launchDesktop } = await import('../e2e/lib/desktop.mjs');
  const { startKeyring } = await import('../e2e/lib/keyring.mjs');
  const { signInSaved } = await import('../e2e/lib/saved_workspace.mjs');
  const { startSimulator } = await import('../simulator/src/index.mjs');
  const { mkdtempSync, rmSync } = await import('node:fs');
  const { tmpdir } = await import('node:os');
  const path = await import('node:path');
  const keyring = await startKeyring();
  const sim = await startSimulator({ wsScheme: 'http' });
  const home = mkdtempSync(path.join(tmpdir(), 'vask-live-bench-'));
  const app = await launchDesktop({ home, trustCa: sim.caPath });
  try {
    const acme = sim.workspaces[0];
    const grace = acme.users.find((u) => u.email === 'grace@acme.test');
    await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")', { timeout: 20000 });
    await signInSaved(app, acme, grace);
    await app.session.waitFor('return !!document.querySelector(\'[data-testid="staff-frame"]\')', { timeout: 20000 });
    await app.session.execute(`(${countDraws})()`);
    await app.session.execute(
      `const tabs = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('tabs'); (${openLive})(tabs)`,
    );
    await app.session.waitFor('return !!document.querySelector(\'[data-testid="live-badge"]\')', { timeout: 20000 });
    await new Promise((r) => setTimeout(r, 1000));
    const count = () => app.session.execute('return [window.__liveDraws, window.__liveFrames]');
    const [drawn0, got0] = await count();
    await new Promise((r) => setTimeout(r, SECONDS * 1000));
    const [drawn1, got1] = await count();
    return { drawn: (drawn1 - drawn0) / SECONDS, received: (got1 - got0) / SECONDS };
  } finally {
    await app.close();
    await sim.stop();
    await keyring.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

const where = process.argv.includes('--desktop') ? 'desktop window' : 'Chromium';
const { drawn, received } = where === 'Chromium' ? await chromium() : await desktop();
// The simulator's pure-JS encoder may send fewer than 15 a second on a busy
// machine; the view's own share is what it draws of what it receives.
console.log(`live view in ${where}: ${drawn.toFixed(2)} frames drawn per second, ${received.toFixed(2)} received, stream set to ${STREAM_FPS}`);
console.log(`drawn against the stream's ${STREAM_FPS}: ${(drawn / STREAM_FPS).toFixed(3)}x; drawn against received: ${(received ? drawn / received : 0).toFixed(3)}x`);
process.exit(0);
