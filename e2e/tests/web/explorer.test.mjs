// The explorer, rail, palette and search against the simulator's workspace
// index: what they show, the tabs they open, live changes pushed through the
// control plane, drops, and the user channel the explorer leaves alone.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asUser, browserSuite, requestsTo } from './harness.mjs';
import { openSignedIn } from './signedIn.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = user('grace@acme.test'); // god mode: every view

const USER_CHANNEL = 'private-tenant.acme_db.user.12';
const channel = (name) => `private-tenant.acme_db.${name}`;

/** Runs `fn(store, args)` in the page against a Pinia store of the app. */
const inStore = (page, id, fn, args) =>
  page.evaluate(
    ([id, source, args]) => {
      const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;
      const store = pinia._s.get(id);
      return new Function('store', 'args', `return (${source})(store, args)`)(store, args);
    },
    [id, fn.toString(), args],
  );

const activeTab = (page) => inStore(page, 'tabs', (tabs) => (tabs.activeTab ? { type: tabs.activeTab.type, id: tabs.activeTab.resource_id, preview: tabs.activeTab.is_preview, data: { ...tabs.activeTab.data } } : null));

async function waitFor(check, ms = 8000, what = 'condition') {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** An evaluation that gives up (null) while the page is reloading instead of waiting for it. */
const settled = (page, fn) => Promise.race([page.evaluate(fn).catch(() => null), new Promise((resolve) => setTimeout(() => resolve(null), 1000))]);

const node = (page, path) => page.locator(`[data-testid="tree-node"][data-path="${path}"]`);

/** A signed-in page with the index loaded and the tree shown. */
async function explorerPage(user = grace) {
  const page = await openSignedIn(env, acme, user);
  // the layout with the module rail and the side panel
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('set-layout', { detail: { layout: 'default' } })));
  await page.getByTestId('file-explorer').waitFor();
  await node(page, '/documents').waitFor();
  return page;
}

/** The page's own sockets: the channels its realtime client has joined. */
async function joinedChannels() {
  const { sockets } = await env.sim.control('GET', '/control/sockets');
  return sockets.filter((s) => s.workspace === 'acme').flatMap((s) => s.channels);
}

async function subscribed(page) {
  await waitFor(() => inStore(page, 'explorer', (e) => e.isSubscribed()), 12000, 'the explorer subscription');
  await waitFor(async () => (await joinedChannels()).includes(channel('contacts')), 8000, 'the contacts channel');
}

describe('built from the workspace index', () => {
  test('the tree and the rail show the fixture’s directories, groups and modules', async () => {
    const page = await explorerPage();
    const top = await page.locator('.tree-root > .tree-item > [data-testid="tree-node"]').evaluateAll((els) => els.map((el) => el.dataset.path));
    assert.deepEqual(top.slice(0, 4), ['/group/customers_suppliers', '/inbox', '/calendars', '/group/agents_group']);
    assert.ok(top.includes('/documents') && top.includes('/files') && top.includes('/operations') && top.includes('/demo_items'));

    // the inbox opens at start with its accounts
    await node(page, '/inbox/1').waitFor();
    await node(page, '/group/customers_suppliers').click();
    await node(page, '/virtual/customers').waitFor();
    assert.equal(await node(page, '/virtual/customers').getByTestId('tree-badge').textContent(), '4');

    const rail = await page.getByTestId('rail-module').evaluateAll((els) => els.map((el) => el.dataset.module));
    assert.deepEqual(rail, ['ext_wrenvo', 'ext_trades']);
    assert.deepEqual(page.errors, []);
  });
});

