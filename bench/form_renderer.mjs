// First paint of a 200-field form: the form renderer against 200 plain
// labelled text inputs of the same component library, in one Chromium page. Reports medians and their ratio
// (target: within 3x).
//
//   node bench/form_renderer.mjs            (after npm --prefix web ci)
//   ROUNDS=21 FIELDS=200 node bench/form_renderer.mjs
import { median, openBenchPage } from './lib/benchPage.mjs';

const FIELDS = Number(process.env.FIELDS || 200);
const ROUNDS = Number(process.env.ROUNDS || 15);
const TARGET = 3;

const { page, errors, close } = await openBenchPage('modules/forms/bench', { name: 'form' });
try {
  const times = { renderer: [], plain: [] };
  for (let round = 0; round < ROUNDS + 2; round++) {
    // alternate the order so neither side always runs on a warmer page; the first two rounds warm up
    for (const side of round % 2 ? ['plain', 'renderer'] : ['renderer', 'plain']) {
      const t = await page.evaluate(([side, n]) => window.bench[side](n), [side, FIELDS]);
      if (round >= 2) times[side].push(t);
    }
  }
  if (errors.length) throw errors[0];
  const a = median(times.renderer);
  const b = median(times.plain);
  const ratio = a / b;
  console.log(`form renderer, ${FIELDS} fields, ${ROUNDS} rounds (medians)`);
  console.log(`  first paint   renderer ${a.toFixed(1)} ms   plain inputs ${b.toFixed(1)} ms   ratio ${ratio.toFixed(2)}x (target ${TARGET}x)`);
  process.exitCode = ratio <= TARGET ? 0 : 1;
} finally {
  await close();
}
