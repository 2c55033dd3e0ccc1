// The AI credits section's statements in Chromium against the simulator, with
// 1,000 past top-ups and 2,000 entity-usage rows seeded: the time from
// choosing the section to both lists' first rows painted, against the same
// GET requests sent side by side by the same client and their rows appended
// as plain text nodes, in the same run. Reports medians and the ratio; the
// target is at most 3x.
//
//   npm --prefix web run build && (cd e2e && xvfb-run -a node ../bench/billing_statements.mjs)
//   ROUNDS=9 TOPUPS=1000 USAGE=2000 xvfb-run -a node ../bench/billing_statements.mjs
import { setUp } from '../e2e/tests/web/harness.mjs';
import { countRequests } from './lib/requestCounter.mjs';
import { emitHostEvent, openSignedIn } from '../e2e/tests/web/signedIn.mjs';

const ROUNDS = Number(process.env.ROUNDS || 7);
const TOPUPS = Number(process.env.TOPUPS || 1000);
const USAGE = Number(process.env.USAGE || 2000);
const TARGET = 3;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (n) => `${n.toFixed(1)} ms`;

// In the page: choose the section, then wait until its requests have answered,
// the first top-up and usage rows are there and nothing changed for two frames.
function chooseAndTime(section) {
  // Runs in the page: nothing of this module's scope is there.
  const FRAME = 1000 / 60;
  const frame = () => Promise.race([new Promise((r) => requestAnimationFrame(r)), new Promise((r) => setTimeout(r, 50))]);
  const xhr = window.__benchXhr;
  return new Promise((resolve) => {
    const pane = document.querySelector('[data-testid="settings-main"]');
    let last = performance.now();
    const observer = new MutationObserver(() => (last = performance.now()));
    observer.observe(pane, { subtree: true, childList: true, characterData: true, attributes: true });
    const firstUrl = xhr.urls.length;
    const t0 = performance.now();
    document.querySelector(`[data-testid="settings-nav-${section}"]`).click();
    const rowsShown = () =>
      section !== 'billing' ||
      (!!document.querySelector('[data-testid="billing-topup-row"]') && !!document.querySelector('[data-testid="billing-usage-row"]'));
    (async () => {
      let quiet = 0;
      while (quiet < 2) {
        await frame();
        const pending = xhr.inflight > 0 || !rowsShown();
        quiet = !pending && performance.now() - last >= FRAME ? quiet + 1 : 0;
        if (performance.now() - t0 > 30000) break;
      }
      observer.disconnect();
      const urls = [
        ...new Set(
          xhr.urls
            .slice(firstUrl)
            .filter((r) => String(r.method).toUpperCase() === 'GET')
            .map((r) => new URL(r.url, location.href).href),
        ),
      ];
      const drawn = document.querySelectorAll('[data-testid="billing-topup-row"], [data-testid="billing-usage-row"]').length;
      resolve({ took: last - t0, urls, drawn });
    })();
  });
}

// In the page: the same requests through the same client, side by side, and
// every top-up and usage row of their answers appended as a line of text.
function plainRows(urls) {
  const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  return (async () => {
    const t0 = performance.now();
    const answers = await Promise.all(urls.map((url) => window.axios.get(url).then((r) => ({ url, body: r.data }), () => null)));
    const box = document.createElement('div');
    box.style.cssText = 'position:fixed;inset:0;overflow:auto;background:white;z-index:9999';
    let rows = 0;
    for (const answer of answers) {
      const list = answer?.url.includes('/topup-history') ? answer.body?.data?.topups : answer?.url.includes('/entity-usage') ? answer.body?.data?.rows : null;
      for (const row of list ?? []) {
        const line = document.createElement('div');
        line.appendChild(document.createTextNode(Object.values(row).join('  ')));
        box.appendChild(line);
        rows += 1;
      }
    }
    document.body.appendChild(box);
    await frames();
    const took = performance.now() - t0;
    box.remove();
    await frames();
    return { took, rows };
  })();
}

const env = await setUp({ simulator: { wsScheme: 'http' } });
let met;
try {
  const acme = env.sim.workspaces[0];
  const grace = acme.users.find((u) => u.email === 'grace@acme.test');
  await env.sim.control('POST', '/control/workspaces/acme/seed', { topups: { count: TOPUPS }, entityUsage: { count: USAGE } });
  const page = await openSignedIn(env, acme, grace, { width: 1440, height: 900 });
  page.on('pageerror', (error) => console.error(error));
  await emitHostEvent(page, 'menu:open-settings', '"payments"');
  await page.getByTestId('settings-section').waitFor();
  const ours = [];
  const plain = [];
  let drawn = 0;
  let rows = 0;
  let requests = 0;
  // The first round loads the section's code: not counted.
  for (let round = 0; round <= ROUNDS; round++) {
    // A neighbour first, so each round mounts the section afresh.
    await page.evaluate(countRequests);
    await page.evaluate(chooseAndTime, 'payments');
    const shown = await page.evaluate(chooseAndTime, 'billing');
    const base = await page.evaluate(plainRows, shown.urls);
    if (round === 0) continue;
    ours.push(shown.took);
    plain.push(base.took);
    drawn = shown.drawn;
    rows = base.rows;
    requests = shown.urls.length;
  }
  if (rows !== TOPUPS + USAGE) throw new Error(`the answers held ${rows} rows, not ${TOPUPS + USAGE}`);
  const ratio = median(ours) / median(plain);
  met = ratio <= TARGET;
  console.log(`AI credits statements, ${TOPUPS} top-ups and ${USAGE} usage rows, ${ROUNDS} rounds (medians):`);
  console.log(
    `  section painted ${ms(median(ours))} (${drawn} rows drawn)   ${requests} requests + ${rows} plain text rows ${ms(median(plain))}` +
      `   ratio ${ratio.toFixed(2)}x (target ≤ ${TARGET}x: ${met ? 'met' : 'OVER'})`,
  );
} finally {
  await env.tearDown();
}
process.exitCode = met ? 0 : 1;
