// Snapshot cost of the agent-browser page driver on generated pages, against
// a baseline run side by side in the same page: a walk over every element
// (through the same open shadow roots and same-origin frames) that reads each
// layout box. Reports medians and their ratio, and the snapshot's JSON size.
//
//   cd e2e && npm run bench:driver            (or: node ../bench/page_driver_snapshot.mjs)
//   ROUNDS=15 SIZES=1000,10000 node ../bench/page_driver_snapshot.mjs
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from '../e2e/lib/chromium.mjs';

const require = createRequire(fileURLToPath(new URL('../e2e/package.json', import.meta.url)));
const { chromium } = require('playwright-core');

const DRIVER = fileURLToPath(new URL('../src/commands/agent_browser/page_driver.js', import.meta.url));
const SIZES = (process.env.SIZES || '1000,10000,50000').split(',').map(Number);
const ROUNDS = Number(process.env.ROUNDS || 9);
const VARIANTS = ['plain', 'shadow', 'frames'];
const FRAMES = 10;

// The generator page: blocks of ten elements, three of them interactive,
// placed in the document, in open shadow roots (ten blocks per host) or in
// same-origin frames.
const PAGE = `<!doctype html><html><head><title>bench</title></head><body><script>
const q = new URLSearchParams(location.search);
const n = Number(q.get('n')), variant = q.get('variant');
const block = '<div><p><span>text</span><em>em</em><strong>b</strong></p>' +
  '<a href="#x">link</a><button>press</button><input placeholder="field"><ul><li>item</li></ul></div>';
const blocks = (count) => block.repeat(count);
if (variant === 'plain') {
  document.body.insertAdjacentHTML('beforeend', blocks(Math.round(n / 10)));
} else if (variant === 'shadow') {
  for (let left = Math.round(n / 10); left > 0; left -= 10) {
    const host = document.createElement('section');
    document.body.appendChild(host);
    host.attachShadow({ mode: 'open' }).innerHTML = blocks(Math.min(10, left));
  }
} else {
  const per = Math.round(n / 10 / ${FRAMES});
  for (let i = 0; i < ${FRAMES}; i++) {
    const f = document.createElement('iframe');
    f.style.cssText = 'width:780px;height:400px;display:block';
    f.srcdoc = '<!doctype html><body>' + blocks(per) + '</body>';
    document.body.appendChild(f);
  }
}
</script></body></html>`;

function baselineWalk() {
  let boxes = 0;
  const walk = (root) => {
    for (const el of root.querySelectorAll('*')) {
      el.getBoundingClientRect();
      boxes++;
      if (el.shadowRoot) walk(el.shadowRoot);
      if (el.tagName === 'IFRAME' && el.contentDocument) walk(el.contentDocument);
    }
  };
  walk(document);
  return boxes;
}

// Runs in the page: alternates baseline and snapshot so both see the same
// state, and returns the per-round times.
function measure({ rounds, baselineSource }) {
  const baseline = eval(`(${baselineSource})`);
  const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  baseline();
  const warm = JSON.stringify(window.__vask_snapshot());
  const base = [];
  const snap = [];
  let elements = 0;
  for (let i = 0; i < rounds; i++) {
    let t = performance.now();
    elements = baseline();
    base.push(performance.now() - t);
    t = performance.now();
    JSON.stringify(window.__vask_snapshot());
    snap.push(performance.now() - t);
  }
  const record = JSON.parse(warm);
  return {
    elements,
    baseMs: median(base),
    snapMs: median(snap),
    jsonBytes: new TextEncoder().encode(warm).length,
    count: record.count,
    shown: record.shown,
  };
}

async function main() {
  const server = createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(PAGE);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const source = await readFile(DRIVER, 'utf8');

  const browser = await chromium.launch({
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: CHROMIUM_ARGS,
  });
  const rows = [];
  try {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
    await context.addInitScript({ content: `if (window.top === window) {\n${source}}\n` });
    for (const n of SIZES) {
      for (const variant of VARIANTS) {
        const page = await context.newPage();
        page.setDefaultTimeout(300_000);
        process.stderr.write(`${n} ${variant} ...\n`);
        await page.goto(`${origin}/?n=${n}&variant=${variant}`, { waitUntil: 'load', timeout: 300_000 });
        const r = await page.evaluate(measure, { rounds: ROUNDS, baselineSource: baselineWalk.toString() });
        rows.push({ n, variant, ...r });
        await page.close();
      }
    }
  } finally {
    await browser.close();
    server.close();
  }

  const head = ['elements', 'page', 'walked', 'baseline ms', 'snapshot ms', 'ratio', 'count', 'shown', 'JSON bytes'];
  const body = rows.map((r) => [
    String(r.n),
    r.variant,
    String(r.elements),
    r.baseMs.toFixed(2),
    r.snapMs.toFixed(2),
    (r.snapMs / r.baseMs).toFixed(1) + 'x',
    String(r.count),
    String(r.shown),
    String(r.jsonBytes),
  ]);
  const widths = head.map((h, i) => Math.max(h.length, ...body.map((row) => row[i].length)));
  const line = (cells) => cells.map((c, i) => c.padStart(widths[i])).join('  ');
  console.log(`page driver snapshot (incl. JSON text), median of ${ROUNDS} rounds; baseline: layout-box walk`);
  console.log(line(head));
  for (const row of body) console.log(line(row));
}

await main();