describe('opening records', () => {
  test('from the tree: a single click opens a preview, a double click a normal tab', async () => {
    const page = await explorerPage();
    await node(page, '/group/customers_suppliers').click();
    await node(page, '/virtual/customers').click();
    assert.equal((await activeTab(page)).type, 'native_contacts', 'the virtual directory opens its list');
    await node(page, '/virtual/customers/2').click();
    await waitFor(async () => (await activeTab(page))?.type === 'contact');
    // The contact tab adds the record's own facts to its data once it has read it.
    const { data: opened, ...contactTab } = await activeTab(page);
    assert.deepEqual(contactTab, { type: 'contact', id: '2', preview: true });
    assert.deepEqual({ id: opened.id, name: opened.name, displayName: opened.displayName }, { id: '2', name: 'Brightwater Ltd', displayName: 'Brightwater Ltd' });

    await node(page, '/documents').locator('.tree-twisty').click();
    await node(page, '/documents/d-4').dblclick();
    await waitFor(async () => (await activeTab(page))?.type === 'document');
    assert.deepEqual(await activeTab(page), { type: 'document', id: 'd-4', preview: false, data: { id: 'd-4', name: 'Handbook', displayName: 'Handbook' } });
  });

  test('from the rail: a module button opens its list view', async () => {
    const page = await explorerPage();
    await page.locator('[data-testid="rail-module"][data-module="ext_trades"]').click();
    const tab = await waitFor(() => activeTab(page));
    assert.equal(tab.type, 'native_trades_jobs');
    assert.equal(tab.data.extension_id, 'ext_trades');
    assert.equal(await inStore(page, 'subExtensions', (s) => s.activeId), 'ext_trades');
  });

  test('from the palette: the server’s results open the tabs of their kinds, ">" switches to commands', async () => {
    const page = await explorerPage();
    const cases = [
      ['bright', 'contacts-2', { type: 'contact', id: '2' }],
      ['contracts', 'documents-d-1', { type: 'document_index', id: 'd-1' }],
      ['invoices', 'files-ff-1', { type: 'file_dropper', id: 'ff-1' }],
      ['deal 00', 'deals-deal-001', { type: 'deal', id: 'deal-001' }],
    ];
    for (const [text, entry, tab] of cases) {
      await page.keyboard.press('Control+KeyP');
      await page.getByTestId('palette-input').locator('input').fill(text);
      const item = page.locator(`[data-testid="palette-entry"][data-id="${entry}"]`);
      await item.waitFor();
      await item.click();
      await page.getByTestId('command-palette').waitFor({ state: 'hidden' });
      assert.deepEqual(await activeTab(page).then((t) => ({ type: t.type, id: t.id })), tab, text);
    }
    const searches = await requestsTo(env.sim, '/api/init/mention-search');
    assert.ok(searches.every((r) => /limit=20/.test(r.query)));

    await page.keyboard.press('Control+KeyP');
    await page.getByTestId('palette-input').locator('input').fill('>set');
    await page.locator('[data-testid="palette-entry"][data-id="settings"]').waitFor();
    await page.keyboard.press('Enter');
    await waitFor(async () => (await activeTab(page))?.type === 'settings');
  });

  test('from the search panel: Ctrl+Shift+F opens it, results are grouped by kind and open their tabs', async () => {
    const page = await explorerPage();
    await page.keyboard.press('Control+Shift+KeyF');
    await page.getByTestId('search-panel').waitFor();
    await page.getByTestId('search-input').locator('input').fill('b');
    await page.getByTestId('search-hint').waitFor();
    await page.getByTestId('search-input').locator('input').fill('bright');
    const contact = page.locator('[data-testid="search-result"][data-kind="contacts"][data-id="2"]');
    await contact.waitFor();
    assert.equal(await page.locator('[data-testid="search-result"][data-kind="documents"]').count(), 1);
    await contact.click();
    await waitFor(async () => (await activeTab(page))?.type === 'contact');
    assert.equal((await activeTab(page)).data.company, 'Brightwater Ltd', 'the contacts store loaded the record for the tab');

    await page.locator('[data-testid="search-kind"][data-kind="contacts"]').click();
    await waitFor(async () => (await contact.count()) === 0);
    await page.locator('[data-testid="search-result"][data-kind="documents"]').click();
    await waitFor(async () => (await activeTab(page))?.type === 'document');
  });
});

describe('live changes', () => {
  test('a contact created on the server appears in the tree without a reload; one hidden from the user does not', async () => {
    const page = await explorerPage();
    await node(page, '/group/customers_suppliers').click();
    await node(page, '/virtual/customers').locator('.tree-twisty').click();
    await node(page, '/virtual/customers/2').waitFor();
    await subscribed(page);

    const push = (id, name, sharing) =>
      env.sim.control('POST', '/control/events', {
        channel: channel('contacts'),
        event: '.contact.created',
        data: { display_entry: { id, display_name: name, is_customer: true, is_active: true }, sharing },
      });
    await push('90', 'Hidden Co', { is_shared_with_everyone: false, owner_id: 3, shared_user_ids: [7] });
    const { delivered } = await push('91', 'Aardvark Ltd', null);
    assert.equal(delivered, 1);
    await node(page, '/virtual/customers/91').waitFor();
    assert.equal(await node(page, '/virtual/customers/90').count(), 0);
    const names = await page.locator('[data-path^="/virtual/customers/"]').evaluateAll((els) => els.map((el) => el.textContent.trim()));
    assert.equal(names[0], 'Aardvark Ltd', 'in sort order');
    assert.equal(await node(page, '/virtual/customers').getByTestId('tree-badge').textContent(), '5');
  });
});

