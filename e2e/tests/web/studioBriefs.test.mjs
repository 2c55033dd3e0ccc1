// The studio's briefs in Chromium against the simulator, in the workspace's
// own studio: the dashboard's filters and cards, a proposal's plan saved only
// from 50 characters, a seven-stage timeline folded to five, the agent's
// texts shown as text, and bundles dropped by hand: a folder of images
// refused on the page, a broken zip, a flagged one and one that passes, and
// an empty one picked with the file chooser.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';
import { storedZip } from '../../../simulator/src/fixtures/studio-briefs.mjs';

const { env, acme, user } = await browserSuite({ keepSignedIn: true });
const grace = () => user('grace@acme.test');

async function openStudio() {
  await env.sim.control('POST', '/control/studio-briefs', {});
  const page = await openSignedIn(env, acme, grace());
  await inStore(
    page,
    'tabs',
    (tabs) => void tabs.openTab('native_extension_studio', 'extension_builder', { name: 'Studio' }, { preview: false }),
  );
  await page.getByTestId('studio-workspace').waitFor();
  return page;
}

async function openBrief(page, id) {
  await inStore(page, 'devTabs', (tabs, id) => void tabs.openTab({ type: 'brief', resource_id: id, title: `Brief ${id}` }), id);
  await page.locator(`[data-testid="dev-brief-view"][data-brief-id="${id}"] [data-testid="dev-brief-name"]`).waitFor();
}

/** Drops files on the bundle zone as a browser hands them over: one DataTransfer through enter, over and drop. */
async function drop(page, files) {
  const list = files.map(({ name, type, bytes }) => ({ name, type, data: Buffer.from(bytes).toString('base64') }));
  await page.getByTestId('brief-drop-zone').evaluate((zone, list) => {
    const transfer = new DataTransfer();
    for (const f of list) transfer.items.add(new File([Uint8Array.from(atob(f.data), (c) => c.charCodeAt(0))], f.name, { type: f.type }));
    for (const type of ['dragenter', 'dragover', 'drop']) {
      zone.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
    }
  }, list);
}

const uploads = async () => (await requestsTo(env.sim, '/api/developer/extensions/103/upload-bundle')).filter((r) => r.method === 'POST');
const ENTRY = 'window.AppExtension = { mount() {}, unmount() {} };\n';

describe('the briefs dashboard', () => {
  test('counts the briefs per filter, shows the deployed ones, and opens a card as its brief tab', async () => {
    const page = await openStudio();
    await inStore(page, 'extensionStudio', (studio) => void studio.openDashboard());
    await page.getByTestId('studio-dashboard-card-572').waitFor();
    // The builder's nine seeded builds and the eight active briefs of the MCP road.
    const chip = async (f) => (await page.getByTestId(`studio-dashboard-filter-${f}`).textContent()).trim();
    const chips = async () => [await chip('all'), await chip('drafts'), await chip('in_progress'), await chip('deployed')];
    // The texts load beside the view: wait for them before reading all four.
    await waitFor(async () => !(await chips()).some((c) => c.startsWith('devBriefs.')), 'the filter texts');
    assert.deepEqual(await chips(), ['All (17)', 'Drafts (1)', 'In Progress (14)', 'Deployed (1)']);
    assert.match(await page.getByTestId('studio-dashboard-card-572').getByTestId('studio-dashboard-card-date').textContent(), /Updated [A-Z][a-z]{2} \d{1,2}, \d{4}/);

    await page.getByTestId('studio-dashboard-filter-drafts').click();
    await page.getByTestId('studio-dashboard-card-501').waitFor();
    assert.equal(await page.getByTestId('studio-dashboard-card-572').count(), 0);

    // The deployed tab opens on its own filter.
    await inStore(page, 'extensionStudio', (studio) => void studio.openDeployed());
    await page.locator('[data-testid="studio-dashboard"][data-filter="deployed"]').waitFor();
    assert.equal(await page.getByTestId('studio-dashboard-title').textContent(), 'Deployed Extensions');
    await page.getByTestId('studio-dashboard-card-507').waitFor();

    await inStore(page, 'extensionStudio', (studio) => void studio.openDashboard());
    await page.getByTestId('studio-dashboard-card-578').click();
    await page.locator('[data-testid="dev-brief-view"][data-brief-id="578"]').waitFor();
    assert.equal(await inStore(page, 'devTabs', (tabs) => tabs.activeTab.id), 'brief:578');
    // A status the studio does not know still gets its chip.
    assert.equal((await page.getByTestId('dev-brief-status').textContent()).trim(), 'Quantum review');
  });

  test('deletes a brief only after the confirmation', async () => {
    const page = await openStudio();
    await inStore(page, 'extensionStudio', (studio) => void studio.openDashboard());
    await page.getByTestId('studio-dashboard-delete-575').click();
    assert.match(await page.getByTestId('confirm-message').textContent(), /Are you sure you want to delete "Ready Bundle"\? This cannot be undone\./);
    await page.getByTestId('confirm-close').click();
    await page.getByTestId('confirm-dialog').waitFor({ state: 'detached' });
    assert.equal((await requestsTo(env.sim, '/api/extension-builder/575')).filter((r) => r.method === 'DELETE').length, 0);
    await page.getByTestId('studio-dashboard-delete-575').click();
    await page.getByTestId('confirm-accept').click();
    await page.getByTestId('studio-dashboard-card-575').waitFor({ state: 'detached' });
    assert.equal((await requestsTo(env.sim, '/api/extension-builder/575')).filter((r) => r.method === 'DELETE').length, 1);
  });
});

