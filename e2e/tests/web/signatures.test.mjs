// E-signature envelopes in Chromium against the simulator: what a draft
// refuses, an envelope prepared from an explorer document, placed, sent and
// signed by each signer with a drawn, a typed and an uploaded signature, the
// stamps in the signed PDF, declining, and signing over a PDF that fails.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { requestsTo, setUp } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { call } from '../../../simulator/test-support/helpers.mjs';
import { imagePlacements } from '../../../simulator/test-support/pdf.mjs';
import { makePng } from '../../../simulator/src/fixtures/file-bytes.mjs';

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
const openTab = (page, type, id, data) => inStore(page, 'tabs', (tabs, [type, id, data]) => void tabs.openTab(type, id, data), [type, id, data]);
const posts = async (path) => (await requestsTo(env.sim, path)).filter((r) => r.method === 'POST');
const node = (page, path) => page.locator(`[data-testid="tree-node"][data-path="${path}"]`);
const outbox = async () => (await env.sim.control('GET', '/control/outbox?workspace=acme')).messages;

async function withExplorer() {
  const page = await openSignedIn(env, acme, grace);
  page.lines = [];
  page.on('console', (message) => page.lines.push(message.text()));
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('set-layout', { detail: { layout: 'default' } })));
  await node(page, '/documents').waitFor();
  return page;
}

async function newEnvelope(page) {
  await openTab(page, 'signature_envelope', 'new', { name_key: 'ext_signatures.newEnvelope', isNew: true });
  const view = page.getByTestId('envelope-view');
  await view.getByTestId('ev-dropzone').waitFor();
  return view;
}

/** Drops files from outside the page, as a browser hands them. */
async function dropFiles(page, testId, files) {
  await page.getByTestId(testId).evaluate((el, files) => {
    const transfer = new DataTransfer();
    for (const f of files) transfer.items.add(new File([new Uint8Array(f.bytes)], f.name, { type: f.type }));
    for (const type of ['dragenter', 'dragover', 'drop']) el.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
  }, files);
}

async function addRecipient(view, name, email) {
  const before = await view.getByTestId('ev-recipient').count();
  await view.getByTestId('ev-rc-name').locator('input').fill(name);
  await view.getByTestId('ev-rc-email').locator('input').fill(email);
  await view.getByTestId('ev-rc-add').click();
  await waitFor(async () => (await view.getByTestId('ev-recipient').count()) === before + 1, 8000, `${name} added`);
}

/** An envelope ready for signing, made through the API: one signer with the given fields. */
async function sentByApi(fields) {
  const env1 = (await api('POST', '/signatures', { name: 'Quick', source_file_id: 'fi-2' })).json.data;
  const ann = (await api('POST', `/signatures/${env1.id}/recipients`, { name: 'Ann', email: 'ann@x.test' })).json.data;
  const box = { required: true, placeholder: null, font_size: null, width_percent: 20, height_percent: 5 };
  await api('POST', `/signatures/${env1.id}/fields`, { fields: fields.map((f, i) => ({ ...box, ...f, recipient_id: ann.id, display_order: i })) });
  await api('POST', `/signatures/${env1.id}/send`);
  return { id: env1.id, token: (await outbox()).find((m) => m.envelope_id === env1.id).token };
}

async function signingView(page, token) {
  await openTab(page, 'signature_signing', token, {});
  const view = page.getByTestId('signing-view');
  await waitFor(async () => (await view.getAttribute('data-state')) !== 'loading', 8000, 'the signing data');
  return view;
}

/** Strokes across the capture canvas with the mouse. */
async function drawSignature(page) {
  const canvas = page.getByTestId('capture-canvas');
  // the dialog grows in: draw once it stands still at its full 460 px
  let box = null;
  await waitFor(async () => {
    const now = await canvas.boundingBox();
    const still = box && now && now.x === box.x && now.y === box.y && now.width === box.width && now.width >= 459.5;
    box = now;
    return still;
  }, 5000, 'the canvas in place');
  await page.mouse.move(box.x + 40, box.y + 120);
  await page.mouse.down();
  for (let i = 1; i <= 12; i++) await page.mouse.move(box.x + 40 + i * 25, box.y + 120 + (i % 2 ? -40 : 30));
  await page.mouse.up();
}

