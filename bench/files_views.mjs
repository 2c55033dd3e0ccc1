// The file manager and the file view in Chromium against the simulator:
//  - a folder of 10,000 files after its last "Load more": the paint of the
//    virtualised listing (the answer's network time taken out) against the
//    same 10,000 names put into the page as plain text rows; then each scroll
//    frame's main-thread work while the listing scrolls, against the plain
//    rows scrolled the same way;
//  - the first page of a 200-page PDF drawn by the file view's viewer (from
//    the moment its bytes arrived) against pdf.js drawing that page alone from
//    the same bytes at the same width, in the same page.
// Reports medians and their ratios.
//
//   npm --prefix web run build && (cd e2e && node ../bench/files_views.mjs)
//   ROUNDS=7 FILES=10000 PAGES=200 node ../bench/files_views.mjs
import { readFileSync } from 'node:fs';
import { request } from 'node:https';
import { setUp } from '../e2e/tests/web/harness.mjs';
import { inStore, openSignedIn } from '../e2e/tests/web/signedIn.mjs';
import { makePdf } from '../simulator/src/fixtures/file-bytes.mjs';

const FILES = Number(process.env.FILES || 10000);
const PAGES = Number(process.env.PAGES || 200);
const ROUNDS = Number(process.env.ROUNDS || 5);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (n) => `${n.toFixed(1)} ms`;

