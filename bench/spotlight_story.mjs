// The Spotlight canvas in Chromium against the simulator: the first paint
// of a finished story of 12 sections with 8 generated blocks each (one of
// every kind), until the sections on screen show all their blocks (the
// views further down draw as they near the screen), against the same texts
// put into the page as plain paragraphs (target: at most 3x). Reports
// medians and their ratio.
//
//   npm --prefix web run build && (cd e2e && node ../bench/spotlight_story.mjs)
//   ROUNDS=7 node ../bench/spotlight_story.mjs
import { setUp } from '../e2e/tests/web/harness.mjs';
import { openSignedIn } from '../e2e/tests/web/signedIn.mjs';

const ROUNDS = Number(process.env.ROUNDS || 5);
const TARGET = 3;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (n) => `${n.toFixed(1)} ms`;

const rows = (n, i) => Array.from({ length: n }, (_, r) => ({ id: r + 1, name: `Customer ${i}-${r}`, amount: 100 + r * 7.5, due: '2026-03-02' }));
const SECTIONS = Array.from({ length: 12 }, (_, i) => ({
  id: `bench-${i}`,
  type: i === 0 ? 'exec_summary' : 'domain_analysis',
  bundle: `domain_${i}`,
  flow_index: i,
  headline: `Section ${i}: what changed`,
  narrative_md: `Revenue in area ${i} grew **${i + 3}%** against last month, led by repeat customers.`,
  sources: [{ title: `Source ${i}`, url: `https://example.org/${i}` }],
  recommendations: [`Follow up on area ${i}.`],
  results: [
    {
      title: `Area ${i} overview`,
      lang: {},
      data: {
        summary: { total: 1000 + i, open: 5 },
        by_status: { groups: [{ label: 'Open', count: 4 + i }, { label: 'Closed', count: 9 }] },
        records: { items: rows(10, i) },
        recent: { items: [{ title: `Invoice ${i} paid`, when: '2026-02-27' }, { title: `Quote ${i} sent`, when: '2026-02-26' }] },
      },
      schema: {
        type: 'component_group',
        components: [
          { type: 'stat_cards', cards: [{ value_source: 'summary', value_path: 'total', format: 'currency', title_key: 'Total' }, { value_source: 'summary', value_path: 'open', title_key: 'Open' }] },
          { type: 'chart', data_source: 'by_status', title_key: 'By status' },
          { type: 'data_table', data_source: 'records', columns: [{ key: 'name', label: 'Name' }, { key: 'amount', label: 'Amount', format: 'currency' }, { key: 'due', label: 'Due', format: 'date' }] },
          { type: 'text_paragraph', text: `Area ${i} in one line.` },
          { type: 'progress_list', data_source: 'records', item_config: { title_path: 'name', value_path: 'amount' } },
          { type: 'timeline', data_source: 'recent', item_config: { title_path: 'title', subtitle_path: 'when' } },
          { type: 'chip_group', data_source: 'by_status' },
          { type: 'empty_state', message_text: `Nothing else for area ${i}.` },
        ],
      },
    },
  ],
}));

/** Every text the story shows, for the plain baseline. */
function textsOf(section) {
  const [result] = section.results;
  const out = [section.headline, section.narrative_md, ...section.recommendations, ...section.sources.map((s) => s.title), result.title];
  for (const row of result.data.records.items) out.push(`${row.name} ${row.amount} ${row.due}`, `${row.name} ${row.amount}`);
  for (const item of result.data.recent.items) out.push(item.title, item.when);
  for (const g of result.data.by_status.groups) out.push(`${g.label} (${g.count})`, g.label);
  for (const c of result.schema.components) if (c.text || c.message_text) out.push(c.text ?? c.message_text);
  return out;
}
const TEXTS = SECTIONS.flatMap(textsOf);

async function firstPaint(page, target) {
  return page.evaluate(
    async ([sections, texts, target]) => {
      const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const store = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('generativeUI');
      await frames();
      const t0 = performance.now();
      if (target === 'plain') {
        const box = document.createElement('div');
        for (const text of texts) box.appendChild(document.createElement('p')).textContent = text;
        document.body.appendChild(box);
        await frames();
        const took = performance.now() - t0;
        box.remove();
        return { took };
      }
      store.$patch((s) => {
        s.story.sections = sections;
      });
      // the first two sections fill the screen
      const drawn = (id) => document.querySelector(`[data-section="${id}"]`)?.querySelectorAll('[data-testid="genui-block"]').length ?? 0;
      const want = sections[0].results[0].schema.components.length;
      while (!(drawn(sections[0].id) === want && drawn(sections[1].id) === want)) await new Promise((r) => requestAnimationFrame(r));
      await frames();
      const took = performance.now() - t0;
      const blocks = document.querySelectorAll('[data-testid="genui-block"]').length;
      store.$patch((s) => {
        s.story.sections = [];
      });
      await frames();
      return { took, blocks };
    },
    [SECTIONS, TEXTS, target],
  );
}

const env = await setUp({ simulator: { wsScheme: 'http' } });
try {
  const [acme] = env.sim.workspaces;
  const grace = acme.users.find((u) => u.email === 'grace@acme.test');
  const page = await openSignedIn(env, acme, grace, { width: 1440, height: 900 });
  await page.getByTestId('spotlight-trigger').click();
  await page.getByTestId('story-canvas').waitFor();
  // the chart library and the blocks load once, before the rounds
  await firstPaint(page, 'story');

  console.log('measuring…');
  const plain = [];
  const story = [];
  for (let i = 0; i < ROUNDS; i++) {
    const order = i % 2 ? ['story', 'plain'] : ['plain', 'story'];
    for (const side of order) (side === 'plain' ? plain : story).push(await firstPaint(page, side));
  }
  const a = median(story.map((r) => r.took));
  const b = median(plain.map((r) => r.took));
  console.log(`first paint of a story of 12 sections with 8 blocks each, ${ROUNDS} rounds (medians):`);
  console.log(`  plain paragraphs (baseline) ${ms(b)} for ${TEXTS.length} texts`);
  console.log(`  story canvas                ${ms(a)} (${story[0].blocks} of 96 blocks drawn at first paint)`);
  console.log(`  ratio                       ${(a / b).toFixed(2)}x (target at most ${TARGET}x)`);
  process.exitCode = a / b <= TARGET ? 0 : 1;
} finally {
  await env.tearDown();
}
