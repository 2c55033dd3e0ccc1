// The signed-in frame in Chromium against the simulator: tabs and their
// server list, history, permission gates, layouts and saved widths. Areas
// open tabs through the tab store, so the tests call it as they do.
import { afterEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asUser, browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';

const { env, acme, user } = await browserSuite({ keepSignedIn: true });
const ada = user('ada@acme.test'); // staff, limited components
const grace = user('grace@acme.test'); // god mode
afterEach(async () => {
  // Saved layouts outlive a page too; each test starts without them.
  for (const user of [ada, grace]) {
    await asUser(env.sim, acme, user, 'PUT', '/api/user/preferences', { layout_preset: 'default', panel_widths: {} });
  }
  await env.sim.control('DELETE', '/control/requests');
});

const openTab = (page, type, resourceId, data = {}, options = {}) =>
  inStore(page, 'tabs', (tabs, [type, id, data, options]) => tabs.openTab(type, id, data, options)?.id ?? null, [type, resourceId, data, options]);

const chips = (page) =>
  page.getByTestId('tab-chip').evaluateAll((els) =>
    els.map((el) => `${el.dataset.type}:${el.dataset.resource}${el.dataset.active === 'true' ? '*' : ''}${el.dataset.preview === 'true' ? '~' : ''}`),
  );

const syncBodies = async () => (await requestsTo(env.sim, '/api/tabs/sync')).filter((r) => r.status === 200).map((r) => r.body.tabs);

async function waitFor(check, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, 100));
  }
}


// The bar drops a closed chip a frame after the list changes: wait for the
// expected chips, then compare what was last seen.
async function chipsAre(page, expected) {
  let seen;
  await waitFor(async () => {
    seen = await chips(page);
    return JSON.stringify(seen) === JSON.stringify(expected);
  }).catch(() => {});
  assert.deepEqual(seen, expected);
}

