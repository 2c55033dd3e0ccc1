// The builder's brief wizard against the simulator: the name that gates step
// one, the draft kept after a quiet moment, the sidebar that takes the
// sub-extension with it, the entities left to the AI, the icon, and the finish
// that hands the brief to the planner in order.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { crc32, deflateSync } from 'node:zlib';
import { browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = () => user('grace@acme.test');

async function openWizard({ data = { startWizard: true } } = {}) {
  await env.sim.control('PUT', '/control/builds/engine', { mode: 'step' });
  const page = await openSignedIn(env, acme, grace());
  await inStore(page, 'tabs', (tabs, data) => void tabs.openTab('native_extension_builder', 'list', data, { preview: false }), data);
  return page;
}

const next = (page) => page.getByTestId('wizard-next').locator('xpath=self::button');
const field = (page, id) => page.getByTestId(id).locator('input, textarea').first();
const briefCalls = async () => (await env.sim.control('GET', '/control/requests')).requests.filter((r) => /^\/api\/extension-builder(\/\d+)?$/.test(r.path) && ['POST', 'PUT'].includes(r.method));

async function toStep(page, n) {
  while (Number(await page.getByTestId('wizard-body').getAttribute('data-step')) < n) await page.getByTestId('wizard-next').click();
}

/** Step 8's "Start Build", then the build dialog of the new build. */
async function finish(page) {
  await toStep(page, 8);
  await page.getByTestId('wizard-start').click();
  await page.getByTestId('wizard').waitFor({ state: 'detached' });
  await page.getByTestId('builder-dialog').waitFor();
}

function png(side) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header.set([8, 0, 0, 0, 0], 8);
  const rows = Buffer.alloc((side + 1) * side, 0x80);
  for (let y = 0; y < side; y++) rows[y * (side + 1)] = 0;
  const bytes = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
  return { name: `icon-${side}.png`, mimeType: 'image/png', buffer: bytes };
}

describe('the name and the draft', () => {
  test('one letter keeps "Next" off and saves nothing; two enable it; the draft is saved 1,500 ms after the last key, then updated', async () => {
    const page = await openWizard();
    await page.getByTestId('wizard-step').filter({ hasText: 'Step 1 of 8' }).waitFor();
    await field(page, 'wizard-name').fill('J');
    assert.equal(await next(page).isDisabled(), true);
    await page.waitForTimeout(2500);
    assert.deepEqual(await briefCalls(), []);
    await field(page, 'wizard-name').fill('Jo');
    assert.equal(await next(page).isDisabled(), false);
    await field(page, 'wizard-name').pressSequentially('b');
    const lastKey = Date.now();
    await field(page, 'wizard-name').press('s');
    // Should the machine stall between the keys, "Job" is saved first and "Jobs" updates it.
    const draft = await waitFor(async () => (await briefCalls()).find((c) => c.body.name === 'Jobs'), 'the draft');
    assert.ok(Date.parse(draft.time) - lastKey >= 1450, `saved ${Date.parse(draft.time) - lastKey} ms after the last key`);
    assert.equal(draft.body.brief.wizard_complete, false);
    assert.deepEqual((await briefCalls()).filter((c) => c.method === 'POST').map((c) => c.path), ['/api/extension-builder']);

    await field(page, 'wizard-what').fill('Tracks jobs');
    const saved = await waitFor(async () => (await briefCalls()).find((c) => c.body.brief.what_it_does === 'Tracks jobs'), 'the updated draft');
    // The first id the simulator gives after a reset: the draft made above.
    assert.deepEqual([saved.method, saved.path], ['PUT', '/api/extension-builder/601']);
    assert.equal((await briefCalls()).filter((c) => c.method === 'POST').length, 1);
  });

  test('a draft opened again is filled in without being saved, and finishing it submits that same brief', async () => {
    const page = await openWizard({ data: { openBriefId: 501 } });
    await page.getByTestId('wizard').waitFor();
    assert.equal(await field(page, 'wizard-name').inputValue(), 'Draft Jobs');
    assert.equal(await field(page, 'wizard-what').inputValue(), 'Draft Jobs: keeps track of jobs.');
    await page.waitForTimeout(2500);
    assert.deepEqual(await briefCalls(), []);
    await toStep(page, 3);
    assert.equal(await field(page, 'wizard-entity-0').inputValue(), 'Job');
    await finish(page);
    assert.deepEqual((await briefCalls()).map((c) => [c.method, c.path]), [['PUT', '/api/extension-builder/501']]);
    assert.equal((await requestsTo(env.sim, '/api/extension-builder/501/submit')).length, 1);
  });
});

