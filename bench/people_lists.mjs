// The people lists in Chromium against the simulator:
//  - 20,000 contacts handed to the contact list as an agent's list, and the
//    20,000 users of the explorer's users index in the users list: each
//    list's first paint (tab opened to rows drawn) against the same rows
//    appended as plain text nodes, and a full scroll to the bottom against
//    the plain rows scrolled the same way, with the longest frame;
//  - the contacts widget's search over a 20,000-item index: the keystroke
//    that completes a word to its hits drawn, against a bare filter loop over
//    the same plain items.
// Targets: first paint at most 0.5x, the scroll within 1.5x, no frame over
// 50 ms, the search within 2x. Reports medians.
//
//   npm --prefix web run build && (cd e2e && node ../bench/people_lists.mjs)
//   ROUNDS=7 ROWS=20000 node ../bench/people_lists.mjs
import { setUp } from '../e2e/tests/web/harness.mjs';
import { inStore, openSignedIn } from '../e2e/tests/web/signedIn.mjs';

const ROWS = Number(process.env.ROWS || 20000);
const ROUNDS = Number(process.env.ROUNDS || 5);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (n) => `${n.toFixed(1)} ms`;
const openTab = (page, type, id, data) => inStore(page, 'tabs', (tabs, [type, id, data]) => void tabs.openTab(type, id, data), [type, id, data]);
const closeTab = (page, type, id) => inStore(page, 'tabs', (tabs, [type, id]) => tabs.closeTabByResource(type, id), [type, id]);

// Opens the tab from inside the page and waits for its first rows to be drawn.
async function firstPaint(page, { type, id, data, rows }) {
  return page.evaluate(
    async ({ type, id, data, rows }) => {
      const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;
      const tabs = pinia._s.get('tabs');
      const tabData = data === 'contacts' ? { filteredContacts: window.__benchContacts, filterQuery: 'bench' } : {};
      const t0 = performance.now();
      tabs.openTab(type, id, tabData)
      while (!document.querySelector(`${rows} tbody tr.v-data-table__tr`)) await new Promise((r) => requestAnimationFrame(r));
      await frames();
      return performance.now() - t0;
    },
    { type, id, data, rows },
  );
}

// The same number of rows as plain text nodes, appended and drawn.
const plainPaint = (page, n) =>
  page.evaluate(async (n) => {
    const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const box = document.createElement('div');
    box.style.cssText = 'position:fixed;inset:0;overflow:auto;background:white;z-index:9999';
    const t0 = performance.now();
    for (let k = 1; k <= n; k++) {
      const row = document.createElement('div');
      row.appendChild(document.createTextNode(`Seeded row ${String(k).padStart(5, '0')}`));
      box.appendChild(row);
    }
    document.body.appendChild(box);
    await frames();
    const took = performance.now() - t0;
    box.remove();
    await frames();
    return took;
  }, n);

// Scrolls to the bottom in 200 equal steps, one a frame; the whole time and
// the longest frame. With `plainRows` the plain text rows are made first and
// scrolled instead.
const fullScroll = (page, selector, plainRows) =>
  page.evaluate(
    async ({ selector, plainRows }) => {
      let box = document.querySelector(selector);
      if (plainRows) {
        box = document.createElement('div');
        box.style.cssText = 'position:fixed;inset:0;overflow:auto;background:white;z-index:9999';
        for (let k = 1; k <= plainRows; k++) {
          const row = document.createElement('div');
          row.appendChild(document.createTextNode(`Seeded row ${String(k).padStart(5, '0')}`));
          box.appendChild(row);
        }
        document.body.appendChild(box);
      }
      const frame = () => new Promise((r) => requestAnimationFrame(r));
      // The same number of steps on both sides, whatever their heights.
      const step = Math.ceil((box.scrollHeight - box.clientHeight) / 200)
      let before = await frame();
      const t0 = before;
      let longest = 0;
      while (box.scrollTop + box.clientHeight < box.scrollHeight - 1) {
        box.scrollTop += step;
        const now = await frame();
        longest = Math.max(longest, now - before);
        before = now;
      }
      const took = performance.now() - t0;
      if (plainRows) box.remove();
      return { took, longest };
    },
    { selector, plainRows },
  );

