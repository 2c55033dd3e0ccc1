// An agent team's board of 400 cards in 5 columns against the same titles as
// plain list items, side by side in one Chromium page, each from mounting to
// painted. Reports medians and their ratio (target: at most 4x).
//
//   node bench/team_board.mjs            (after npm --prefix web ci)
//   ROUNDS=9 node bench/team_board.mjs
import { median, openBenchPage } from './lib/benchPage.mjs';

const ROUNDS = Number(process.env.ROUNDS || 7);
const TARGET = 4;

const { page, errors, close } = await openBenchPage('modules/agent/bench/board', { name: 'team-board' });
try {
  // one warm-up of each, so both sides run compiled code
  await page.evaluate(() => window.bench.ours());
  await page.evaluate(() => window.bench.plain());
  const ours = [];
  const plain = [];
  for (let round = 0; round < ROUNDS; round++) {
    const order = round % 2 ? ['plain', 'ours'] : ['ours', 'plain'];
    for (const side of order) {
      const r = await page.evaluate((side) => window.bench[side](), side);
      (side === 'ours' ? ours : plain).push(r.took);
    }
  }
  if (errors.length) throw errors[0];
  const events = await page.evaluate(() => window.bench.cards);
  const a = median(ours);
  const b = median(plain);
  console.log(`team board, ${events} cards in 5 columns, ${ROUNDS} rounds (medians)`);
  console.log(`  board ${a.toFixed(1)} ms   plain list ${b.toFixed(1)} ms   ratio ${(a / b).toFixed(2)}x (target ${TARGET}x)`);
  process.exitCode = a / b <= TARGET ? 0 : 1;
} finally {
  await close();
}