describe('tabs', () => {
  test('open, preview, pin, close and reopen, with the list on the server', async () => {
    const page = await openSignedIn(env, acme, ada);
    assert.equal(await page.getByTestId('tab-bar').count(), 0, 'no bar without tabs');

    await page.getByTestId('settings-button').click();
    await openTab(page, 'contact', 7, { name: 'Ada Lovelace' });
    await openTab(page, 'contact', 8, { name: 'Grace Hopper' }, { preview: true });
    await chipsAre(page, ['contact:7', 'settings:settings', 'contact:8*~']);
    // With the preview active, the next record replaces it in place.
    await openTab(page, 'contact', 9, { name: 'Edsger' });
    await chipsAre(page, ['contact:7', 'settings:settings', 'contact:9*~']);

    await page.getByTestId('tab-chip').nth(2).dblclick();
    await chipsAre(page, ['contact:7', 'settings:settings', 'contact:9*']);

    // Right click, Close Tab; then reopen it from the same menu.
    await page.getByTestId('tab-chip').first().click({ button: 'right' });
    await page.getByTestId('tab-menu-close').click();
    await chipsAre(page, ['settings:settings', 'contact:9*']);
    await page.getByTestId('tab-chip').first().click({ button: 'right' });
    await page.getByTestId('tab-menu-reopen').filter({ hasText: 'Ada Lovelace' }).click();
    await chipsAre(page, ['contact:7*', 'settings:settings', 'contact:9']);

    // Each change syncs after a pause; on a busy machine an earlier list of three may still be the last one.
    const reopened = (body) => body?.length === 3 && body[0].resource_id === '7' && body[0].is_active && body;
    const last = await waitFor(async () => reopened((await syncBodies()).at(-1)));
    assert.deepEqual(last.map((t) => [t.type, t.resource_id, t.order, t.is_active, t.is_preview]), [
      ['contact', '7', 0, true, false],
      ['settings', 'settings', 1, false, false],
      ['contact', '9', 2, false, false],
    ]);
    assert.ok(last.every((t) => !('data' in t)));
    assert.deepEqual(page.errors, []);

    // The next sign-in restores the same tabs, the same one active.
    await page.close();
    const again = await openSignedIn(env, acme, ada);
    assert.deepEqual(await chips(again), ['contact:7*', 'settings:settings', 'contact:9']);

    // Closing the tabs one by one ends with the empty list sent at once.
    await env.sim.control('DELETE', '/control/requests');
    for (let i = 0; i < 3; i++) await again.getByTestId('tab-close').first().click();
    assert.equal(await again.getByTestId('tab-bar').count(), 0);
    const bodies = await waitFor(async () => {
      const all = await syncBodies();
      return all.at(-1)?.length === 0 && all;
    }, 1500);
    assert.deepEqual(bodies.at(-1), []);
    await again.reload();
    await again.getByTestId('start-overlay').waitFor({ state: 'detached' });
    assert.deepEqual(await chips(again), []);
  });

  test("module tabs take their titles from the server's module texts, dots while none are there", async () => {
    const page = await openSignedIn(env, acme, ada);
    await openTab(page, 'native_demo', 'list');
    await openTab(page, 'native_other', 'list', { name_key: 'ext_other.title' });
    const titles = await page.getByTestId('tab-title').allTextContents();
    assert.deepEqual(titles.map((t) => t.trim()), ['...', 'Demo module']);
  });

  test('a tab dragged to the front stays there after a restart; Close Other Tabs needs another tab', async () => {
    const page = await openSignedIn(env, acme, ada);
    await openTab(page, 'contact', 1);
    await openTab(page, 'contact', 2);
    await openTab(page, 'contact', 3);
    await page.getByTestId('tab-chip').nth(2).dragTo(page.getByTestId('tab-chip').first());
    await chipsAre(page, ['contact:1', 'contact:3*', 'contact:2']);
    await waitFor(async () => (await syncBodies()).at(-1)?.[0]?.resource_id === '1');
    await page.close();
    const again = await openSignedIn(env, acme, ada);
    assert.deepEqual(await chips(again), ['contact:1', 'contact:3*', 'contact:2']);

    await again.getByTestId('tab-chip').first().click({ button: 'right' });
    await again.getByTestId('tab-menu-others').click();
    assert.deepEqual(await chips(again), ['contact:1*']);
    await again.getByTestId('tab-chip').first().click({ button: 'right' });
    assert.match(await again.getByTestId('tab-menu-others').getAttribute('class'), /v-list-item--disabled/);
  });

  test('with twelve tabs the bar scrolls: arrows show, and the tab chosen in the tab search is in view', async () => {
    const page = await openSignedIn(env, acme, grace, { width: 1000 });
    for (let i = 1; i <= 12; i++) await openTab(page, 'contact', String(100 + i), { name: `Contact with a long name ${i}` });
    await waitFor(async () => (await chips(page)).length === 12);
    await page.getByTestId('tab-scroll-on').waitFor();
    const inView = (resource) =>
      page.locator(`[data-testid="tab-chip"][data-resource="${resource}"]`).evaluate((chip) => {
        const bar = chip.closest('[data-testid="tab-bar"]').getBoundingClientRect();
        const box = chip.getBoundingClientRect();
        return box.left >= bar.left - 1 && box.right <= bar.right + 1;
      });
    // New tabs open in front: the last opened is active and shown, the first is far out of sight.
    assert.equal(await inView('112'), true);
    assert.equal(await inView('101'), false);
    assert.equal(await page.getByTestId('tab-scroll-back').isDisabled(), true);

    await page.getByTestId('rail-tab-search').click();
    await page.getByTestId('tab-search-input').locator('input').fill('name 1');
    await page.getByTestId('tab-search-entry').filter({ hasText: /long name 1(?!\d)/ }).click();
    await waitFor(async () => (await chips(page)).includes('contact:101*'));
    await waitFor(() => inView('101'));
    await waitFor(() => page.getByTestId('tab-scroll-on').isDisabled());
    assert.equal(await page.getByTestId('tab-scroll-back').isDisabled(), false);

    await page.getByTestId('tab-scroll-back').click();
    await waitFor(async () => !(await inView('101')));
  });

  test('Alt+W closes the active tab', async () => {
    const page = await openSignedIn(env, acme, ada);
    await openTab(page, 'contact', 1);
    await openTab(page, 'contact', 2);
    await page.keyboard.press('Alt+KeyW');
    await chipsAre(page, ['contact:1*']);
  });
});

