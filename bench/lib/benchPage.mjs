// Builds a bench page from its folder with the app's own Vite settings, serves
// it on loopback and opens it in Chromium. `close()` undoes all three.
import { createServer } from 'node:http';
import { mkdtempSync, rmSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = fileURLToPath(new URL('../../web/', import.meta.url));
const requireWeb = createRequire(join(web, 'package.json'));
const requireE2e = createRequire(fileURLToPath(new URL('../../e2e/package.json', import.meta.url)));

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.woff': 'font/woff', '.ttf': 'font/ttf' };

export const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

/**
 * Builds the bench page in `root` (its folder under web/, e.g. "modules/calendar/bench") and serves it on loopback.
 * `serve` maps further address prefixes to folders.
 */
export async function serveBenchPage(root, { name, serve = {} }) {
  const { build } = await import(requireWeb.resolve('vite'));
  const out = mkdtempSync(join(tmpdir(), `${name}-bench-`));
  await build({
    configFile: join(web, 'vite.config.ts'),
    root: join(web, root),
    publicDir: false,
    logLevel: 'error',
    build: { outDir: out, emptyOutDir: true, reportCompressedSize: false },
  });

  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    const file = path === '/' ? '/index.html' : path;
    const prefix = Object.keys(serve).find((p) => file.startsWith(p));
    let body;
    try {
      body = await readFile(prefix ? join(serve[prefix], file.slice(prefix.length)) : join(out, file));
    } catch {
      return res.writeHead(404).end();
    }
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => {
      server.close();
      rmSync(out, { recursive: true, force: true });
    },
  };
}

/**
 * `root` is the bench page's folder under web/, e.g. "modules/calendar/bench".
 * `beforeOpen(origin)` runs once the page's origin is known and before the
 * page loads; `context` holds options of the browser context.
 */
export async function openBenchPage(root, { name, viewport = { width: 1400, height: 900 }, serve = {}, beforeOpen, context = {} }) {
  const { chromium } = requireE2e('playwright-core');
  const { CHROMIUM_ARGS } = await import('../../e2e/lib/chromium.mjs');
  const served = await serveBenchPage(root, { name, serve });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
  const close = async () => {
    await browser.close();
    served.close();
  };
  try {
    await beforeOpen?.(new URL(served.url).origin);
    const page = await browser.newPage({ viewport, ...context });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e));
    await page.goto(served.url);
    await page.waitForFunction(() => window.bench);
    return { page, errors, close };
  } catch (error) {
    await close();
    throw error;
  }
}
