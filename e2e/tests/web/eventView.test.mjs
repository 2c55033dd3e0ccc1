// One event in its tab against the simulator: the details' autosave and live
// merge, attendees with their import, guarded removal, cancel, the share link
// and the PDF documents.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asUser, requestsTo, setUp } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

let env;
let acme;
let grace;
before(async () => {
  env = await setUp({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
  [acme] = env.sim.workspaces;
  grace = acme.users.find((u) => u.email === 'grace@acme.test');
});
afterEach(() => env.reset());
after(() => env?.tearDown());

const sent = async (method, path) => (await requestsTo(env.sim, path)).filter((r) => r.method === method);
const fault = (method, path, status) => env.sim.control('POST', '/control/faults', { method, path, status, count: 1 });

async function openEvent(id = '101') {
  const page = await openSignedIn(env, acme, grace);
  await inStore(page, 'tabs', (tabs, [id]) => void tabs.openTab('event', id, { name: 'Event' }, { preview: false }), [id]);
  await page.getByTestId('event-view').waitFor();
  await page.getByTestId('event-stage').waitFor();
  return page;
}

async function section(page, name) {
  await page.getByTestId(`event-section-${name}`).click();
}

describe('event view', () => {
  test('in a tab: header, sections by participation, attendees grouped under their contact', async () => {
    const page = await openEvent();
    assert.equal(await page.getByTestId('event-title').textContent(), 'Spring Summit');
    assert.equal((await page.getByTestId('event-stage').textContent()).trim(), 'Lead');
    assert.match(await page.getByTestId('event-countdown').textContent(), /^5 /);
    // an existing event opens on its dashboard
    await page.getByTestId('event-dashboard').waitFor();
    await section(page, 'attendees');
    const group = page.getByTestId('attendee-group-c2');
    assert.equal(await group.locator('[data-testid^="attendee-"]').filter({ hasText: /@/ }).count(), 2);
    // attending only: no attendees, no suppliers
    await section(page, 'details');
    await page.getByTestId('participation-attending').click();
    await page.getByTestId('participation-hosting').click();
    await page.getByTestId('event-section-attendees').waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('event-section-suppliers').count(), 0);
    // the last one stays
    await page.getByTestId('participation-attending').click();
    await page.getByTestId('event-section-agenda').waitFor();
    assert.deepEqual(page.errors, []);
  });

  test('a live change while the name is edited keeps the user name and takes the other fields', async () => {
    const page = await openEvent();
    await section(page, 'details');
    const name = page.getByTestId('event-name').locator('input');
    await name.fill('');
    const ada = acme.users.find((u) => u.email === 'ada@acme.test');
    await asUser(env.sim, acme, ada, 'PUT', '/api/events/101', { data: { venue: 'Barn Hall' } });
    await waitFor(async () => (await page.getByTestId('event-venue').locator('input').inputValue()) === 'Barn Hall', 'the live venue');
    assert.equal(await name.inputValue(), '');
    await name.fill('Summit Renamed');
    await waitFor(async () => (await sent('PUT', '/api/events/101')).some((r) => r.body?.name === 'Summit Renamed'), 'the autosave');
    const save = (await sent('PUT', '/api/events/101')).find((r) => r.body?.name === 'Summit Renamed');
    assert.equal(save.body.data.venue, 'Barn Hall');
  });

  test('an edit is saved when the tab closes before the quiet time is over', async () => {
    const page = await openEvent();
    await section(page, 'details');
    await page.getByTestId('event-venue').locator('input').fill('Quick Hall');
    await inStore(page, 'tabs', (tabs) => tabs.closeTabByResource('event', '101'));
    await waitFor(async () => (await sent('PUT', '/api/events/101')).some((r) => r.body?.data?.venue === 'Quick Hall'), 'the flushed save');
  });

  test('removing an attendee with booked travel is blocked, and so is one the server refuses with 409', async () => {
    const page = await openEvent();
    await section(page, 'attendees');
    await page.getByTestId('attendee-1').getByTestId('attendee-remove').click();
    await page.getByTestId('attendee-remove-blocked').waitFor();
    assert.equal(await page.getByTestId('attendee-remove-confirm').isDisabled(), true);
    await page.keyboard.press('Escape');
    await page.getByTestId('attendee-remove-dialog').waitFor({ state: 'hidden' });

    await fault('DELETE', '/api/events/101/attendees/2', 409);
    await page.getByTestId('attendee-2').getByTestId('attendee-remove').click();
    await page.getByTestId('attendee-remove-confirm').click();
    await page.getByTestId('attendee-remove-blocked').waitFor();
    assert.equal(await page.getByTestId('attendee-2').count(), 1);
  });

  test('Cancel Event stays disabled while linked travel exists and the box is unticked', async () => {
    const page = await openEvent();
    await page.getByTestId('event-actions').click();
    await page.getByTestId('event-cancel').click();
    await page.getByTestId('cancel-linked').waitFor();
    assert.equal(await page.getByTestId('cancel-confirm').isDisabled(), false);
    await page.getByTestId('cancel-travel').locator('input').uncheck();
    await page.getByTestId('cancel-blocked').waitFor();
    assert.equal(await page.getByTestId('cancel-confirm').isDisabled(), true);
    await page.getByTestId('cancel-travel').locator('input').check();
    await page.getByTestId('cancel-confirm').click();
    await page.getByTestId('event-view').waitFor({ state: 'detached' });
    assert.deepEqual((await sent('POST', '/api/events/101/cancel'))[0].body, { cancel_travel: true, reason: '' });
  });

  test('the share link is on the workspace origin', async () => {
    const page = await openEvent();
    await page.getByTestId('event-actions').click();
    await page.getByTestId('event-share').click();
    await page.getByTestId('share-team').locator('input').check();
    await page.getByTestId('share-save').click();
    const link = page.getByTestId('share-link').locator('input');
    await link.waitFor();
    const value = await link.inputValue();
    assert.ok(value.startsWith(`${acme.origin}/shared/event/`), value);
    assert.notEqual(new URL(value).origin, new URL(page.url()).origin);
    await page.getByTestId('event-shared').waitFor();
  });

  test('an exported PDF previews, and Save to files moves to Files with the document', async () => {
    const page = await openEvent();
    await page.getByTestId('event-actions').click();
    await page.getByTestId('event-doc-agenda').click();
    const canvas = page.getByTestId('doc-dialog').getByTestId('pdf-canvas').first();
    await waitFor(
      () => canvas.evaluate((c) => c.width > 0 && c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some((v, i) => i % 4 !== 3 && v < 200)),
      'a drawn page',
    );
    await page.getByTestId('doc-save').click();
    await page.getByTestId('event-files').getByText('Agenda-Spring-Summit.pdf').waitFor();
  });
});

describe('new event', () => {
  test('Save posts the form with the pipeline and stage, and the new event replaces the new tab', async () => {
    const page = await openSignedIn(env, acme, grace);
    await inStore(page, 'tabs', (tabs) => void tabs.openTab('event', 'new', { name: 'New Event', isNew: true, pipeline_id: 1, stage_id: 11 }, { preview: false }));
    await page.getByTestId('event-pipeline').waitFor();
    assert.equal(await page.getByTestId('event-section-attendees').count(), 0);
    assert.equal(await page.getByTestId('event-create').isDisabled(), true);
    await page.getByTestId('event-name').locator('input').fill('Autumn Forum');
    await page.getByTestId('event-create').click();
    await page.getByTestId('event-stage').waitFor();
    assert.equal(await page.getByTestId('event-title').textContent(), 'Autumn Forum');
    const [created] = await sent('POST', '/api/events');
    assert.deepEqual([created.body.name, created.body.pipeline_id, created.body.stage_id], ['Autumn Forum', 1, 11]);
    const open = await inStore(page, 'tabs', (tabs) => tabs.tabs.filter((t) => t.type === 'event').map((t) => t.resource_id));
    assert.equal(open.length, 1);
    assert.notEqual(open[0], 'new');
  });
});

describe('event budget', () => {
  test('figures from the budget, and a target below the spending marks its category over', async () => {
    const page = await openEvent();
    await section(page, 'budget');
    assert.match(await page.getByTestId('budget-committed').textContent(), /8,200/);
    // 8,200 of 12,000
    assert.equal(await page.getByTestId('budget-utilisation').getAttribute('data-tone'), 'ok');
    assert.match(await page.getByTestId('budget-utilisation').textContent(), /68%/);
    await page.getByTestId('budget-targets').click();
    await page.getByTestId('budget-target-travel').locator('input').fill('1500');
    await page.getByTestId('budget-targets-save').click();
    await waitFor(async () => (await sent('PUT', '/api/events/101')).some((r) => r.body?.data?.budget_allocations?.travel === 1500), 'the targets');
    const travel = page.getByTestId('budget-category-travel');
    await travel.locator('.text-error').waitFor();
    assert.match(await travel.textContent(), /1,800.*1,500/);
  });
});

describe('attendee import', () => {
  async function openImport() {
    const page = await openEvent();
    await section(page, 'attendees');
    await page.getByTestId('attendee-import').click();
    return page;
  }
  const columns = (page) => page.getByTestId('import-map').locator('th .text-caption').allTextContents();

  test('a first line with an e-mail is read without a header; without a contact name mapped it stops', async () => {
    const page = await openImport();
    await page.getByTestId('import-next').click();
    assert.equal(await page.getByTestId('import-error').textContent(), 'Nothing to import, paste rows or drop a CSV first.');
    await page.getByTestId('import-text').locator('textarea').fill('Jo Smith,jo@x.test\nAl Brown,al@x.test');
    await page.getByTestId('import-next').click();
    assert.deepEqual(await columns(page), ['Column 1', 'Column 2']);
    assert.equal(await page.getByTestId('import-header').locator('input').isChecked(), false);
    await page.getByTestId('import-check').click();
    assert.equal(await page.getByTestId('import-error').textContent(), 'Map a column to Contact name to continue.');
  });

  test('a semicolon file keeps quoted commas, and its UTF-16 twin imports the same rows', async () => {
    const text = 'Name;Email;Company\n"Smith, Jo";jo@x.test;"Brightwater Ltd"\n';
    const utf16 = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]);
    const bodies = [];
    for (const buffer of [Buffer.from(text, 'utf8'), utf16]) {
      const page = await openImport();
      await page.getByTestId('import-file').setInputFiles({ name: 'people.csv', mimeType: 'text/csv', buffer });
      // The file is read a moment after it is chosen.
      await page.getByTestId('import-map').locator('th .text-caption').first().waitFor();
      assert.deepEqual(await columns(page), ['Name', 'Email', 'Company']);
      await page.getByTestId('import-check').click();
      await page.getByTestId('import-summary').waitFor();
      await page.getByTestId('import-confirm').click();
      await page.getByTestId('import-dialog').waitFor({ state: 'detached' });
      await page.getByText('Smith, Jo').first().waitFor();
      bodies.push((await sent('POST', '/api/events/101/attendees/import/confirm')).at(-1).body);
      await env.reset();
    }
    assert.deepEqual(bodies[0], { rows: [['Smith, Jo', 'jo@x.test', 'Brightwater Ltd']], mapping: { name: 0, email: 1, company: 2 } });
    assert.deepEqual(bodies[1], bodies[0]);
  });

  test('two email columns cannot both map; a bad row is worded and blocks the import', async () => {
    const page = await openImport();
    await page.getByTestId('import-text').locator('textarea').fill('Name,Email,Other email,Country\nAnn,ann@x.test,a2@x.test,GB\nBob,bob,b2@x.test,Atlantis');
    await page.getByTestId('import-next').click();
    await page.getByTestId('import-field-2').click();
    const offered = await page.locator('.v-overlay--active .v-list-item-title').allTextContents();
    assert.deepEqual(offered, ['Skip', 'Company', 'Role']);
    await page.keyboard.press('Escape');
    await page.getByTestId('import-check').click();
    const invalid = page.getByTestId('import-invalid');
    await invalid.waitFor();
    assert.equal((await invalid.textContent()).trim(), 'Row 2: invalid email “bob”, couldn’t map country “Atlantis”');
    assert.equal(await page.getByTestId('import-confirm').isDisabled(), true);
  });
});
