// The built page signed in to the simulator through a host stand-in: the
// session start joins the user's channels over the realtime connection, the
// server's events reach the page, and a forced sign-out ends the session.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { requestsTo, setUp } from './harness.mjs';
import { hostState, installPageHost, savedWorkspace } from './pageHost.mjs';
import { signIn } from '../../../simulator/test-support/helpers.mjs';

let env;
let acme;
let globex;
before(async () => {
  // Plain ws: with TLS the realtime client always dials port 443.
  env = await setUp({ simulator: { wsScheme: 'http' } });
  [acme, globex] = env.sim.workspaces;
});
afterEach(() => env.reset());
after(() => env?.tearDown());

async function signedInPage(workspace, email) {
  const token = await signIn(env.sim, workspace.slug, email);
  const page = await env.open('/', { before: installPageHost, arg: savedWorkspace(workspace, token) });
  await page.getByTestId('signed-in-frame').waitFor({ timeout: 15_000 });
  return { page, token };
}

/** The channels of each open realtime socket of one workspace. */
async function socketChannels(workspace) {
  const { sockets } = await env.sim.control('GET', '/control/sockets');
  return sockets.filter((s) => s.workspace === workspace.slug).map((s) => s.channels.slice().sort());
}

async function eventually(check, what, ms = 10_000) {
  const until = Date.now() + ms;
  for (;;) {
    try {
      return await check();
    } catch (error) {
      if (Date.now() > until) throw new Error(`${what}: ${error.message}`, { cause: error });
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

const push = (channel, event, data) => env.sim.control('POST', '/control/events', { channel, event, data });

describe('a signed-in page', () => {
  test('joins the user’s channel and its tenant channels once, authorised with the workspace token', async () => {
    const { page } = await signedInPage(acme, 'ada@acme.test');
    assert.match(await page.getByTestId('frame-workspace').textContent(), /Acme Test/);
    // The frame joins channels of its own beside these.
    await eventually(async () => {
      const [joined, ...others] = await socketChannels(acme);
      assert.deepEqual(others, [], 'one connection');
      assert.deepEqual(
        ['private-credit-balance.acme--test', 'private-tenant.acme--test', 'private-tenant.acme_db.user.7'].filter((c) => !joined.includes(c)),
        [],
      );
    }, 'channels joined');
    const auths = await requestsTo(env.sim, '/broadcasting/auth');
    const names = auths.map((r) => r.body?.channel_name);
    assert.equal(new Set(names).size, names.length, `each channel authorised once: ${names}`);
    assert.deepEqual(auths.map((r) => [r.status, r.bearer, r.headers.origin]), Array(auths.length).fill([200, true, env.origin]));
    assert.deepEqual(page.errors, []);
  });

  test('names the channels of a tenant whose key holds dots with "--" for each dot', async () => {
    await signedInPage(globex, 'gunnar@globex.test');
    await eventually(async () => {
      const [joined] = await socketChannels(globex);
      const expected = ['private-credit-balance.globex--test', 'private-tenant.globex--eu--db.user.7', 'private-tenant.globex--test'];
      assert.deepEqual(expected.filter((c) => !joined?.includes(c)), []);
      assert.deepEqual(joined.filter((c) => c.includes('globex.')), [], 'no dot left in a channel name');
    }, 'channels joined');
  });

  test('is signed out by a force.logout pushed to the user’s channel', async () => {
    const { page } = await signedInPage(acme, 'ada@acme.test');
    await eventually(async () => assert.ok((await socketChannels(acme))[0]?.includes('private-tenant.acme_db.user.7')), 'channels joined');
    // Signing out ends in a fresh page.
    const reloaded = page.waitForEvent('load', { timeout: 15_000 });
    const { delivered } = await push('private-tenant.acme_db.user.7', '.force.logout', { message: 'Your role changed.' });
    assert.equal(delivered, 1);
    await reloaded;
    await page.getByTestId('workspace-connect').waitFor({ timeout: 15_000 });
    assert.equal(new URL(page.url()).pathname, '/connect');
    assert.equal(await page.evaluate(() => sessionStorage.getItem('force_logout_message')), 'Your role changed.');
    const host = await hostState(page);
    assert.deepEqual(host.keyring, {}, 'the dead token is gone from the credential storage');
    assert.equal(host.files['workspaces.json'].lastActiveWorkspace, undefined);
    assert.equal((await requestsTo(env.sim, '/api/logout')).length, 1);
  });

  test('a refused token is refreshed once for the requests the session start makes together', async () => {
    await env.sim.control('PUT', '/control/settings', { rotateTokens: true });
    const token = await signIn(env.sim, acme.slug, 'ada@acme.test');
    // The session start's three requests are refused together.
    for (const [method, path] of [['GET', '/api/tenant'], ['POST', '/api/init']]) {
      await env.sim.control('POST', '/control/faults', { method, path, status: 401, count: 1 });
    }
    // The first GET /api/user is the boot's check: only held a moment, then answered.
    await env.sim.control('POST', '/control/faults', { method: 'GET', path: '/api/user', delayMs: 1, count: 1 });
    await env.sim.control('POST', '/control/faults', { method: 'GET', path: '/api/user', status: 401, count: 1 });
    const page = await env.open('/', { before: installPageHost, arg: savedWorkspace(acme, token) });
    await page.getByTestId('signed-in-frame').waitFor({ timeout: 15_000 });
    const refreshes = await requestsTo(env.sim, '/api/auth/desktop-refresh');
    assert.deepEqual(refreshes.map((r) => r.status), [200]);
    const host = await hostState(page);
    assert.notEqual(host.keyring[acme.domain], token, 'the new token is saved');
    assert.deepEqual(page.errors, []);
  });
});

test('a restart with a saved workspace signs in without the connect screen ever appearing', async () => {
  const token = await signIn(env.sim, acme.slug, 'ada@acme.test');
  const page = await env.context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error));
  // Watches the document from before the page's first script.
  await page.addInitScript(() => {
    window.__connectSeen = 0;
    const seen = () => {
      if (document.querySelector('[data-testid="workspace-connect"]')) window.__connectSeen++;
    };
    new MutationObserver(seen).observe(document, { childList: true, subtree: true });
  });
  await page.addInitScript(installPageHost, savedWorkspace(acme, token));
  await page.goto(`${env.origin}/`);
  await page.getByTestId('signed-in-frame').waitFor({ timeout: 15_000 });
  assert.equal(await page.evaluate(() => window.__connectSeen), 0);
  assert.equal(new URL(page.url()).pathname, '/');
  const { calls } = await hostState(page);
  assert.deepEqual(calls.filter((c) => c.cmd === 'set_menu_visible').map((c) => c.args.visible), [true], 'the menu bar is shown once, never hidden');
  assert.deepEqual(page.errors, []);
});
