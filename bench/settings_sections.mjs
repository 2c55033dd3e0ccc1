// Each settings section in Chromium against the simulator: the time from
// choosing it in the list to its content painted (the DOM inside the section
// quiet for a frame after its last answer), against the time its own GET
// requests take when the same page sends them side by side, in the same run.
// Reports medians and the ratio; the target is at most 1.3x plus one frame.
//
//   npm --prefix web run build && (cd e2e && xvfb-run -a node ../bench/settings_sections.mjs)
//   ROUNDS=9 SECTIONS=general,billing xvfb-run -a node ../bench/settings_sections.mjs
import { setUp } from '../e2e/tests/web/harness.mjs';
import { countRequests } from './lib/requestCounter.mjs';
import { emitHostEvent, openSignedIn } from '../e2e/tests/web/signedIn.mjs';

const ROUNDS = Number(process.env.ROUNDS || 5);
const FRAME_MS = 1000 / 60;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (n) => `${n.toFixed(1)} ms`;

// In the page: choose the section, then wait until its requests have answered
// and nothing inside it changed for two frames; the paint is the last change.
function chooseAndTime(section) {
  // Runs in the page: nothing of this module's scope is there.
  const FRAME = 1000 / 60;
  // A frame, or 50 ms where the page draws none (a window in the background).
  const frame = () => Promise.race([new Promise((r) => requestAnimationFrame(r)), new Promise((r) => setTimeout(r, 50))]);
  return new Promise((resolve) => {
    const pane = document.querySelector('[data-testid="settings-main"]');
    let last = performance.now();
    const observer = new MutationObserver(() => (last = performance.now()));
    observer.observe(pane, { subtree: true, childList: true, characterData: true, attributes: true });
    const t0 = performance.now();
    document.querySelector(`[data-testid="settings-nav-${section}"]`).click();
    const xhr = window.__benchXhr;
    const firstUrl = xhr.urls.length;
    const contentShown = () => !!document.querySelector('[data-testid="settings-section"] > *');
    (async () => {
      // Painted: the section's component is in, no request in flight, and no change for three frames.
      let quiet = 0;
      while (quiet < 3) {
        await frame();
        const pending = xhr.inflight > 0 || !contentShown();
        quiet = !pending && performance.now() - last >= FRAME ? quiet + 1 : 0;
        if (performance.now() - t0 > 15000) break;
      }
      observer.disconnect();
      // The requests of this section: GETs only, so sending them again changes nothing.
      const urls = [
        ...new Set(
          xhr.urls
            .slice(firstUrl)
            .filter((r) => String(r.method).toUpperCase() === 'GET')
            .map((r) => new URL(r.url, location.href).href),
        ),
      ];
      resolve({ total: last - t0, urls, waited: performance.now() - t0 });
    })();
  });
}

// In the page: the same requests through the same client, side by side.
async function requestsAlone(urls) {
  const t0 = performance.now();
  await Promise.all(urls.map((url) => window.axios.get(url).catch(() => null)));
  return performance.now() - t0;
}

const env = await setUp({ simulator: { wsScheme: 'http' } });
let over = 0;
try {
  const acme = env.sim.workspaces[0];
  const grace = acme.users.find((u) => u.email === 'grace@acme.test');
  // Travel brings the travel wallet's section into the list.
  await env.sim.control('POST', '/control/workspaces/acme/installed-extensions', { ids: ['ext_flights_and_stays'] });
  const page = await openSignedIn(env, acme, grace, { width: 1440, height: 900 });
  await page.evaluate(() => performance.setResourceTimingBufferSize(100000));
  await emitHostEvent(page, 'menu:open-settings', '"billing"');
  await page.getByTestId('settings-section').waitFor();
  const sections = await page
    .locator('[data-testid^="settings-nav-"]')
    .evaluateAll((els) => els.map((el) => el.dataset.section).filter((id) => id !== 'integrations'))
    .then((ids) => (process.env.SECTIONS ? ids.filter((id) => process.env.SECTIONS.split(',').includes(id)) : ids));
  for (const section of sections) {
    const shown = [];
    const alone = [];
    let requests = [];
    // A neighbour first, so each round mounts the section afresh.
    const other = section === 'billing' ? 'payments' : 'billing';
    for (let i = 0; i < ROUNDS; i++) {
      await page.evaluate(countRequests);
      await page.evaluate(chooseAndTime, other);
      const { total, urls, waited } = await page.evaluate(chooseAndTime, section);
      if (process.env.DEBUG) console.log(section, i, total.toFixed(1), waited.toFixed(1), urls.length);
      shown.push(total);
      requests = urls.map((u) => new URL(u).pathname);
      alone.push(urls.length ? await page.evaluate(requestsAlone, urls) : 0);
    }
    const paint = median(shown);
    const base = median(alone);
    const limit = 1.3 * base + FRAME_MS;
    if (paint > limit) over += 1;
    const ratio = base > 0 ? `${(paint / base).toFixed(2)}x` : 'no requests';
    console.log(
      `${section.padEnd(16)} painted ${ms(paint).padStart(9)}  own requests ${ms(base).padStart(9)} (${requests.length})  ratio ${ratio}` +
        `  (target ≤ 1.3x + ${ms(FRAME_MS)}: ${paint <= limit ? 'met' : 'OVER'})`,
    );
  }
} finally {
  await env.tearDown();
}
process.exitCode = over ? 1 : 0;
