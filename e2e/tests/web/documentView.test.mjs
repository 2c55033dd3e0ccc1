// The document view in Chromium against the simulator: a new document made
// once, content saved after the quiet time and on close, its own saves not
// reloading it, export names, the share link and the mail hand-over.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { requestsTo, setUp } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';

let env;
let acme;
let grace;
before(async () => {
  env = await setUp({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
  acme = env.sim.workspaces[0];
  grace = acme.users.find((u) => u.email === 'grace@acme.test');
});
afterEach(() => env.reset());
after(() => env?.tearDown());

const DOCUMENTS = 'private-tenant.acme_db.documents';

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
const closeTab = (page, type, id) => inStore(page, 'tabs', (tabs, [type, id]) => tabs.closeTabByResource(type, id), [type, id]);
const documentTabs = (page) =>
  inStore(page, 'tabs', (tabs) => tabs.tabs.filter((t) => t.type === 'document').map((t) => ({ id: t.resource_id, data: t.data })));
const contentSaves = async (id) => (await requestsTo(env.sim, `/api/documents/${id}`)).filter((r) => r.method === 'PUT' && r.body?.content);
const loads = async (id) => (await requestsTo(env.sim, `/api/documents/${id}`)).filter((r) => r.method === 'GET');

async function joined(channel) {
  await waitFor(async () => (await env.sim.control('GET', '/control/sockets')).sockets.some((s) => s.channels.includes(channel)), 12000, channel);
}

async function documentView(page, id, name) {
  await openTab(page, 'document', id, { id, name, displayName: name });
  const view = page.locator(`[data-testid="document-view"][data-document="${id}"]`);
  await view.locator('.ProseMirror').waitFor();
  await waitFor(async () => (await loads(id)).length > 0, 8000, 'the load');
  return view;
}

describe('document view', () => {
  test('"new" creates one document, the tab takes its id and reopening it creates nothing more', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'document', 'new', { name: 'Brief', isNew: true, docType: 'document', parentId: 'd-2' });
    const created = await waitFor(async () => (await documentTabs(page)).find((t) => t.id !== 'new'), 8000, 'the tab to take the id');
    assert.deepEqual([created.data.name, created.data.isNew], ['Brief', false]);
    const title = page.getByTestId('dv-title').locator('input');
    await waitFor(() => title.evaluate((el) => document.activeElement === el && el.selectionEnd - el.selectionStart === 5), 5000, 'the title selected');

    await closeTab(page, 'document', created.id);
    await documentView(page, created.id, 'Brief');
    const posts = (await requestsTo(env.sim, '/api/documents')).filter((r) => r.method === 'POST');
    assert.deepEqual(
      posts.map((r) => r.body),
      [{ name: 'Brief', type: 'document', parent_id: 'd-2' }],
    );
    assert.deepEqual(
      (await documentTabs(page)).map((t) => t.id),
      [created.id],
    );
  });

  test('typing for 5 s saves the content once, 1,500 ms after the last key; its own save does not reload the view, another change does', async () => {
    const page = await openSignedIn(env, acme, grace);
    const view = await documentView(page, 'd-4', 'Handbook');
    await joined(DOCUMENTS);
    await view.locator('.ProseMirror').click();
    const start = Date.now();
    let lastKey = start;
    while (Date.now() - start < 5000) {
      await page.keyboard.type('a');
      // the quiet time counts from the key itself, not from the pause after it
      lastKey = Date.now();
      await new Promise((r) => setTimeout(r, 200));
    }
    const [save] = await waitFor(async () => {
      const saves = await contentSaves('d-4');
      return saves.length ? saves : null;
    }, 6000, 'the save');
    const quiet = Date.parse(save.time) - lastKey;
    assert.ok(quiet >= 1300 && quiet < 3500, `saved ${quiet} ms after the last key`);
    await view.getByTestId('dv-status').filter({ hasText: 'Saved' }).waitFor();
    await new Promise((r) => setTimeout(r, 1500));
    assert.equal((await contentSaves('d-4')).length, 1);
    // the save's own announcement came within the quiet window: no reload
    assert.equal((await loads('d-4')).length, 1);

    // an announcement during a slow save of its own is not a reason to reload either
    await env.sim.control('POST', '/control/faults', { method: 'PUT', path: '/api/documents/d-4', delayMs: 1200, count: 1 });
    await page.keyboard.type('b');
    await waitFor(async () => view.getByTestId('dv-status').filter({ hasText: 'Saving' }).isVisible(), 4000, 'the slow save');
    const updated = () =>
      env.sim.control('POST', '/control/events', { channel: DOCUMENTS, event: '.document.updated', data: { display_entry: { id: 'd-4', type: 'document' } } });
    await updated();
    await view.getByTestId('dv-status').filter({ hasText: 'Saved' }).waitFor();
    await new Promise((r) => setTimeout(r, 700));
    assert.equal((await loads('d-4')).length, 1);

    await updated();
    await waitFor(async () => (await loads('d-4')).length === 2, 5000, 'the reload after a change from elsewhere');
  });

  test('a change 200 ms before closing is still saved', async () => {
    const page = await openSignedIn(env, acme, grace);
    const view = await documentView(page, 'd-3', 'NDA Brightwater');
    await view.locator('.ProseMirror').click();
    await page.keyboard.type('Last words');
    await new Promise((r) => setTimeout(r, 200));
    await closeTab(page, 'document', 'd-3');
    const [save] = await waitFor(async () => {
      const saves = await contentSaves('d-3');
      return saves.length ? saves : null;
    }, 5000, 'the flushed save');
    assert.match(JSON.stringify(save.body.content), /Last words/);
  });

  test('a refused save shows "Save failed" and keeps the edit for the next save', async () => {
    const page = await openSignedIn(env, acme, grace);
    const view = await documentView(page, 'd-3', 'NDA Brightwater');
    await env.sim.control('POST', '/control/faults', { method: 'PUT', path: '/api/documents/d-3', status: 500, count: 1 });
    await view.locator('.ProseMirror').click();
    await page.keyboard.type('First');
    await view.getByTestId('dv-status').filter({ hasText: 'Save failed' }).waitFor();
    await page.keyboard.type(' second');
    await view.getByTestId('dv-status').filter({ hasText: 'Saved' }).waitFor();
    const saves = await contentSaves('d-3');
    assert.equal(saves.length, 2);
    assert.match(JSON.stringify(saves[1].body.content), /First second/);
  });

  test('exports under a safe name, cut to 80 characters, and logs the export', async () => {
    const page = await openSignedIn(env, acme, grace);
    const view = await documentView(page, 'd-4', 'Handbook');
    const title = view.getByTestId('dv-title').locator('input');
    const exportAs = async (name) => {
      await title.fill(name);
      await title.press('Enter');
      await waitFor(async () => (await requestsTo(env.sim, '/api/documents/d-4')).some((r) => r.method === 'PUT' && r.body?.name === name), 15000, 'the rename');
      await view.getByTestId('dv-menu').click();
      const download = page.waitForEvent('download');
      await page.getByTestId('dv-export').click();
      return (await download).suggestedFilename();
    };
    assert.equal(await exportAs('Q1: "Plan" / v2'), 'Q1 Plan v2.pdf');
    assert.equal(await exportAs('x'.repeat(100)), `${'x'.repeat(80)}.pdf`);
    const logged = () => requestsTo(env.sim, '/api/documents/d-4/log-access');
    await waitFor(async () => (await logged()).length === 2, 5000, 'both exports logged');
    assert.deepEqual(
      (await logged()).map((r) => r.body.action),
      ['exported_pdf', 'exported_pdf'],
    );
    const tabs = await documentTabs(page);
    assert.equal(tabs.find((t) => t.id === 'd-4').data.displayName, 'x'.repeat(100));
  });

  test('the share link of a workspace on an IP address is on that origin; Email Document hands the PDF to a compose tab', async () => {
    const page = await openSignedIn(env, acme, grace);
    const view = await documentView(page, 'd-4', 'Handbook');
    await view.getByTestId('dv-menu').click();
    await page.getByTestId('dv-share').click();
    await page.getByTestId('share-generate').click();
    const link = await page.getByTestId('share-link').locator('input').inputValue();
    const origin = new URL(acme.origin).origin;
    assert.match(link, new RegExp(`^${origin.replace(/[.]/g, '\\.')}/share/[A-Za-z0-9_-]+$`));
    await view.getByTestId('dv-shared').waitFor();
    await page.keyboard.press('Escape');

    await view.getByTestId('dv-menu').click();
    await page.getByTestId('dv-email').click();
    const compose = await waitFor(
      () => inStore(page, 'tabs', (tabs) => tabs.tabs.find((t) => t.type === 'compose')?.data ?? null),
      5000,
      'the compose tab',
    );
    assert.deepEqual([compose.prefill.subject, compose.prefill.pendingAttachmentName], ['Handbook', 'Handbook.pdf']);
    assert.match(compose.prefill.pendingAttachmentKey, /^pca_/);
    assert.equal((await requestsTo(env.sim, '/api/documents/d-4/pdf-preview')).length, 1);
  });
});

