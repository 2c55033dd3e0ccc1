// The calendar's month view with 5,000 events against FullCalendar drawing
// the same 5,000 events prepared beforehand, side by side in one Chromium
// page: first paint, and the switch to the next month. Reports medians and
// their ratio (target: within 1.25x for both).
//
//   node bench/calendar_month.mjs            (after npm --prefix web ci)
//   ROUNDS=9 EVENTS=5000 node bench/calendar_month.mjs
import { median, openBenchPage } from './lib/benchPage.mjs';

const EVENTS = Number(process.env.EVENTS || 5000);
const ROUNDS = Number(process.env.ROUNDS || 7);
const TARGET = 1.25;

const { page, errors, close } = await openBenchPage('modules/calendar/bench', { name: 'calendar' });
try {
  // one warm-up of each, so both sides run compiled code
  await page.evaluate((n) => window.bench.ours(n), EVENTS);
  await page.evaluate((n) => window.bench.plain(n), EVENTS);
  const ours = { first: [], switch: [] };
  const plain = { first: [], switch: [] };
  for (let round = 0; round < ROUNDS; round++) {
    // alternate the order so neither side always runs on a warmer page
    const order = round % 2 ? ['plain', 'ours'] : ['ours', 'plain'];
    for (const side of order) {
      const r = await page.evaluate(([side, n]) => window.bench[side](n), [side, EVENTS]);
      const into = side === 'ours' ? ours : plain;
      into.first.push(r.first);
      into.switch.push(r.switch);
    }
  }
  if (errors.length) throw errors[0];
  console.log(`calendar month view, ${EVENTS} events, ${ROUNDS} rounds (medians)`);
  let ok = true;
  for (const [label, key] of [['first paint', 'first'], ['month switch', 'switch']]) {
    const a = median(ours[key]);
    const b = median(plain[key]);
    const ratio = a / b;
    ok &&= ratio <= TARGET;
    console.log(`  ${label.padEnd(13)} view ${a.toFixed(1)} ms   FullCalendar alone ${b.toFixed(1)} ms   ratio ${ratio.toFixed(2)}x (target ${TARGET}x)`);
  }
  process.exitCode = ok ? 0 : 1;
} finally {
  await close();
}