async function adoptFor(page, view, index, how) {
  await view.locator('[data-testid="signing-field"][data-type="signature"]').nth(index).locator('button').click();
  const dialog = page.getByTestId('capture-dialog');
  await dialog.waitFor();
  const adopt = dialog.getByTestId('capture-adopt');
  assert.equal(await adopt.isDisabled(), true, 'nothing to adopt yet');
  if (how === 'draw') await drawSignature(page);
  if (how === 'type') {
    await dialog.getByTestId('capture-type').click();
    await dialog.getByTestId('capture-name').locator('input').fill('Ann Lee');
    await dialog.getByTestId('capture-font-caveat').locator('input').check();
  }
  if (how === 'upload') {
    await dialog.getByTestId('capture-upload').click();
    await dialog.getByTestId('capture-file').setInputFiles({ name: 'sig.png', mimeType: 'image/png', buffer: makePng(60, 20, [0, 0, 200]) });
  }
  await waitFor(async () => !(await adopt.isDisabled()), 5000, 'something to adopt');
  await adopt.click();
  await dialog.waitFor({ state: 'detached' });
  await waitFor(async () => (await view.locator('[data-testid="signing-field"][data-type="signature"]').nth(index).locator('img').count()) === 1, 5000, 'the image shown');
}

/** Where a box sits on the page under it, in percent of that page. */
function percentOn(box, page) {
  return { x: ((box.x - page.x) / page.width) * 100, y: ((box.y - page.y) / page.height) * 100 };
}

describe('envelope drafts', () => {
  test('nothing is saved without a name and adding a recipient returns to the document; a folder or a non-PDF attaches nothing; templates go by role', async () => {
    const page = await withExplorer();
    const view = await newEnvelope(page);
    // not a PDF, then a folder from the explorer: neither attaches
    await dropFiles(page, 'ev-dropzone', [{ name: 'notes.txt', type: 'text/plain', bytes: [104, 105] }]);
    await node(page, '/files').locator('.tree-twisty').click();
    await node(page, '/files/ff-1').dragTo(view.getByTestId('ev-dropzone'));
    assert.equal(await view.getByTestId('ev-attached').count(), 0);
    await view.getByTestId('ev-step-recipients').click();
    await view.getByTestId('ev-rc-name').locator('input').fill('Ann');
    await view.getByTestId('ev-rc-email').locator('input').fill('ann@x.test');
    await view.getByTestId('ev-rc-add').click();
    await view.getByTestId('ev-name').waitFor();
    assert.ok(await view.getByTestId('ev-document').isVisible(), 'back on the document step');

    // a PDF from outside the page uploads and attaches; then the name lets the draft save
    const pdf = [...Buffer.from('%PDF-1.4\n%%EOF\n')];
    await dropFiles(page, 'ev-dropzone', [{ name: 'lease.pdf', type: 'application/pdf', bytes: pdf }]);
    await waitFor(async () => (await view.getByTestId('ev-attached').textContent())?.trim() === 'lease.pdf', 8000, 'the upload attached');
    await view.getByTestId('ev-name').locator('input').fill('Lease');
    await waitFor(async () => (await posts('/api/signatures')).length === 1, 8000, 'the first save');
    const uploads = await posts('/api/files/upload');
    assert.deepEqual(
      uploads.map((r) => r.body.files.map((f) => f.filename)),
      [['lease.pdf']],
    );
    const [created] = await posts('/api/signatures');
    assert.equal(created.body.name, 'Lease');
    assert.ok(created.body.source_file_id, 'the uploaded file is the source');
    assert.equal(await view.getAttribute('data-envelope'), (await api('GET', '/signatures')).json.data[0].id);

    // a template made for an approver, loaded onto an envelope of signers, goes to the first signer
    await view.getByTestId('ev-step-recipients').click();
    await view.getByTestId('ev-rc-add').click();
    await waitFor(async () => (await view.getByTestId('ev-recipient').count()) === 1, 8000, 'Ann added');
    await view.getByTestId('ev-load-template').click();
    await page.getByTestId('ev-template').filter({ hasText: 'Approval page' }).click();
    await waitFor(async () => (await view.getByTestId('ev-step-fields').textContent()).includes('(2)'), 5000, 'two fields loaded');
    await view.getByTestId('ev-save-template').click();
    await page.getByTestId('ev-template-name').locator('input').fill('Mine');
    await page.getByTestId('ev-template-save').click();
    await waitFor(async () => (await posts('/api/signatures/templates')).length === 1, 8000, 'the template saved');
    const [saved] = await posts('/api/signatures/templates');
    assert.deepEqual(saved.body.roles, ['signer']);
    assert.deepEqual(
      saved.body.fields.map((f) => [f.type, f.recipient_role]),
      [
        ['signature', 'signer'],
        ['date_signed', 'signer'],
      ],
    );
  });
});