describe('template editor', () => {
  async function templateView() {
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'template', 'contact', { name: 'Contact template' });
    const view = page.locator('[data-testid="template-view"][data-template="contact"]');
    await view.getByTestId('tv-section').first().waitFor();
    const section = (id) => view.locator(`[data-testid="tv-section"][data-section="${id}"]`);
    return { page, view, section, text: (id) => section(id).getByTestId('tv-text').locator('textarea') };
  }

  test('field sizes, unsaved only while the text differs, a chip in place of the selection, save', async () => {
    const { page, view, section, text } = await templateView();
    assert.equal(await view.getByTestId('tv-title').innerText(), 'Edit Template: Contact');
    assert.deepEqual(
      [await text('history').getAttribute('rows'), await text('signoff').getAttribute('rows')],
      ['20', '4'],
    );
    const greeting = text('greeting');
    const original = await greeting.inputValue();
    await greeting.press('End');
    await greeting.pressSequentially('!');
    await section('greeting').getByTestId('tv-unsaved').waitFor();
    assert.equal(await section('greeting').getByTestId('tv-save').isEnabled(), true);
    await greeting.press('Backspace');
    await section('greeting').getByTestId('tv-unsaved').waitFor({ state: 'detached' });
    assert.equal(await greeting.inputValue(), original);
    assert.equal(await section('greeting').getByTestId('tv-save').isEnabled(), false);

    // "Hello " is kept, the selected name becomes the chip's placeholder
    await greeting.evaluate((el) => el.setSelectionRange(6, 22));
    await section('greeting').getByTestId('tv-chip').filter({ hasText: '{{company_name}}' }).click();
    assert.match(await greeting.inputValue(), /^Hello \{\{company_name\}\},/);
    assert.equal(await greeting.evaluate((el) => [el.selectionStart, el.selectionEnd].join()), '22,22');
    await section('greeting').getByTestId('tv-save').click();
    await page.getByTestId('tv-notice').filter({ hasText: 'Section saved' }).waitFor();
    await section('greeting').getByTestId('tv-custom').waitFor();
    const puts = (await requestsTo(env.sim, '/api/templates/contact/sections/greeting')).filter((r) => r.method === 'PUT');
    assert.match(puts[0].body.content, /^Hello \{\{company_name\}\},/);
  });

  test('Reset All Sections keeps each display mode; a preview holding an image with onerror runs nothing', async () => {
    const { page, view, section, text } = await templateView();
    await section('history').getByTestId('tv-mode-split').click();
    await section('signoff').getByTestId('tv-mode-preview').click();
    await text('greeting').fill('<img src="nowhere.png" onerror="window.__ranOnError = true"> **{{contact_name}}**');
    await section('greeting').getByTestId('tv-mode-split').click();
    const preview = section('greeting').getByTestId('tv-preview');
    await preview.locator('.template-placeholder').waitFor();
    await page.waitForTimeout(300); // let a broken image report its error, were a handler left
    assert.equal(await page.evaluate(() => window.__ranOnError ?? false), false);
    assert.equal(await preview.locator('img[onerror]').count(), 0);

    await section('greeting').getByTestId('tv-save').click();
    await view.getByTestId('tv-reset-all').click();
    await page.getByTestId('tv-notice').filter({ hasText: 'Template reset to default' }).waitFor();
    await view.getByTestId('tv-reset-all').waitFor({ state: 'detached' });
    assert.match(await text('greeting').inputValue(), /^Hello \{\{contact_name\}\}/);
    assert.deepEqual(
      [await section('history').getByTestId('tv-preview').count(), await text('history').count(), await text('signoff').count()],
      [1, 1, 0],
    );
  });
});
