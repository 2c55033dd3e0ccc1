// The built page (dist-desktop) in Debian's Chromium, without the desktop
// host, against the workspace simulator. The page is served the way the host
// serves it: every path without a file answers index.html.
import { createServer } from 'node:http';
import { request } from 'node:https';
import { createHash } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { existsSync, readFileSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import { connect } from 'node:tls';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS } from '../../lib/chromium.mjs';
import { startSimulator } from '../../../simulator/src/index.mjs';

export const DIST = fileURLToPath(new URL('../../../dist-desktop/', import.meta.url));


const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.ico': 'image/x-icon',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.ttf': 'font/ttf',
  '.eot': 'application/vnd.ms-fontobject',
};

function listen(server) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${server.address().port}`));
  });
}

async function servePage() {
  if (!existsSync(join(DIST, 'index.html'))) {
    throw new Error(`${DIST} has no index.html; build the page first (npm --prefix web run build)`);
  }
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    if (path.includes('..')) return res.writeHead(400).end();
    const file = extname(path) ? path : '/index.html';
    try {
      const body = await readFile(join(DIST, file));
      res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(404).end('not found');
    }
  });
  const origin = await listen(server);
  return { origin, close: () => new Promise((resolve) => server.close(resolve)) };
}

// The SPKI hash of a workspace's certificate, which the test browser (only
// it) is told to accept; the CA is made fresh for each run.
function certificateHash(origin, ca) {
  const { hostname, port } = new URL(origin);
  return new Promise((resolve, reject) => {
    const socket = connect({ host: hostname, port: Number(port), ca }, () => {
      const spki = socket.getPeerX509Certificate().publicKey.export({ type: 'spki', format: 'der' });
      socket.end();
      resolve(createHash('sha256').update(spki).digest('base64'));
    });
    socket.once('error', reject);
  });
}

/** @param {object} [opts] simulator options besides the page's origin (for example `wsScheme`) */
export async function setUp({ simulator = {} } = {}) {
  const pageServer = await servePage();
  const sim = await startSimulator({ ...simulator, extraOrigins: [pageServer.origin] });
  const ca = await readFile(sim.caPath);
  const hashes = [...new Set(await Promise.all(sim.workspaces.map((w) => certificateHash(w.origin, ca))))];
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [...CHROMIUM_ARGS, `--ignore-certificate-errors-spki-list=${hashes.join(',')}`],
  });
  const context = await browser.newContext({ viewport: { width: 540, height: 700 } });
  context.setDefaultTimeout(10_000);
  // Nothing leaves the machine: the product's own sites are answered here.
  await context.route(/^https:\/\/([a-z0-9-]+\.)*vask\.app\//, (route) =>
    route.fulfill({ status: 200, contentType: 'text/html', body: '<title>Vask</title>' }),
  );
  const pages = [];
  return {
    sim,
    origin: pageServer.origin,
    context,
    /** `before` runs in the page ahead of its scripts, given `arg`. */
    async open(path = '/', { before, arg } = {}) {
      const page = await context.newPage();
      pages.push(page);
      const errors = [];
      page.on('pageerror', (error) => errors.push(error));
      page.errors = errors;
      if (before) await page.addInitScript(before, arg);
      await page.goto(`${pageServer.origin}${path}`);
      return page;
    },
    async reset() {
      await Promise.all(pages.splice(0).map((p) => p.close().catch(() => {})));
      for (const p of context.pages()) await p.close().catch(() => {});
      // The server keeps each user's tab list across pages; a test must not
      // start with the tabs the last one left. A token a test revoked has none to clear.
      await Promise.all(sim.workspaces.flatMap((w) => w.users.map((u) => asUser(sim, w, u, 'POST', '/api/tabs/sync', { tabs: [] }).catch(() => {}))));
      await sim.control('POST', '/control/reset');
    },
    async tearDown() {
      await browser.close();
      await sim.stop();
      await pageServer.close();
    },
  };
}

/** The simulator's log of requests to `path`, oldest first. */
export async function requestsTo(sim, path) {
  const { requests } = await sim.control('GET', '/control/requests');
  return requests.filter((r) => r.path === path);
}

/** Calls the workspace's API as `user` with the user's seeded token. */
export function asUser(sim, workspace, user, method, path, body) {
  return new Promise((resolve, reject) => {
    const req = request(new URL(path, workspace.origin), {
      method,
      ca: readFileSync(sim.caPath),
      headers: { Authorization: `Bearer ${user.token}`, 'Content-Type': 'application/json', Accept: 'application/json' },
    }, (res) => {
      res.resume();
      res.on('end', () => (res.statusCode < 300 ? resolve() : reject(new Error(`${method} ${path}: ${res.statusCode}`))));
    });
    req.on('error', reject);
    req.end(JSON.stringify(body));
  });
}
