// Shared set-up for the page-driver tests: Debian's Chromium, the driver
// injected as an init script (so it runs at document start, as the host
// installs it), and fixture pages from two loopback servers whose ports make
// two origins.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, afterEach } from 'node:test';
import { contexts, testBrowser } from '../../lib/browser.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
export const FIXTURES = join(here, 'fixtures');
export const DRIVER_PATH = fileURLToPath(
  new URL('../../../src/commands/agent_browser/page_driver.js', import.meta.url),
);


const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript' };

function listen(handler) {
  return new Promise((resolve, reject) => {
    const server = createServer(handler);
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// Serves fixtures; "{{OTHER_ORIGIN}}" in a page becomes the other server's
// origin, which is how a fixture embeds a cross-origin frame.
export async function startServers() {
  const origins = {};
  const handler = (which) => async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    if (path.includes('..')) {
      res.writeHead(400).end();
      return;
    }
    try {
      let body = await readFile(join(FIXTURES, path === '/' ? 'empty.html' : path), 'utf8');
      body = body.replaceAll('{{OTHER_ORIGIN}}', which === 'main' ? origins.other : origins.main);
      res.writeHead(200, { 'content-type': TYPES[extname(path)] || 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end('not found');
    }
  };
  const main = await listen(handler('main'));
  const other = await listen(handler('other'));
  origins.main = `http://127.0.0.1:${main.address().port}`;
  origins.other = `http://127.0.0.1:${other.address().port}`;
  return {
    origin: origins.main,
    otherOrigin: origins.other,
    close: () => Promise.all([main, other].map((s) => new Promise((r) => s.close(r)))),
  };
}

// Playwright runs init scripts in every frame; the host installs the driver
// in the top frame only, so frames must do without a copy of their own.
export async function topFrameDriver() {
  const source = await readFile(DRIVER_PATH, 'utf8');
  return `if (window.top === window) {\n${source}}\n`;
}

// One environment per test file: servers, browser, and a helper that opens a
// fixture in a fresh page carrying the driver; each test has a fresh context.
export async function setUp() {
  const servers = await startServers();
  let browser;
  let context;
  try {
    browser = await testBrowser();
    context = await contexts(browser.browser, { viewport: { width: 800, height: 600 } });
  } catch (err) {
    await browser?.close();
    await servers.close();
    throw err;
  }
  return {
    origin: servers.origin,
    otherOrigin: servers.otherOrigin,
    get context() {
      return context.current;
    },
    async open(fixture, { before } = {}) {
      const page = await context.current.newPage();
      if (before) await page.addInitScript(before);
      await page.addInitScript({ content: await topFrameDriver() });
      await page.goto(`${servers.origin}/${fixture}`);
      return page;
    },
    closePages: () => context.renew(),
    async tearDown() {
      await context.close();
      await browser.close();
      await servers.close();
    },
  };
}

// The set-up the driver test files share, registered on the file; await it
// at the top of the file.
export async function driverSuite() {
  const env = await setUp();
  afterEach(() => env.closePages());
  after(() => env.tearDown());
  return env;
}

export const snapshot = (page) => page.evaluate(() => window.__vask_snapshot());
export const act = (page, record) => page.evaluate((r) => window.__vask_action(r), record);

// The node of the snapshot whose name is `name`.
export function nodeNamed(snap, name) {
  return snap.nodes.find((n) => n.name === name);
}
