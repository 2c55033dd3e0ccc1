// Forms in Chromium against the simulator: the renderer filled in for every
// field type and the rules that stop or let through a submit, the
// submission view's actions, the designer's layouts, publishing, sharing and
// test run over a source PDF, and the PDF field mapper's boxes.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { requestsTo, setUp } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { call, multipart } from '../../../simulator/test-support/helpers.mjs';
import { makePdf } from '../../../simulator/src/fixtures/file-bytes.mjs';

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

async function waitFor(check, ms = 8000, what = 'condition') {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const api = (method, path, body) => call(env.sim, `/api${path}`, { method, body, token: grace.token, base: acme.origin });
const openTab = (page, type, id, data = {}) => inStore(page, 'tabs', (tabs, [type, id, data]) => void tabs.openTab(type, id, data), [type, id, data]);
const posts = async (path) => (await requestsTo(env.sim, path)).filter((r) => r.method === 'POST');
const puts = async (path) => (await requestsTo(env.sim, path)).filter((r) => r.method === 'PUT');

const field = (id, type, extra = {}) => ({ id, type, label: id, required: false, width: 'full', options: [], validation: {}, props: {}, ...extra });
const OPTIONS = [
  { value: 'red', label: 'Red' },
  { value: 'blue', label: 'Blue' },
];

async function template(fields, extra = {}) {
  const made = (await api('POST', '/forms-templates', { name: 'Intake', fields, ...extra })).json.data;
  return made;
}

async function storePdf(id, pages = ['Page one']) {
  const { body, headers } = multipart({ pdf: { filename: 'intake.pdf', type: 'application/pdf', bytes: makePdf(pages) } });
  const answer = await call(env.sim, `/api/forms-templates/${id}/store-pdf`, { method: 'POST', body, headers, token: grace.token, base: acme.origin });
  assert.equal(answer.status, 204);
}

async function designer(page, id) {
  await openTab(page, 'forms_template_item', String(id), { name: 'Intake' });
  const view = page.locator(`[data-testid="form-designer"][data-template="${id}"]`);
  await view.getByTestId('canvas-field').first().waitFor();
  return view;
}

async function testRun(page, view) {
  await view.getByTestId('designer-menu').click();
  await page.getByTestId('menu-preview').click();
  const run = page.getByTestId('test-run');
  await run.getByTestId('form-renderer').waitFor();
  return run;
}

const cell = (scope, id) => scope.locator(`[data-testid="form-field"][data-field="${id}"]`);

async function draw(page, canvas) {
  const box = await canvas.boundingBox();
  await page.mouse.move(box.x + 30, box.y + 100);
  await page.mouse.down();
  for (let i = 1; i <= 10; i++) await page.mouse.move(box.x + 30 + i * 30, box.y + 100 + (i % 2 ? -40 : 20));
  await page.mouse.up();
}

async function lastTestAnswers(count) {
  const sent = await waitFor(async () => {
    const list = await posts('/api/forms-submissions');
    return list.length >= count && list;
  }, 10000, 'the test submission');
  return sent.at(-1).body;
}

describe('renderer', () => {
  test('every field type sends its value', async () => {
    const tpl = await template([
      field('f_text', 'text_field'),
      field('f_area', 'textarea'),
      field('f_num', 'number'),
      field('f_select', 'select', { options: OPTIONS }),
      field('f_auto', 'autocomplete', { options: OPTIONS }),
      field('f_check', 'checkbox'),
      field('f_group', 'checkbox_group', { options: OPTIONS }),
      field('f_radio', 'radio_group', { options: OPTIONS }),
      field('f_switch', 'switch'),
      field('f_date', 'date'),
      field('f_file', 'file_upload'),
      field('f_sign', 'signature'),
      field('f_para', 'paragraph', { props: { content: 'Read this first' } }),
      field('f_div', 'section_divider'),
      field('f_contact', 'contact_picker'),
      field('f_dept', 'department_picker'),
      field('f_user', 'user_picker'),
    ]);
    const page = await openSignedIn(env, acme, grace);
    const view = await designer(page, tpl.id);
    const run = await testRun(page, view);

    await cell(run, 'f_text').locator('input').fill('Ann');
    await cell(run, 'f_area').locator('textarea').first().fill('Two\nlines');
    await cell(run, 'f_num').locator('input').fill('42');
    await cell(run, 'f_select').locator('.v-field').click();
    await page.locator('.v-overlay--active .v-list-item', { hasText: 'Blue' }).click();
    await cell(run, 'f_auto').locator('input').click();
    await page.locator('.v-overlay--active .v-list-item', { hasText: 'Red' }).click();
    await cell(run, 'f_check').locator('input').check();
    await cell(run, 'f_group').locator('[data-value="blue"] input').check();
    await cell(run, 'f_radio').getByLabel('Red').check();
    await cell(run, 'f_switch').locator('input').check();
    await cell(run, 'f_date').getByTestId('date-input').click();
    await page.locator('.v-overlay--active .v-date-picker-month__day:not(.v-date-picker-month__day--adjacent) button', { hasText: /^15$/ }).click();
    await cell(run, 'f_file').locator('input[type="file"]').setInputFiles({ name: 'photo.png', mimeType: 'image/png', buffer: Buffer.from('not really a png') });
    await draw(page, cell(run, 'f_sign').getByTestId('signature-canvas'));
    await cell(run, 'f_sign').getByTestId('signature-draw').click();
    await cell(run, 'f_sign').getByTestId('signature-image').waitFor();
    for (const [id, text, pick] of [
      ['f_contact', 'ac', 'Acme Supplies'],
      ['f_dept', 'sa', 'Sales'],
      ['f_user', 'gr', 'Grace Owner'],
    ]) {
      await cell(run, id).locator('input').fill(text);
      const item = page.locator('.v-overlay--active .v-list-item').filter({ hasText: pick }).first();
      await item.waitFor();
      await item.click();
    }
    assert.equal(await cell(run, 'f_para').innerText(), 'Read this first');
    await run.getByTestId('form-submit').click();
    await run.waitFor({ state: 'detached' });

    const body = await lastTestAnswers(1);
    assert.equal(body.test, true);
    assert.equal(body.template_id, tpl.id);
    const r = body.responses;
    const now = new Date();
    const date = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-15`;
    const expected = [
      ['f_text', 'Ann'],
      ['f_area', 'Two\nlines'],
      ['f_num', 42],
      ['f_select', 'blue'],
      ['f_auto', 'red'],
      ['f_check', true],
      ['f_group', ['blue']],
      ['f_radio', 'red'],
      ['f_switch', true],
      ['f_date', date],
      ['f_contact', '1'],
      ['f_dept', 'dep-2'],
      ['f_user', 12],
    ];
    for (const [id, value] of expected) assert.deepEqual(r[id], value, id);
    assert.equal(r.f_sign.type, 'draw');
    assert.match(r.f_sign.image_data, /^data:image\/png;base64,/);
    assert.ok(!('f_para' in r) && !('f_div' in r));
    // The file went first; the answer is its record.
    const upload = (await posts('/api/files/upload')).at(-1);
    assert.ok(upload, 'the file was uploaded');
    assert.equal(r.f_file.name, 'photo.png');
    assert.equal(r.f_file.mime_type, 'image/png');
    const file = (await api('GET', `/files/${r.f_file.file_id}`)).json.data;
    assert.equal(file.name, 'photo.png');
    const folders = await posts('/api/file-folders/ensure-path');
    assert.equal(folders.at(-1).body.path, 'Forms/Intake');
  });

  test('what stops a submit and what does not', async () => {
    const tpl = await template([
      field('f_group', 'checkbox_group', { required: true, options: OPTIONS }),
      field('f_switch', 'switch', { required: true }),
      field('f_text', 'text_field', { required: true }),
      field('f_num', 'number', { validation: { min: 5 } }),
      field('ext_trades_job_number', 'ext_trades_job_number'),
      field('f_user', 'user_picker'),
      field('f_date', 'date', { required: true }),
    ]);
    const page = await openSignedIn(env, acme, grace);
    const view = await designer(page, tpl.id);
    const run = await testRun(page, view);
    assert.equal(await run.locator('[data-field="ext_trades_job_number"]').count(), 0);

    // A one-character picker search sends nothing.
    const before = (await requestsTo(env.sim, '/api/users/team')).length;
    await cell(run, 'f_user').locator('input').fill('g');
    await page.waitForTimeout(700);
    assert.equal((await requestsTo(env.sim, '/api/users/team')).length, before);

    // Ticking and unticking leaves an empty list.
    const blue = cell(run, 'f_group').locator('[data-value="blue"] input');
    await blue.check();
    await blue.uncheck();

    await run.getByTestId('form-submit').click();
    await waitFor(async () => (await cell(run, 'f_text').getAttribute('data-invalid')) === 'true', 4000, 'the text field marked');
    assert.equal(await cell(run, 'f_group').getAttribute('data-invalid'), null);
    assert.equal(await cell(run, 'f_switch').getAttribute('data-invalid'), null);
    assert.equal((await posts('/api/forms-submissions')).length, 0);
    // Only the date field shows its message; the others are marked without one.
    assert.equal(await cell(run, 'f_date').getByTestId('form-field-message').innerText(), 'This field is required');
    assert.equal(await cell(run, 'f_text').getByText('This field is required').count(), 0);
    await cell(run, 'f_date').getByTestId('date-input').click();
    await page.locator('.v-overlay--active .v-date-picker-month__day:not(.v-date-picker-month__day--adjacent) button', { hasText: /^15$/ }).click();

    await cell(run, 'f_text').locator('input').fill('x');
    await cell(run, 'f_num').locator('input').fill('4');
    await run.getByTestId('form-submit').click();
    await waitFor(async () => (await cell(run, 'f_num').getAttribute('data-invalid')) === 'true', 4000, 'the number refused');
    assert.equal((await posts('/api/forms-submissions')).length, 0);

    await cell(run, 'f_num').locator('input').fill('');
    await run.getByTestId('form-submit').click();
    const body = await lastTestAnswers(1);
    const now = new Date();
    const date = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-15`;
    assert.deepEqual(body.responses, { f_group: [], f_switch: false, f_text: 'x', f_num: null, ext_trades_job_number: null, f_user: null, f_date: date });
  });

  test('a failed picker search keeps the last hits; a drawn signature cleared again sends nothing', async () => {
    const tpl = await template([field('f_user', 'user_picker'), field('f_sign', 'signature')]);
    const page = await openSignedIn(env, acme, grace);
    const view = await designer(page, tpl.id);
    const run = await testRun(page, view);
    const input = cell(run, 'f_user').locator('input');
    const items = page.locator('.v-overlay--active .v-list-item');
    await input.fill('gr');
    await items.filter({ hasText: 'Grace Owner' }).waitFor();
    assert.deepEqual((await requestsTo(env.sim, '/api/users/team')).map((r) => r.query), ['?search=gr&limit=20']);
    await env.sim.control('POST', '/control/faults', { method: 'GET', path: '/api/users/team', status: 500, count: 1 });
    const before = (await requestsTo(env.sim, '/api/users/team')).length;
    await input.fill('ada');
    await waitFor(async () => (await requestsTo(env.sim, '/api/users/team')).length > before, 6000, 'the failed search');
    assert.deepEqual(await items.allInnerTexts(), ['Grace Owner']);
    await page.keyboard.press('Escape');

    const pad = cell(run, 'f_sign');
    const canvas = pad.getByTestId('signature-canvas');
    assert.deepEqual([await canvas.getAttribute('width'), await canvas.getAttribute('height')], ['400', '150']);
    await draw(page, canvas);
    await pad.getByTestId('signature-draw').click();
    await pad.getByTestId('signature-image').waitFor();
    await pad.getByTestId('signature-clear').click();
    await pad.getByTestId('signature-canvas').waitFor();
    assert.equal(await pad.getByTestId('signature-draw').isDisabled(), true);
    await run.getByTestId('form-submit').click();
    const body = await lastTestAnswers(1);
    assert.equal(body.responses.f_sign, null);
  });
});

describe('lists', () => {
  test('New Form makes an untitled form with one field and opens it; a delete asks first', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'native_forms_templates', 'list');
    const list = page.getByTestId('forms-templates');
    await list.locator('[data-testid="forms-row"][data-template="ft-1"]').waitFor();
    await list.getByTestId('forms-new').click();
    const made = await waitFor(async () => (await posts('/api/forms-templates'))[0], 6000, 'the new form');
    assert.deepEqual(made.body, { name: 'Untitled Form', fields: [{ type: 'text_field', label: 'Field 1' }] });
    const designerView = page.locator('[data-testid="form-designer"][data-template]').last();
    await designerView.getByTestId('canvas-field').waitFor();
    assert.equal(await designerView.getByTestId('designer-name').locator('input').inputValue(), 'Untitled Form');
    assert.ok((await requestsTo(env.sim, '/api/init/refresh/forms')).length >= 1);

    await openTab(page, 'native_forms_templates', 'list');
    await list.locator('[data-testid="forms-row"][data-template="ft-1"] [data-testid="forms-row-delete"]').click();
    await page.getByTestId('confirm-ok').click();
    await list.locator('[data-testid="forms-row"][data-template="ft-1"]').waitFor({ state: 'detached' });
    assert.equal((await api('GET', '/forms-templates/ft-1')).status, 404);
  });

  test('the lists follow changes made elsewhere, search on the server and filter by status in the page', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'native_forms_templates', 'list');
    const list = page.getByTestId('forms-templates');
    await list.locator('[data-testid="forms-row"][data-template="ft-1"]').waitFor();
    const made = await template([field('a', 'text_field')], { name: 'Boiler check' });
    const row = list.locator(`[data-testid="forms-row"][data-template="${made.id}"]`);
    await row.waitFor();
    assert.match(await row.innerText(), /FRM-\d+ · 1 fields · 0 submissions/);
    await list.getByTestId('forms-status').getByText('Draft').click();
    await list.locator('[data-testid="forms-row"][data-template="ft-1"]').waitFor({ state: 'detached' });
    assert.equal(await row.count(), 1);
    await list.getByTestId('forms-search').locator('input').fill('boiler');
    await waitFor(async () => (await requestsTo(env.sim, '/api/forms-templates')).some((r) => r.query === '?search=boiler'), 6000, 'the search sent');

    await openTab(page, 'native_forms_submissions', 'submissions');
    const subs = page.getByTestId('forms-submissions');
    await subs.locator('[data-testid="submissions-row"][data-submission="fs-1"]').waitFor();
    const sub = (await api('POST', '/forms-submissions', { template_id: 'ft-1', responses: {} })).json.data;
    const subRow = subs.locator(`[data-testid="submissions-row"][data-submission="${sub.id}"]`);
    await subRow.waitFor();
    assert.match(await subRow.innerText(), /Site inspection\s+SUB-\d+ · Grace Owner · /);
    await api('POST', `/forms-submissions/${sub.id}/lock`);
    await waitFor(async () => (await subRow.getByTestId('submissions-row-status').textContent()).trim() === 'Locked', 6000, 'the lock heard');
    await subs.getByTestId('submissions-status').getByText('Locked').click();
    await subs.locator('[data-testid="submissions-row"][data-submission="fs-1"]').waitFor({ state: 'detached' });
    assert.equal(await subRow.count(), 1);
  });
});

