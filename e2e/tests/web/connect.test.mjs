// The connect screen in a plain browser against the workspace simulator. The
// sign-in page opens in a new tab (the browser's stand-in for the system
// browser); its `vask:` link cannot come back here, so the screen waits.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { requestsTo, setUp } from './harness.mjs';
import { installPageHost } from './pageHost.mjs';

let env;
let acme;
before(async () => {
  env = await setUp();
  acme = env.sim.workspaces[0];
});
afterEach(() => env.reset());
after(() => env?.tearDown());

async function connectScreen(path = '/connect') {
  const page = await env.open(path);
  await page.getByTestId('workspace-connect').waitFor();
  return page;
}

async function typeAndContinue(page, address) {
  await page.getByTestId('workspace-address').locator('input').fill(address);
  await page.getByTestId('connect-continue').click();
}

/** Runs `action` and returns the tab it opened, or null when none opened within `ms`. */
async function openedTab(action, ms = 5000) {
  const opened = env.context.waitForEvent('page', { timeout: ms }).catch(() => null);
  await action();
  const tab = await opened;
  if (tab) await tab.waitForLoadState('domcontentloaded').catch(() => {});
  return tab;
}

const errorText = (page) => page.getByTestId('connect-error').textContent();

describe('typing an address', () => {
  test('the caption shows the workspace a bare name goes to', async () => {
    const page = await connectScreen();
    assert.match(await page.getByTestId('address-caption').textContent(), /name\.vask\.app/);
    await page.getByTestId('workspace-address').locator('input').fill('  Acme ');
    assert.match(await page.getByTestId('address-caption').textContent(), /You'll sign in to acme\.vask\.app/);
    await page.getByTestId('workspace-address').locator('input').fill('https://Acme.Example.com/login');
    assert.match(await page.getByTestId('address-caption').textContent(), /acme\.example\.com$/);
  });

  test('Continue is dimmed until there is something to continue with', async () => {
    const page = await connectScreen();
    assert.equal(await page.getByTestId('connect-continue').isDisabled(), true);
    await page.getByTestId('workspace-address').locator('input').fill('acme');
    assert.equal(await page.getByTestId('connect-continue').isDisabled(), false);
  });
});

describe('signing in to the simulator', () => {
  test('probes the workspace, opens its sign-in page and waits for the browser', async () => {
    const page = await connectScreen();
    const tab = await openedTab(() => typeAndContinue(page, acme.domain));

    const [probe] = await requestsTo(env.sim, '/api/tenant');
    assert.equal(probe.method, 'GET');
    assert.equal(probe.bearer, false);
    assert.equal(probe.headers.origin, env.origin);
    assert.ok(tab, 'the sign-in page opened');
    assert.equal(tab.url(), `https://${acme.domain}/login?desktop=osx`);
    assert.match(await tab.title(), /Sign in/);

    await page.getByTestId('waiting-panel').waitFor();
    assert.equal(await page.getByTestId('connect-title').textContent(), acme.name);
    assert.match(await page.getByTestId('preset-domain').textContent(), new RegExp(acme.domain.replace(/\./g, '\\.')));
    assert.match(await page.getByTestId('waiting-panel').textContent(), /Waiting for sign-in…/);
    assert.equal(await page.getByTestId('workspace-address').count(), 0);
  });

  test('a finished sign-in in the browser leaves this page waiting, signed out', async () => {
    const page = await connectScreen();
    const tab = await openedTab(() => typeAndContinue(page, acme.domain));
    const [ada] = acme.users;
    await tab.locator('#email').fill(ada.email);
    await tab.locator('#password').fill(ada.password);
    await tab.locator('button[type=submit]').click();
    let login;
    for (let i = 0; i < 100 && !login; i++) {
      [login] = (await requestsTo(env.sim, '/login')).filter((r) => r.method === 'POST');
      if (!login) await new Promise((r) => setTimeout(r, 100));
    }
    assert.equal(login?.status, 302);
    await page.getByTestId('waiting-panel').waitFor();
    assert.equal(new URL(page.url()).pathname, '/connect');
    assert.equal(await page.evaluate(() => localStorage.getItem('tenant')), null);
  });

  test('opening the browser again skips the probe, and Start over leaves the waiting state', async () => {
    const page = await connectScreen();
    await openedTab(() => typeAndContinue(page, acme.domain));
    await page.getByTestId('waiting-panel').waitFor();
    const again = await openedTab(() => page.getByTestId('reopen-browser').click());
    assert.equal(again?.url(), `https://${acme.domain}/login?desktop=osx`);
    assert.equal((await requestsTo(env.sim, '/api/tenant')).length, 1);

    await page.getByTestId('start-over').click();
    await page.getByTestId('connect-continue').waitFor();
    assert.equal(await page.getByTestId('waiting-panel').count(), 0);
  });
});

describe('going back from a probe', () => {
  test('Start over after a probe returns to an empty, editable field', async () => {
    const page = await connectScreen();
    await openedTab(() => typeAndContinue(page, acme.domain));
    await page.getByTestId('waiting-panel').waitFor();
    await page.getByTestId('start-over').click();
    const field = page.getByTestId('workspace-address').locator('input');
    await field.waitFor();
    assert.equal(await field.inputValue(), '');
    assert.equal(await field.isEditable(), true);
    assert.equal(await page.getByTestId('connect-title').textContent(), 'Connect your workspace');
    await field.fill('someone-else');
    assert.match(await page.getByTestId('address-caption').textContent(), /someone-else\.vask\.app/);
  });

  test('a probe held without an answer gives up within 16 s, and the field works again', async () => {
    await env.sim.control('POST', '/control/faults', { method: 'GET', path: '/api/tenant', delayMs: 60_000 });
    const page = await connectScreen();
    const started = Date.now();
    const tab = await openedTab(() => typeAndContinue(page, acme.domain), 500);
    assert.equal(tab, null);
    await page.getByTestId('connect-error').waitFor({ timeout: 16_000 });
    const waited = Date.now() - started;
    assert.ok(waited >= 14_000 && waited < 16_000, `gave up after ${waited} ms`);
    assert.equal(await errorText(page), "Couldn't reach that workspace. Check the address and your connection.");
    const field = page.getByTestId('workspace-address').locator('input');
    assert.equal(await field.isEditable(), true);
    assert.equal(await page.getByTestId('connect-continue').isDisabled(), false);
  });

  test('typing on while a probe waits ends it, without a message', async () => {
    await env.sim.control('POST', '/control/faults', { method: 'GET', path: '/api/tenant', delayMs: 60_000 });
    const page = await connectScreen();
    await typeAndContinue(page, acme.domain);
    const field = page.getByTestId('workspace-address').locator('input');
    await page.getByTestId('start-over').waitFor();
    assert.equal(await field.isEditable(), true);
    await field.fill('acme-two');
    await page.getByTestId('start-over').waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('connect-error').count(), 0);
    assert.equal(await page.getByTestId('connect-continue').isDisabled(), false);
  });
});