describe('finishing', () => {
  test('turning the sidebar off takes the sub-extension with it and sends an app extension', async () => {
    const page = await openWizard();
    await field(page, 'wizard-name').fill('Side Jobs');
    await toStep(page, 5);
    await page.getByTestId('wizard-sub').locator('input').check();
    await page.getByTestId('wizard-sidebar').locator('input').uncheck();
    assert.equal(await page.getByTestId('wizard-sub').count(), 0);
    await page.getByTestId('wizard-layout-cards').locator('input').check();
    await toStep(page, 8);
    assert.equal((await page.getByTestId('wizard-review-type').locator('td').textContent()).trim(), 'App Extension');
    await finish(page);
    // Drafts may have gone before; the finished brief is the last one sent.
    const sent = (await briefCalls()).at(-1);
    assert.equal(sent.body.extension_type, 'app_extension');
    assert.deepEqual(
      Object.fromEntries(['show_in_sidebar', 'show_in_native_menu', 'is_sub_extension', 'default_page_type', 'sidebar_icon', 'wizard_complete'].map((k) => [k, sent.body.brief[k]])),
      { show_in_sidebar: false, show_in_native_menu: false, is_sub_extension: false, default_page_type: 'cards', sidebar_icon: 'mdi-puzzle-outline', wizard_complete: true },
    );
    // The new build comes first in the list, and its dialog is the one open.
    const [first] = await inStore(page, 'extensionBuilder', (s) => s.builds.slice(0, 1).map((b) => ({ id: b.id, name: b.name })));
    assert.equal(first.name, 'Side Jobs');
    assert.equal((await requestsTo(env.sim, `/api/extension-builder/${first.id}/submit`)).length, 1);
    await page.getByTestId(`build-row-${first.id}`).waitFor();
  });

  test('leaving the entities to the AI sends none, whatever rows were typed before; "I\'ll choose myself" starts from one empty row', async () => {
    const page = await openWizard();
    await field(page, 'wizard-name').fill('Fleet');
    await toStep(page, 3);
    await field(page, 'wizard-entity-0').fill('Van');
    await page.getByTestId('wizard-entity-add').click();
    await page.getByTestId('wizard-ai-decide').click();
    await page.getByTestId('wizard-ai-decides').filter({ hasText: 'AI will figure this out' }).waitFor();
    await page.getByTestId('wizard-choose-myself').click();
    assert.equal(await field(page, 'wizard-entity-0').inputValue(), '');
    assert.equal(await page.getByTestId('wizard-entity-1').count(), 0);
    await field(page, 'wizard-entity-0').fill('Driver');
    await page.getByTestId('wizard-ai-decide').click();
    await finish(page);
    const last = (await briefCalls()).at(-1);
    assert.deepEqual([last.body.brief.ai_decide_entities, last.body.brief.entities, last.body.brief.wizard_complete], [true, [], true]);
  });

  test('named entities go with their icon, the sidebar flag and the layout', async () => {
    const page = await openWizard();
    await field(page, 'wizard-name').fill('Fleet');
    await toStep(page, 3);
    await field(page, 'wizard-entity-0').fill('Van');
    await page.getByTestId('wizard-entity-add').click();
    await page.getByTestId('wizard-entity-add').click();
    await field(page, 'wizard-entity-2').fill(' Driver ');
    await finish(page);
    const last = (await briefCalls()).at(-1);
    const entity = (name) => ({ name, icon: 'mdi-folder', show_in_explorer: true, show_in_nav: true, default_layout: 'data_table' });
    assert.deepEqual([last.body.brief.ai_decide_entities, last.body.brief.entities], [false, [entity('Van'), entity('Driver')]]);
  });

  test('a refused submit shows the server\'s words and keeps the wizard open with its answers', async () => {
    const page = await openWizard();
    await field(page, 'wizard-name').fill('Refused');
    // The brief is 601 whether a draft or the finish made it: the first id after a reset.
    await env.sim.control('POST', '/control/faults', { method: 'POST', path: '/api/extension-builder/601/submit', status: 500, body: { error: 'The planner is asleep.' }, count: 1 });
    await toStep(page, 8);
    await page.getByTestId('wizard-start').click();
    await page.getByTestId('wizard-error').filter({ hasText: 'The planner is asleep.' }).waitFor();
    assert.equal((await page.getByTestId('wizard-review-name').locator('td').textContent()).trim(), 'Refused');
    await page.getByTestId('wizard-start').click();
    await page.getByTestId('wizard').waitFor({ state: 'detached' });
    assert.equal((await requestsTo(env.sim, '/api/extension-builder/601/submit')).length, 2);
    assert.equal((await briefCalls()).filter((c) => c.method === 'POST').length, 1);
  });
});