describe('submissions', () => {
  test('lock on a finalised submission without a lock time, no Finalize once finalised, Export PDF shown', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'native_forms_submissions', 'submissions');
    await page.locator('[data-testid="submissions-row"][data-submission="fs-1"]').click();
    const view = page.getByTestId('form-submission');
    await view.getByTestId('submission-finalize').waitFor();
    await view.getByTestId('submission-finalize').click();
    await waitFor(async () => (await view.getAttribute('data-status')) === 'finalized', 6000, 'finalised');
    assert.equal(await view.getByTestId('submission-finalize').count(), 0);
    assert.equal(await view.getByTestId('submission-lock').count(), 1);
    assert.equal(await view.getByTestId('form-submit').count(), 0);
    await view.getByTestId('submission-lock').click();
    await waitFor(async () => (await view.getByTestId('submission-lock').count()) === 0, 6000, 'the lock gone');

    await view.getByTestId('submission-export').click();
    const dialog = page.getByTestId('forms-pdf-dialog');
    await waitFor(async () => Number(await dialog.getByTestId('pdf-pages').getAttribute('data-pages')) === 1, 8000, 'the PDF drawn');
    const download = page.waitForEvent('download');
    await dialog.getByTestId('forms-pdf-download').click();
    assert.equal((await download).suggestedFilename(), 'SUB-0001.pdf');
  });

  test('a finalised submission is read-only: a stored file opens its tab, and a signature shows only from PNG or JPEG data', async () => {
    const tpl = await template([field('f_file', 'file_upload', { label: 'Plan' }), field('f_sign', 'signature'), field('f_odd', 'signature')]);
    const { body, headers } = multipart({ file: { filename: 'plan.pdf', type: 'application/pdf', bytes: makePdf(['Plan']) } });
    const file = (await call(env.sim, '/api/files/upload', { method: 'POST', body, headers, token: grace.token, base: acme.origin })).json.data;
    const png = 'data:image/png;base64,iVBORw0KGgo=';
    const sub = (
      await api('POST', '/forms-submissions', {
        template_id: tpl.id,
        responses: {
          f_file: { file_id: file.id, name: 'plan.pdf', size: file.size, mime_type: 'application/pdf' },
          f_sign: { type: 'draw', image_data: png },
          f_odd: { type: 'draw', image_data: 'data:image/svg+xml;base64,PHN2Zz4=' },
        },
      })
    ).json.data;
    await api('POST', `/forms-submissions/${sub.id}/finalize`);
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'forms_submission_item', sub.id);
    const view = page.getByTestId('form-submission');
    await view.getByText('This submission has been finalized.').waitFor();
    assert.equal(await cell(view, 'f_sign').getByTestId('signature-image').getAttribute('src'), png);
    assert.equal(await cell(view, 'f_odd').getByTestId('signature-image').count(), 0);
    assert.equal(await cell(view, 'f_odd').getByTestId('signature-empty').innerText(), 'Sign here');
    assert.equal(await view.getByTestId('form-submit').count(), 0);
    await cell(view, 'f_file').getByTestId('form-file-link').click();
    await waitFor(async () => {
      const active = await inStore(page, 'tabs', (tabs) => [tabs.activeTab?.type, tabs.activeTab?.resource_id]);
      return active[0] === 'file' && active[1] === String(file.id);
    }, 6000, 'the file tab');
  });

  test('an editable submission saves changed answers', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'forms_submission_item', 'fs-1');
    const view = page.getByTestId('form-submission');
    await cell(view, 'field_site0001').locator('input').fill('South gate');
    await view.getByTestId('form-submit').click();
    const saved = await waitFor(async () => (await puts('/api/forms-submissions/fs-1'))[0], 6000, 'the save');
    assert.equal(saved.body.responses.field_site0001, 'South gate');

    // Locked: read-only with its notice until unlocked.
    await view.getByTestId('submission-lock').click();
    await view.getByText('This submission is locked and cannot be edited.').waitFor();
    assert.equal(await view.getAttribute('data-status'), 'locked');
    assert.equal(await view.getByTestId('form-submit').count(), 0);
    assert.equal(await cell(view, 'field_site0001').locator('input').getAttribute('readonly'), '');
    await view.getByTestId('submission-unlock').click();
    await view.getByTestId('form-submit').waitFor();
    assert.equal(await view.getByTestId('submission-unlock').count(), 0);
    assert.equal(await cell(view, 'field_site0001').locator('input').inputValue(), 'South gate');
  });
});