describe('the brief tab', () => {
  test("a proposal's plan saves from 50 characters, and approving it moves the brief on", async () => {
    const page = await openStudio();
    await openBrief(page, 571);
    assert.match(await page.getByTestId('brief-plan').textContent(), /^Build a van check-in list/);
    await page.getByTestId('brief-plan-edit').click();
    const input = page.getByTestId('brief-plan-input').locator('textarea').first();
    await input.fill('p'.repeat(49));
    assert.equal(await page.getByTestId('brief-plan-save').isDisabled(), true);
    await input.fill('p'.repeat(50));
    await waitFor(async () => !(await page.getByTestId('brief-plan-save').isDisabled()), 'the save enabled');
    await page.getByTestId('brief-plan-save').click();
    await waitFor(async () => (await page.getByTestId('brief-plan').textContent()) === 'p'.repeat(50), 'the saved plan shown');
    const puts = (await requestsTo(env.sim, '/api/extension-builder/571')).filter((r) => r.method === 'PUT');
    assert.equal(puts.length, 1);
    assert.equal(puts[0].body.brief.plan, 'p'.repeat(50));
    assert.equal(puts[0].body.brief.what_it_does, 'Daily van checks.', 'the rest of the brief kept');

    await page.getByTestId('brief-approve').click();
    await page.locator('[data-testid="dev-brief-view"][data-status="approved"]').waitFor();
    assert.match(await page.getByTestId('brief-copy-text').textContent(), /^I approved "Van Check-in" \(brief #571\)\. Go ahead and build it\.$/);
  });

  test('a seven-stage timeline shows the last five until the earlier two are asked for', async () => {
    const page = await openStudio();
    await openBrief(page, 572);
    const entries = page.getByTestId('brief-timeline-entry');
    await waitFor(async () => (await entries.count()) === 5, 'five entries');
    assert.equal((await page.getByTestId('brief-timeline-more').textContent()).trim(), 'Show 2 earlier entries');
    assert.match(await entries.first().textContent(), /^Building\s*The agent started building/);
    await page.getByTestId('brief-timeline-more').click();
    await waitFor(async () => (await entries.count()) === 7, 'seven entries');
    assert.match(await entries.first().textContent(), /^Proposed\s*Proposed by the agent/);
    await page.getByTestId('brief-timeline-collapse').click();
    await waitFor(async () => (await entries.count()) === 5, 'five again');

    // What the agent wrote stays text.
    const listing = page.getByTestId('brief-listing');
    assert.match(await listing.textContent(), /<b>deliveries<\/b>/);
    assert.match(await listing.textContent(), /The day <i>per driver<\/i>/);
    assert.equal(await listing.locator('b, i:not(.v-icon)').count(), 0);
    assert.equal((await page.getByTestId('brief-listing-locales').textContent()).trim(), 'Languages: 3');
    assert.equal(await page.getByTestId('brief-listing-interacts').locator('.v-chip').count(), 4);
  });

  test('a dropped bundle: images refused on the page, then a broken zip, a flagged one and one that passes', async () => {
    const page = await openStudio();
    await openBrief(page, 572);

    const png = Buffer.from('89504e470d0a1a0a', 'hex');
    await drop(page, [
      { name: 'shot-1.png', type: 'image/png', bytes: png },
      { name: 'shot-2.png', type: 'image/png', bytes: png },
    ]);
    await waitFor(async () => (await page.getByTestId('brief-drop-error').textContent()).includes('Only .zip bundles are accepted.'), 'the refusal');
    assert.deepEqual(await uploads(), [], 'nothing sent');

    await drop(page, [{ name: 'bundle.zip', type: 'application/zip', bytes: Buffer.from('not a zip at all') }]);
    await waitFor(async () => (await page.getByTestId('brief-drop-error').textContent()).trim() === 'Could not open the uploaded zip.', "BAD_ZIP's text");
    const sent = (await uploads())[0];
    assert.equal(sent.body.files[0].field, 'bundle');

    const flagged = storedZip({ 'index.js': ENTRY, ...Object.fromEntries(['a', 'b', 'c', 'd', 'e'].map((n) => [n, 'eval("x")'])) });
    await drop(page, [{ name: 'flagged.zip', type: 'application/zip', bytes: flagged }]);
    await waitFor(
      async () =>
        (await page.getByTestId('brief-drop-error').textContent()).trim() ===
        'Security scan flagged the bundle. See the details below. — a · b · c (+2)',
      'the values failure',
    );
    await page.locator('[data-testid="dev-brief-view"][data-status="build_paused"]').waitFor();

    const good = storedZip({ 'index.js': ENTRY, 'manifest.json': '{"version":"2.4.0"}', 'README.md': 'x'.repeat(3000) });
    await drop(page, [{ name: 'good.zip', type: 'application/zip', bytes: good }]);
    await page.getByTestId('brief-drop-success').waitFor();
    assert.match(await page.getByTestId('brief-drop-success').textContent(), /Bundle accepted/);
    assert.equal((await page.getByTestId('brief-drop-detail').textContent()).trim(), `Version 2.4.0 · ${(good.length / 1024).toFixed(1)} KB`);
    await page.locator('[data-testid="dev-brief-view"][data-status="ai_approved"]').waitFor();

    // Picked instead of dropped: the same upload, here of an empty zip.
    await page.getByTestId('brief-drop-input').setInputFiles({ name: 'empty.zip', mimeType: 'application/zip', buffer: storedZip({}) });
    await waitFor(async () => (await page.getByTestId('brief-drop-error').textContent()).trim() === 'The zip contained no usable files.', "EMPTY_ZIP's text");
    assert.equal((await uploads()).length, 4);
  });
});
