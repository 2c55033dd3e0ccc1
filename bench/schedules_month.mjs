// The scheduled-tasks calendar's month view with 1,000 occurrences against a
// plain list of the same events, side by side in one Chromium page, each
// from mounting to painted. Reports medians and their ratio (target: at
// most 4x).
//
//   node bench/schedules_month.mjs            (after npm --prefix web ci)
//   ROUNDS=9 node bench/schedules_month.mjs
import { median, openBenchPage } from './lib/benchPage.mjs';

const ROUNDS = Number(process.env.ROUNDS || 7);
const TARGET = 4;

const { page, errors, close } = await openBenchPage('modules/agent/bench', { name: 'schedules' });
try {
  // one warm-up of each, so both sides run compiled code
  await page.evaluate(() => window.bench.ours());
  await page.evaluate(() => window.bench.plain());
  const ours = [];
  const plain = [];
  let days = 0;
  for (let round = 0; round < ROUNDS; round++) {
    const order = round % 2 ? ['plain', 'ours'] : ['ours', 'plain'];
    for (const side of order) {
      const r = await page.evaluate((side) => window.bench[side](), side);
      if (side === 'ours') {
        ours.push(r.took);
        days = r.days;
      } else plain.push(r.took);
    }
  }
  if (errors.length) throw errors[0];
  const events = await page.evaluate(() => window.bench.events);
  const a = median(ours);
  const b = median(plain);
  console.log(`schedules month view, ${events} occurrences, ${ROUNDS} rounds (medians)`);
  console.log(`  month view ${a.toFixed(1)} ms (${days} days drawn)   plain list ${b.toFixed(1)} ms   ratio ${(a / b).toFixed(2)}x (target ${TARGET}x)`);
  process.exitCode = a / b <= TARGET ? 0 : 1;
} finally {
  await close();
}
