// The permission group editor with a big catalogue (2,000 route permissions in
// 40 groups, 300 components) in Chromium against the simulator: its first
// paint against the same labels drawn as plain text rows, and a search
// keystroke repainted against filtering those plain rows. Targets: at most 3x
// and 2x. Medians of ROUNDS runs, in the same page.
//
//   npm --prefix web run build && (cd e2e && xvfb-run -a node ../bench/group_editor.mjs)
import { setUp } from '../e2e/tests/web/harness.mjs';
import { emitHostEvent, openSignedIn } from '../e2e/tests/web/signedIn.mjs';

const ROUNDS = Number(process.env.ROUNDS || 5);
const QUERY = process.env.QUERY || 'area 3';
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (n) => `${n.toFixed(1)} ms`;

// In the page: run `act`, then wait until nothing under `root` changed for three frames.
function timeQuiet([what, query]) {
  const frame = () => Promise.race([new Promise((r) => requestAnimationFrame(r)), new Promise((r) => setTimeout(r, 50))]);
  return new Promise((resolve) => {
    let last = performance.now();
    const observer = new MutationObserver(() => (last = performance.now()));
    observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    const t0 = performance.now();
    if (what === 'open') document.querySelector('[data-testid="group-create"]').click();
    if (what === 'search') {
      const input = document.querySelector('[data-testid="group-search"] input');
      input.value = query;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }
    if (what === 'plain' || what === 'plain-search') {
      const labels = window.__benchLabels;
      let box = document.getElementById('bench-plain');
      if (what === 'plain') {
        box?.remove();
        box = document.createElement('div');
        box.id = 'bench-plain';
        for (const label of labels) {
          const row = document.createElement('div');
          row.textContent = label;
          box.appendChild(row);
        }
        document.body.appendChild(box);
      } else {
        const needle = query.toLowerCase();
        for (const row of box.children) row.style.display = row.textContent.toLowerCase().includes(needle) ? '' : 'none';
      }
    }
    (async () => {
      // Painted: the first frame after the last change, once three more pass quietly.
      let quiet = 0;
      let painted = t0;
      while (quiet < 3) {
        await frame();
        const now = performance.now();
        const ready = what !== 'open' || document.querySelector('[data-testid="permission-group"]');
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
  const ada = acme.users.find((u) => u.email === 'ada@acme.test');
  await env.sim.control('PATCH', '/control/workspaces/acme/users/7', {
    component_access: ['component.contact', 'component.settings', 'component.settings.groups'],
  });
  await env.sim.control('POST', '/control/workspaces/acme/seed', { permissionCatalogue: { groups: 40, permissions: 2000, components: 300 } });
  const page = await openSignedIn(env, acme, ada, { width: 1440, height: 900 });
  await emitHostEvent(page, 'menu:open-settings', '"groups"');
  await page.getByTestId('groups-settings').waitFor();
  // The catalogue's own labels, for the plain rows.
  await page.evaluate(async (origin) => {
    const get = async (path) => (await window.axios.get(`${origin}${path}`)).data.data;
    const [routes, parts] = await Promise.all([get('/api/permissions'), get('/api/permissions/components')]);
    window.__benchLabels = [...routes.flatMap((g) => [g.label, ...g.permissions.map((p) => `${p.method} ${p.label} ${p.key}`)]), ...parts.map((c) => `${c.label} (${c.key})`)];
  }, acme.origin);

  const paint = [];
  const plain = [];
  const search = [];
  const plainSearch = [];
  for (let i = 0; i < ROUNDS; i++) {
    paint.push(await page.evaluate(timeQuiet, ['open', '']));
    search.push(await page.evaluate(timeQuiet, ['search', QUERY]));
    await page.getByTestId('group-editor-close').click();
    await page.getByTestId('group-editor').waitFor({ state: 'detached' });
    plain.push(await page.evaluate(timeQuiet, ['plain', '']));
    plainSearch.push(await page.evaluate(timeQuiet, ['plain-search', QUERY]));
    await page.evaluate(() => document.getElementById('bench-plain')?.remove());
  }
  for (const [what, mine, base, target] of [
    ['first paint', median(paint), median(plain), 3],
    [`search "${QUERY}"`, median(search), median(plainSearch), 2],
  ]) {
    const met = mine <= target * base;
    if (!met) over += 1;
    console.log(`${what.padEnd(20)} editor ${ms(mine).padStart(9)}  plain rows ${ms(base).padStart(9)}  ratio ${(mine / base).toFixed(2)}x  (target ≤ ${target}x: ${met ? 'met' : 'OVER'})`);
  }
} finally {
  await env.tearDown();
}
process.exitCode = over ? 1 : 0;
