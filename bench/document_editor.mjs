// Keystroke to paint in a 100-page document: the document view against the
// editor library alone with the same content, side by side in one Chromium
// page. Reports medians and their ratio (target: within 1.2x).
//
//   node bench/document_editor.mjs            (after npm --prefix web ci)
//   ROUNDS=41 PAGES=100 node bench/document_editor.mjs
import { median, openBenchPage } from './lib/benchPage.mjs';

const PAGES = Number(process.env.PAGES || 100);
const ROUNDS = Number(process.env.ROUNDS || 31);
const TARGET = 1.2;

const { page, errors, close } = await openBenchPage('modules/documents/bench', { name: 'document' });
try {
  await page.evaluate((n) => window.bench.setUp(n), PAGES);
  const times = { ours: [], bare: [] };
  for (let round = 0; round < ROUNDS + 2; round++) {
    // alternate the order so neither side always runs on a warmer page; the first two rounds warm up
    for (const side of round % 2 ? ['bare', 'ours'] : ['ours', 'bare']) {
      const t = await page.evaluate((side) => window.bench.keystroke(side), side);
      if (round >= 2) times[side].push(t);
    }
  }
  if (errors.length) throw errors[0];
  const a = median(times.ours);
  const b = median(times.bare);
  const ratio = a / b;
  console.log(`document editor, ${PAGES} pages, ${ROUNDS} keystrokes (medians)`);
  console.log(`  keystroke to paint   view ${a.toFixed(1)} ms   editor alone ${b.toFixed(1)} ms   ratio ${ratio.toFixed(2)}x (target ${TARGET}x)`);
  process.exitCode = ratio <= TARGET ? 0 : 1;
} finally {
  await close();
}