describe('the envelope list and the hand-over from a document', () => {
  test('search waits for the last key, the filter asks at once, a draft is sent from its row', async () => {
    await api('POST', '/signatures', { name: 'Alpha lease', source_file_id: 'fi-2' });
    const sent = await sentByApi([{ type: 'signature', page_number: 1, x_percent: 10, y_percent: 10 }]);
    const draft = (await api('GET', '/signatures?search=Alpha')).json.data[0];
    await api('POST', `/signatures/${draft.id}/recipients`, { name: 'Cy', email: 'cy@x.test' });
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'native_signatures', 'native_signatures', {});
    const list = page.getByTestId('native-signatures');
    await waitFor(async () => (await list.getByTestId('sig-row').count()) === 2, 8000, 'two rows');
    await env.sim.control('DELETE', '/control/requests');
    await list.getByTestId('sig-search').locator('input').pressSequentially('Alp', { delay: 50 });
    await waitFor(async () => (await list.getByTestId('sig-row').count()) === 1, 8000, 'the search');
    const searches = (await requestsTo(env.sim, '/api/signatures')).filter((r) => r.query.includes('search'));
    assert.deepEqual(
      searches.map((r) => new URLSearchParams(r.query).get('search')),
      ['Alp'],
    );
    await list.getByTestId('sig-search').locator('input').fill('');
    await waitFor(async () => (await list.getByTestId('sig-row').count()) === 2, 8000, 'all again');
    await list.getByTestId('sig-status').getByText('Awaiting').click();
    await waitFor(async () => (await list.getByTestId('sig-row').count()) === 1, 8000, 'the filter');
    assert.equal(await list.getByTestId('sig-row').getAttribute('data-envelope'), sent.id);
    await list.getByTestId('sig-status').getByText('All').click();
    const row = list.locator(`[data-testid="sig-row"][data-envelope="${draft.id}"]`);
    await row.getByTestId('sig-row-send').click();
    await page.getByTestId('sig-confirm').click();
    await waitFor(async () => (await row.getByTestId('sig-row-status').textContent()).trim() === 'Sent', 8000, 'sent from the row');
    assert.equal((await page.getByTestId('sig-notice').textContent()).trim(), 'Envelope sent for signing');
  });

  test('a document sent for signing arrives attached and is saved with the first change', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'signature_envelope', 'new', {
      name_key: 'ext_signatures.newEnvelope',
      isNew: true,
      prefill: { name: 'Handbook', source_document_id: 'd-4', source_document_name: 'Handbook' },
    });
    const view = page.getByTestId('envelope-view');
    await waitFor(async () => (await view.getByTestId('ev-attached').count()) === 1, 8000, 'the prefill');
    assert.equal((await view.getByTestId('ev-attached').textContent()).trim(), 'Handbook');
    assert.equal(await view.getByTestId('ev-name').locator('input').inputValue(), 'Handbook');
    // typing saves once, 800 ms after the last key; the prefill itself saved nothing
    await view.getByTestId('ev-message').locator('textarea').first().pressSequentially('Please sign by Frida', { delay: 60 });
    // Taken before the last key is sent: the test's round trips must not shorten the wait it checks.
    const lastKey = Date.now();
    await view.getByTestId('ev-message').locator('textarea').first().press('y');
    await waitFor(async () => (await posts('/api/signatures')).length === 1, 8000, 'the save');
    const [created] = await posts('/api/signatures');
    assert.ok(Date.parse(created.time) - lastKey >= 700, `saved ${Date.parse(created.time) - lastKey} ms after the last key`);
    assert.deepEqual([created.body.name, created.body.source_document_id, created.body.message], ['Handbook', 'd-4', 'Please sign by Friday']);
    await view.getByTestId('ev-message').locator('textarea').first().press('End');
    await view.getByTestId('ev-message').locator('textarea').first().pressSequentially('!');
    const id = (await api('GET', '/signatures')).json.data[0].id;
    await waitFor(async () => (await requestsTo(env.sim, `/api/signatures/${id}`)).some((r) => r.method === 'PUT'), 8000, 'the next save a PUT');
    assert.equal((await posts('/api/signatures')).length, 1, 'the envelope is created once');
  });
});

