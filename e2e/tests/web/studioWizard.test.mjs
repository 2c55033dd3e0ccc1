// The studio's brief wizard in Chromium against the simulator, in the
// workspace's studio tab: a refresh of the brief being edited during the
// autosave wait keeps what was typed, one drop of six files uploads five,
// the publishing terms decide the visibility, and the developer agent's
// "next" saves the brief and moves the wizard on.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = () => user('grace@acme.test');
const BRIEF = 501;
const briefPath = `/api/extension-builder/${BRIEF}`;

async function openWizard(page) {
  await inStore(
    page,
    'tabs',
    (tabs) => void tabs.openTab('native_extension_studio', 'extension_builder', { name: 'Studio' }, { preview: false }),
  );
  await page.getByTestId('studio-workspace').waitFor();
  await inStore(page, 'extensionStudio', (studio, id) => void studio.openWizard(id), BRIEF);
  await page.locator(`[data-testid="studio-wizard"][data-brief="${BRIEF}"]`).waitFor();
  await page.locator('[data-testid="studio-wizard"][data-step="basic_describe"]').waitFor();
}

const puts = async () => (await requestsTo(env.sim, briefPath)).filter((r) => r.method === 'PUT');
const gets = async () => (await requestsTo(env.sim, briefPath)).filter((r) => r.method === 'GET');
const describeField = (page) => page.getByTestId('wizard-what-it-does').locator('textarea').first();

