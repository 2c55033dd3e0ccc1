// The app layout's navigation drawer and module rail in Chromium against the
// simulator: where they show, what their items open, the shortcuts of open
// tabs, the account menu, the footer menu, and the referral button of the
// rails.
import { afterEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { call, signIn } from '../../../simulator/test-support/helpers.mjs';
import { browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';

const { env, acme, globex, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const ada = user('ada@acme.test'); // staff with phone access, no settings, explorer or extensions
const grace = user('grace@acme.test'); // god mode
const gunnar = user('gunnar@globex.test'); // staff in Globex: no business modules, no referral programme
afterEach(async () => {
  // Saved tab lists and layouts outlive a page; each test starts without them.
  for (const [ws, user] of [[acme, ada], [acme, grace], [globex, gunnar]]) {
    await api(ws, user, 'POST', '/api/tabs/sync', { tabs: [] });
    await api(ws, user, 'PUT', '/api/user/preferences', { layout_preset: 'default', panel_widths: {} });
  }
  await env.sim.control('DELETE', '/control/requests');
});

async function api(ws, user, method, path, body) {
  const res = await call(env.sim, path, { method, body, token: user.token, base: ws.origin });
  if (res.status >= 300) throw new Error(`${method} ${path}: ${res.status}`);
}

async function waitFor(check, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, 100));
  }
}

const setLayout = (page, layout) => page.evaluate((layout) => window.dispatchEvent(new CustomEvent('set-layout', { detail: { layout } })), layout);

/** Signs in and switches to the app layout, as the layout menu does. */
async function inAppLayout(ws, user, options) {
  const page = await openSignedIn(env, ws, user, options);
  await setLayout(page, 'app');
  await page.getByTestId('app-nav').waitFor();
  return page;
}

const drawer = (page, id) => page.getByTestId('app-nav').getByTestId(id);
const activeTab = (page) =>
  inStore(page, 'tabs', (tabs) => (tabs.activeTab ? { type: tabs.activeTab.type, id: tabs.activeTab.resource_id, reset: tabs.activeTab.reset_token ?? 0, data: tabs.activeTab.data } : null));
const openTab = (page, type, resourceId, data = {}) =>
  inStore(page, 'tabs', (tabs, [type, id, data]) => void tabs.openTab(type, id, data, { preview: false }), [type, resourceId, data]);
const shortcuts = (page) => page.getByTestId('app-nav-shortcut').evaluateAll((els) => els.map((el) => `${el.dataset.type}:${el.dataset.resource}`));
const chips = (page) => page.getByTestId('tab-chip').evaluateAll((els) => els.map((el) => `${el.dataset.type}:${el.dataset.resource}`));
const isMarked = (locator) => locator.evaluate((el) => el.classList.contains('v-list-item--active'));

describe('placement', () => {
  test('the drawer and module rail show in the app layout of a wide window only, in place of the narrow rail', async () => {
    const page = await openSignedIn(env, acme, ada);
    await setLayout(page, 'default');
    await page.getByTestId('frame-rail').waitFor();
    assert.equal(await page.getByTestId('app-nav').count(), 0);

    await setLayout(page, 'app');
    await page.getByTestId('app-nav').waitFor();
    assert.equal(await page.getByTestId('frame-rail').count(), 0);
    const nav = await page.getByTestId('app-nav').boundingBox();
    const rail = await page.getByTestId('extension-rail').boundingBox();
    assert.deepEqual([nav.x, nav.width, rail.x, rail.width], [0, 240, 240, 56]);
    assert.deepEqual(await page.getByTestId('rail-module').evaluateAll((els) => els.map((el) => el.dataset.module)), ['ext_wrenvo', 'ext_trades']);

    // The compact layout has its menu instead.
    await page.setViewportSize({ width: 700, height: 900 });
    await page.getByTestId('app-nav').waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('extension-rail').count(), 0);
    assert.deepEqual(page.errors, []);
  });

  test('with one business module or none there is no module rail', async () => {
    const page = await inAppLayout(globex, gunnar);
    assert.equal(await page.getByTestId('extension-rail').count(), 0);
    assert.equal(await page.getByTestId('app-nav-operation').count(), 0);
    const grid = await page.getByTestId('frame-grid').boundingBox();
    assert.equal(grid.x, 240);
  });

  test('the panels shrink to the width the drawer and the module rail leave', async () => {
    const page = await openSignedIn(env, acme, ada, { width: 1700 });
    // At 1600 px and more the app layout widens agents and chat to 500 px.
    await setLayout(page, 'app');
    await drawer(page, 'app-nav-agents').click();
    await drawer(page, 'app-nav-chat').click();
    await page.setViewportSize({ width: 1300, height: 900 });
    await page.getByTestId('rail-toggle').click();
    await waitFor(async () => (await page.getByTestId('extension-rail').boundingBox()).width === 236);

    const columns = await page.getByTestId('frame-grid').evaluate((el) => getComputedStyle(el).gridTemplateColumns.split(' '));
    // 1300 - 240 - 236 leaves 824: chat gives up 176 px, agents keeps its 500.
    assert.deepEqual(columns.slice(1), ['324px', '500px']);
    const agents = await page.getByTestId('area-agents').boundingBox();
    assert.equal(agents.x + agents.width, 1300, 'nothing runs past the window');
    // The rail's state is kept for the next page; leave it as it was.
    await page.getByTestId('rail-toggle').click();
  });
});