describe('preparing, sending and signing', () => {
  test('a document from the explorer, two signers, fields on page 2, sent; each signs; the signed PDF has every stamp at its field', async () => {
    const page = await withExplorer();
    const view = await newEnvelope(page);
    await view.getByTestId('ev-name').locator('input').fill('Handbook sign-off');
    await node(page, '/documents').locator('.tree-twisty').click();
    await node(page, '/documents/d-4').dragTo(view.getByTestId('ev-dropzone'));
    await waitFor(async () => (await view.getByTestId('ev-attached').count()) === 1, 8000, 'the document attached');
    assert.equal((await view.getByTestId('ev-attached').textContent()).trim(), 'Handbook');
    await waitFor(async () => (await posts('/api/signatures')).some((r) => r.body.source_document_id === 'd-4'), 8000, 'the draft saved');

    await view.getByTestId('ev-step-recipients').click();
    await addRecipient(view, 'Ann', 'ann@x.test');
    await addRecipient(view, 'Bob', 'bob@x.test');

    await view.getByTestId('ev-step-fields').click();
    const editor = view.getByTestId('field-editor');
    await waitFor(async () => (await editor.getByTestId('pdf-pages').getAttribute('data-pages')) === '2', 8000, 'the PDF');
    await editor.getByTestId('pdf-next').click();
    await waitFor(async () => (await editor.getByTestId('pdf-pages').getAttribute('data-page')) === '2', 5000, 'page 2');
    // Ann's signature, moved down and right; Bob's two signatures and a text
    await editor.getByTestId('fe-add-signature').click();
    const first = editor.getByTestId('page-box').first();
    const start = await first.boundingBox();
    await page.mouse.move(start.x + 10, start.y + 5);
    await page.mouse.down();
    await page.mouse.move(start.x + 70, start.y + 125, { steps: 5 });
    await page.mouse.up();
    await editor.getByTestId('fe-recipient').click();
    await page.getByRole('option', { name: /Bob/ }).click();
    await editor.getByTestId('fe-add-signature').click();
    await editor.getByTestId('fe-add-signature').click();
    await editor.getByTestId('fe-add-text').click();
    await waitFor(async () => (await editor.getByTestId('page-box').count()) === 4, 5000, 'four boxes');
    const canvas = await editor.getByTestId('pdf-canvas').boundingBox();
    const placedAt = percentOn(await first.boundingBox(), canvas);

    await view.getByTestId('ev-step-review').click();
    await view.getByTestId('ev-send').click();
    await page.getByTestId('ev-send-confirm').click();
    await waitFor(async () => (await view.getAttribute('data-status')) === 'sent', 8000, 'sent');
    const id = await view.getAttribute('data-envelope');
    const stored = (await api('GET', `/signatures/${id}`)).json.data;
    const annId = stored.recipients.find((r) => r.name === 'Ann').id;
    const annField = stored.fields.find((f) => f.recipient_id === annId);
    assert.ok(stored.fields.every((f) => f.page_number === 2));
    assert.ok(Math.abs(annField.x_percent - placedAt.x) < 0.5 && Math.abs(annField.y_percent - placedAt.y) < 0.5, JSON.stringify([annField, placedAt]));
    assert.ok(annField.x_percent > 15 && annField.y_percent > 20, 'the drag moved it');

    // signed one after another: Bob's invitation comes once Ann has signed
    const tokenOf = async (email) => (await outbox()).find((m) => m.to === email && m.envelope_id === id)?.token;
    assert.equal(await tokenOf('bob@x.test'), undefined);

    // Ann, at another width: her box lands at the same share of the page
    await page.setViewportSize({ width: 1000, height: 900 });
    const ann = await signingView(page, await tokenOf('ann@x.test'));
    await waitFor(async () => (await ann.getByTestId('pdf-pages').getAttribute('data-pages')) === '2', 8000, 'the PDF to sign');
    await ann.getByTestId('pdf-next').click();
    const annBox = ann.getByTestId('signing-field').first();
    await annBox.waitFor();
    const shownAt = percentOn(await annBox.boundingBox(), await ann.getByTestId('pdf-canvas').boundingBox());
    assert.ok(Math.abs(shownAt.x - annField.x_percent) < 0.5 && Math.abs(shownAt.y - annField.y_percent) < 0.5, JSON.stringify([shownAt, annField]));
    assert.equal((await ann.getByTestId('signing-counter').textContent()).trim(), '0/1 Required');
    assert.equal(await ann.getByTestId('signing-finish').isDisabled(), true);
    await adoptFor(page, ann, 0, 'draw');
    assert.equal((await ann.getByTestId('signing-counter').textContent()).trim(), '1/1 Required');
    await ann.getByTestId('signing-finish').click();
    await waitFor(async () => (await ann.getAttribute('data-state')) === 'thanks', 8000, 'Ann done');

    // Bob: a typed signature, then an uploaded one, which is the one sent
    const bob = await signingView(page, await tokenOf('bob@x.test'));
    await ann.waitFor({ state: 'detached' }).catch(() => {});
    await waitFor(async () => (await bob.getByTestId('pdf-pages').getAttribute('data-pages')) === '2', 8000, 'the PDF to sign');
    await bob.getByTestId('pdf-next').click();
    await bob.getByTestId('signing-field').first().waitFor();
    await adoptFor(page, bob, 0, 'type');
    await adoptFor(page, bob, 1, 'upload');
    await bob.locator('[data-testid="signing-field"][data-type="text"] input').fill('Bob B.');
    await bob.getByTestId('signing-finish').click();
    await waitFor(async () => (await bob.getAttribute('data-state')) === 'thanks', 8000, 'Bob done');
    const submitted = (await requestsTo(env.sim, `/api/signing/${await tokenOf('bob@x.test')}`)).find((r) => r.method === 'POST').body;
    const signings = (await api('GET', `/signatures/${id}/audit`)).json.data.filter((e) => e.event_type === 'signed').map((e) => e.description);
    assert.deepEqual(signings.sort(), ['Signed by Ann with a drawn signature', 'Signed by Bob with an uploaded signature']);
    assert.ok(Object.values(submitted.fields).every((v) => !String(v).startsWith('data:')), 'no pictures among the fields');
    assert.ok(Object.values(submitted.fields).includes('Bob B.'));

    // a second opening thanks; the signed copy has each stamp where its field was
    const again = await signingView(page, await tokenOf('ann@x.test'));
    assert.equal(await again.getAttribute('data-state'), 'thanks');
    const signed = await call(env.sim, `/api/signatures/${id}/download`, { token: grace.token, base: acme.origin, headers: { Accept: '*/*' } });
    const [, second] = await imagePlacements(signed.bytes);
    for (const field of stored.fields.filter((f) => f.type === 'signature')) {
      const want = { x: (field.x_percent / 100) * second.width, y: second.height - ((field.y_percent + field.height_percent) / 100) * second.height };
      assert.ok(second.boxes.some((b) => Math.abs(b.x - want.x) < 0.5 && Math.abs(b.y - want.y) < 0.5), JSON.stringify([want, second.boxes]));
    }
    assert.equal(second.boxes.length, 3);

    // the tokens stay in the page: no tab sync and no console line carries one
    const tokens = [await tokenOf('ann@x.test'), await tokenOf('bob@x.test')];
    const syncs = JSON.stringify(await requestsTo(env.sim, '/api/tabs/sync'));
    assert.ok(tokens.every((token) => !syncs.includes(token)), 'no tab sync holds a token');
    assert.ok(tokens.every((token) => !page.lines.some((line) => line.includes(token))), 'no console line holds a token');
  });

  test('declining ends it; a PDF that fails to load still signs on a plain page', async () => {
    const page = await openSignedIn(env, acme, grace);
    const declined = await sentByApi([{ type: 'signature', page_number: 1, x_percent: 10, y_percent: 10 }]);
    const first = await signingView(page, declined.token);
    await first.getByTestId('signing-decline').click();
    await page.getByTestId('signing-reason').locator('textarea').fill('Wrong amount');
    await page.getByTestId('signing-decline-confirm').click();
    await waitFor(async () => (await first.getAttribute('data-state')) === 'declined', 8000, 'declined');
    assert.equal((await api('GET', `/signatures/${declined.id}`)).json.data.status, 'declined');
    assert.equal((await posts(`/api/signing/${declined.token}/decline`))[0].body.reason, 'Wrong amount');
    await inStore(page, 'tabs', (tabs) => tabs.closeAllTabs());

    const plain = await sentByApi([
      { type: 'signature', page_number: 1, x_percent: 10, y_percent: 10 },
      { type: 'date_signed', page_number: 1, x_percent: 10, y_percent: 30 },
      { type: 'checkbox', page_number: 1, x_percent: 10, y_percent: 40, required: false, width_percent: 3, height_percent: 3 },
    ]);
    await env.sim.control('POST', '/control/faults', { method: 'GET', path: `/api/signing/${plain.token}/pdf`, status: 500, count: 1 });
    const view = await signingView(page, plain.token);
    await view.getByTestId('signing-plain').waitFor();
    assert.equal(await view.getByTestId('signing-field').count(), 3);
    assert.equal((await view.getByTestId('signing-counter').textContent()).trim(), '1/2 Required', 'the date counts as filled');
    await adoptFor(page, view, 0, 'draw');
    await view.getByTestId('signing-finish').click();
    await waitFor(async () => (await view.getAttribute('data-state')) === 'thanks', 8000, 'signed');
    assert.equal((await api('GET', `/signatures/${plain.id}`)).json.data.status, 'completed');
  });
});
