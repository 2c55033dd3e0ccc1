// The studio's file viewer: the code editor loaded through the verifying
// loader to the first painted file, against the editor's own loader taking
// the same package files unchecked from the same loopback host (the
// simulator's "cdn" host), in the same run; each load in a fresh page.
// Target: within 1.3x.
//
//   node bench/studio_file_view.mjs
//   ROUNDS=15 node bench/studio_file_view.mjs
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { median, serveBenchPage } from './lib/benchPage.mjs';

const ROUNDS = Number(process.env.ROUNDS || 9);
const TARGET = 1.3;

const requireSim = createRequire(fileURLToPath(new URL('../simulator/package.json', import.meta.url)));
const requireE2e = createRequire(fileURLToPath(new URL('../e2e/package.json', import.meta.url)));
const { startSimulator } = await import(requireSim.resolve('./src/index.mjs'));
const { chromium } = requireE2e('playwright-core');
const { CHROMIUM_ARGS, CHROMIUM_PATH } = await import('../e2e/lib/chromium.mjs');

// The page's editor address is a build setting: this build points it at the loopback host.
process.env.VITE_MONACO_BASE = 'https://cdn.sim.test/monaco-editor@0.45.0/min/vs';
const sim = await startSimulator();
const served = await serveBenchPage('modules/extensions/studio/bench', { name: 'studio-file-view' });
const browser = await chromium.launch({ executablePath: CHROMIUM_PATH, headless: true, args: [...CHROMIUM_ARGS, '--ignore-certificate-errors'] });
try {
  const context = await browser.newContext({
    viewport: { width: 1200, height: 800 },
    ignoreHTTPSErrors: true,
    proxy: { server: sim.outsideProxy, bypass: '127.0.0.1,localhost' },
  });
  const once = async (side) => {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e));
    page.on('crash', () => errors.push(new Error('the page crashed')));
    if (process.env.DEBUG_BENCH) {
      page.on('console', (m) => console.log(side, m.type(), m.text()));
      page.on('requestfailed', (r) => console.log(side, 'failed', r.url(), r.failure()?.errorText));
      page.on('response', (r) => r.status() >= 400 && console.log(side, r.status(), r.url()));
    }
    await page.goto(served.url);
    await page.waitForFunction(() => window.bench);
    const ms = await page.evaluate((side) => window.bench[side](), side);
    await page.close();
    if (errors.length) throw new Error(`${side}: ${errors.map(String).join('; ')}`);
    return ms;
  };
  // warm-up: the engine's code caches and the host's file reads
  await once('verified');
  await once('unverified');
  const times = { verified: [], unverified: [] };
  for (let round = 0; round < ROUNDS; round++) {
    for (const side of round % 2 ? ['unverified', 'verified'] : ['verified', 'unverified']) times[side].push(await once(side));
  }
  const verified = median(times.verified);
  const unverified = median(times.unverified);
  const ratio = verified / unverified;
  console.log(`verified editor to first painted file:   median ${verified.toFixed(1)} ms (${times.verified.map((t) => t.toFixed(0)).join(' ')})`);
  console.log(`unverified, same files, same host:       median ${unverified.toFixed(1)} ms (${times.unverified.map((t) => t.toFixed(0)).join(' ')})`);
  console.log(`ratio ${ratio.toFixed(2)}x (target within ${TARGET}x): ${ratio <= TARGET ? 'met' : 'NOT met'}`);
  process.exitCode = ratio <= TARGET ? 0 : 1;
} finally {
  await browser.close();
  served.close();
  await sim.stop();
}
