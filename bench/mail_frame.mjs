// A 5 MB HTML message sanitised, with its images held back, and drawn in the
// e-mail tab's sandboxed frame, against the same bytes as a plain srcdoc frame
// in the same Chromium page. Reports medians and their ratio (target: at
// most 2.5x), and that the header is painted before the body.
//
//   node bench/mail_frame.mjs            (after npm --prefix web ci)
//   ROUNDS=9 node bench/mail_frame.mjs
import { median, openBenchPage } from './lib/benchPage.mjs';

const ROUNDS = Number(process.env.ROUNDS || 5);
const TARGET = 2.5;

const { page, errors, close } = await openBenchPage('modules/inbox/bench', { name: 'mail-frame' });
try {
  await page.evaluate(() => window.bench.ours());
  await page.evaluate(() => window.bench.plain());
  const ours = [];
  const plain = [];
  const headers = [];
  for (let round = 0; round < ROUNDS; round++) {
    const order = round % 2 ? ['plain', 'ours'] : ['ours', 'plain'];
    for (const side of order) {
      const r = await page.evaluate((side) => window.bench[side](), side);
      if (side === 'ours') {
        ours.push(r.body);
        headers.push(r.header < r.body);
      } else plain.push(r.body);
    }
  }
  if (errors.length) throw errors[0];
  const bytes = await page.evaluate(() => window.bench.bytes);
  const a = median(ours);
  const b = median(plain);
  const ratio = a / b;
  const headerFirst = headers.every(Boolean);
  console.log(`mail frame, ${(bytes / 1e6).toFixed(1)} MB of HTML, ${ROUNDS} rounds (medians)`);
  console.log(`  sanitised frame ${a.toFixed(1)} ms   plain srcdoc ${b.toFixed(1)} ms   ratio ${ratio.toFixed(2)}x (target ${TARGET}x)`);
  console.log(`  header painted before the body: ${headerFirst ? 'yes' : 'no'}`);
  process.exitCode = ratio <= TARGET && headerFirst ? 0 : 1;
} finally {
  await close();
}