describe('history', () => {
  test('back and forward move between tabs and between routes', async () => {
    const page = await openSignedIn(env, acme, ada);
    await openTab(page, 'contact', 1);
    await openTab(page, 'contact', 2);
    const router = (fn) => page.evaluate(`(${fn})(document.querySelector('#app').__vue_app__.config.globalProperties.$router)`);
    await router((r) => r.push({ query: { view: 'x' } }));
    const active = () => inStore(page, 'tabs', (tabs) => (tabs.activeTab ? `${tabs.activeTab.type}:${tabs.activeTab.resource_id}` : null));
    const query = () => router((r) => r.currentRoute.value.query.view ?? null);

    await page.goBack();
    await waitFor(async () => (await query()) === null);
    assert.equal(await active(), 'contact:2');
    await page.goBack();
    await waitFor(async () => (await active()) === 'contact:1');
    await page.goBack();
    await waitFor(async () => (await active()) === null);
    await page.goForward();
    await waitFor(async () => (await active()) === 'contact:1');
    await page.goForward();
    await page.goForward();
    await waitFor(async () => (await query()) === 'x');
    assert.equal(await active(), 'contact:2');

    // A tab closed since its entry was made shows the dashboard.
    await inStore(page, 'tabs', (tabs) => tabs.closeTab(tabs.getTab('contact', '1').id));
    await page.goBack();
    await page.goBack();
    await waitFor(async () => (await active()) === null);
    assert.deepEqual(page.errors, []);
  });
});

describe('permission gates', () => {
  test('a panel behind a key the user lacks shows Access Restricted with its name', async () => {
    const page = await openSignedIn(env, acme, ada);
    await openTab(page, 'deal', 5, { name: 'Big deal' });
    await page.getByTestId('access-denied').waitFor();
    assert.equal(await page.getByTestId('access-denied').locator('div').first().textContent(), 'Access Restricted');
    assert.equal(await page.getByTestId('access-denied-name').textContent(), 'Deal');
    // a key the user holds opens the panel itself
    await openTab(page, 'dialer_settings', 'main');
    await page.getByTestId('dialer-settings').waitFor();
    assert.equal(await page.getByTestId('access-denied').count(), 0);
  });

  test('a notice shows its content as text and links only to web addresses', async () => {
    const page = await openSignedIn(env, acme, ada);
    await openTab(page, 'notice', 'notice-1', { title: 'Hello', content_vue: '<b>{{ 1 + 1 }}</b>', cta_url: 'javascript:alert(1)', cta_label: 'Go' });
    await page.getByTestId('notice-panel').waitFor();
    assert.equal(await page.getByTestId('notice-content').textContent(), '<b>{{ 1 + 1 }}</b>');
    assert.equal(await page.getByTestId('notice-cta').count(), 0);
    await openTab(page, 'notice', 'notice-2', { title: 'Offer', content_vue: 'x', cta_url: 'https://acme.test/offer', cta_label: 'See offer' });
    assert.equal(await page.getByTestId('notice-cta').textContent().then((t) => t.trim()), 'See offer');
  });
});

describe('a record opened as new', () => {
  // a type whose view is not built yet, so the panel is the plain placeholder
  test('keeps what was typed into its panel across its first save', async () => {
    const page = await openSignedIn(env, acme, ada);
    const tabId = await openTab(page, 'native_trades', 'new', { name: 'New call' });
    const panel = page.getByTestId('tab-placeholder');
    await panel.waitFor();
    // Stands in for the record view's own form field.
    await panel.evaluate((el) => el.appendChild(Object.assign(document.createElement('input'), { id: 'typed' })));
    await page.locator('#typed').fill('Ada Lov');
    // The view's first save answers with the record's id; the view rewrites its tab.
    await inStore(page, 'tabs', (tabs, [id]) => tabs.promoteNewTab(id, 42, { name: 'Ada Lov' }), [tabId]);
    await page.locator('#typed').pressSequentially('elace');
    assert.equal(await page.locator('#typed').inputValue(), 'Ada Lovelace');
    await chipsAre(page, ['native_trades:42*']);
    const body = await waitFor(async () => (await syncBodies()).find((b) => b.some((t) => t.resource_id === '42')));
    assert.equal(body.find((t) => t.resource_id === '42').type, 'native_trades');

    // Showing another record in the same place is a new panel.
    await inStore(page, 'tabs', (tabs) => tabs.openTab('native_trades', 43, {}));
    assert.equal(await page.locator('#typed').count(), 0);
  });
});

