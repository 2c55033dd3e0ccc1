// The studio's agent connection in Chromium against the simulator: the
// credentials shown once, held nowhere in the page's storage and gone after
// leaving the view; the expiry's colour; a landing client's dialog handing
// its format to the connection view; and the permission reset offered for
// the one verdict that needs it.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = () => user('grace@acme.test');
const setConnect = (body) => env.sim.control('POST', '/control/studio-connect', body);

async function openStudio(page) {
  // each case starts from the landing, whatever tabs an earlier case left
  await page.evaluate(() => localStorage.removeItem('dev-tabs'));
  await inStore(
    page,
    'tabs',
    (tabs) => void tabs.openTab('native_extension_studio', 'extension_builder', { name: 'Studio' }, { preview: false }),
  );
  await page.getByTestId('studio-workspace').waitFor();
}

async function openConnect(page) {
  await openStudio(page);
  await inStore(page, 'extensionStudio', (studio) => studio.openConnect());
  await page.getByTestId('connect-view').waitFor();
}

// The workspace's studio opens with the manual configuration closed.
async function configText(page) {
  await page.getByTestId('connect-manual-toggle').click();
  return page.getByTestId('connect-config').getByTestId('copy-text').textContent();
}

const pageStorage = (page) =>
  page.evaluate(() => {
    const all = (s) => Object.fromEntries(Array.from({ length: s.length }, (_, i) => [s.key(i), s.getItem(s.key(i))]));
    return JSON.stringify({ local: all(localStorage), session: all(sessionStorage) });
  });

describe('the credentials', () => {
  test('are shown once with their expiry, kept out of storage, and gone after leaving and returning', async () => {
    await setConnect({ expires_in_days: 2 });
    const page = await openSignedIn(env, acme, grace());
    await openConnect(page);
    await page.getByTestId('connect-generate').click();
    const token = await page.getByTestId('connect-token').getByTestId('copy-text').textContent();
    const key = await page.getByTestId('connect-key').getByTestId('copy-text').textContent();
    assert.match(token, /^vmcp_/);
    const issued = (await requestsTo(env.sim, '/api/mcp/quick-setup')).filter((r) => r.method === 'POST');
    assert.equal(issued.length, 1);
    assert.deepEqual(issued[0].body, { client: 'claude', mode: 'build' });
    assert.equal(await page.getByTestId('connect-expiry').getAttribute('data-tone'), 'error');
    assert.match(await page.getByTestId('connect-expiry').textContent(), /Expires in 2 days/);

    // Claude's configuration by default: the secrets only in its environment, the helpers pinned.
    assert.equal(await page.getByTestId('connect-config').count(), 0, 'the manual configuration starts closed here');
    const config = JSON.parse(await configText(page));
    const server = config.mcpServers['vask-sandbox'];
    assert.deepEqual(server.env.VASK_AUTH, `Bearer ${token}`);
    assert.ok(!server.args.join(' ').includes(token));
    assert.match(server.args[1], /^mcp-remote@\d/);
    assert.match(config.mcpServers.filesystem.args[2], /^\/home\/YOUR_USERNAME\//);
    assert.match(await page.getByTestId('connect-config').getByTestId('copy-warning').textContent(), /holds your token/);
    assert.match(await page.getByTestId('connect-steps').textContent(), /~\/\.config\/Claude\/claude_desktop_config\.json/);
    assert.match(await page.getByTestId('connect-steps').textContent(), /Ctrl\+,/);

    const stored = await pageStorage(page);
    assert.ok(!stored.includes(token) && !stored.includes(key), 'no secret in the page storage');

    await inStore(page, 'devTabs', (tabs) => void tabs.openTab({ type: 'extension', resource_id: 101, title: 'Field Notes' }));
    await page.getByTestId('connect-view').waitFor({ state: 'detached' });
    await page.getByTestId('studio-tab-connect').click();
    await page.getByTestId('connect-generate').waitFor();
    assert.equal(await page.getByTestId('connect-token').count(), 0);
    assert.ok(!(await page.content()).includes(token));
    assert.deepEqual(page.errors, []);
  });

  test('expiring in 10 days warn, in 20 show plainly', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openConnect(page);
    for (const [days, tone] of [
      [10, 'warning'],
      [20, 'plain'],
    ]) {
      await setConnect({ expires_in_days: days });
      if (await page.getByTestId('connect-regenerate').count()) await page.getByTestId('connect-regenerate').click();
      await page.getByTestId('connect-generate').click();
      await waitFor(async () => (await page.getByTestId('connect-expiry').getAttribute('data-tone')) === tone, `${days} days as ${tone}`);
    }
  });
});