describe('designer', () => {
  test('three columns make fields a third but paragraphs and dividers full; a new field is a third', async () => {
    const tpl = await template([field('a', 'text_field'), field('p', 'paragraph'), field('d', 'section_divider')]);
    const page = await openSignedIn(env, acme, grace);
    const view = await designer(page, tpl.id);
    await view.getByTestId('layout-3').click();
    await view.locator('[data-testid="palette-item"][data-type="number"]').click();
    await page.getByTestId('fs-save').click();
    const widths = await view.getByTestId('canvas-field').evaluateAll((els) => els.map((e) => [e.dataset.type, e.dataset.width]));
    assert.deepEqual(widths, [
      ['text_field', 'third'],
      ['paragraph', 'full'],
      ['section_divider', 'full'],
      ['number', 'third'],
    ]);
    const saved = await waitFor(async () => (await puts(`/api/forms-templates/${tpl.id}`)).at(-1), 6000, 'the autosave');
    assert.equal(saved.body.settings.column_layout, '3');
    assert.deepEqual(
      saved.body.fields.map((f) => f.width),
      ['third', 'full', 'full', 'third'],
    );
    // The renderer lays them out so: a third of the row less its share of the 12-pixel gaps
    // (layout widths, since the dialog's opening transition scales what a bounding box reports).
    const run = await testRun(page, view);
    const row = await run.locator('.form-row').evaluate((el) => el.offsetWidth);
    const widthOf = (type) => run.locator(`[data-testid="form-field"][data-type="${type}"]`).first().evaluate((el) => el.offsetWidth);
    const third = await widthOf('text_field');
    assert.ok(Math.abs(third - (row / 3 - 8)) < 1.5, `a third: ${third} of ${row}`);
    assert.ok(Math.abs((await widthOf('paragraph')) - row) < 1.5, 'full');
  });

  test('the canvas previews options up to three, a signature placeholder and module field names', async () => {
    const four = [1, 2, 3, 4].map((n) => ({ value: `o${n}`, label: `Choice ${n}` }));
    const tpl = await template([
      field('g', 'checkbox_group', { options: four, required: true, label: 'Pick' }),
      field('s', 'signature', { label: 'Sign' }),
      field('ext_trades_job_number', 'ext_trades_job_number'),
    ]);
    const page = await openSignedIn(env, acme, grace);
    const view = await designer(page, tpl.id);
    const card = (id) => view.locator(`[data-testid="canvas-field"][data-field="${id}"]`);
    assert.match(await card('g').innerText(), /Checkbox Group[\s\S]*Pick \*[\s\S]*Choice 1[\s\S]*Choice 2[\s\S]*Choice 3/);
    assert.equal(await card('g').getByText('Choice 4').count(), 0);
    assert.match(await card('s').innerText(), /Sign here/);
    assert.equal(await card('s').locator('canvas').count(), 0);
    assert.match(await card('ext_trades_job_number').innerText(), /^Job Number/);
  });

  test('publish opens the share dialog; Send Code stamps its time; Duplicate opens the copy', async () => {
    const tpl = await template([field('a', 'text_field')]);
    const page = await openSignedIn(env, acme, grace);
    const view = await designer(page, tpl.id);
    await view.getByTestId('designer-publish').click();
    const share = page.getByTestId('share-dialog');
    await share.waitFor();
    assert.equal(await view.getByTestId('designer-status').innerText(), 'Published');
    const link = await share.getByTestId('share-link').locator('input').inputValue();
    assert.match(link, /\/forms\/pt-/);
    await env.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: env.origin });
    const copyText = async () => (await share.getByTestId('share-copy').textContent()).trim();
    await share.getByTestId('share-copy').click();
    await waitFor(async () => (await copyText()) === 'Copied!', 4000, 'the copied mark');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
    await waitFor(async () => (await copyText()) === 'Copy Link', 6000, 'the mark gone');
    await share.getByTestId('share-private').locator('input').check();
    assert.equal(await share.getByTestId('share-none').innerText(), 'No recipients added yet. Add email addresses to send access codes.');
    for (const bad of ['a b@x.test', 'a@@x.test']) {
      await share.getByTestId('share-email').locator('input').fill(bad);
      assert.equal(await share.getByTestId('share-add').isDisabled(), true, bad);
    }
    await share.getByTestId('share-email').locator('input').fill('ann@example.com');
    await share.getByTestId('share-add').click();
    await share.getByTestId('share-send').click();
    await share.getByTestId('share-sent').waitFor();
    assert.equal((await share.getByTestId('share-send').innerText()).toLowerCase(), 'resend');
    const { messages } = await env.sim.control('GET', '/control/outbox?workspace=acme');
    assert.ok(messages.some((m) => m.kind === 'form_access_code' && m.to === 'ann@example.com'));
    // A second address, removed again before the save.
    await share.getByTestId('share-email').locator('input').fill('bob@example.com');
    await share.getByTestId('share-add').click();
    await share.locator('[data-testid="share-recipient"][data-email="bob@example.com"] .mdi-close').click();
    await share.locator('[data-testid="share-recipient"][data-email="bob@example.com"]').waitFor({ state: 'detached' });
    await share.getByTestId('share-save').click();
    await share.waitFor({ state: 'detached' });
    const stored = (await api('GET', `/forms-templates/${tpl.id}`)).json.data;
    assert.equal(stored.access_type, 'private');
    assert.deepEqual(stored.access_recipients.map((r) => r.email), ['ann@example.com']);
    assert.ok(stored.access_recipients[0].sent_at);
    // Once published the button opens the dialog at once, on the stored access.
    assert.equal((await view.getByTestId('designer-publish').textContent()).trim(), 'Publish settings');
    await view.getByTestId('designer-publish').click();
    await share.getByTestId('share-recipient').waitFor();
    assert.equal(await share.getByTestId('share-private').locator('input').isChecked(), true);
    assert.equal((await posts(`/api/forms-templates/${tpl.id}/publish`)).length, 1);
    await page.keyboard.press('Escape');
    await share.waitFor({ state: 'detached' });

    await view.getByTestId('designer-menu').click();
    await page.getByTestId('menu-duplicate').click();
    const copy = await waitFor(async () => (await api('GET', '/forms-templates?search=Copy')).json.data[0], 6000, 'the copy');
    await page.locator(`[data-testid="form-designer"][data-template="${copy.id}"]`).waitFor();
  });

  test('the generator replaces the fields, keeps them when it answers none, and sends on Control+Enter', async () => {
    const tpl = await template([field('a', 'text_field')]);
    const page = await openSignedIn(env, acme, grace);
    const view = await designer(page, tpl.id);
    const types = () => view.getByTestId('canvas-field').evaluateAll((els) => els.map((e) => e.dataset.field));
    const prompt = view.getByTestId('designer-prompt').locator('textarea').first();
    await prompt.fill('Holiday wishes');
    await prompt.press('Control+Enter');
    await waitFor(async () => (await view.getByTestId('designer-name').locator('input').inputValue()) === 'Holiday wishes Form', 6000, 'the name');
    assert.deepEqual(await types(), ['a']);
    assert.equal(await prompt.inputValue(), '');
    const first = (await posts('/api/forms-ai/generate'))[0].body;
    assert.deepEqual(first.existing_fields.map((f) => f.id), ['a']);

    await prompt.fill('Visitor name and email');
    await view.getByTestId('designer-generate').click();
    await waitFor(async () => (await types()).length === 2 && !(await types()).includes('a'), 6000, 'the generated fields');
    const saved = await waitFor(
      async () => (await puts(`/api/forms-templates/${tpl.id}`)).find((p) => p.body.fields.length === 2),
      6000,
      'the generated form saved',
    );
    assert.equal(saved.body.name, 'Visitor name and Form');
    assert.equal(saved.body.description, 'Generated from: Visitor name and email');
  });

  test('a failed generation shows the server\'s words and keeps the form; the palette resizes between 160 and 400 pixels', async () => {
    const tpl = await template([field('a', 'text_field')]);
    const page = await openSignedIn(env, acme, grace);
    const view = await designer(page, tpl.id);
    await env.sim.control('POST', '/control/faults', { method: 'POST', path: '/api/forms-ai/generate', status: 503, body: { message: 'The model is busy.' }, count: 1 });
    const prompt = view.getByTestId('designer-prompt').locator('textarea').first();
    await prompt.fill('Visitor name');
    await view.getByTestId('designer-generate').click();
    assert.equal(await view.getByTestId('designer-generate-error').innerText(), 'The model is busy.');
    assert.equal(await prompt.inputValue(), 'Visitor name');
    assert.deepEqual(await view.getByTestId('canvas-field').evaluateAll((els) => els.map((e) => e.dataset.field)), ['a']);

    const palette = view.getByTestId('designer-palette');
    const widthAfter = async (dx) => {
      const at = await view.getByTestId('palette-grip').boundingBox();
      await page.mouse.move(at.x + at.width / 2, at.y + 20);
      await page.mouse.down();
      await page.mouse.move(at.x + at.width / 2 + dx, at.y + 20, { steps: 4 });
      await page.mouse.up();
      return Math.round((await palette.boundingBox()).width);
    };
    assert.equal(Math.round((await palette.boundingBox()).width), 220);
    assert.equal(await widthAfter(50), 270);
    assert.equal(await widthAfter(600), 400);
    assert.equal(await widthAfter(-600), 160);
  });

  test('an edit made just before the tab closes is still saved, and a nameless form is "Untitled Form"', async () => {
    const tpl = await template([field('a', 'text_field')]);
    const page = await openSignedIn(env, acme, grace);
    const view = await designer(page, tpl.id);
    await view.getByTestId('designer-name').locator('input').fill('');
    await inStore(page, 'tabs', (tabs) => tabs.closeTab(tabs.activeTab.id));
    const saved = await waitFor(async () => (await puts(`/api/forms-templates/${tpl.id}`)).at(-1), 6000, 'the flushed save');
    assert.equal(saved.body.name, 'Untitled Form');
  });

  test('a new form is posted on its first save, its tab takes the id, and each save refreshes the forms index', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'forms_template_item', 'new', { name: 'New form' });
    const view = page.getByTestId('form-designer');
    await view.getByTestId('designer-name').locator('input').fill('Visitor log');
    await view.locator('[data-testid="palette-item"][data-type="text_field"]').click();
    await page.getByTestId('fs-save').click();
    const refreshes = async () => (await requestsTo(env.sim, '/api/init/refresh/forms')).length;
    const before = await refreshes();
    await view.getByTestId('designer-publish').click();
    await page.getByTestId('share-dialog').waitFor();
    const made = (await posts('/api/forms-templates'))[0];
    assert.deepEqual(Object.keys(made.body).sort(), ['description', 'fields', 'name', 'settings', 'source_type']);
    assert.equal(made.body.name, 'Visitor log');
    assert.deepEqual(made.body.fields.map((f) => f.type), ['text_field']);
    const id = await inStore(page, 'tabs', (tabs) => tabs.activeTab.resource_id);
    assert.match(id, /^ft-\d+$/);
    assert.equal(await view.getAttribute('data-template'), id);
    assert.equal((await api('GET', `/forms-templates/${id}`)).json.data.status, 'published');
    await waitFor(async () => (await refreshes()) > before, 6000, 'the index refreshed after the post');
    await page.getByTestId('share-save').click();

    // Saved from now on by the autosave, with its own refresh.
    const posted = await refreshes();
    await view.getByTestId('designer-name').locator('input').fill('Visitor book');
    await waitFor(async () => (await puts(`/api/forms-templates/${id}`)).some((p) => p.body.name === 'Visitor book'), 6000, 'the autosave');
    await waitFor(async () => (await refreshes()) > posted, 6000, 'the index refreshed after the put');
    assert.equal((await posts('/api/forms-templates')).length, 1);
  });

  test('server, tool and module bindings are stored in the settings; an invalid "Max submissions" counts as 1', async () => {
    const tpl = await template([field('a', 'text_field')]);
    const page = await openSignedIn(env, acme, grace);
    const view = await designer(page, tpl.id);
    // The settings of the newest save since `since` saves that passes `check`.
    const saves = async () => (await puts(`/api/forms-templates/${tpl.id}`)).map((p) => p.body.settings);
    const lastSettings = (check, what, since = 0) =>
      waitFor(async () => (await saves()).slice(since).findLast(check), 8000, what);
    const choose = async (testId, text) => {
      await view.getByTestId(testId).locator('.v-field').click();
      await page.locator('.v-overlay--active .v-list-item', { hasText: text }).first().click();
    };
    await choose('designer-mcp-server', 'Fixture Shop');
    await choose('designer-mcp-tool', 'create_order');
    let settings = await lastSettings((st) => st.mcp_tool_name === 'create_order', 'the tool saved');
    assert.deepEqual(settings.mcp_actions, [{ server_id: 'mcp-1', tool_name: 'create_order', parameters: {} }]);
    // Another server drops the tool and its action.
    await choose('designer-mcp-server', 'Web Search');
    settings = await lastSettings((st) => st.mcp_server_id === 'mcp-2', 'the other server saved');
    assert.deepEqual([settings.mcp_tool_name, settings.mcp_actions], [null, []]);

    const trades = view.locator('[data-testid="designer-module"][data-module="ext_trades"]');
    await trades.locator('input[type="checkbox"]').check();
    await trades.locator('.v-select', { hasText: 'Entity' }).locator('.v-field').click();
    await page.locator('.v-overlay--active .v-list-item', { hasText: 'Job' }).click();
    await trades.locator('.v-select', { hasText: 'Job type' }).locator('.v-field').click();
    await page.locator('.v-overlay--active .v-list-item', { hasText: 'Repair' }).click();
    await page.keyboard.press('Escape');
    const max = trades.getByTestId('designer-max-submissions').locator('input');
    await max.fill('3');
    settings = await lastSettings((st) => st.extension_bindings?.[0]?.max_submissions === 3, 'the binding saved');
    assert.deepEqual(settings.extension_bindings, [{ extension_id: 'ext_trades', entity_type: 'job', conditions: { job_type: ['repair'] }, max_submissions: 3 }]);
    const since = (await saves()).length;
    await max.fill('0');
    settings = await lastSettings((st) => st.extension_bindings?.[0]?.max_submissions !== 3, 'the invalid count saved', since);
    assert.equal(settings.extension_bindings[0].max_submissions, 1);
    // A module without conditions is bound without the extra controls.
    const workshop = view.locator('[data-testid="designer-module"][data-module="ext_workshop"]');
    await workshop.locator('input[type="checkbox"]').check();
    assert.equal(await workshop.getByTestId('designer-max-submissions').count(), 0);
    await lastSettings((st) => st.extension_bindings?.length === 2, 'both bindings saved');
    const both = (await saves()).length;
    await trades.locator('input[type="checkbox"]').uncheck();
    settings = await lastSettings((st) => st.extension_bindings?.length === 1, 'the unticked binding gone', both);
    assert.deepEqual(settings.extension_bindings.map((b) => b.extension_id), ['ext_workshop']);
  });

  test('palette drags add fields where they drop, canvas drags reorder, and the settings dialog edits the field', async () => {
    const tpl = await template([field('a', 'text_field'), field('b', 'text_field')]);
    const page = await openSignedIn(env, acme, grace);
    const view = await designer(page, tpl.id);
    const order = () => view.getByTestId('canvas-field').evaluateAll((els) => els.map((e) => e.dataset.type + ':' + e.dataset.field));
    // Dropped on the second field: the new one takes its place.
    await view.locator('[data-testid="palette-item"][data-type="radio_group"]').dragTo(view.locator('[data-testid="canvas-field"][data-field="b"]'));
    const dialog = page.getByTestId('field-settings');
    await dialog.waitFor();
    await dialog.getByTestId('fs-label').locator('input').fill('Size');
    await dialog.getByTestId('fs-add-option').click();
    await dialog.getByTestId('fs-required').locator('input').check();
    await dialog.getByTestId('fs-save').click();
    await dialog.waitFor({ state: 'detached' });
    const types = (await order()).map((e) => e.split(':')[0]);
    assert.deepEqual(types, ['text_field', 'radio_group', 'text_field']);
    const added = (await order())[1].split(':')[1];
    assert.match(added, /^field_[0-9a-z]{8}$/);
    // The last field dragged onto the first moves to the front.
    await view.locator('[data-testid="canvas-field"][data-field="b"]').dragTo(view.locator('[data-testid="canvas-field"][data-field="a"]'));
    await waitFor(async () => (await order())[0] === 'text_field:b', 4000, 'the field moved');
    assert.deepEqual(await order(), ['text_field:b', 'text_field:a', `radio_group:${added}`]);

    // A number field: its limits are stored as numbers, an emptied one as null.
    await view.locator('[data-testid="palette-item"][data-type="number"]').click();
    await dialog.getByTestId('fs-min').locator('input').fill('5');
    await dialog.getByTestId('fs-save').click();
    const saved = await waitFor(
      async () => (await puts(`/api/forms-templates/${tpl.id}`)).findLast((p) => p.body.fields.length === 4 && p.body.fields[3].validation?.min === 5),
      8000,
      'the fields saved',
    );
    const [b, a, radio, number] = saved.body.fields;
    assert.deepEqual([b.id, a.id], ['b', 'a']);
    assert.deepEqual(
      [radio.label, radio.required, radio.order, radio.options],
      ['Size', true, 2, [{ value: 'option_1', label: 'Option 1' }, { value: 'option_2', label: 'Option 2' }]],
    );
    assert.deepEqual([number.type, number.label, number.order, number.validation], ['number', 'Number', 3, { min: 5 }]);
    assert.equal(await view.locator(`[data-testid="canvas-field"][data-field="${added}"]`).getByText('Size *').count(), 1);
    await view.locator(`[data-testid="canvas-field"][data-field="${number.id}"]`).click();
    await dialog.getByTestId('fs-remove').click();
    await view.locator(`[data-testid="canvas-field"][data-field="${number.id}"]`).waitFor({ state: 'detached' });
  });

  test('a source PDF is uploaded, replaced and cleared from the side panel', async () => {
    const tpl = await template([field('a', 'text_field')]);
    const page = await openSignedIn(env, acme, grace);
    const view = await designer(page, tpl.id);
    const input = view.getByTestId('designer-pdf-input');
    const button = async () => (await view.getByTestId('designer-pdf-upload').textContent()).trim();
    assert.equal(await button(), 'Upload PDF');
    await input.setInputFiles({ name: 'intake.pdf', mimeType: 'application/pdf', buffer: Buffer.from(makePdf(['One', 'Two'])) });
    await waitFor(async () => (await view.getByTestId('designer-pdf-name').count()) === 1, 8000, 'the PDF name');
    assert.equal(await view.getByTestId('designer-pdf-name').innerText(), 'intake.pdf');
    assert.equal(await button(), 'Replace PDF');
    assert.equal(await view.getByTestId('designer-map').count(), 1);
    assert.equal((await api('GET', `/forms-templates/${tpl.id}`)).json.data.source_pdf_pages, 2);

    await input.setInputFiles({ name: 'second.pdf', mimeType: 'application/pdf', buffer: Buffer.from(makePdf(['Only'])) });
    await waitFor(async () => (await view.getByTestId('designer-pdf-name').innerText()) === 'second.pdf', 8000, 'the replaced PDF');
    assert.equal((await api('GET', `/forms-templates/${tpl.id}`)).json.data.source_pdf_pages, 1);
    assert.equal((await posts(`/api/forms-templates/${tpl.id}/store-pdf`)).length, 2);

    await view.getByTestId('designer-pdf-clear').click();
    await view.getByTestId('designer-pdf-name').waitFor({ state: 'detached' });
    assert.equal(await view.getByTestId('designer-map').count(), 0);
    const reset = (await puts(`/api/forms-templates/${tpl.id}`)).find((p) => 'source_pdf_path' in p.body);
    assert.deepEqual(reset.body, { source_pdf_path: null, source_pdf_pages: null, source_type: 'designed', field_coordinates: null });
    assert.equal((await api('GET', `/forms-templates/${tpl.id}/pdf-preview`)).status, 404);
  });

  test('the recent submissions, archive, the submissions tab and delete from the menu', async () => {
    await api('POST', '/forms-submissions', { template_id: 'ft-1', responses: { field_site0001: '', field_safe0002: false } });
    const page = await openSignedIn(env, acme, grace);
    const view = await designer(page, 'ft-1');
    await view.getByTestId('designer-submissions').click();
    const recent = view.getByTestId('designer-submission-list');
    const panels = recent.locator('.v-expansion-panel');
    await waitFor(async () => (await panels.count()) === 2, 6000, 'the recent submissions');
    const asked = (await requestsTo(env.sim, '/api/forms-submissions')).find((r) => r.query.includes('limit=50'));
    assert.equal(asked.query, '?template_id=ft-1&limit=50');
    const rows = async (panel) => {
      await panel.locator('.v-expansion-panel-title').click();
      const table = panel.locator('tbody');
      await table.waitFor();
      return table.locator('tr').evaluateAll((trs) => trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent.trim())));
    };
    const first = panels.filter({ hasText: 'SUB-0001' });
    assert.deepEqual(await rows(first), [
      ['Site', 'North yard'],
      ['Safe to enter', '✓ Yes'],
    ]);
    assert.deepEqual(await rows(panels.filter({ hasNotText: 'SUB-0001' })), [
      ['Site', '—'],
      ['Safe to enter', '✗ No'],
    ]);

    await view.getByTestId('designer-menu').click();
    await page.getByTestId('menu-archive').click();
    await waitFor(async () => (await view.getByTestId('designer-status').innerText()) === 'Archived', 6000, 'archived');
    await view.getByTestId('designer-menu').click();
    await page.getByTestId('menu-submissions').waitFor();
    assert.equal(await page.getByTestId('menu-archive').count(), 0);
    await page.getByTestId('menu-submissions').click();
    await page.getByTestId('forms-submissions').waitFor();

    await openTab(page, 'forms_template_item', 'ft-1', { name: 'Site inspection' });
    await view.getByTestId('designer-menu').click();
    await page.getByTestId('menu-delete').click();
    await page.getByTestId('confirm-ok').click();
    await page.getByTestId('forms-templates').waitFor();
    assert.equal((await api('GET', '/forms-templates/ft-1')).status, 404);
    assert.ok((await requestsTo(env.sim, '/api/init/refresh/forms')).length >= 1);
  });

  test('an edit made while a save is still running is saved after it', async () => {
    const tpl = await template([field('a', 'text_field')]);
    const page = await openSignedIn(env, acme, grace);
    const view = await designer(page, tpl.id);
    await env.sim.control('POST', '/control/faults', { method: 'PUT', path: `/api/forms-templates/${tpl.id}`, delayMs: 6000, count: 1 });
    const name = view.getByTestId('designer-name').locator('input');
    await name.fill('First');
    await waitFor(async () => (await view.getByTestId('designer-saved').innerText()) === 'Saving…', 6000, 'the held save');
    await name.fill('Second');
    const names = await waitFor(async () => {
      const list = (await puts(`/api/forms-templates/${tpl.id}`)).map((p) => p.body.name);
      return list.includes('Second') && list;
    }, 15000, 'the later edit saved');
    assert.deepEqual(names, ['First', 'Second']);
  });

  test('the test run with a PDF draws typed answers in their boxes', async () => {
    const tpl = await template([field('f_name', 'text_field'), field('f_ok', 'checkbox')]);
    await storePdf(tpl.id);
    await api('PUT', `/forms-templates/${tpl.id}`, {
      field_coordinates: {
        f_name: { page: 1, x: 20, y: 30, width: 40, height: 4, source: 'form_field', textCase: 'upper', fontSize: 12 },
        f_ok: { page: 1, x: 70, y: 30, width: 5, height: 4, source: 'form_field' },
        custom_k1: { page: 1, x: 10, y: 80, width: 30, height: 3, source: 'custom', customText: 'office copy', textCase: 'title' },
      },
    });
    const page = await openSignedIn(env, acme, grace);
    const view = await designer(page, tpl.id);
    const run = await testRun(page, view);
    assert.equal(await run.getAttribute('data-with-pdf'), 'true');
    await waitFor(async () => Number(await run.getByTestId('pdf-pages').getAttribute('data-pages')) === 1, 8000, 'the PDF');
    await cell(run, 'f_name').locator('input').fill('ann lee');
    const drawn = (key) => run.locator(`[data-testid="test-drawn"][data-key="${key}"]`);
    await drawn('f_name').waitFor();
    assert.equal(await drawn('f_name').innerText(), 'ANN LEE');
    assert.equal(await drawn('custom_k1').innerText(), 'Office Copy');
    assert.equal(await drawn('f_ok').count(), 0);
    await cell(run, 'f_ok').locator('input').check();
    await drawn('f_ok').waitFor();
    assert.equal(await drawn('f_ok').innerText(), '✓');
    // Placed at its percentages of the drawn page.
    const canvas = await run.getByTestId('pdf-canvas').boundingBox();
    const box = await drawn('f_name').boundingBox();
    assert.ok(Math.abs(box.x - canvas.x - canvas.width * 0.2) < 2, 'x at 20 %');
    assert.ok(Math.abs(box.y - canvas.y - canvas.height * 0.3) < 2, 'y at 30 %');
    assert.ok(Math.abs(box.width - canvas.width * 0.4) < 2, 'width 40 %');
  });

  test('a test run with a PDF and no boxes asks the AI mapping and saves it', async () => {
    const tpl = await template([field('f_name', 'text_field')]);
    await storePdf(tpl.id);
    const page = await openSignedIn(env, acme, grace);
    const view = await designer(page, tpl.id);
    await testRun(page, view);
    const saved = await waitFor(
      async () => (await puts(`/api/forms-templates/${tpl.id}`)).find((p) => p.body.field_coordinates),
      8000,
      'the mapped boxes saved',
    );
    assert.deepEqual(Object.keys(saved.body.field_coordinates), ['f_name']);
    assert.equal((await api('GET', `/forms-templates/${tpl.id}`)).json.data.source_type, 'imported');
  });

  test('a failed AI mapping says so over the PDF and stores nothing', async () => {
    const tpl = await template([field('f_name', 'text_field')]);
    await storePdf(tpl.id);
    await env.sim.control('POST', '/control/faults', { method: 'POST', path: `/api/forms-templates/${tpl.id}/map-fields-to-pdf`, status: 500, body: {}, count: 1 });
    const page = await openSignedIn(env, acme, grace);
    const view = await designer(page, tpl.id);
    const run = await testRun(page, view);
    assert.equal(await run.getByTestId('test-mapping-error').innerText(), 'Mapping failed. Try again.');
    assert.equal((await api('GET', `/forms-templates/${tpl.id}`)).json.data.field_coordinates, null);
  });
});

