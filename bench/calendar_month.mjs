// The calendar's month view with 5,000 events against FullCalendar drawing
// the same 5,000 events prepared beforehand, side by side in one Chromium
// page: first paint, and the switch to the next month. Reports medians and
// their ratio (target: within 1.25x for both).
//
//   node bench/calendar_month.mjs            (after npm --prefix web ci)
//   ROUNDS=9 EVENTS=5000 node bench/calendar_month.mjs
import { createServer } from 'node:http';
import { mkdtempSync, rmSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = fileURLToPath(new URL('../web/', import.meta.url));
const requireWeb = createRequire(join(web, 'package.json'));
const requireE2e = createRequire(fileURLToPath(new URL('../e2e/package.json', import.meta.url)));
const { build } = await import(requireWeb.resolve('vite'));
const { chromium } = requireE2e('playwright-core');
const { CHROMIUM_ARGS } = await import('../e2e/lib/chromium.mjs');

const EVENTS = Number(process.env.EVENTS || 5000);
const ROUNDS = Number(process.env.ROUNDS || 7);
const TARGET = 1.25;

const out = mkdtempSync(join(tmpdir(), 'calendar-bench-'));
await build({
  configFile: join(web, 'vite.config.ts'),
  root: join(web, 'modules/calendar/bench'),
  publicDir: false,
  logLevel: 'error',
  build: { outDir: out, emptyOutDir: true, reportCompressedSize: false },
});

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.woff': 'font/woff', '.ttf': 'font/ttf' };
const server = createServer(async (req, res) => {
  const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
  const file = path === '/' ? '/index.html' : path;
  let body;
  try {
    body = await readFile(join(out, file));
  } catch {
    return res.writeHead(404).end();
  }
  res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(body);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => window.bench);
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
  await browser.close();
  server.close();
  rmSync(out, { recursive: true, force: true });
}
