// The file manager, the file view and the document folder view in Chromium
// against the simulator: folder and file changes, moves by drag, uploads,
// paging, cloud drives, details, previews, metadata saves, downloads and the
// realtime events each view hears.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asUser, requestsTo, setUp } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';

let env;
let acme;
let grace; // every view; owns the "Policies" document folder
before(async () => {
  env = await setUp({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
  acme = env.sim.workspaces[0];
  grace = acme.users.find((u) => u.email === 'grace@acme.test');
});
afterEach(() => env.reset());
after(() => env?.tearDown());

const FILES = 'private-tenant.acme_db.files';

async function waitFor(check, ms = 8000, what = 'condition') {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const openTab = (page, type, id, data) => inStore(page, 'tabs', (tabs, [type, id, data]) => void tabs.openTab(type, id, data), [type, id, data]);

async function fileManager(id = 'root', data = { name: 'Files', folder_id: null }) {
  const page = await openSignedIn(env, acme, grace);
  await openTab(page, 'file_dropper', id, data);
  await page.locator(`[data-testid="file-manager"][data-folder="${id === 'root' ? 'root' : id}"]`).waitFor();
  await page.getByTestId('fm-folder').first().waitFor();
  return page;
}

const names = (page, kind) => page.getByTestId(kind).locator('.fm-name').allInnerTexts();
const pageOf = (scope) => (typeof scope.page === 'function' ? scope.page() : scope);
const row = (scope, kind, name) => scope.getByTestId(kind).filter({ has: pageOf(scope).locator('.fm-name', { hasText: new RegExp(`^${name}$`) }) });

async function itemMenu(scope, kind, name, entry) {
  await row(scope, kind, name).getByTestId('fm-item-menu').click();
  await pageOf(scope).getByTestId(entry).click();
}

/** Waits until the page's realtime client has joined the channel. */
async function joined(channel) {
  await waitFor(async () => (await env.sim.control('GET', '/control/sockets')).sockets.some((s) => s.channels.includes(channel)), 12000, channel);
}

describe('file manager', () => {
  test('create, rename, move by drag onto a folder and onto a crumb, delete', async () => {
    const page = await fileManager();
    // a blank name does nothing
    await page.getByTestId('fm-new').click();
    await page.getByTestId('fm-new-folder').click();
    await page.getByTestId('fm-create-name').locator('input').fill('   ');
    await page.getByTestId('fm-create-ok').click();
    assert.equal((await requestsTo(env.sim, '/api/file-folders')).length, 0);
    await page.getByTestId('fm-create-name').locator('input').fill('  Scans ');
    await page.getByTestId('fm-create-name').locator('input').press('Enter');
    await waitFor(async () => (await names(page, 'fm-folder')).includes('Scans'), 8000, 'the new folder');

    await itemMenu(page, 'fm-folder', 'Scans', 'fm-menu-rename');
    await page.getByTestId('fm-rename-name').locator('input').fill('Receipts');
    await page.getByTestId('fm-rename-ok').click();
    await waitFor(async () => (await names(page, 'fm-folder')).includes('Receipts'), 8000, 'the renamed folder');

    // a folder onto itself stays where it is; a file onto a folder moves there
    await row(page, 'fm-folder', 'Receipts').locator('.v-icon').first().dragTo(row(page, 'fm-folder', 'Receipts').locator('.text-caption'));
    await row(page, 'fm-file', 'logo.png').dragTo(row(page, 'fm-folder', 'Receipts'));
    await waitFor(async () => !(await names(page, 'fm-file')).includes('logo.png'), 8000, 'the moved file to leave');
    const moves = await requestsTo(env.sim, '/api/files/fi-1/move');
    assert.equal(moves.length, 1);
    assert.equal((await requestsTo(env.sim, `/api/file-folders/${moves[0].body.folder_id}/move`)).length, 0, 'no move onto itself');

    // inside the folder: the crumb of the current folder takes nothing, the root crumb takes the file back
    await row(page, 'fm-folder', 'Receipts').locator('.fm-name').click();
    await page.getByTestId('fm-crumb-current').filter({ hasText: 'Receipts' }).waitFor();
    const inside = page.locator('[data-testid="file-manager"]:visible');
    await inside.getByTestId('fm-file').first().waitFor();
    await inside.getByTestId('fm-file').first().dragTo(inside.getByTestId('fm-crumb-current'));
    await inside.getByTestId('fm-file').first().dragTo(inside.getByTestId('fm-crumb-root'));
    await waitFor(async () => (await inside.getByTestId('fm-empty').count()) === 1, 8000, 'the folder to empty');
    assert.equal((await requestsTo(env.sim, '/api/files/fi-1/move')).length, 2, 'the current folder’s crumb moved nothing');

    await inside.getByTestId('fm-crumb-root').click();
    const rootView = page.locator('[data-testid="file-manager"][data-folder="root"]:visible');
    await itemMenu(rootView, 'fm-folder', 'Receipts', 'fm-menu-delete');
    await page.getByTestId('fm-delete-dialog').getByText('Files will be moved to the root level.').waitFor();
    await page.getByTestId('fm-delete-ok').click();
    await waitFor(async () => !(await names(rootView, 'fm-folder')).includes('Receipts'), 8000, 'the deleted folder to go');
    assert.deepEqual(page.errors, []);
  });

  test('three uploads where the second is refused: the first is kept, the failure named, the third not sent', async () => {
    const page = await fileManager();
    await page.getByTestId('fm-picker').setInputFiles([
      { name: 'one.txt', mimeType: 'text/plain', buffer: Buffer.from('first') },
      { name: 'setup.exe', mimeType: 'application/octet-stream', buffer: Buffer.from('MZ') },
      { name: 'three.txt', mimeType: 'text/plain', buffer: Buffer.from('third') },
    ]);
    await page.getByTestId('fm-notice').getByText('Upload failed: setup.exe. 1 more not uploaded.').waitFor();
    await waitFor(async () => (await names(page, 'fm-file')).includes('one.txt'), 8000, 'the first upload');
    assert.ok(!(await names(page, 'fm-file')).includes('three.txt'));
    assert.equal((await requestsTo(env.sim, '/api/files/upload')).length, 2);
  });

  test('Load more appends the next page and counts what is shown', async () => {
    const { files } = await env.sim.control('POST', '/control/workspaces/acme/seed', { files: { folder: 'Bulk', count: 120 } });
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'file_dropper', files.folder_id, { id: files.folder_id, name: 'Bulk', displayName: 'Bulk', folder_id: files.folder_id });
    const more = page.getByTestId('fm-load-more');
    await more.getByText('(50 / 120)').waitFor();
    await more.click();
    await more.getByText('(100 / 120)').waitFor();
    await more.click();
    await more.waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('fm-file').count(), 120);
  });

  test('a long folder draws only the rows in view, in order, and a row in view keeps its element as the list scrolls', async () => {
    const { files } = await env.sim.control('POST', '/control/workspaces/acme/seed', { files: { folder: 'Long', count: 260 } });
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'file_dropper', files.folder_id, { id: files.folder_id, name: 'Long', displayName: 'Long', folder_id: files.folder_id });
    const more = page.getByTestId('fm-load-more');
    for (const shown of [100, 150, 200, 250]) {
      await more.click();
      await more.getByText(`(${shown} / 260)`).waitFor();
    }
    await more.click();
    await more.waitFor({ state: 'detached' });
    const list = page.getByTestId('fm-virtual');
    // The rows drawn, top to bottom by where they sit: a run of consecutive names.
    const drawn = () =>
      list.evaluate((box) => {
        const rows = [...box.querySelectorAll('[data-testid="fm-file"]')].map((el) => ({ top: el.getBoundingClientRect().top, name: el.querySelector('.fm-name').textContent }));
        return rows.sort((a, b) => a.top - b.top).map((r) => Number(r.name.slice(5, 10)));
      });
    const consecutive = (ns) => ns.every((n, i) => i === 0 || n === ns[i - 1] + 1);
    const top = await drawn();
    assert.equal(top[0], 1);
    assert.ok(consecutive(top), `drawn rows ${top}`);
    assert.ok(top.length < 60, `${top.length} rows drawn of 260`);

    // Ten rows down: a row still in view is the same element, holding the same file.
    const marked = await list.evaluate((box) => {
      const el = [...box.querySelectorAll('[data-testid="fm-file"]')].find((r) => r.querySelector('.fm-name').textContent === 'file-00012.txt');
      el.dataset.mark = 'kept';
      box.scrollTop = 10 * 36;
      return el.dataset.id;
    });
    await waitFor(async () => (await drawn())[0] !== 1, 4000, 'the scroll step drawn');
    assert.ok(consecutive(await drawn()));
    assert.equal(await list.locator('[data-mark="kept"]').getAttribute('data-id'), marked);
    assert.equal(await list.locator('[data-mark="kept"] .fm-name').innerText(), 'file-00012.txt');

    // At the end: the last file drawn, the first gone, still one run.
    await list.evaluate((box) => (box.scrollTop = box.scrollHeight));
    await waitFor(async () => (await drawn()).includes(260), 4000, 'the last row');
    const bottom = await drawn();
    assert.ok(consecutive(bottom) && !bottom.includes(1), `drawn rows ${bottom}`);
    await row(page, 'fm-file', 'file-00260.txt').locator('.fm-name').click();
    await page.locator('[data-testid="file-view"]').waitFor();
  });

  test('a drive that is not connected shows its connect card; another failure its error text', async () => {
    const page = await fileManager();
    await page.getByTestId('fm-source-gdrive').click();
    const card = page.getByTestId('fm-connect-card');
    await card.getByText('Connect Google Drive to browse it here.').waitFor();
    await card.getByTestId('fm-connect').getByText('Connect Google Drive').waitFor();
    assert.equal(await page.getByTestId('fm-new').count(), 0, 'no New menu for a cloud source');

    await env.sim.control('POST', '/control/faults', { method: 'GET', path: '/api/cloud-drives/dropbox/list', status: 500, count: 1 });
    await page.getByTestId('fm-source-dropbox').click();
    await page.getByTestId('fm-cloud-error').getByText("Couldn't load Dropbox. Please try again shortly.").waitFor();
    await page.getByTestId('fm-crumb-root').click();
    await row(page, 'fm-folder', 'Shared').waitFor();
    // A cloud file opens in the page, where a new window could not show its bytes.
    const preview = page.getByTestId('file-preview-dialog');
    await row(page, 'fm-file', 'budget.txt').locator('.fm-name').click();
    await preview.getByText('budget.txt from dropbox').waitFor();
    await preview.getByTestId('file-preview-close').click();
    await preview.waitFor({ state: 'detached' });
    await row(page, 'fm-folder', 'Shared').locator('.fm-name').click();
    await row(page, 'fm-file', 'team.png').waitFor();
    assert.deepEqual(await page.getByTestId('fm-crumb-cloud').allInnerTexts(), ['Shared']);
    await row(page, 'fm-file', 'team.png').locator('.fm-name').click();
    await waitFor(() => preview.locator('img').evaluate((img) => img.complete && img.naturalWidth > 0), 8000, 'the picture drawn');
  });

  test('the details drawer pages its access log as it scrolls', async () => {
    const page = await fileManager();
    await itemMenu(page, 'fm-file', 'logo.png', 'fm-menu-details');
    const drawer = page.getByTestId('item-details-drawer');
    await drawer.getByTestId('details-log').first().waitFor();
    assert.equal(await drawer.getByTestId('details-log').count(), 10);
    await drawer.getByTestId('details-scroll').evaluate((el) => el.scrollTo(0, el.scrollHeight));
    await waitFor(async () => (await drawer.getByTestId('details-log').count()) === 20, 8000, 'the second page');
    await drawer.getByTestId('details-scroll').evaluate((el) => el.scrollTo(0, el.scrollHeight));
    await waitFor(async () => (await drawer.getByTestId('details-log').count()) === 24, 8000, 'the last page');
    const newest = await drawer.getByTestId('details-log').first().innerText();
    assert.ok(newest.includes('Carl Customer') && newest.includes('viewed'), newest);
  });
});