describe('the brief wizard', () => {
  test('a refresh of the same brief during the autosave wait keeps the typed answer, which is then saved', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openWizard(page);
    const before = (await gets()).length;
    const putsBefore = (await puts()).length;
    await describeField(page).fill('Tracks every van and its jobs');
    // the brief refreshed, as a side event of the agent would, inside the 1.5 s wait
    await inStore(page, 'extensionStudio', (studio, id) => studio.fetchBrief(id), BRIEF);
    await waitFor(async () => (await gets()).length > before, 'the brief fetched again');
    assert.equal(await describeField(page).inputValue(), 'Tracks every van and its jobs');
    const saved = await waitFor(async () => (await puts())[putsBefore], 'the autosave');
    assert.equal(saved.body.brief.what_it_does, 'Tracks every van and its jobs');
    assert.equal(saved.body.name, 'Draft Jobs');
    assert.equal(saved.body.data_layer, null);
    assert.equal(await describeField(page).inputValue(), 'Tracks every van and its jobs');
    assert.deepEqual(page.errors, []);
  });

  test('six files dropped at once upload the first five, and the hint says five', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openWizard(page);
    assert.match(await page.getByTestId('wizard-attachments-hint').textContent(), /^Max 5 files, 10 MB each\./);
    const skipped = [];
    page.on('console', (m) => m.type() === 'warning' && m.text().startsWith('Skipped attachment') && skipped.push(m.text()));
    const files = Array.from({ length: 6 }, (_, i) => ({ name: `notes-${i + 1}.txt`, mimeType: 'text/plain', buffer: Buffer.from(`note ${i + 1}`) }));
    await page.getByTestId('wizard-attachments-input').setInputFiles(files);
    const upload = await waitFor(async () => (await requestsTo(env.sim, `${briefPath}/attachments`))[0], 'the upload');
    assert.deepEqual(
      upload.body.files.map((f) => f.filename),
      ['notes-1.txt', 'notes-2.txt', 'notes-3.txt', 'notes-4.txt', 'notes-5.txt'],
    );
    await waitFor(async () => (await page.getByTestId('wizard-attachment').count()) === 5, 'five files listed');
    await waitFor(async () => skipped.length === 1, 'the sixth file logged');
    assert.match(skipped[0], /notes-6\.txt/);
    assert.equal((await requestsTo(env.sim, `${briefPath}/attachments`)).length, 1);
  });

  test('the publishing terms open on "Make Public", stay on an outside click, and decide the visibility', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openWizard(page);
    await page.getByTestId('wizard-step-basic_distribution').click();
    await page.getByTestId('wizard-make-public').click();
    const terms = page.getByTestId('wizard-terms');
    await terms.waitFor();
    const text = await terms.textContent();
    assert.match(text, /Platform Public Extension Terms/);
    assert.match(text, /laws of England and Wales/);
    assert.doesNotMatch(text, /\{\{/);
    await page.mouse.click(5, 5);
    await page.waitForTimeout(300);
    assert.equal(await terms.isVisible(), true);
    await page.getByTestId('wizard-terms-disagree').click();
    await terms.waitFor({ state: 'hidden' });
    assert.equal(await page.getByTestId('wizard-visibility').getAttribute('data-visibility'), 'private');
    await page.getByTestId('wizard-make-public').click();
    await page.getByTestId('wizard-terms-agree').click();
    await page.locator('[data-testid="wizard-visibility"][data-visibility="public"]').waitFor();
    const saved = await waitFor(async () => (await puts()).find((r) => r.body.brief.visibility === 'public'), 'the public brief saved');
    assert.equal(saved.body.brief.visibility, 'public');
    await page.getByTestId('wizard-revert-private').click();
    await page.locator('[data-testid="wizard-visibility"][data-visibility="private"]').waitFor();
  });

  test('a new brief: the name is checked, "Start Building" creates it on the second step, and a draft can be deleted', async () => {
    const page = await openSignedIn(env, acme, grace());
    await inStore(
      page,
      'tabs',
      (tabs) => void tabs.openTab('native_extension_studio', 'extension_builder', { name: 'Studio' }, { preview: false }),
    );
    await page.getByTestId('studio-workspace').waitFor();
    await inStore(page, 'devTabs', (tabs) => void tabs.openTab({ type: 'wizard', title: 'New Extension Brief' }));
    await page.locator('[data-testid="studio-wizard"][data-brief=""]').waitFor();
    assert.equal((await page.getByTestId('wizard-title').textContent()).trim(), 'New Extension Brief');
    await page.getByTestId('wizard-name').locator('input').fill('Van Tracker');
    await waitFor(
      async () => (await page.getByTestId('wizard-name-check').textContent()).trim() === 'Name available (ext_van_tracker)',
      'the name check',
    );
    assert.equal((await requestsTo(env.sim, '/api/extension-builder/check-name')).length, 1);
    await page.getByTestId('wizard-start').click();
    await page.locator('[data-testid="studio-wizard"][data-step="basic_features"]').waitFor();
    const created = (await requestsTo(env.sim, '/api/extension-builder')).find((r) => r.method === 'POST');
    const current = await inStore(page, 'developerExtension', (extensions) => extensions.currentExtensionId);
    assert.deepEqual(created.body, { name: 'Van Tracker', description: null, ...(current === null ? {} : { developer_extension_id: current }) });
    const id = await page.getByTestId('studio-wizard').getAttribute('data-brief');
    assert.match(id, /^\d+$/);
    await page.getByTestId('studio-tab-wizard:' + id).waitFor();

    await page.getByTestId('wizard-delete').click();
    assert.match(await page.getByTestId('wizard-delete-confirm').textContent(), /Are you sure you want to delete "Van Tracker"\? This cannot be undone\./);
    await page.getByTestId('wizard-delete-yes').click();
    await waitFor(async () => (await requestsTo(env.sim, `/api/extension-builder/${id}`)).some((r) => r.method === 'DELETE'), 'the delete');
    await page.getByTestId('studio-wizard').waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('studio-tab-wizard:' + id).count(), 0);
    assert.deepEqual(page.errors, []);
  });

  test('the developer agent\'s "full" reply saves the brief and moves the wizard to the next step', async () => {
    await env.sim.control('POST', '/control/sse/agent', { script: 'full' });
    const page = await openSignedIn(env, acme, grace());
    await openWizard(page);
    await inStore(page, 'developerExtension', (extensions) => extensions.loadExtension(101));
    await waitFor(async () => (await requestsTo(env.sim, '/api/developer/agents')).some((r) => r.method === 'POST'), 'the step agent');
    await describeField(page).fill('Plans the vans');
    const putsBefore = (await puts()).length;
    const input = page.getByTestId('wizard-agent-input').locator('textarea').first();
    await input.fill('Is this step complete?');
    await page.getByTestId('wizard-agent-send').click();
    await page.locator('[data-testid="studio-wizard"][data-step="basic_features"]').waitFor();
    const saved = await waitFor(async () => (await puts())[putsBefore], 'the save before moving on');
    assert.equal(saved.body.brief.what_it_does, 'Plans the vans');
    // the next step has a conversation of its own, and the balance the reply carried shows
    await waitFor(
      async () => (await requestsTo(env.sim, '/api/developer/agents')).filter((r) => r.method === 'POST').length === 2,
      'the agent of the next step',
    );
    await waitFor(async () => (await page.getByTestId('wizard-agent-credit').textContent())?.trim() === '£9.87', 'the balance of the reply');
    assert.equal(await page.getByTestId('wizard-step-of').textContent().then((t) => t.trim()), 'Step 2 of 5');
    assert.deepEqual(page.errors, []);
  });
});