describe('items', () => {
  test('each opens its place, and opening the active one again sends it back to its start', async () => {
    const page = await inAppLayout(acme, ada);
    assert.equal(await isMarked(drawer(page, 'app-nav-home')), true, 'home is marked while no tab is active');
    assert.equal(await drawer(page, 'app-nav-assistant').count(), 0, 'no personal assistant without its component');

    for (const [item, type, id] of [
      ['app-nav-phone', 'native_dialer', 'list'],
      ['app-nav-inbox', 'native_inbox', 'list'],
      ['app-nav-calendars', 'calendar', 'calendar'],
      ['app-nav-contacts', 'native_contacts', 'list'],
    ]) {
      await drawer(page, item).click();
      assert.deepEqual(await activeTab(page).then((t) => [t.type, t.id, t.reset]), [type, id, 0], item);
      await drawer(page, item).click();
      assert.deepEqual(await activeTab(page).then((t) => [t.type, t.id, t.reset]), [type, id, 1], `${item} again`);
    }
    assert.equal(await isMarked(drawer(page, 'app-nav-home')), false);
    await drawer(page, 'app-nav-home').click();
    assert.equal(await activeTab(page), null);
    assert.equal(await isMarked(drawer(page, 'app-nav-home')), true);

    // Agents and chat show and hide their panels, with a close mark while shown.
    for (const panel of ['agents', 'chat']) {
      await drawer(page, `app-nav-${panel}`).click();
      await page.getByTestId(`area-${panel}`).waitFor();
      assert.equal(await drawer(page, `app-nav-${panel}`).getByTestId('app-nav-panel-open').count(), 1);
      await drawer(page, `app-nav-${panel}`).click();
      await page.getByTestId(`area-${panel}`).waitFor({ state: 'detached' });
      assert.equal(await drawer(page, `app-nav-${panel}`).getByTestId('app-nav-panel-open').count(), 0);
    }
    assert.deepEqual(page.errors, []);
  });

  test('the inbox shows the unread total and one item per inbox with its provider icon', async () => {
    const page = await inAppLayout(acme, ada);
    await drawer(page, 'app-nav-inbox-unread').waitFor();
    assert.equal((await drawer(page, 'app-nav-inbox-unread').textContent()).trim(), '5');
    const items = await page.getByTestId('app-nav-inbox-item').evaluateAll((els) =>
      els.map((el) => [el.dataset.inbox, el.textContent.trim(), ['mdi-google', 'mdi-email-outline'].find((c) => el.querySelector(`.${c}`))]),
    );
    assert.deepEqual(items, [
      ['1', 'ada@acme.test', 'mdi-google'],
      ['platform', 'hello@acme.test', 'mdi-email-outline'],
    ]);
    const gmail = page.locator('[data-testid="app-nav-inbox-item"][data-inbox="1"]');
    await gmail.click();
    assert.deepEqual(await activeTab(page).then((t) => [t.type, t.id, t.data.email]), ['inbox', '1', 'ada@acme.test']);
    assert.equal(await isMarked(gmail), true);
    assert.equal(await isMarked(page.locator('[data-testid="app-nav-inbox-item"][data-inbox="platform"]')), false);
  });

  test('the operations list the active module’s views; the explorer tree needs its component', async () => {
    const page = await inAppLayout(acme, grace);
    const types = () => page.getByTestId('app-nav-operation').evaluateAll((els) => els.map((el) => el.dataset.type));
    assert.deepEqual(await types(), ['native_wrenvo_jobs', 'native_wrenvo_schedule']);
    await page.locator('[data-testid="app-nav-operation"][data-type="native_wrenvo_schedule"]').click();
    assert.deepEqual(await activeTab(page).then((t) => [t.type, t.data.extension_id]), ['native_wrenvo_schedule', 'ext_wrenvo']);

    await page.locator('[data-testid="rail-module"][data-module="ext_trades"]').click();
    await waitFor(async () => (await types()).join() === 'native_trades_jobs');
    // The tree opens on request.
    assert.equal(await drawer(page, 'app-nav-explorer').count(), 0);
    await drawer(page, 'app-nav-explorer-toggle').click();
    await drawer(page, 'app-nav-explorer').locator('[data-testid="tree-node"][data-path="/documents"]').waitFor();
    // The drawer scrolls within the window; its foot stays in view.
    const foot = await drawer(page, 'app-nav-extensions').boundingBox();
    assert.ok(foot.y + foot.height <= 900, `the footer ends at ${foot.y + foot.height}`);

    const limited = await inAppLayout(acme, ada);
    assert.equal(await drawer(limited, 'app-nav-explorer-toggle').count(), 0);
  });
});

