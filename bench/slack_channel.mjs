// A Slack channel of 2,000 messages with markup drawn by the channel's message
// list, against the same messages as plain text, in one Chromium page.
// Reports medians and their ratio (target: at most 3x).
//
//   node bench/slack_channel.mjs            (after npm --prefix web ci)
//   ROUNDS=9 MESSAGES=2000 node bench/slack_channel.mjs
import { median, openBenchPage } from './lib/benchPage.mjs';

const MESSAGES = Number(process.env.MESSAGES || 2000);
const ROUNDS = Number(process.env.ROUNDS || 7);
const TARGET = 3;

const { page, errors, close } = await openBenchPage('modules/slack/bench', { name: 'slack-channel' });
try {
  await page.evaluate((n) => window.bench.markup(n), MESSAGES);
  await page.evaluate((n) => window.bench.plain(n), MESSAGES);
  const markup = [];
  const plain = [];
  for (let round = 0; round < ROUNDS; round++) {
    const order = round % 2 ? ['plain', 'markup'] : ['markup', 'plain'];
    for (const side of order) {
      const ms = await page.evaluate(([side, n]) => window.bench[side](n), [side, MESSAGES]);
      (side === 'markup' ? markup : plain).push(ms);
    }
  }
  if (errors.length) throw errors[0];
  const a = median(markup);
  const b = median(plain);
  const ratio = a / b;
  console.log(`slack channel, ${MESSAGES} messages, ${ROUNDS} rounds (medians)`);
  console.log(`  with markup ${a.toFixed(1)} ms   plain text ${b.toFixed(1)} ms   ratio ${ratio.toFixed(2)}x (target ${TARGET}x)`);
  process.exitCode = ratio <= TARGET ? 0 : 1;
} finally {
  await close();
}