describe('layouts', () => {
  const columns = (page) => page.getByTestId('frame-grid').evaluate((el) => getComputedStyle(el).gridTemplateColumns);
  const layoutName = (page) => page.getByTestId('staff-frame').getAttribute('data-layout');
  /** Starts from a known preset, as another area would ask for it; waits out the widths it saves. */
  async function startIn(page, layout) {
    await page.evaluate((layout) => window.dispatchEvent(new CustomEvent('set-layout', { detail: { layout } })), layout);
    await waitFor(async () => (await requestsTo(env.sim, '/api/user/preferences')).some((r) => r.method === 'PUT' && r.body?.panel_widths));
    await env.sim.control('DELETE', '/control/requests');
  }

  test('the layout key cycles the presets and back', async () => {
    const page = await openSignedIn(env, acme, ada);
    await startIn(page, 'default');
    const seen = [await layoutName(page)];
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press('Control+Shift+Period');
      seen.push(await layoutName(page));
    }
    assert.deepEqual(seen, ['default', 'native', 'split', 'explorer', 'browse', 'app', 'default']);
    // The preset is a layout preference, saved a moment after the last change;
    // a save still pending from before is replaced by that one.
    const lastPress = Date.now();
    await waitFor(async () =>
      (await requestsTo(env.sim, '/api/user/preferences')).some(
        (r) => r.method === 'PUT' && r.body?.layout_preset === 'default' && Date.parse(r.time) >= lastPress,
      ),
    );
    // browse: explorer and main, one handle between them
    for (let i = 0; i < 4; i++) await page.keyboard.press('Control+Shift+Period');
    assert.equal(await layoutName(page), 'browse');
    assert.equal(await page.getByTestId('area-explorer').count(), 1);
    assert.equal(await page.getByTestId('area-main').count(), 1);
    assert.deepEqual(await page.locator('[data-testid^="resize-"]').evaluateAll((els) => els.map((e) => e.dataset.testid)), ['resize-explorer-main']);

    // Other areas ask for a preset with a page event.
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('set-layout', { detail: { layout: 'split' } })));
    assert.equal(await layoutName(page), 'split');
    assert.equal(await page.getByTestId('area-agents').count(), 1);
    assert.equal(await page.getByTestId('area-chat').count(), 1);
  });

  test('full-screen mode hides the bar and the panels until Escape', async () => {
    const page = await openSignedIn(env, acme, ada);
    await startIn(page, 'default');
    await page.getByTestId('toggle-agents').click();
    assert.equal(await page.getByTestId('area-agents').count(), 1);
    await page.evaluate(() => window.dispatchEvent(new Event('toggle-fullscreen')));
    await page.getByTestId('top-bar').waitFor({ state: 'hidden' });
    assert.deepEqual([await page.getByTestId('area-agents').count(), await page.getByTestId('area-explorer').count()], [0, 0]);
    // The bar comes back while the pointer is at the top edge.
    await page.mouse.move(400, 2);
    await page.getByTestId('top-bar').waitFor();
    await page.mouse.move(400, 400);
    await page.keyboard.press('Escape');
    assert.equal(await page.getByTestId('top-bar').isVisible(), true);
    assert.deepEqual([await page.getByTestId('area-agents').count(), await page.getByTestId('area-explorer').count()], [1, 1]);
  });

  test('a dragged width is saved and survives a reload', async () => {
    const page = await openSignedIn(env, acme, ada);
    await startIn(page, 'default');
    await page.getByTestId('resize-main-explorer').waitFor();
    const before = await columns(page);
    const handle = page.getByTestId('resize-main-explorer');
    const box = await handle.boundingBox();
    const x = Math.round(box.x + box.width / 2);
    await page.mouse.move(x, 300);
    await page.mouse.down();
    await page.mouse.move(x - 60, 300, { steps: 5 });
    await page.mouse.up();
    const after = await columns(page);
    assert.notEqual(after, before);
    const explorerWidth = Number(after.split(' ').at(-1).replace('px', ''));
    assert.equal(explorerWidth, Number(before.split(' ').at(-1).replace('px', '')) + 60);

    const saves = await waitFor(async () => {
      const puts = (await requestsTo(env.sim, '/api/user/preferences')).filter((r) => r.method === 'PUT' && r.body?.panel_widths);
      return puts.length > 0 && puts;
    });
    assert.equal(saves.length, 1, 'one save for the whole drag');
    await page.reload();
    await page.getByTestId('start-overlay').waitFor({ state: 'detached' });
    await waitFor(async () => (await columns(page)) === after);
  });
});