describe('live file changes', () => {
  test('files another user changes show in the tree: a rename at the top, a move out of an open folder, a folder made in it, a delete', async () => {
    const page = await explorerPage();
    await node(page, '/files').locator('.tree-twisty').click();
    await node(page, '/files/ff-1').locator('.tree-twisty').click();
    await node(page, '/files/ff-1/fi-2').waitFor();
    await subscribed(page);
    await waitFor(async () => (await joinedChannels()).includes(channel('files')), 8000, 'the files channel');
    const ada = user('ada@acme.test');
    const text = (path) => node(page, path).innerText();

    await asUser(env.sim, acme, ada, 'PUT', '/api/files/fi-1', { name: 'brand.png' });
    await waitFor(async () => (await text('/files/fi-1')).includes('brand.png'), 8000, 'the rename');

    await asUser(env.sim, acme, ada, 'POST', '/api/files/fi-2/move', { folder_id: null });
    await node(page, '/files/fi-2').waitFor();
    await node(page, '/files/ff-1/fi-2').waitFor({ state: 'detached' });

    await asUser(env.sim, acme, ada, 'POST', '/api/file-folders', { name: 'Receipts', parent_id: 'ff-1' });
    await page.locator('[data-testid="tree-node"][data-path^="/files/ff-1/"]', { hasText: 'Receipts' }).waitFor();

    await asUser(env.sim, acme, ada, 'DELETE', '/api/files/fi-1');
    await node(page, '/files/fi-1').waitFor({ state: 'detached' });
    assert.deepEqual(page.errors, []);
  });
});

describe('drops', () => {
  test('a file dropped on a folder is moved there', async () => {
    const page = await explorerPage();
    await node(page, '/files').locator('.tree-twisty').click();
    await node(page, '/files/fi-1').waitFor();
    await node(page, '/files/fi-1').dragTo(node(page, '/files/ff-2'));
    const moves = await waitFor(async () => {
      const sent = await requestsTo(env.sim, '/api/files/fi-1/move');
      return sent.length ? sent : null;
    });
    assert.deepEqual(moves.map((r) => [r.method, r.status, r.body]), [['POST', 200, { folder_id: 'ff-2' }]]);
    await waitFor(async () => (await node(page, '/files/fi-1').count()) === 0, 8000, 'the file to leave the top level');
  });

  test('a drop from outside the page is refused', async () => {
    const page = await explorerPage();
    await node(page, '/files').locator('.tree-twisty').click();
    await node(page, '/files/ff-1').waitFor();
    await env.sim.control('DELETE', '/control/requests');
    const warned = [];
    page.on('console', (m) => m.type() === 'warning' && warned.push(m.text()));
    const accepted = await page.evaluate(() => {
      const target = document.querySelector('[data-testid="tree-node"][data-path="/files/ff-1"]');
      const transfer = new DataTransfer();
      transfer.setData('application/x-vask-file', JSON.stringify({ id: 'fi-3', name: 'site.jpg', type: 'file', parentId: 'ff-2' }));
      transfer.setData('application/x-vask-email-attachment', JSON.stringify({ inboxId: 1, messageId: 'm', attachmentId: 'a', filename: 'x.pdf' }));
      const over = new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true });
      target.dispatchEvent(over);
      target.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      return over.defaultPrevented;
    });
    assert.equal(accepted, false, 'the folder does not offer itself as a target');
    // The warning says the drop was handled; console messages reach the test a little later.
    await waitFor(() => warned.some((w) => w.includes('did not start in this page')), 8000, 'the warning');
    const { requests } = await env.sim.control('GET', '/control/requests');
    assert.deepEqual(requests.filter((r) => r.method === 'POST').map((r) => r.path), []);
  });
});

describe('the user channel', () => {
  test('stopping the explorer leaves every channel joined, and a forced sign-out still ends the session', async () => {
    const page = await explorerPage();
    await subscribed(page);
    await waitFor(async () => (await joinedChannels()).includes(USER_CHANNEL), 8000, 'the user channel');
    await inStore(page, 'explorer', (e) => e.unsubscribeFromUpdates());
    await page.waitForTimeout(500);
    const joined = await joinedChannels();
    assert.ok(joined.includes(USER_CHANNEL), 'the user channel stays');
    assert.ok(joined.includes(channel('contacts')), 'shared channels are not left either');
    assert.equal(await inStore(page, 'explorer', (e) => e.isSubscribed()), false);

    // with the explorer's handlers gone, its events change nothing
    await env.sim.control('POST', '/control/events', { channel: channel('contacts'), event: '.contact.created', data: { display_entry: { id: '92', display_name: 'Ghost Ltd', is_customer: true } } });
    await page.waitForTimeout(500);
    assert.equal(await inStore(page, 'explorer', (e) => e.indexes.contacts.items.some((c) => c.id === '92')), false);

    await env.sim.control('POST', '/control/events', { channel: USER_CHANNEL, event: '.force.logout', data: { message: 'Signed out by an administrator.' } });
    await page.getByTestId('workspace-connect').waitFor({ timeout: 10000 });
    // The connect screen does not wait for the sign-out's request to reach the server.
    await waitFor(async () => (await requestsTo(env.sim, '/api/logout')).length > 0, 8000, 'the sign-out request');
    assert.equal((await requestsTo(env.sim, '/api/logout')).length, 1);
    // the page reloads once the session has ended; the message survives it
    const message = await waitFor(() => settled(page, () => sessionStorage.getItem('force_logout_message')), 10000, 'the stored message');
    assert.equal(message, 'Signed out by an administrator.');
  });
});
