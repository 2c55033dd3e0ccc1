// An inbox page of 50 messages from 50 new sender domains: the logos are
// asked of the workspace's logo address (here the bench server) and the list
// is drawn again once, when all have come in. Reports the redraws (target: 1)
// and the time until every logo is in.
//
//   node bench/sender_logos.mjs            (after npm --prefix web ci)
//   ROUNDS=9 node bench/sender_logos.mjs
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { median, openBenchPage } from './lib/benchPage.mjs';

const ROUNDS = Number(process.env.ROUNDS || 5);
const DOMAINS = 50;
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64');

const logos = mkdtempSync(join(tmpdir(), 'sender-logos-'));
for (let i = 0; i < DOMAINS; i++) writeFileSync(join(logos, `sender-${i}.example`), PNG);

const { page, errors, close } = await openBenchPage('modules/inbox/bench', { name: 'sender-logos', serve: { '/__logos/': logos } });
try {
  const times = [];
  const redraws = [];
  for (let round = 0; round < ROUNDS; round++) {
    const r = await page.evaluate((count) => window.bench.logos(count), DOMAINS);
    times.push(r.ms);
    redraws.push(r.redraws);
  }
  if (errors.length) throw errors[0];
  const allIn = times.every((ms) => ms >= 0);
  const once = redraws.every((n) => n === 1);
  console.log(`sender logos, ${DOMAINS} new domains on one page, ${ROUNDS} rounds`);
  console.log(`  every logo in after ${allIn ? `${median(times).toFixed(1)} ms (median)` : 'never (timed out)'}`);
  console.log(`  list redraws per page: ${redraws.join(', ')} (target 1)`);
  process.exitCode = allIn && once ? 0 : 1;
} finally {
  await close();
  rmSync(logos, { recursive: true, force: true });
}
