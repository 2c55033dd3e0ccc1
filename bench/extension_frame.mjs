// The isolated extension frame in Chromium against the simulator: the known
// bundle from fetch to first drawn frame through the frame host, against the
// same verified bytes run in the page as the dashboard's widget loader runs
// its scripts (target: within 2x); and `ctx.api.get("/user")` through the
// frame's port against `api.get` in the page (target: within 1.25x).
//
//   node bench/extension_frame.mjs          (after npm --prefix web run build)
//   ROUNDS=15 CALLS=50 node bench/extension_frame.mjs
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { median, openBenchPage } from './lib/benchPage.mjs';

const ROUNDS = Number(process.env.ROUNDS || 11);
const CALLS = Number(process.env.CALLS || 40);
const MOUNT_TARGET = 2;
const API_TARGET = 1.25;

const requireSim = createRequire(fileURLToPath(new URL('../simulator/package.json', import.meta.url)));
const { startSimulator } = await import(requireSim.resolve('./src/index.mjs'));
const frameAssets = fileURLToPath(new URL('../dist-desktop/ext-frame/', import.meta.url));

let sim = null;
const { page, errors, close } = await openBenchPage('modules/extensions/bench', {
  name: 'extension-frame',
  serve: { '/ext-frame/': frameAssets },
  context: { ignoreHTTPSErrors: true },
  beforeOpen: async (origin) => {
    sim = await startSimulator({ extraOrigins: [origin] });
  },
});
try {
  const acme = sim.workspaces[0];
  const grace = acme.users.find((u) => u.email === 'grace@acme.test');
  await page.evaluate(([origin, token]) => window.bench.signIn(origin, token), [acme.origin, grace.token]);
  if (process.env.DEBUG_BENCH) {
    console.log(await page.evaluate(() => window.bench.directGets(1).catch((e) => String(e))));
    console.log((await sim.control('GET', '/control/requests')).requests.map((r) => `${r.method} ${r.path} ${r.status}`));
  }
  // warm-up: both sides once, so the engine's caches hold the scripts
  await page.evaluate(() => window.bench.viaHost('ext_fx_hello'));
  await page.evaluate(() => window.bench.inPage('ext_fx_hello'));
  await page.evaluate((n) => window.bench.portGets(n), 5);
  const host = [];
  const fetched = [];
  const plain = [];
  const port = [];
  const direct = [];
  for (let round = 0; round < ROUNDS; round++) {
    const order = round % 2 ? ['plain', 'host'] : ['host', 'plain'];
    for (const side of order) {
      if (side === 'host') {
        host.push(await page.evaluate(() => window.bench.viaHost('ext_fx_hello')));
        fetched.push(await page.evaluate(() => window.lastFetch));
      }
      else plain.push(await page.evaluate(() => window.bench.inPage('ext_fx_hello')));
    }
    const calls = round % 2 ? ['direct', 'port'] : ['port', 'direct'];
    for (const side of calls) {
      const times = await page.evaluate(([fn, n]) => window.bench[fn](n), [side === 'port' ? 'portGets' : 'directGets', CALLS]);
      (side === 'port' ? port : direct).push(...times);
    }
  }
  if (errors.length) throw errors[0];
  const lines = [
    ['mount to first frame', median(host), median(plain), MOUNT_TARGET, 'frame host', 'in page'],
    ['GET /user', median(port), median(direct), API_TARGET, 'through the port', 'api.get'],
  ];
  console.log(`extension frame, ${ROUNDS} rounds, ${CALLS} calls a round (medians)`);
  console.log(`  resolve, fetch and digest check, shared by both: ${median(fetched).toFixed(2)} ms`);
  let ok = true;
  for (const [label, a, b, target, left, right] of lines) {
    const ratio = a / b;
    ok &&= ratio <= target;
    console.log(`  ${label.padEnd(21)} ${left} ${a.toFixed(2)} ms   ${right} ${b.toFixed(2)} ms   ratio ${ratio.toFixed(2)}x (target ${target}x)`);
  }
  process.exitCode = ok ? 0 : 1;
} finally {
  await close();
  await sim?.stop();
}
