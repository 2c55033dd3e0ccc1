// Keystroke to paint in a 100-page document: the document view against the
// editor library alone with the same content, side by side in one Chromium
// page. Reports medians and their ratio (target: within 1.2x).
//
//   node bench/document_editor.mjs            (after npm --prefix web ci)
//   ROUNDS=41 PAGES=100 node bench/document_editor.mjs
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

const PAGES = Number(process.env.PAGES || 100);
const ROUNDS = Number(process.env.ROUNDS || 31);
const TARGET = 1.2;

const out = mkdtempSync(join(tmpdir(), 'document-bench-'));
await build({
  configFile: join(web, 'vite.config.ts'),
  root: join(web, 'modules/documents/bench'),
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
  await browser.close();
  server.close();
  rmSync(out, { recursive: true, force: true });
}
