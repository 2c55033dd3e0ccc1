// A signed-in page's start against the connect screen's, in Chromium and in
// the real window, same run: the renderer's processor time from navigation
// until the screen is there and 2 s have passed without a long task. Also
// the signed-in dashboard's requests and script bytes in Chromium. Prints
// medians and ratios; the target is at most 2x in both.
//
//   npm --prefix web run build && scripts/build
//   (cd e2e && xvfb-run -a dbus-run-session -- node ../bench/signed_in_start.mjs)
//   ROUNDS=9 ONLY=chromium (or window) ... node ../bench/signed_in_start.mjs
//
// Chromium: the CPU of its renderer processes (SystemInfo.getProcessInfo),
// long tasks from the page's own long-task entries. The window: the CPU of
// the WebKit web processes from /proc; WebKit reports no long tasks, so a
// 50 ms sample in which a web process's main thread was busy for 40 ms or
// more counts as one (a sample that came late must be as busy for its
// length).
import { readFileSync, readdirSync } from 'node:fs';
import { setUp } from '../e2e/tests/web/harness.mjs';
import { installPageHost, savedWorkspace } from '../e2e/tests/web/pageHost.mjs';
import { launchDesktop } from '../e2e/lib/desktop.mjs';
import { startKeyring } from '../e2e/lib/keyring.mjs';
import { signInSaved } from '../e2e/lib/saved_workspace.mjs';

const ROUNDS = Number(process.env.ROUNDS || 5);
const ONLY = process.env.ONLY;
const QUIET_MS = 2000;
const LIMIT_MS = 60_000;
const TARGET = 2;
const CONNECT = '[data-testid="workspace-connect"]';
const DASHBOARD = '[data-testid="dashboard"]';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const s = (seconds) => `${seconds.toFixed(2)} s`;

function report(where, connect, dashboard) {
  const ratio = median(dashboard) / median(connect);
  console.log(`${where} (median of ${ROUNDS}, processor time from navigation to quiet)`);
  console.log(`  connect screen      ${s(median(connect)).padStart(8)}   (${connect.map((v) => v.toFixed(2)).join(' ')})`);
  console.log(`  signed-in dashboard ${s(median(dashboard)).padStart(8)}   (${dashboard.map((v) => v.toFixed(2)).join(' ')})`);
  console.log(`  ratio               ${ratio.toFixed(2)}x     (target ≤ ${TARGET}x: ${ratio <= TARGET ? 'met' : 'OVER'})`);
  return ratio <= TARGET;
}

// --- Chromium ------------------------------------------------------------------

// Runs in the page before its scripts: keeps the end of the last long task.
function watchLongTasks() {
  window.__lastLongTask = 0;
  performance.setResourceTimingBufferSize(100000);
  new PerformanceObserver((list) => {
    for (const task of list.getEntries()) window.__lastLongTask = Math.max(window.__lastLongTask, task.startTime + task.duration);
  }).observe({ type: 'longtask', buffered: true });
}

// Runs in the page: resolves once `selector` is there and no long task has
// ended for `quiet` ms since it came; then the requests and script bytes so far.
function untilQuiet([selector, quiet, limit]) {
  return new Promise((resolve) => {
    let shownAt = 0;
    const check = () => {
      const now = performance.now();
      if (!shownAt && document.querySelector(selector)) shownAt = now;
      if ((shownAt && now - Math.max(shownAt, window.__lastLongTask) >= quiet) || now > limit) {
        const resources = performance.getEntriesByType('resource');
        const scripts = resources.filter((r) => /\.m?js(\?|$)/.test(new URL(r.name).pathname));
        resolve({
          shown: !!shownAt,
          requests: resources.length + 1,
          scriptBytes: scripts.reduce((sum, r) => sum + r.decodedBodySize, 0),
        });
      } else setTimeout(check, 50);
    };
    check();
  });
}