describe('file view', () => {
  async function fileView(page, id, name) {
    await openTab(page, 'file', id, { id, name, displayName: name });
    const view = page.locator(`[data-testid="file-view"][data-file="${id}"]`);
    await view.getByTestId('fv-name').waitFor();
    return view;
  }

  test('previews a picture, draws a PDF’s first page, and offers a download for JSON without text', async () => {
    const page = await openSignedIn(env, acme, grace);
    const logo = await fileView(page, 'fi-1', 'logo.png');
    await waitFor(() => logo.getByTestId('fv-image').evaluate((img) => img.complete && img.naturalWidth > 0).catch(() => false), 8000, 'the picture');

    const pdf = await fileView(page, 'fi-2', 'march.pdf');
    await pdf.locator('[data-testid="pdf-pages"][data-pages="2"]').waitFor();
    const inked = await waitFor(
      () => pdf.getByTestId('pdf-canvas').evaluate((c) => c.width > 0 && c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some((v, i) => i % 4 !== 3 && v < 200)),
      10000,
      'page 1 drawn',
    );
    assert.ok(inked);

    const json = await fileView(page, 'fi-5', 'report.json');
    await json.getByTestId('fv-no-preview').getByText('Preview not available for this file type').waitFor();
    await json.getByTestId('fv-preview-download').waitFor();
    await json.getByTestId('fv-extracting').waitFor();
  });

  test('saves description and tags only when they change; a download puts “downloaded” on top', async () => {
    const page = await openSignedIn(env, acme, grace);
    const view = await fileView(page, 'fi-1', 'logo.png');
    const description = view.getByTestId('fv-description').locator('textarea').first();
    await description.fill('Our logo');
    await description.blur();
    await page.waitForTimeout(600); // the quiet time of the save, to see that nothing went
    assert.equal((await requestsTo(env.sim, '/api/files/fi-1')).filter((r) => r.method === 'PUT').length, 0, 'unchanged text sends nothing');

    await description.fill('  The company logo ');
    await description.blur();
    await waitFor(async () => (await requestsTo(env.sim, '/api/files/fi-1')).some((r) => r.method === 'PUT'), 8000, 'the save');
    const [put] = (await requestsTo(env.sim, '/api/files/fi-1')).filter((r) => r.method === 'PUT');
    assert.deepEqual(put.body, { data: { description: 'The company logo', tags: ['brand'] } });

    // removing the only tag saves an empty list
    await view.getByTestId('fv-tags').locator('.v-chip__close').first().click();
    await waitFor(async () => (await requestsTo(env.sim, '/api/files/fi-1')).filter((r) => r.method === 'PUT').length === 2, 8000, 'the tag save');
    assert.deepEqual((await requestsTo(env.sim, '/api/files/fi-1')).filter((r) => r.method === 'PUT')[1].body.data.tags, []);

    const download = page.waitForEvent('download');
    await view.getByTestId('fv-download').click();
    assert.equal((await download).suggestedFilename(), 'logo.png');
    await waitFor(async () => (await view.getByTestId('fv-log-entry').first().getAttribute('data-action')) === 'downloaded', 8000, 'the downloaded entry on top');
  });

  test('Send to Slack, only with the Slack module: a channel, a member mentioned and a note; a refusal shows the server’s words', async () => {
    const plain = await openSignedIn(env, acme, grace);
    await (await fileView(plain, 'fi-1', 'logo.png')).getByTestId('fv-menu').click();
    await plain.getByTestId('fv-share').waitFor();
    assert.equal(await plain.getByTestId('fv-slack').count(), 0, 'no Slack entry without the module');

    await asUser(env.sim, acme, grace, 'POST', '/api/installed-extensions', { extension_id: 'ext_slack' });
    const page = await openSignedIn(env, acme, grace);
    const view = await fileView(page, 'fi-1', 'logo.png');
    const dialog = page.getByTestId('slack-share-dialog');
    const open = async () => {
      await view.getByTestId('fv-menu').click();
      await page.getByTestId('fv-slack').click();
      await dialog.getByText('Acme HQ').waitFor();
      assert.equal(await dialog.locator('.v-card-title').innerText(), 'logo.png');
      await dialog.getByTestId('slack-channel').click();
      await page.locator('.v-overlay--active .v-list-item', { hasText: 'general' }).click();
    };

    await env.sim.control('POST', '/control/faults', {
      method: 'POST',
      path: '/api/slack/sc-1/channels/C0GENERAL/upload-vask-file',
      status: 403,
      body: { message: 'The Slack app was removed from this channel.' },
      count: 1,
    });
    await open();
    await dialog.getByTestId('slack-send').click();
    await dialog.getByTestId('slack-failure').getByText('The Slack app was removed from this channel.').waitFor();

    await dialog.getByTestId('slack-mentions').click();
    await page.locator('.v-overlay--active .v-list-item', { hasText: 'Ada' }).click();
    await page.keyboard.press('Escape');
    await dialog.getByTestId('slack-note').locator('textarea').fill('For the deck');
    await dialog.getByTestId('slack-send').click();
    await dialog.getByTestId('slack-sent').getByText('Sent to Slack').waitFor();
    await dialog.waitFor({ state: 'hidden' });
    const sent = await requestsTo(env.sim, '/api/slack/sc-1/channels/C0GENERAL/upload-vask-file');
    assert.deepEqual(sent.at(-1).body, { file_id: 'fi-1', initial_comment: '<@U0ADA> For the deck' });
  });

  test('closing a file view leaves the channel to the views still open and the explorer; a deleted file says so', async () => {
    const page = await openSignedIn(env, acme, grace);
    // the layout with the explorer beside the tabs
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('set-layout', { detail: { layout: 'default' } })));
    await page.getByTestId('file-explorer').waitFor();
    await waitFor(() => inStore(page, 'explorer', (e) => e.isSubscribed()), 12000, 'the explorer subscription');
    await openTab(page, 'file_dropper', 'root', { name: 'Files', folder_id: null });
    await page.getByTestId('fm-folder').first().waitFor();
    await fileView(page, 'fi-1', 'logo.png');
    await fileView(page, 'fi-2', 'march.pdf');
    await joined(FILES);
    await inStore(page, 'tabs', (tabs) => tabs.closeTabByResource('file', 'fi-2'));
    await inStore(page, 'tabs', (tabs) => void tabs.openTab('file', 'fi-1', { id: 'fi-1', name: 'logo.png' }));
    const first = page.locator('[data-testid="file-view"][data-file="fi-1"]');
    await first.getByTestId('fv-name').waitFor();
    await waitFor(async () => (await requestsTo(env.sim, '/api/files/item-details')).length >= 3, 8000, 'the view to finish loading');
    await env.sim.control('DELETE', '/control/requests');

    const updated = (id, name = 'x') =>
      env.sim.control('POST', '/control/events', { channel: FILES, event: '.file.updated', data: { display_entry: { id, name, type: 'file' } } });
    await updated('fi-2', 'march-final.pdf');
    await updated('fi-1');
    await waitFor(async () => (await requestsTo(env.sim, '/api/files/fi-1')).length === 1, 8000, 'the open view to reload');
    assert.equal((await requestsTo(env.sim, '/api/files/fi-2')).length, 0, 'an event for another file, or for the closed view, does nothing');
    // the explorer heard both, the closed view's file too
    const listed = (id) => inStore(page, 'files', (files, id) => files.files.find((f) => f.id === id)?.name, id);
    await waitFor(async () => (await listed('fi-2')) === 'march-final.pdf' && (await listed('fi-1')) === 'x', 8000, 'the explorer’s lists');

    // the file manager, shown again, hears the same channel after both views went
    await openTab(page, 'file_dropper', 'root', { name: 'Files', folder_id: null });
    await page.getByTestId('fm-folder').first().waitFor();
    await waitFor(async () => (await requestsTo(env.sim, '/api/files')).length >= 1, 8000, 'the manager’s first load');
    await env.sim.control('DELETE', '/control/requests');
    await updated('fi-1');
    await waitFor(async () => (await requestsTo(env.sim, '/api/files')).some((r) => r.query.includes('per_page=50')), 8000, 'the file manager to reload');
    assert.ok((await env.sim.control('GET', '/control/sockets')).sockets.some((s) => s.channels.includes(FILES)), 'the channel stays joined');

    await inStore(page, 'tabs', (tabs) => void tabs.openTab('file', 'fi-1', { id: 'fi-1', name: 'logo.png' }));
    await first.getByTestId('fv-name').waitFor();
    await env.sim.control('POST', '/control/events', { channel: FILES, event: '.file.deleted', data: { id: 'fi-1' } });
    await first.getByTestId('fv-deleted').getByText('This file has been deleted.').waitFor();
  });
});