describe('a client chosen on the landing', () => {
  for (const [client, name, format] of [
    ['openai', 'ChatGPT', 'chatgpt'],
    ['gemini', 'Gemini', 'generic'],
  ]) {
    test(`${name} opens its dialog, and the full setup selects the ${format} format`, async () => {
      const page = await openSignedIn(env, acme, grace());
      await openStudio(page);
      await page.getByTestId('studio-landing').waitFor();
      await page.getByTestId(`studio-client-${client}`).click();
      const dialog = page.getByTestId('client-dialog');
      await dialog.waitFor();
      assert.equal(await page.getByTestId('client-dialog-name').textContent(), name);
      assert.equal(await page.getByTestId('client-dialog-hosts').count(), 0, 'no sandbox hosts for this client');
      await page.getByTestId('client-dialog-full-setup').click();
      await page.getByTestId('connect-view').waitFor();
      await waitFor(
        async () => (await page.getByTestId(`connect-client-${format}`).getAttribute('data-selected')) === 'yes',
        `${format} selected`,
      );
      assert.equal(await page.evaluate(() => sessionStorage.getItem('devConnect.preselectClient')), null, 'read once');
      await page.getByTestId('connect-generate').click();
      const text = JSON.parse(await configText(page));
      assert.deepEqual(Object.keys(text), format === 'chatgpt' ? ['server_label', 'server_url', 'headers'] : ['url', 'headers']);
    });
  }

  test("Claude's dialog offers the sandbox hosts to copy", async () => {
    const page = await openSignedIn(env, acme, grace());
    await env.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: env.origin });
    await openStudio(page);
    await page.getByTestId('studio-client-claude').click();
    const hosts = await page.getByTestId('client-dialog-hosts').textContent();
    assert.equal(hosts.split('\n').length, 3);
    await page.getByTestId('client-dialog-copy-hosts').click();
    await waitFor(async () => (await page.getByTestId('client-dialog-copy-hosts').textContent()).includes('Copied'), 'copied');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), hosts);
    await page.getByTestId('client-dialog-close').click();
    await page.getByTestId('client-dialog').waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('studio-main').getAttribute('data-main'), 'landing');
  });
});

describe('the connection check', () => {
  test('offers the permission reset only for the allowlist verdict, and checks again after it', async () => {
    await setConnect({ verdict: 'developer_gate_excludes_every_remaining_tool', last_seen_seconds: 60 });
    const page = await openSignedIn(env, acme, grace());
    await openConnect(page);
    await page.getByTestId('connect-generate').click();
    await page.getByTestId('connect-check').click();
    await page.getByTestId('connect-result').waitFor();
    assert.equal(await page.getByTestId('connect-result').getAttribute('data-tone'), 'warning');
    assert.match(await page.getByTestId('connect-verdict').textContent(), /developer access/);
    assert.equal(await page.getByTestId('connect-reset').count(), 0);
    assert.equal(await page.getByTestId('connect-last-seen').textContent(), 'Client connected moments ago');

    await setConnect({ verdict: 'permission_allowlist_excludes_every_tool', last_seen_seconds: 10 });
    await page.getByTestId('connect-check').click();
    await page.getByTestId('connect-reset').waitFor();
    assert.match(await page.getByTestId('connect-verdict').textContent(), /3 entries/);
    assert.equal(await page.getByTestId('connect-last-seen').textContent(), 'Client just connected');
    const before = (await requestsTo(env.sim, '/api/mcp/test')).length;
    await page.getByTestId('connect-reset').click();
    await waitFor(async () => (await page.getByTestId('connect-result').getAttribute('data-tone')) === 'success', 'checked again');
    assert.ok((await requestsTo(env.sim, '/api/mcp/test')).length > before);
    assert.match(await page.getByTestId('connect-result-text').textContent(), /Connection ready\. \d+ tools will be exposed/);
    assert.equal(await page.getByTestId('connect-reset').count(), 0);

    await setConnect({ verdict: 'something_new', last_seen_seconds: 7200 });
    await page.getByTestId('connect-check').click();
    await waitFor(async () => (await page.getByTestId('connect-last-seen').textContent()) === 'Client last seen 2 h ago', 'hours');
    assert.match(await page.getByTestId('connect-verdict').textContent(), /couldn't determine the cause/);
    assert.equal(await page.getByTestId('connect-reset').count(), 0);
  });

  test('"Don\'t show this again" stores the dismissal and opens the dashboard', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openConnect(page);
    await page.getByTestId('connect-dismiss').click();
    await page.getByTestId('connect-view').waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => localStorage.getItem('dev-connect-helper-dismissed')), '1');
    assert.equal(await inStore(page, 'devTabs', (tabs) => tabs.activeTab?.type), 'dashboard');
  });
});
