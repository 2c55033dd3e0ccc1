// The deals board in Chromium: first paint of five columns of 50 cards, and
// on a board of 2,000 loaded cards over five stages a card's drag from
// dragstart to the repaint after the drop, against moving the same kind of
// node between two plain lists in the same page. Target: the drag at most 3x
// the plain move, with no frame over 50 ms during the drag.
//
//   node bench/deals_board.mjs            (after npm --prefix web ci)
//   ROUNDS=15 node bench/deals_board.mjs
import { median, openBenchPage } from './lib/benchPage.mjs';

const ROUNDS = Number(process.env.ROUNDS || 9);
const TARGET = 3;
const FRAME_MS = 50;

const { page, errors, close } = await openBenchPage('modules/deals/bench', { name: 'deals-board' });
try {
  const paints = [];
  await page.evaluate(() => window.bench.firstPaint());
  for (let round = 0; round < ROUNDS; round++) paints.push((await page.evaluate(() => window.bench.firstPaint())).took);

  const { cards } = await page.evaluate(() => window.bench.loadAll());
  const drags = [];
  await page.evaluate(() => window.bench.drag());
  for (let round = 0; round < ROUNDS; round++) drags.push(await page.evaluate(() => window.bench.drag()));

  await page.evaluate(() => window.bench.plainSetUp());
  const plain = [];
  await page.evaluate(() => window.bench.plainMove());
  for (let round = 0; round < ROUNDS; round++) plain.push(await page.evaluate(() => window.bench.plainMove()));
  if (errors.length) throw errors[0];

  const drag = median(drags.map((d) => d.took));
  const bare = median(plain.map((d) => d.took));
  const longest = Math.max(...drags.map((d) => d.longestFrame));
  // The plain moves' longest frame shows what the machine's load alone costs.
  const plainLongest = Math.max(...plain.map((d) => d.longestFrame));
  console.log(`deals board, ${ROUNDS} rounds (medians)`);
  console.log(`  first paint, 5 columns of 50 cards: ${median(paints).toFixed(1)} ms`);
  console.log(`  drag on ${cards} cards: ${drag.toFixed(1)} ms   plain node move ${bare.toFixed(1)} ms   ratio ${(drag / bare).toFixed(2)}x (target ${TARGET}x)`);
  console.log(`  longest frame during the drags: ${longest.toFixed(1)} ms (target ${FRAME_MS} ms)   during the plain moves: ${plainLongest.toFixed(1)} ms`);
  process.exitCode = drag / bare <= TARGET && longest <= FRAME_MS ? 0 : 1;
} finally {
  await close();
}