describe('document folders', () => {
  async function documentIndex(id = 'root', data = { name: 'Documents' }) {
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'document_index', id, data);
    const view = page.locator(`[data-testid="document-index"][data-folder="${id}"]`);
    await view.getByTestId('di-folder').first().waitFor();
    return { page, view };
  }

  test('search ignores one character and restores the listing when cleared; a new folder comes first', async () => {
    const { page, view } = await documentIndex();
    const search = view.getByTestId('di-search').locator('input');
    await search.fill('h');
    await page.waitForTimeout(700); // past the search's quiet time
    assert.equal((await requestsTo(env.sim, '/api/documents/search')).length, 0);
    await view.getByTestId('di-listing').waitFor();
    await search.fill('hand');
    await view.getByTestId('di-hits').getByTestId('di-document').getByText('Handbook').waitFor();
    await view.getByTestId('di-score').first().getByText('90%').waitFor();
    await search.fill('');
    await view.getByTestId('di-listing').waitFor();

    await view.getByTestId('di-new').click();
    await page.getByTestId('di-new-folder').click();
    await page.getByTestId('di-folder-name').locator('input').fill('Board');
    await page.getByTestId('di-folder-ok').click();
    await waitFor(async () => (await view.locator('[data-testid="di-folder"] .di-name').first().innerText()) === 'Board', 8000, 'the new folder first');
  });

  test('the access dialog: the owner changes rules, a non-owner only reads them', async () => {
    const { page, view } = await documentIndex();
    const openAccess = async (name) => {
      await view.getByTestId('di-folder').filter({ hasText: name }).getByTestId('di-item-menu').click();
      await page.getByTestId('di-menu-access').click();
      return page.getByTestId('document-access-dialog');
    };
    // Contracts belongs to Ada: its rule is shown without controls
    let dialog = await openAccess('Contracts');
    await dialog.getByTestId('access-rule').getByText('Sales').waitFor();
    await dialog.getByText('Folder access applies to all documents inside').waitFor();
    assert.deepEqual([await dialog.getByTestId('access-add').count(), await dialog.getByTestId('access-rule-remove').count()], [0, 0]);
    await dialog.getByTestId('access-rule-permission-text').getByText('Can view').waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'hidden' });

    // Policies is Grace's own: add a department, then remove the rule for everyone
    dialog = await openAccess('Policies');
    await dialog.getByTestId('access-add').waitFor();
    await dialog.getByTestId('access-type').click();
    await page.locator('.v-overlay--active .v-list-item', { hasText: 'Department' }).click();
    await dialog.getByTestId('access-grantee').click();
    await page.locator('.v-overlay--active .v-list-item', { hasText: 'Support' }).click();
    await dialog.getByTestId('access-grant').click();
    await dialog.getByTestId('access-rule').getByText('Support').waitFor();
    await dialog.getByTestId('access-rule').filter({ hasText: 'Everyone' }).getByTestId('access-rule-remove').click();
    await waitFor(async () => (await dialog.getByTestId('access-rule').count()) === 1, 8000, 'the removed rule');
    const [added] = (await requestsTo(env.sim, '/api/documents/d-2/access')).filter((r) => r.method === 'POST');
    assert.deepEqual(added.body, { grantee_type: 'department', grantee_id: 'dep-2', permission: 'view' });
  });
});