describe('shortcuts', () => {
  test('list the open tabs without their own item, only the active module’s; a click activates or resets', async () => {
    const page = await inAppLayout(acme, ada);
    for (const [type, id] of [
      ['contact', '7'],
      ['settings', 'settings'],
      ['native_dialer', 'list'],
      ['inbox', '1'],
      ['trades_job_item', '4'],
      ['wrenvo_job_item', '3'],
      ['document', 'd-4'],
    ]) {
      await openTab(page, type, id, { name: `${type} ${id}` });
    }
    assert.deepEqual(await shortcuts(page), ['document:d-4', 'wrenvo_job_item:3', 'contact:7']);

    // Another module: its tabs take the place of the first one's, in the list and the tab bar.
    await page.locator('[data-testid="rail-module"][data-module="ext_trades"]').click();
    await waitFor(async () => (await shortcuts(page)).join() === 'document:d-4,trades_job_item:4,contact:7');
    // the tab bar's transition group takes a chip away a frame after the list has changed
    await waitFor(async () => {
      const shown = await chips(page);
      return !shown.includes('wrenvo_job_item:3') && shown.includes('trades_job_item:4');
    });

    const contact = page.locator('[data-testid="app-nav-shortcut"][data-type="contact"]');
    await contact.click();
    assert.deepEqual(await activeTab(page).then((t) => [t.type, t.reset]), ['contact', 0]);
    assert.equal(await isMarked(contact), true);
    await contact.click();
    assert.deepEqual(await activeTab(page).then((t) => [t.type, t.reset]), ['contact', 1]);

    await contact.getByTestId('app-nav-shortcut-close').click();
    await waitFor(async () => !(await shortcuts(page)).includes('contact:7'));
    // as above, the chip goes a frame after the list
    await waitFor(async () => !(await chips(page)).includes('contact:7'));
    assert.deepEqual(page.errors, []);
  });
});

describe('footer', () => {
  test('Installed switches the drawer to the extensions panel; the settings sections open settings there', async () => {
    const page = await inAppLayout(acme, grace);
    await drawer(page, 'app-nav-extensions').click();
    const sections = await page.getByTestId('app-nav-section').evaluateAll((els) => els.map((el) => el.dataset.section));
    assert.deepEqual(sections, ['general', 'team', 'billing', 'integrations', 'security', 'apiAccess']);
    await page.locator('[data-testid="app-nav-section"][data-section="billing"]').click();
    assert.deepEqual(await activeTab(page).then((t) => [t.type, t.data.initialSection, t.reset]), ['settings', 'billing', 0]);
    await drawer(page, 'app-nav-extensions').click();
    await page.locator('[data-testid="app-nav-section"][data-section="security"]').click();
    assert.deepEqual(await activeTab(page).then((t) => [t.type, t.data.initialSection, t.reset]), ['settings', 'security', 1]);

    await drawer(page, 'app-nav-extensions').click();
    await page.getByTestId('app-nav-installed').click();
    await drawer(page, 'integrations-panel').waitFor();
    assert.equal(await drawer(page, 'app-nav-home').count(), 0);
    await drawer(page, 'app-nav-back').click();
    await drawer(page, 'app-nav-home').waitFor();
    assert.deepEqual(page.errors, []);
  });

  test('without the settings and extensions components the menu offers neither', async () => {
    const page = await inAppLayout(acme, ada);
    await drawer(page, 'app-nav-extensions').click();
    await page.locator('.v-overlay--active .v-list').waitFor();
    assert.equal(await page.getByTestId('app-nav-section').count(), 0);
    assert.equal(await page.getByTestId('app-nav-installed').count(), 0);
  });
});

