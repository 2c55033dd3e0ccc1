// The built page (dist-desktop) in Debian's Chromium, without the desktop
// host, against the workspace simulator. The page is served the way the host
// serves it: every path without a file answers index.html.
import { createServer } from 'node:http';
import { request } from 'node:https';
import { createHash } from 'node:crypto';
import { readFile, stat } from 'node:fs/promises';
import { existsSync, readFileSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import { connect } from 'node:tls';
import { fileURLToPath } from 'node:url';
import { after, afterEach } from 'node:test';
import { contexts, sharedServerCertificate, testBrowser } from '../../lib/browser.mjs';
import { startSimulator } from '../../../simulator/src/index.mjs';
import { countTest, mark, report } from '../../lib/profile.mjs';
import { signedInKeeper } from './signedIn.mjs';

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
      const full = join(DIST, file);
      const { size, mtimeMs } = await stat(full);
      const type = TYPES[extname(file)] ?? 'application/octet-stream';
      // As the desktop host: fonts are readable by the extension frames, which have no origin.
      const cors = /^font\/|fontobject/.test(type) ? { 'access-control-allow-origin': '*' } : {};
      // The build names each asset by its content, so a context that keeps
      // its cache loads and compiles it once; the rest is asked again.
      const etag = `"${size}-${Math.trunc(mtimeMs)}"`;
      const cache = file.startsWith('/assets/') ? 'public, max-age=31536000, immutable' : 'no-cache';
      const headers = { 'content-type': type, 'cache-control': cache, etag, ...cors };
      if (req.headers['if-none-match'] === etag) return res.writeHead(304, headers).end();
      res.writeHead(200, headers).end(await readFile(full));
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

/**
 * One simulator and page server for the file, and a fresh browser context
 * for each test (`context` is the running test's).
 * @param {object} [opts]
 * @param {object} [opts.simulator] simulator options besides the page's origin (for example `wsScheme`)
 * @param {(context: import('playwright-core').BrowserContext) => Promise<void>} [opts.context] prepares each context
 * @param {string[]} [opts.browserArgs] switches for a browser of the file's own (only outside the runner's shared one)
 * @param {boolean} [opts.outside] reach the simulator's cdn and exfil hosts by name (through its proxy, which refuses any other host)
 * @param {boolean} [opts.keepSignedIn] keep one signed-in page for the file's tests (`signedInKeeper`)
 * @param {boolean} [opts.clock] give every page Playwright's clock from its first script, running at the
 *   real time; a test pauses and steps it (`page.clock`), and the next one finds it running again
 */
export async function setUp({ simulator = {}, context: prepare, browserArgs = [], outside = false, keepSignedIn = false, clock = false } = {}) {
  const pageServer = await servePage();
  // A shared browser accepts only the worker's certificate, so the simulator serves that one.
  const certificates = sharedServerCertificate();
  // The page may also be opened as localhost, a name a WebAuthn relying party can have.
  const aliases = [pageServer.origin, pageServer.origin.replace('//127.0.0.1:', '//localhost:')];
  const sim = await startSimulator({ ...simulator, ...(certificates && { certificates }), extraOrigins: aliases });
  let args = [];
  if (!certificates) {
    const ca = await readFile(sim.caPath);
    const hashes = [...new Set(await Promise.all(sim.workspaces.map((w) => certificateHash(w.origin, ca))))];
    args = [`--ignore-certificate-errors-spki-list=${hashes.join(',')}`];
  }
  const browser = await testBrowser({ args: [...args, ...browserArgs] });
  // Loopback (the page and the workspaces) never goes through the proxy.
  const proxy = outside ? { proxy: { server: sim.outsideProxy, bypass: '127.0.0.1,localhost' } } : {};
  const context = await contexts(browser.browser, { viewport: { width: 540, height: 700 }, ...proxy }, async (context) => {
    // Nothing leaves the machine: the product's own sites are answered here.
    await context.route(/^https:\/\/([a-z0-9-]+\.)*vask\.app\//, (route) =>
      route.fulfill({ status: 200, contentType: 'text/html', body: '<title>Vask</title>' }),
    );
    // The clock can only be installed before a page's scripts run, so a
    // kept page has it from its first load, and tests switch it to fake time.
    if (clock) await context.clock.install();
    await prepare?.(context);
  });
  const keeper = keepSignedIn ? signedInKeeper() : null;
  mark('file set-up');
  return {
    sim,
    origin: pageServer.origin,
    get context() {
      return context.current;
    },
    /** `before` runs in the page ahead of its scripts, given `arg`. */
    async open(path = '/', { before, arg } = {}) {
      const page = await context.current.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error));
      page.errors = errors;
      if (before) await page.addInitScript(before, arg);
      await page.goto(`${pageServer.origin}${path}`);
      return page;
    },
    keeper,
    async reset() {
      mark('test body');
      countTest();
      if (clock) {
        // The next test's page runs at the real time again, with its timers firing.
        await context.current.clock.resume();
        await context.current.clock.setSystemTime(Date.now());
      }
      const forgetServer = async () => {
        // The server keeps each user's tab list across pages; a test must not
        // start with the tabs the last one left. A token a test revoked has none to clear.
        await Promise.all(sim.workspaces.flatMap((w) => w.users.map((u) => asUser(sim, w, u, 'POST', '/api/tabs/sync', { tabs: [] }).catch(() => {}))));
        await sim.control('POST', '/control/reset');
      };
      // A kept page has ended its session; without one, the pages go with
      // their context, before the server forgets them.
      if (await keeper?.park(context.current)) {
        mark('reset: end session');
        await forgetServer();
        mark('reset: server');
      } else await context.renew(forgetServer);
    },
    async tearDown() {
      report(process.argv[1]?.split('/').pop() ?? 'file');
      await context.close();
      await browser.close();
      await sim.stop();
      await pageServer.close();
    },
  };
}

/**
 * The set-up the browser test files share, registered on the file: the
 * environment (`setUp`) for the file, the simulator's workspaces, `user` to
 * pick a seeded user, a reset after each test and the tear-down. Await it at
 * the top of the file; a file's own `afterEach` runs after the reset.
 */
export async function browserSuite(opts) {
  const env = await setUp(opts);
  afterEach(() => env.reset());
  after(() => env.tearDown());
  const [acme, globex] = env.sim.workspaces;
  const user = (email) => {
    const found = env.sim.workspaces.flatMap((w) => w.users).find((u) => u.email === email);
    if (!found) throw new Error(`no seeded user ${email}`);
    return found;
  };
  return { env, acme, globex, user };
}

/** The simulator's log of requests to `path`, oldest first. */
/** Polls `check` until it gives a truthy value, which it returns; fails after twenty seconds. */
export async function waitFor(check, what, timeout = 20_000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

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
