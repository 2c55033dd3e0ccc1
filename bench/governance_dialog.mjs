// The agent governance dialog with 400 extra tools in Chromium against the
// simulator: its first paint against the same tool names drawn as plain text
// rows. Target: at most 3x. Medians of ROUNDS runs, in the same page.
//
//   npm --prefix web run build && (cd e2e && xvfb-run -a node ../bench/governance_dialog.mjs)
import { setUp } from '../e2e/tests/web/harness.mjs';
import { emitHostEvent, openSignedIn } from '../e2e/tests/web/signedIn.mjs';

const ROUNDS = Number(process.env.ROUNDS || 5);
const TOOLS = Number(process.env.TOOLS || 400);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (n) => `${n.toFixed(1)} ms`;

// In the page: open the dialog (or draw the plain rows), then wait until nothing changed for three frames.
function timeQuiet(what) {
  const frame = () => Promise.race([new Promise((r) => requestAnimationFrame(r)), new Promise((r) => setTimeout(r, 50))]);
  return new Promise((resolve) => {
    let last = performance.now();
    const observer = new MutationObserver(() => (last = performance.now()));
    observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    const t0 = performance.now();
    if (what === 'open') document.querySelector('[data-testid="governance-manage"]').click();
    else {
      document.getElementById('bench-plain')?.remove();
      const box = document.createElement('div');
      box.id = 'bench-plain';
      for (const label of window.__benchLabels) {
        const row = document.createElement('div');
        row.textContent = label;
        box.appendChild(row);
      }
      document.body.appendChild(box);
    }
    (async () => {
      let quiet = 0;
      let painted = t0;
      while (quiet < 3) {
        await frame();
        const now = performance.now();
        const ready = what !== 'open' || document.querySelectorAll('[data-testid="governance-tool"]').length > 0;
        if (painted < last) painted = now;
        quiet = ready && now - last >= 1000 / 60 ? quiet + 1 : 0;
        if (now - t0 > 20000) break;
      }
      observer.disconnect();
      resolve(painted - t0);
    })();
  });
}

const env = await setUp({ simulator: { wsScheme: 'http' } });
let over = 0;
try {
  const acme = env.sim.workspaces[0];
  const grace = acme.users.find((u) => u.email === 'grace@acme.test');
  await env.sim.control('PUT', '/control/workspaces/acme/agent-tools', { count: TOOLS });
  const page = await openSignedIn(env, acme, grace, { width: 1440, height: 900 });
  await emitHostEvent(page, 'menu:open-settings', '"agentGovernance"');
  await page.getByTestId('agent-governance-settings').waitFor();
  await page.evaluate(async (origin) => {
    const groups = (await window.axios.get(`${origin}/api/agent-tool-permissions`)).data.data.groups;
    window.__benchLabels = groups.flatMap((g) => [g.name, ...g.tools.map((t) => t.label || t.name)]);
  }, acme.origin);

  const paint = [];
  const plain = [];
  for (let i = 0; i < ROUNDS; i++) {
    paint.push(await page.evaluate(timeQuiet, 'open'));
    await page.getByTestId('governance-cancel').click();
    await page.getByTestId('governance-dialog').waitFor({ state: 'detached' });
    plain.push(await page.evaluate(timeQuiet, 'plain'));
    await page.evaluate(() => document.getElementById('bench-plain')?.remove());
  }
  const mine = median(paint);
  const base = median(plain);
  const met = mine <= 3 * base;
  if (!met) over += 1;
  console.log(`first paint (${TOOLS} tools)  dialog ${ms(mine).padStart(9)}  plain rows ${ms(base).padStart(9)}  ratio ${(mine / base).toFixed(2)}x  (target ≤ 3x: ${met ? 'met' : 'OVER'})`);
} finally {
  await env.tearDown();
}
process.exitCode = over ? 1 : 0;