describe('addresses that lead nowhere', () => {
  test('an unreachable workspace is reported before any browser opens', async () => {
    await env.sim.control('PUT', '/control/network', { mode: 'unreachable', workspace: acme.slug });
    const page = await connectScreen();
    const tab = await openedTab(() => typeAndContinue(page, acme.domain), 1500);
    assert.equal(tab, null);
    assert.equal(await errorText(page), "Couldn't reach that workspace. Check the address and your connection.");
  });

  test('a workspace the server does not know is reported as missing', async () => {
    await env.sim.control('POST', '/control/faults', { method: 'GET', path: '/api/tenant', status: 404, body: { message: 'No such tenant' } });
    const page = await connectScreen();
    const tab = await openedTab(() => typeAndContinue(page, acme.domain), 1500);
    assert.equal(tab, null);
    assert.equal(await errorText(page), "That workspace doesn't exist. Check the address and try again.");
  });

  for (const address of ['acme.vask.app@evil.test', 'evil.test?x=1', 'acme corp', 'acme.test:99999']) {
    test(`a malformed address (${address}) is reported without any request`, async () => {
      const page = await connectScreen();
      const tab = await openedTab(() => typeAndContinue(page, address), 800);
      assert.equal(tab, null);
      assert.equal(await errorText(page), "That workspace doesn't exist. Check the address and try again.");
      assert.deepEqual(await requestsTo(env.sim, '/api/tenant'), []);
    });
  }
});