describe('the icon', () => {
  test('a PNG too large a side is refused; a 256 × 256 one shows as a picture and is sent after the brief, before the submit', async () => {
    const page = await openWizard();
    await field(page, 'wizard-name').fill('Icons');
    await page.getByTestId('wizard-icon-input').setInputFiles(png(600));
    await page.getByTestId('wizard-icon-error').filter({ hasText: 'Icon must be between 128×128 and 512×512 pixels.' }).waitFor();
    await page.getByTestId('wizard-icon-input').setInputFiles(png(256));
    const src = await page.getByTestId('wizard-icon').getAttribute('src');
    assert.match(src, /^data:image\/png;base64,/);
    assert.equal(await page.getByTestId('wizard-icon-error').count(), 0);
    await finish(page);
    const order = (await env.sim.control('GET', '/control/requests')).requests
      .filter((r) => r.path.startsWith('/api/extension-builder') && r.method === 'POST' && !r.path.endsWith('/bug-fixes'))
      .map((r) => r.path.replace(/\d+/, 'ID'));
    assert.deepEqual(order.slice(0, 3), ['/api/extension-builder', '/api/extension-builder/ID/icon', '/api/extension-builder/ID/submit']);
    const id = await inStore(page, 'extensionBuilder', (s) => s.builds[0].id);
    const [upload] = await requestsTo(env.sim, `/api/extension-builder/${id}/icon`);
    assert.deepEqual(upload.body.files.map((f) => [f.field, f.filename, f.type]), [['icon', 'icon-256.png', 'image/png']]);
  });

  test('"Let AI design it" makes a draft first, asks for the drawing, and a redesign sends its instruction', async () => {
    const page = await openWizard();
    await field(page, 'wizard-name').fill('Drawn');
    await page.getByTestId('wizard-icon-design').click();
    await page.getByTestId('wizard-icon').waitFor();
    await page.getByTestId('wizard-icon-redesign').click();
    await field(page, 'wizard-redesign-text').fill('  bolder lines ');
    await page.getByTestId('wizard-redesign-send').click();
    // One draft, whether the drawing or the quiet moment after typing made it.
    const [draft, ...others] = await briefCalls();
    assert.deepEqual([draft.method, draft.body.name, draft.body.brief.wizard_complete], ['POST', 'Drawn', false]);
    assert.deepEqual(others.map((c) => c.method).filter((m) => m === 'POST'), []);
    const drawings = await waitFor(async () => {
      const asked = (await env.sim.control('GET', '/control/requests')).requests.filter((r) => r.path.endsWith('/generate-icon'));
      return asked.length === 2 && asked;
    }, 'both drawings');
    assert.deepEqual(drawings.map((r) => r.body), [{}, { feedback: 'bolder lines' }]);
    await finish(page);
    // A drawn icon is the server's already: it is not uploaded again.
    assert.equal((await env.sim.control('GET', '/control/requests')).requests.filter((r) => r.path.endsWith('/icon')).length, 0);
  });
});