async function list(page, label, spec, scroller) {
  const ours = [];
  const plain = [];
  const scrolls = [];
  const plainScrolls = [];
  for (let round = 0; round <= ROUNDS; round++) {
    const paint = await firstPaint(page, spec);
    const scroll = await fullScroll(page, scroller, 0);
    await closeTab(page, spec.type, spec.id);
    const base = await plainPaint(page, ROWS);
    const baseScroll = await fullScroll(page, 'body', ROWS);
    // The first round loads the view's code: not counted.
    if (round === 0) continue;
    ours.push(paint);
    plain.push(base);
    scrolls.push(scroll);
    plainScrolls.push(baseScroll);
  }
  const paintRatio = median(ours) / median(plain);
  const scrollRatio = median(scrolls.map((s) => s.took)) / median(plainScrolls.map((s) => s.took));
  const longest = Math.max(...scrolls.map((s) => s.longest));
  console.log(`${label}, ${ROWS} rows, ${ROUNDS} rounds (medians):`);
  console.log(`  first paint ${ms(median(ours))}   plain text rows ${ms(median(plain))}   ratio ${paintRatio.toFixed(2)}x (target ≤ 0.50x)`);
  console.log(
    `  full scroll ${ms(median(scrolls.map((s) => s.took)))}   plain rows ${ms(median(plainScrolls.map((s) => s.took)))}   ratio ${scrollRatio.toFixed(2)}x (target ≤ 1.50x)`,
  );
  console.log(`  longest frame while scrolling ${ms(longest)} (target ≤ 50 ms)`);
  return paintRatio <= 0.5 && scrollRatio <= 1.5 && longest <= 50;
}

async function widgetSearch(page) {
  const result = await page.evaluate(async (rounds) => {
    const widget = document.querySelector('[data-widget="contacts"]');
    const input = widget.querySelector('[data-testid="index-widget-search"] input');
    const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;
    // The plain entries, not the store's reactive view of them: the baseline is a bare loop.
    const reactiveItems = pinia._s.get('explorer').indexes.contacts.items;
    const items = reactiveItems.__v_raw ?? reactiveItems;
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    const hits = () => [...document.querySelectorAll('[data-testid="index-widget-hit"]')].map((h) => h.textContent.trim()).join('|');
    const words = Array.from({ length: rounds }, (_, i) => `contact ${String(19990 - i * 37).padStart(5, '0')}`);
    const ours = [];
    const bare = [];
    const type = (text) => {
      input.value = text;
      input.dispatchEvent(new Event('input'));
    };
    for (const word of words) {
      type('');
      while (hits() !== '') await frame();
      // The word but its last letter is in already (its prefix has hits of its
      // own): the keystroke measured is the one that completes it.
      type(word.slice(0, -1));
      while (hits() === '') await frame();
      await frame();
      const shownBefore = hits();
      // Noticed as the hits are put in the page, not on a timer's next turn.
      const drawn = new Promise((resolve) => {
        const watcher = new MutationObserver(() => {
          if (hits() === shownBefore) return;
          watcher.disconnect();
          resolve(performance.now());
        });
        watcher.observe(widget, { childList: true, subtree: true, characterData: true });
      });
      const t0 = performance.now();
      type(word);
      ours.push((await drawn) - t0);
      // The same search as a bare loop over the same items.
      const b0 = performance.now();
      const wanted = word.toLowerCase();
      const found = [];
      for (const item of items) {
        if (String(item.display_name ?? item.name ?? '').toLowerCase().includes(wanted)) found.push(item);
        if (found.length === 6) break;
      }
      bare.push(performance.now() - b0);
    }
    return { ours, bare, count: items.length };
  }, ROUNDS * 3);
  const a = median(result.ours);
  const b = median(result.bare);
  console.log(`contacts widget search over ${result.count} items, ${result.ours.length} keystrokes (medians):`);
  console.log(`  keystroke to hits ${ms(a)}   bare filter loop ${ms(b)}   ratio ${(a / b).toFixed(2)}x (target ≤ 2.00x)`);
  return a / b <= 2;
}

const env = await setUp({ simulator: { wsScheme: 'http' } });
try {
  const acme = env.sim.workspaces[0];
  const grace = acme.users.find((u) => u.email === 'grace@acme.test');
  await env.sim.control('POST', '/control/workspaces/acme/seed', { contacts: { count: ROWS }, users: { count: ROWS } });
  const page = await openSignedIn(env, acme, grace, { width: 1400, height: 900 });
  await page.locator('[data-widget="contacts"] [data-testid="index-widget-search"]').waitFor();
  // The agent's list, made once in the page as the agent hands it over.
  await page.evaluate((n) => {
    window.__benchContacts = Array.from({ length: n }, (_, i) => ({
      id: String(10000 + i),
      display_name: `Seeded Contact ${String(i + 1).padStart(5, '0')}`,
      email: `contact${i + 1}@seed.test`,
      phone: '+44 20 7946 0000',
      is_active: true,
      created_at: '2025-01-10T09:00:00Z',
    }));
  }, ROWS);
  const search = await widgetSearch(page);
  const contacts = await list(
    page,
    'contact list, an agent’s list',
    { type: 'native_contacts', id: 'agent-list', data: 'contacts', rows: '[data-testid="contacts-agent-table"]' },
    '[data-testid="contacts-agent-table"] .v-table__wrapper',
  );
  const users = await list(
    page,
    'users list, the users index',
    { type: 'native_users', id: 'users', data: null, rows: '[data-testid="users-table"]' },
    '[data-testid="users-table"] .v-table__wrapper',
  );
  if (page.errors.length) throw page.errors[0];
  process.exitCode = search && contacts && users ? 0 : 1;
} finally {
  await env.tearDown();
}