function upload(sim, workspace, user, name, bytes) {
  const boundary = 'benchBoundary';
  const body = Buffer.concat([
    Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="${name}"\r\nContent-Type: application/pdf\r\n\r\n`),
    bytes,
    Buffer.from(`\r\n--${boundary}--\r\n`),
  ]);
  return new Promise((resolve, reject) => {
    const req = request(new URL('/api/files/upload', workspace.origin), {
      method: 'POST',
      ca: readFileSync(sim.caPath),
      headers: { Authorization: `Bearer ${user.token}`, 'Content-Type': `multipart/form-data; boundary=${boundary}`, Accept: 'application/json' },
    }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => (res.statusCode === 200 ? resolve(JSON.parse(Buffer.concat(chunks).toString()).data) : reject(new Error(`upload ${res.statusCode}`))));
    });
    req.on('error', reject);
    req.end(body);
  });
}

const openTab = (page, type, id, data) => inStore(page, 'tabs', (tabs, [type, id, data]) => void tabs.openTab(type, id, data), [type, id, data]);
const closeTab = (page, type, id) => inStore(page, 'tabs', (tabs, [type, id]) => tabs.closeTabByResource(type, id), [type, id]);

async function listing(env, page, folderId) {
  await openTab(page, 'file_dropper', folderId, { id: folderId, name: 'Bulk', displayName: 'Bulk', folder_id: folderId });
  const more = page.getByTestId('fm-load-more');
  await more.waitFor();
  // Every page but the last.
  for (let shown = 50; shown < FILES - 50; shown += 50) {
    await more.click();
    await more.getByText(`(${shown + 50} / ${FILES})`).waitFor({ timeout: 20000 });
  }
  // The last one, timed in the page: click to painted, less the answer's own time.
  const last = await page.evaluate(async () => {
    const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    performance.clearResourceTimings();
    const before = 0;
    const t0 = performance.now();
    document.querySelector('[data-testid="fm-load-more"]').click();
    while (document.querySelector('[data-testid="fm-load-more"]')) await new Promise((r) => requestAnimationFrame(r));
    await frames();
    const total = performance.now() - t0;
    const answer = performance.getEntriesByType('resource').slice(before).find((e) => e.name.includes('/api/files?'));
    return { total, network: answer ? answer.responseEnd - answer.startTime : 0 };
  });
  const virtual = await page.getByTestId('fm-virtual').count();

  const baseline = [];
  for (let i = 0; i < ROUNDS; i++) {
    baseline.push(
      await page.evaluate(async (n) => {
        const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        const box = document.createElement('div');
        box.style.cssText = 'position:fixed;inset:0;overflow:auto;background:white;z-index:9999';
        const t0 = performance.now();
        const rows = [];
        for (let k = 1; k <= n; k++) rows.push(`<div>file-${String(k).padStart(5, '0')}.txt</div>`);
        box.innerHTML = rows.join('');
        document.body.appendChild(box);
        await frames();
        const took = performance.now() - t0;
        box.remove();
        await frames();
        return took;
      }, FILES),
    );
  }

  // Scrolling, 400 px a step: each step's frame work on the main thread, from
  // its scroll event to the end of that frame's drawing (a message posted from
  // the frame's callback runs after its paint), and the time between frames.
  // The plain rows, scrolled the same way, are the baseline.
  const scrolling = async (selector, plainRows) => {
    return page.evaluate(
      async ({ selector, plainRows }) => {
        let box = document.querySelector(selector);
        if (plainRows) {
          box = document.createElement('div');
          box.style.cssText = 'position:fixed;inset:0;overflow:auto;background:white;z-index:9999';
          box.innerHTML = Array.from({ length: plainRows }, (_, k) => `<div>file-${String(k + 1).padStart(5, '0')}.txt</div>`).join('');
          document.body.appendChild(box);
        }
        const frame = () => new Promise((r) => requestAnimationFrame(r));
        const work = [];
        const gaps = [];
        let before = await frame();
        for (let i = 0; i < 120; i++) {
          const took = await new Promise((resolve) => {
            box.addEventListener(
              'scroll',
              () => {
                const t0 = performance.now();
                requestAnimationFrame(() => {
                  const channel = new MessageChannel();
                  channel.port1.onmessage = () => resolve(performance.now() - t0);
                  channel.port2.postMessage(0);
                });
              },
              { once: true, capture: true },
            );
            box.scrollTop += 400;
          });
          work.push(took);
          const now = await frame();
          gaps.push(now - before);
          before = now;
        }
        if (plainRows) box.remove();
        const stats = (list) => {
          const sorted = [...list].sort((a, b) => a - b);
          return { median: sorted[Math.floor(sorted.length / 2)], p95: sorted[Math.floor(sorted.length * 0.95)], max: sorted.at(-1) };
        };
        return { work: stats(work), gaps: stats(gaps) };
      },
      { selector, plainRows },
    );
  };
  const scrollPlain = await scrolling('body', FILES);
  const scroll = await scrolling('[data-testid="fm-virtual"]', 0);
  const paint = Math.max(0, last.total - last.network);
  console.log(`listing of ${FILES} files (virtualised: ${virtual === 1}):`);
  console.log(`  last Load more painted in ${ms(last.total)} (answer ${ms(last.network)}) → paint ${ms(paint)}`);
  console.log(`  ${FILES} plain text rows: median ${ms(median(baseline))}`);
  console.log(`  ratio ${(paint / median(baseline)).toFixed(2)}x (target ≤ 1.00x)`);
  const line = (s) => `median ${ms(s.median)}, p95 ${ms(s.p95)}, max ${ms(s.max)}`;
  console.log(`  scroll frame work: ${line(scroll.work)} (target p95 < 16 ms)`);
  console.log(`  plain rows, same steps: ${line(scrollPlain.work)}`);
  console.log(`  ratio of p95 ${(scroll.work.p95 / scrollPlain.work.p95).toFixed(2)}x, of median ${(scroll.work.median / scrollPlain.work.median).toFixed(2)}x`);
  console.log(`  time between frames: listing ${line(scroll.gaps)}; plain rows ${line(scrollPlain.gaps)}`);
}

async function pdf(env, page, acme, grace) {
  const file = await upload(env.sim, acme, grace, 'long.pdf', makePdf(Array.from({ length: PAGES }, (_, i) => `Page ${i + 1}`)));
  const viewer = [];
  const alone = [];
  for (let round = 0; round <= ROUNDS; round++) {
    await openTab(page, 'file', String(file.id), { id: file.id, name: 'long.pdf' });
    const timing = await page.evaluate(async () => {
      const inked = (c) => {
        if (!c || !c.width) return false;
        const d = c.getContext('2d').getImageData(0, 0, c.width, Math.min(c.height, 400)).data;
        for (let i = 0; i < d.length; i += 16) if (d[i + 3] > 0 && d[i] < 200) return true;
        return false;
      };
      for (;;) {
        const c = document.querySelector('[data-testid="file-view"] [data-testid="pdf-canvas"]');
        if (inked(c)) break;
        await new Promise((r) => requestAnimationFrame(r));
      }
      const at = performance.now();
      const entry = performance.getEntriesByType('resource').filter((e) => e.name.includes('mode=inline')).at(-1);
      const canvas = document.querySelector('[data-testid="pdf-canvas"]');
      return { took: at - entry.responseEnd, url: entry.name, width: parseFloat(canvas.style.width) };
    });
    // pdf.js alone: the app's own copy of the library, the same bytes and width.
    const baseline = await page.evaluate(async ({ url, width }) => {
      const chunk = performance.getEntriesByType('resource').map((e) => e.name).find((n) => /\/assets\/pdf-[^/]*\.js$/.test(n));
      const pdfjs = await import(chunk);
      const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
      const t0 = performance.now();
      const doc = await pdfjs.getDocument({ data: bytes }).promise;
      const first = await doc.getPage(1);
      const viewport = first.getViewport({ scale: width / first.getViewport({ scale: 1 }).width });
      const canvas = document.createElement('canvas');
      canvas.width = Math.floor(viewport.width * devicePixelRatio);
      canvas.height = Math.floor(viewport.height * devicePixelRatio);
      await first.render({ canvas, viewport, transform: devicePixelRatio === 1 ? undefined : [devicePixelRatio, 0, 0, devicePixelRatio, 0, 0] }).promise;
      // The viewer's page is seen at the first frame after it is drawn; so is this one.
      await new Promise((r) => requestAnimationFrame(r));
      const took = performance.now() - t0;
      await doc.destroy();
      return took;
    }, timing);
    // The first round loads the library and its worker: not counted.
    if (round > 0) {
      viewer.push(timing.took);
      alone.push(baseline);
    }
    await closeTab(page, 'file', String(file.id));
  }
  console.log(`first page of a ${PAGES}-page PDF:`);
  console.log(`  file view's viewer: median ${ms(median(viewer))} after its bytes arrived`);
  console.log(`  pdf.js alone: median ${ms(median(alone))}`);
  console.log(`  ratio ${(median(viewer) / median(alone)).toFixed(2)}x (target ≤ 1.20x)`);
}

const env = await setUp({ simulator: { wsScheme: 'http' } });
try {
  const acme = env.sim.workspaces[0];
  const grace = acme.users.find((u) => u.email === 'grace@acme.test');
  const { files } = await env.sim.control('POST', '/control/workspaces/acme/seed', { files: { folder: 'Bulk', count: FILES } });
  const page = await openSignedIn(env, acme, grace, { width: 1400, height: 900 });
  // Room for every request's timing: the listing alone makes two hundred.
  await page.evaluate(() => performance.setResourceTimingBufferSize(100000));
  await listing(env, page, files.folder_id);
  await pdf(env, page, acme, grace);
} finally {
  await env.tearDown();
}