describe('mapper', () => {
  async function mapper(page, fields, coordinates) {
    const tpl = await template(fields);
    await storePdf(tpl.id, ['One', 'Two']);
    if (coordinates) await api('PUT', `/forms-templates/${tpl.id}`, { field_coordinates: coordinates });
    const view = await designer(page, tpl.id);
    await view.getByTestId('designer-map').click();
    const m = page.getByTestId('pdf-mapper');
    await waitFor(async () => Number(await m.getByTestId('pdf-pages').getAttribute('data-pages')) === 2, 8000, 'the PDF');
    return { tpl, m };
  }

  const boxOf = (m, i) => m.getByTestId('mapper-item').nth(i);
  const position = async (m) => (await m.getByTestId('mapper-position').innerText()).trim();

  test('new boxes are staggered; drags and resizes stop at their limits; only filled boxes are stored', async () => {
    const page = await openSignedIn(env, acme, grace);
    const { tpl, m } = await mapper(page, [field('f_a', 'text_field', { label: 'Name' })]);
    const places = [];
    for (let i = 0; i < 21; i++) {
      await m.getByTestId('mapper-add').click();
      places.push(await position(m));
    }
    assert.deepEqual(places.slice(0, 5), ['x 10% · y 10% · 18 × 3%', 'x 13% · y 15% · 18 × 3%', 'x 16% · y 20% · 18 × 3%', 'x 19% · y 25% · 18 × 3%', 'x 22% · y 30% · 18 × 3%']);
    assert.match(places[20], /^x 10% /);

    // The first box: grown past the limits, then dragged far past the right edge.
    await boxOf(m, 0).click();
    const handle = m.getByTestId('page-box-handle');
    const h = await handle.boundingBox();
    await page.mouse.move(h.x + 3, h.y + 3);
    await page.mouse.down();
    await page.mouse.move(h.x + 1000, h.y + 600, { steps: 5 });
    await page.mouse.up();
    assert.match(await position(m), /^x 10% · y 10% · 80 × 30%$/);
    const selected = m.locator('[data-testid="page-box"].selected');
    const start = await selected.boundingBox();
    await page.mouse.move(start.x + 5, start.y + 5);
    await page.mouse.down();
    await page.mouse.move(start.x + 1150, start.y + 5, { steps: 5 });
    await page.mouse.up();
    assert.match(await position(m), /^x 95% · y 10% /);

    // None of the boxes has a field yet: the count stays at 0.
    assert.match(await m.getByTestId('mapper-count').innerText(), /^0 \/ 1 /);

    // The first box becomes custom text; the second takes the field.
    await boxOf(m, 0).getByTestId('mapper-configure').click();
    const dialog = page.getByTestId('mapper-dialog');
    await dialog.getByTestId('mapper-source').getByText('Custom Text').click();
    await dialog.getByTestId('mapper-custom-text').locator('input').fill('PAID');
    await dialog.getByTestId('mapper-dialog-save').click();
    await boxOf(m, 1).click();
    await m.getByTestId('mapper-field').locator('.v-field').click();
    await page.locator('.v-overlay--active .v-list-item', { hasText: 'Name' }).click();
    assert.equal(await boxOf(m, 0).locator('.v-list-item-title').innerText(), '"PAID"');
    assert.match(await m.getByTestId('mapper-count').innerText(), /^2 \/ 1 /);

    // "Or Create Field": the third box makes a field of its own, named after it.
    await boxOf(m, 2).getByTestId('mapper-configure').click();
    await dialog.getByTestId('mapper-new-label').locator('input').fill('Signed by');
    await dialog.getByTestId('mapper-dialog-save').click();
    assert.equal(await boxOf(m, 2).locator('.v-list-item-title').innerText(), 'Signed by');
    assert.match(await m.getByTestId('mapper-count').innerText(), /^3 \/ 2 /);

    await m.getByTestId('mapper-close').click();
    const stored = await waitFor(
      async () => (await api('GET', `/forms-templates/${tpl.id}`)).json.data.field_coordinates,
      6000,
      'the boxes saved',
    );
    const keys = Object.keys(stored);
    assert.equal(keys.length, 3);
    assert.ok(keys.includes('f_a'));
    const created = (await api('GET', `/forms-templates/${tpl.id}`)).json.data.fields.at(-1);
    assert.deepEqual([created.label, created.type, created.order], ['Signed by', 'text_field', 1]);
    assert.equal(stored[created.id].friendlyName, 'Signed by');
    const custom = keys.find((k) => k.startsWith('custom_'));
    assert.match(custom, /^custom_map_[0-9a-z]{6}$/);
    assert.equal(stored[custom].label, '"PAID"');
    assert.equal(stored.f_a.label, 'Name');
    // Closing reloads the template.
    const reloads = (await requestsTo(env.sim, `/api/forms-templates/${tpl.id}`)).filter((r) => r.method === 'GET');
    assert.ok(reloads.length >= 2);
  });

  test('an extension box takes its module field and label; the dialog removes a box; turning the page clears the choice', async () => {
    const page = await openSignedIn(env, acme, grace);
    const fields = [field('f_a', 'text_field', { label: 'Name' }), field('f_b', 'text_field', { label: 'Email' }), field('p', 'paragraph', { label: 'Intro' })];
    const { tpl, m } = await mapper(page, fields, {
      f_a: { page: 2, x: 30, y: 40, width: 20, height: 4, source: 'form_field' },
    });
    // The stored box sits on page 2, so page 1 draws none.
    assert.equal(await m.getByTestId('page-box').count(), 0);
    assert.equal(await boxOf(m, 0).locator('.v-list-item-title').innerText(), 'Name');

    await m.getByTestId('mapper-add').click();
    // A field another box shows, and a paragraph, are not offered.
    await m.getByTestId('mapper-field').locator('.v-field').click();
    const offered = page.locator('.v-menu.v-overlay--active .v-list-item');
    await offered.first().waitFor();
    assert.deepEqual(await offered.allInnerTexts(), ['Email']);
    await page.keyboard.press('Escape');
    await boxOf(m, 1).getByTestId('mapper-configure').click();
    const dialog = page.getByTestId('mapper-dialog');
    await dialog.getByTestId('mapper-source').getByText('Extension Data').click();
    await dialog.locator('.v-select', { hasText: 'Extension' }).first().locator('.v-field').click();
    await page.locator('.v-overlay--active .v-list-item', { hasText: 'Trades' }).click();
    await dialog.locator('.v-select', { hasText: 'Data Field' }).locator('.v-field').click();
    await page.locator('.v-overlay--active .v-list-item', { hasText: 'Customer name' }).click();
    await dialog.getByTestId('mapper-dialog-save').click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await boxOf(m, 1).locator('.v-list-item-title').innerText(), 'Customer name');

    // A third box, removed from its own dialog.
    await m.getByTestId('mapper-add').click();
    await boxOf(m, 2).getByTestId('mapper-configure').click();
    await dialog.getByTestId('mapper-dialog-remove').click();
    await waitFor(async () => (await m.getByTestId('mapper-item').count()) === 2, 4000, 'the box removed');

    await boxOf(m, 1).click();
    await m.getByTestId('mapper-selected').waitFor();
    await m.getByTestId('pdf-next').click();
    await m.getByTestId('mapper-selected').waitFor({ state: 'detached' });
    await waitFor(async () => (await m.getByTestId('page-box').count()) === 1, 4000, 'the page 2 box');

    await m.getByTestId('mapper-close').click();
    const stored = await waitFor(
      async () => (await api('GET', `/forms-templates/${tpl.id}`)).json.data.field_coordinates?.ext_trades_customer_name,
      6000,
      'the extension box saved',
    );
    assert.deepEqual(
      [stored.source, stored.extensionId, stored.extensionField, stored.extensionFieldLabel, stored.label, stored.page],
      ['extension_data', 'ext_trades', 'ext_trades_customer_name', 'Customer name', 'Customer name', 1],
    );
    const keys = Object.keys((await api('GET', `/forms-templates/${tpl.id}`)).json.data.field_coordinates).sort();
    assert.deepEqual(keys, ['ext_trades_customer_name', 'f_a']);
  });
});