describe('a screen preset by its address', () => {
  test('shows the named workspace and opens its sign-in without asking for an address', async () => {
    const page = await connectScreen(`/connect?domain=${acme.domain}&name=Acme%20from%20a%20link`);
    assert.equal(await page.getByTestId('connect-title').textContent(), 'Acme from a link');
    assert.match(await page.getByTestId('preset-domain').textContent(), /127\.0\.0\.1:\d+/);
    assert.equal(await page.getByTestId('workspace-address').count(), 0);
    assert.equal(await page.getByTestId('create-workspace').count(), 0);
    const tab = await openedTab(() => page.getByTestId('connect-continue').click());
    assert.equal(tab?.url(), `https://${acme.domain}/login?desktop=osx`);
  });

  test('a preset with a malformed domain is ignored', async () => {
    const page = await connectScreen('/connect?domain=evil.test%2Fx%40acme&name=Evil');
    assert.equal(await page.getByTestId('connect-title').textContent(), 'Connect your workspace');
    assert.equal(await page.getByTestId('workspace-address').count(), 1);
  });

  for (const error of ['auth_failed', 'connect_failed']) {
    test(`a failed sign-in (${error}) is reported`, async () => {
      const page = await connectScreen(`/connect?domain=${acme.domain}&error=${error}`);
      assert.equal(await errorText(page), 'Authentication failed. Please try again.');
    });
  }
});

test('the create-workspace dialog sends the user to the product’s web site', async () => {
  const page = await connectScreen();
  await page.getByTestId('create-workspace').click();
  await page.getByTestId('create-dialog').waitFor();
  const tab = await openedTab(() => page.getByTestId('create-cta').click());
  assert.equal(tab?.url(), 'https://vask.app/');
  await page.getByTestId('create-dialog').waitFor({ state: 'hidden' });
});

test('nothing in the page reaches a bridge that was not there when it loaded', async () => {
  const page = await connectScreen();
  await page.evaluate(() => {
    window.__bridgeCalls = [];
    const record = (kind) => (...args) => {
      window.__bridgeCalls.push([kind, args[0]]);
      return Promise.resolve(null);
    };
    window.__VASK_BRIDGE__ = { invoke: record('invoke'), listen: record('listen'), unlisten: record('unlisten') };
    window.__VASK__ = { core: { invoke: record('invoke') }, event: { listen: record('listen'), unlisten: record('unlisten') } };
  });
  await openedTab(() => typeAndContinue(page, acme.domain));
  await page.getByTestId('waiting-panel').waitFor();
  await page.getByTestId('start-over').click();
  assert.deepEqual(await page.evaluate(() => window.__bridgeCalls), []);
});

test('the texts of the dark connect screen are light, whatever the workspace theme', async () => {
  const page = await connectScreen();
  // "rgb(255, 255, 255)" or "color(srgb 1 1 1 / 0.7)"
  const luminance = (css) => {
    const scale = css.startsWith('color(') ? 1 : 255;
    const [r, g, b] = css.match(/[\d.]+/g).map(Number);
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / scale;
  };
  for (const id of ['connect-title', 'address-caption']) {
    const color = await page.getByTestId(id).evaluate((el) => getComputedStyle(el).color);
    assert.ok(luminance(color) > 0.5, `${id} is ${color}`);
  }
  const background = await page.getByTestId('workspace-connect').evaluate((el) => getComputedStyle(el).backgroundColor);
  assert.ok(luminance(background) < 0.1, `background ${background}`);
});

describe('what the connect screen loads', () => {
  test('the style sheet the first paint waits for holds no icon font', async () => {
    const html = await (await fetch(`${env.origin}/`)).text();
    const sheets = [...html.matchAll(/<link rel="stylesheet"[^>]*href="([^"]+)"/g)].map(([, href]) => href);
    assert.equal(sheets.length, 1, sheets.join(' '));
    const css = await (await fetch(`${env.origin}${sheets[0]}`)).text();
    assert.equal(/materialdesignicons|Font Awesome/.test(css), false);
    assert.match(html, /<link rel="modulepreload"[^>]*WorkspaceConnect-/);
  });

  // Chunks only the frame needs.
  const FRAME_ONLY = /^(CommandPalette|UpdateBanner|VList|VSnackbar|TenantAppAuthorised|DesktopWorkspace)-/;
  for (const [where, host] of [['in a plain browser', null], ['in the desktop with no saved workspace', { files: {}, keyring: {} }]]) {
    test(`${where}: none of the frame's chunks`, async () => {
      const page = await env.context.newPage();
      const assets = [];
      page.on('request', (request) => {
        const { pathname } = new URL(request.url());
        if (pathname.startsWith('/assets/')) assets.push(pathname.slice('/assets/'.length));
      });
      if (host) await page.addInitScript(installPageHost, host);
      await page.goto(`${env.origin}/`);
      await page.getByTestId('workspace-connect').waitFor();
      await page.waitForLoadState('networkidle');
      assert.ok(assets.some((a) => a.startsWith('WorkspaceConnect-')), assets.join(' '));
      assert.deepEqual(assets.filter((a) => FRAME_ONLY.test(a)), []);
    });
  }
});