async function chromiumRounds() {
  const env = await setUp({ simulator: { wsScheme: 'http' } });
  try {
    const acme = env.sim.workspaces[0];
    const grace = acme.users.find((u) => u.email === 'grace@acme.test');
    const cdp = await env.context.browser().newBrowserCDPSession();
    const rendererCpu = async () =>
      (await cdp.send('SystemInfo.getProcessInfo')).processInfo.filter((p) => p.type === 'renderer').reduce((sum, p) => sum + p.cpuTime, 0);
    const once = async (host, selector) => {
      const page = await env.context.newPage();
      await page.setViewportSize({ width: 1400, height: 900 });
      await page.addInitScript(installPageHost, host);
      await page.addInitScript(watchLongTasks);
      const before = await rendererCpu();
      await page.goto(`${env.origin}/`);
      const seen = await page.evaluate(untilQuiet, [selector, QUIET_MS, LIMIT_MS]);
      const cpu = (await rendererCpu()) - before;
      await page.close();
      if (!seen.shown) throw new Error(`${selector} never showed`);
      return { cpu, ...seen };
    };
    const connect = [];
    const dashboard = [];
    const loads = [];
    for (let i = 0; i < ROUNDS; i++) {
      connect.push((await once({ files: {}, keyring: {} }, CONNECT)).cpu);
      const signedIn = await once(savedWorkspace(acme, grace.token), DASHBOARD);
      dashboard.push(signedIn.cpu);
      loads.push(signedIn);
      await env.reset();
    }
    const met = report('Chromium', connect, dashboard);
    const requests = median(loads.map((l) => l.requests));
    const bytes = median(loads.map((l) => l.scriptBytes));
    console.log(`  signed-in dashboard: ${requests} requests, ${(bytes / 1e6).toFixed(2)} MB of scripts (medians)`);
    return met;
  } finally {
    await env.tearDown();
  }
}

// --- the window -------------------------------------------------------------------

const statFields = (file) => {
  const stat = readFileSync(file, 'utf8');
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
};
const ticksOf = (file) => {
  try {
    const fields = statFields(file);
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return 0;
  }
};

// The program's WebKit web processes: the ones started with its home.
function webProcesses(home) {
  return readdirSync('/proc')
    .filter((pid) => /^\d+$/.test(pid))
    .filter((pid) => {
      try {
        return (
          readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces') &&
          readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(`HOME=${home}`)
        );
      } catch {
        return false;
      }
    });
}

async function windowRounds() {
  const env = await setUp({ simulator: { wsScheme: 'http' } });
  const keyring = await startKeyring();
  const app = await launchDesktop({ trustCa: env.sim.caPath });
  const TICK = 1 / 100;
  try {
    const acme = env.sim.workspaces[0];
    const grace = acme.users.find((u) => u.email === 'grace@acme.test');
    const shown = (selector) => app.session.execute(`return !!document.querySelector('${selector}')`).catch(() => false);
    await app.session.waitFor(`return !!document.querySelector('${CONNECT}')`, { timeout: 30000 });
    // A reload of the page, then samples every 50 ms until the screen is there
    // and no web process's main thread has been busy for 2 s; the page is
    // asked whether it shows the screen only every 250 ms, beside the samples:
    // waiting for its answer would stretch a sample.
    const once = async (selector) => {
      const pids = new Set(webProcesses(app.home));
      const total = () => [...pids].reduce((sum, pid) => sum + ticksOf(`/proc/${pid}/stat`), 0);
      const before = total();
      const main = new Map([...pids].map((pid) => [pid, ticksOf(`/proc/${pid}/task/${pid}/stat`)]));
      const start = Date.now();
      await app.session.execute('location.reload()');
      let shownAt = 0;
      let lastBusy = start;
      let lastAsked = 0;
      let asking = null;
      let sampledAt = Date.now();
      while (Date.now() - start < LIMIT_MS) {
        await sleep(50);
        const now = Date.now();
        const busyTicks = Math.max(4, (0.8 * (now - sampledAt)) / 1000 / TICK);
        sampledAt = now;
        for (const pid of webProcesses(app.home)) pids.add(pid);
        for (const pid of pids) {
          const ticks = ticksOf(`/proc/${pid}/task/${pid}/stat`);
          if (ticks - (main.get(pid) ?? 0) >= busyTicks) lastBusy = now;
          main.set(pid, ticks);
        }
        if (!shownAt && !asking && now - lastAsked >= 250) {
          lastAsked = now;
          asking = shown(selector).then((yes) => {
            if (yes) shownAt = Date.now();
            asking = null;
          });
        }
        if (shownAt && now - Math.max(shownAt, lastBusy) >= QUIET_MS) return (total() - before) * TICK;
      }
      throw new Error(`${selector} not quiet within ${LIMIT_MS} ms`);
    };
    const connect = [];
    for (let i = 0; i < ROUNDS; i++) connect.push(await once(CONNECT));
    await signInSaved(app, acme, grace);
    await app.session.waitFor(`return !!document.querySelector('${DASHBOARD}')`, { timeout: 30000 });
    const dashboard = [];
    for (let i = 0; i < ROUNDS; i++) dashboard.push(await once(DASHBOARD));
    return report('The window', connect, dashboard);
  } finally {
    await app.close();
    await keyring.stop();
    await env.tearDown();
  }
}

let met = true;
if (ONLY !== 'window') met = (await chromiumRounds()) && met;
if (ONLY !== 'chromium') met = (await windowRounds()) && met;
process.exitCode = met ? 0 : 1;