describe('account menu', () => {
  test('phone numbers copy on click; the version line; the user opens settings at general', async () => {
    await env.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: env.origin });
    const page = await inAppLayout(acme, ada);
    await drawer(page, 'app-nav-account').click();
    const numbers = page.getByTestId('app-nav-number');
    await numbers.first().waitFor();
    assert.deepEqual(await numbers.allInnerTexts().then((texts) => texts.map((t) => t.replace(/\s+/g, ' ').trim())), [
      '🇬🇧 +447700900001 Voice and SMS',
      '🇺🇸 +14155550123 Voice only',
    ]);
    await numbers.first().click();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '+447700900001');
    await waitFor(async () => (await numbers.first().innerText()).includes('Copied'));
    await waitFor(async () => !(await numbers.first().innerText()).includes('Copied'), 4000);

    // Inside the desktop window: the desktop build and the server's.
    assert.equal((await page.getByTestId('app-nav-version').innerText()).trim(), 'Version 0.5.65 · API 0.1.0-simulator');
    assert.equal(await page.getByTestId('app-nav-account-settings').count(), 0, 'no settings without their component');
    await page.getByTestId('app-nav-user').click();
    assert.deepEqual(await activeTab(page).then((t) => [t.type, t.data.initialSection]), ['settings', 'general']);
  });

  test('both account menus share one read of the numbers, and read them again when the dialer settings change', async () => {
    const page = await inAppLayout(acme, ada);
    const reads = async () => (await requestsTo(env.sim, '/api/ext_dialer/settings')).length;
    await drawer(page, 'app-nav-account').click();
    await page.getByTestId('app-nav-number').first().waitFor();
    assert.equal(await reads(), 1);
    const channel = 'private-tenant.acme_db.extension.ext_dialer';
    await waitFor(async () => (await env.sim.control('GET', '/control/sockets')).sockets.some((s) => s.channels.includes(channel)), 8000);
    await env.sim.control('POST', '/control/events', { channel, event: '.extension.data.updated', data: { table: 'ext_dialer_settings', record_id: 1 } });
    await waitFor(async () => (await reads()) === 2);
    await new Promise((r) => setTimeout(r, 600));
    assert.equal(await reads(), 2);
  });

  test('the head shows the app icon, else the logo, else the initial', async () => {
    const picture = (name) => `${acme.origin}/storage/branding/${name}`;
    const icons = Object.fromEntries([16, 32, 180, 192, 512].map((n) => [n, picture(`icon-${n}.svg`)]));
    for (const [fields, shown] of [
      [{ logo_url: picture('logo.svg'), logo_placement: 'app_icon', favicon_urls: icons }, picture('icon-192.svg')],
      [{ logo_url: picture('logo.svg'), logo_placement: 'inline', favicon_urls: icons }, picture('logo.svg')],
      [{ logo_url: null, logo_placement: 'app_icon', favicon_urls: null }, 'A'],
    ]) {
      await env.sim.control('PATCH', `/control/workspaces/${acme.slug}/tenant`, fields);
      const page = await inAppLayout(acme, ada);
      const head = drawer(page, 'app-nav-account');
      await waitFor(async () => (await head.locator('img').count()) > 0 || (await head.getByTestId('app-nav-initial').count()) > 0);
      const mark = await head.evaluate((el) => el.querySelector('img')?.src ?? el.querySelector('[data-testid="app-nav-initial"]')?.textContent.trim());
      assert.equal(mark, shown, JSON.stringify(fields));
      await page.close();
    }
  });

  test('sign out ends the session', async () => {
    // A session of its own: signing out revokes its token, and leaves the page at the connect screen.
    const page = await inAppLayout(acme, { ...ada, token: await signIn(env.sim, 'acme', ada.email) }, { fresh: true });
    await drawer(page, 'app-nav-account').click();
    await page.getByTestId('app-nav-sign-out').click();
    await page.getByTestId('workspace-connect').waitFor();
    // The connect screen does not wait for the sign-out's request to reach the server.
    await waitFor(async () => (await requestsTo(env.sim, '/api/logout')).length > 0);
    assert.equal((await requestsTo(env.sim, '/api/logout')).length, 1);
  });
});

describe('referrals', () => {
  test('staff see the referral button on both rails while the programme is on; it opens the dialog', async () => {
    const page = await openSignedIn(env, acme, ada);
    await setLayout(page, 'default');
    await page.getByTestId('frame-rail').getByTestId('rail-referral').waitFor();
    await setLayout(page, 'app');
    await page.getByTestId('extension-rail').getByTestId('rail-referral').click();
    await page.getByTestId('refer-dialog').waitFor();
    assert.match(await page.getByTestId('refer-dialog').innerText(), /Accept and continue/);
  });

  test('without the programme there is no referral button', async () => {
    const page = await openSignedIn(env, globex, gunnar);
    await setLayout(page, 'default');
    await waitFor(async () => (await requestsTo(env.sim, '/api/refer-earn')).length > 0);
    await page.getByTestId('frame-rail').waitFor();
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await page.getByTestId('rail-referral').count(), 0);
  });
});
