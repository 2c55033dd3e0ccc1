// E-signature envelopes: drafts need a name, fields must lie on the page,
// sending mails one token per recipient, the token is the signer's only key,
// a signed link answers 409, and the signed PDF carries each signature where
// its field was.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { makePng } from '../src/fixtures/file-bytes.mjs';
import { call, user } from '../test-support/helpers.mjs';
import { imagePlacements } from '../test-support/pdf.mjs';

let sim;
let grace;
let ada;
before(async () => {
  sim = await startSimulator();
  grace = user(sim, 'acme', 'grace@acme.test');
  ada = user(sim, 'acme', 'ada@acme.test');
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const as =
  (who) =>
  (path, opts = {}) =>
    call(sim, path, { token: who.token, ...opts });
const post = (path, body, who = grace) => as(who)(path, { method: 'POST', body });
const PNG = `data:image/png;base64,${makePng(40, 20, [0, 0, 0]).toString('base64')}`;

async function sentEnvelope() {
  const env = (await post('/api/signatures', { name: 'Lease', source_file_id: 'fi-2', signing_order: 'parallel' })).json.data;
  const a = (await post(`/api/signatures/${env.id}/recipients`, { name: 'Ann', email: 'ann@x.test' })).json.data;
  const b = (await post(`/api/signatures/${env.id}/recipients`, { name: 'Bob', email: 'bob@x.test', role: 'approver' })).json.data;
  const box = { required: true, placeholder: null, font_size: null };
  const fields = [
    {
      ...box,
      id: 'new-1',
      recipient_id: a.id,
      type: 'signature',
      page_number: 2,
      x_percent: 10,
      y_percent: 20,
      width_percent: 20,
      height_percent: 5,
    },
    {
      ...box,
      id: 'new-2',
      recipient_id: a.id,
      type: 'text',
      page_number: 1,
      x_percent: 50,
      y_percent: 50,
      width_percent: 20,
      height_percent: 3,
    },
    {
      ...box,
      id: 'new-3',
      recipient_id: b.id,
      type: 'signature',
      page_number: 1,
      x_percent: 60,
      y_percent: 80,
      width_percent: 25,
      height_percent: 6,
    },
    {
      ...box,
      id: 'new-4',
      recipient_id: b.id,
      type: 'date_signed',
      page_number: 1,
      x_percent: 60,
      y_percent: 90,
      width_percent: 15,
      height_percent: 3,
    },
  ];
  const stored = await post(`/api/signatures/${env.id}/fields`, { fields });
  assert.equal(stored.status, 200);
  assert.equal((await post(`/api/signatures/${env.id}/send`)).status, 200);
  const mail = (await sim.control('GET', '/control/outbox?workspace=acme')).messages;
  const tokenOf = (email) => mail.find((m) => m.to === email && m.kind === 'invitation').token;
  return { env, a, b, fields: stored.json.data, tokens: { ann: tokenOf('ann@x.test'), bob: tokenOf('bob@x.test') } };
}

describe('envelope drafts', () => {
  test('a draft needs a name, one source and a PDF; a save keeps the form', async () => {
    const cases = [
      [{ name: '  ' }, 'name'],
      [{ name: 'A', source_file_id: 'fi-2', source_document_id: 'd-4' }, 'source_file_id'],
      [{ name: 'A', source_file_id: 'fi-1' }, 'source_file_id'],
      [{ name: 'A', source_document_id: 'd-1' }, 'source_document_id'],
      [{ name: 'A', expires_at: '2030-01-01' }, 'expires_at'],
      [{ name: 'A', signing_order: 'random' }, 'signing_order'],
    ];
    for (const [body, field] of cases) {
      const answer = await post('/api/signatures', body);
      assert.equal(answer.status, 422, JSON.stringify(body));
      assert.ok(answer.json.errors[field], JSON.stringify(answer.json));
    }
    const env = (await post('/api/signatures', { name: 'Deal', source_document_id: 'd-4', expires_at: '2030-01-01T23:59:59' })).json.data;
    assert.deepEqual([env.status, env.source_file_name, env.display_name], ['draft', 'Handbook', 'Deal']);
    const saved = await as(grace)(`/api/signatures/${env.id}`, {
      method: 'PUT',
      body: { name: 'Deal 2', message: 'Hi', source_file_id: 'fi-2' },
    });
    assert.deepEqual(
      [saved.json.data.name, saved.json.data.source_document_id, saved.json.data.source_file_name],
      ['Deal 2', null, 'march.pdf'],
    );
    assert.equal((await as(ada)(`/api/signatures/${env.id}`)).status, 404, 'another user sees no envelope of mine');
  });

  test('fields must name a recipient of the envelope and lie inside the page', async () => {
    const env = (await post('/api/signatures', { name: 'Deal', source_file_id: 'fi-2' })).json.data;
    const r = (await post(`/api/signatures/${env.id}/recipients`, { name: 'Ann', email: 'ann@x.test' })).json.data;
    assert.equal((await post(`/api/signatures/${env.id}/recipients`, { name: 'No mail', email: 'nope' })).status, 422);
    const good = { recipient_id: r.id, type: 'text', page_number: 1, x_percent: 80, y_percent: 97, width_percent: 20, height_percent: 3 };
    const bad = [
      { ...good, recipient_id: 'rc-999' },
      { ...good, type: 'stamp' },
      { ...good, page_number: 0 },
      { ...good, x_percent: 81 },
      { ...good, y_percent: -1 },
      { ...good, width_percent: '20' },
    ];
    for (const field of bad)
      assert.equal((await post(`/api/signatures/${env.id}/fields`, { fields: [field] })).status, 422, JSON.stringify(field));
    const stored = (await post(`/api/signatures/${env.id}/fields`, { fields: [good] })).json.data;
    assert.match(stored[0].id, /^sf-/);
  });
});

describe('sending and signing', () => {
  test('a sequential envelope mails the next signer once the one before has signed', async () => {
    const env = (await post('/api/signatures', { name: 'Chain', source_file_id: 'fi-2' })).json.data;
    for (const [name, email] of [
      ['Ann', 'ann@x.test'],
      ['Bob', 'bob@x.test'],
    ])
      await post(`/api/signatures/${env.id}/recipients`, { name, email });
    await post(`/api/signatures/${env.id}/send`);
    const invited = async () =>
      (await sim.control('GET', '/control/outbox')).messages.filter((m) => m.kind === 'invitation').map((m) => m.to);
    assert.deepEqual(await invited(), ['ann@x.test']);
    const [first] = (await sim.control('GET', '/control/outbox')).messages;
    assert.equal(
      (await post(`/api/signing/${first.token}`, { signature: { type: 'draw', image_data: null }, fields: {} }, ada)).status,
      200,
    );
    assert.deepEqual(await invited(), ['ann@x.test', 'bob@x.test']);
  });

  test('send mails one distinct token per recipient; the envelope can no longer be edited', async () => {
    const { env, tokens } = await sentEnvelope();
    assert.notEqual(tokens.ann, tokens.bob);
    assert.ok(tokens.ann.length >= 32);
    const loaded = (await as(grace)(`/api/signatures/${env.id}`)).json.data;
    assert.equal(loaded.status, 'sent');
    assert.ok(
      loaded.recipients.every((r) => !('token' in r)),
      'tokens never leave in the envelope',
    );
    assert.equal((await as(grace)(`/api/signatures/${env.id}`, { method: 'PUT', body: { name: 'X' } })).status, 409);
    assert.equal((await post(`/api/signatures/${env.id}/remind/all`)).json.count, 2);
  });

  test('a signer sees only their fields; required values and a picture are checked; a second opening answers 409', async () => {
    const { env, a, tokens } = await sentEnvelope();
    const data = (await as(ada)(`/api/signing/${tokens.ann}`)).json.data;
    assert.deepEqual([data.envelope.name, data.recipient.name], ['Lease', 'Ann']);
    assert.deepEqual(
      data.fields.map((f) => f.recipient_id),
      [a.id, a.id],
    );
    const text = data.fields.find((f) => f.type === 'text');
    const refusals = [
      { signature: { type: 'draw', image_data: null }, fields: { [text.id]: 'ok' } },
      { signature: { type: 'draw', image_data: PNG }, fields: {} },
      { signature: { type: 'draw', image_data: 'data:image/svg+xml;base64,PHN2Zz4=' }, fields: { [text.id]: 'ok' } },
      { signature: { type: 'draw', image_data: PNG }, fields: { [text.id]: 42 } },
    ];
    for (const body of refusals)
      assert.equal((await post(`/api/signing/${tokens.ann}`, body, ada)).status, 422, JSON.stringify(body).slice(0, 80));
    assert.equal(
      (await post(`/api/signing/${tokens.ann}`, { signature: { type: 'draw', image_data: PNG }, fields: { [text.id]: 'Ann Lee' } }, ada))
        .status,
      200,
    );
    assert.equal((await as(ada)(`/api/signing/${tokens.ann}`)).status, 409);
    assert.equal((await as(ada)('/api/signing/not-a-token')).status, 404);
    assert.equal((await as(grace)(`/api/signatures/${env.id}`)).json.data.status, 'partially_signed');
  });

  test('once all have signed the envelope completes; the signed PDF has each signature at its field, and a certificate', async () => {
    const { env, fields, tokens } = await sentEnvelope();
    const sign = (token, body) => post(`/api/signing/${token}`, body, ada);
    const text = fields.find((f) => f.type === 'text');
    await sign(tokens.ann, { signature: { type: 'draw', image_data: PNG }, fields: { [text.id]: 'Ann' } });
    await sign(tokens.bob, { signature: { type: 'type', image_data: PNG, font_name: 'caveat' }, fields: {} });
    assert.equal((await as(grace)(`/api/signatures/${env.id}`)).json.data.status, 'completed');
    assert.equal((await as(grace)(`/api/signatures/${env.id}/verify`)).json.verified, true);

    const download = await as(grace)(`/api/signatures/${env.id}/download`, { headers: { Accept: '*/*' } });
    assert.equal(download.headers['content-type'], 'application/pdf');
    const pages = await imagePlacements(download.bytes);
    const at = (page, f) => ({
      x: (f.x_percent / 100) * page.width,
      y: page.height - ((f.y_percent + f.height_percent) / 100) * page.height,
      width: (f.width_percent / 100) * page.width,
      height: (f.height_percent / 100) * page.height,
    });
    const near = (got, want) => Object.keys(want).every((k) => Math.abs(got[k] - want[k]) < 0.5);
    for (const field of fields.filter((f) => f.type === 'signature')) {
      const page = pages[field.page_number - 1];
      assert.ok(
        page.boxes.some((box) => near(box, at(page, field))),
        `page ${field.page_number}: ${JSON.stringify(page.boxes)}`,
      );
    }
    assert.deepEqual(
      pages.map((p) => p.boxes.length),
      [1, 1],
    );
    const certificate = await as(grace)(`/api/signatures/${env.id}/certificate`, { headers: { Accept: '*/*' } });
    assert.equal(certificate.bytes.subarray(0, 5).toString(), '%PDF-');
    const events = (await as(grace)(`/api/signatures/${env.id}/audit`)).json.data.map((e) => e.event_type);
    assert.deepEqual(events.slice(0, 3), ['completed', 'signed', 'signed']);
    const signings = (await as(grace)(`/api/signatures/${env.id}/audit`)).json.data.filter((e) => e.event_type === 'signed');
    assert.deepEqual(
      signings.map((e) => e.description),
      ['Signed by Bob with a typed signature', 'Signed by Ann with a drawn signature'],
    );
  });

  test('a decline ends the envelope; void needs an envelope out for signing', async () => {
    const { env, tokens } = await sentEnvelope();
    assert.equal((await post(`/api/signing/${tokens.bob}/decline`, { reason: 'Wrong amount' }, ada)).status, 200);
    assert.equal((await as(grace)(`/api/signatures/${env.id}`)).json.data.status, 'declined');
    assert.equal((await as(ada)(`/api/signing/${tokens.ann}`)).status, 404);
    assert.equal((await post(`/api/signatures/${env.id}/void`)).status, 409);
  });
});

test('templates are listed, saved with their roles and deleted', async () => {
  const listed = (await as(grace)('/api/signatures/templates')).json.data;
  assert.deepEqual(listed[0].roles, ['approver']);
  const saved = await post('/api/signatures/templates', {
    name: 'Two signers',
    description: '',
    roles: ['signer'],
    signing_order: 'parallel',
    fields: [{ type: 'initials', recipient_id: 'rc-1', page_number: 1, x_percent: 1, y_percent: 1, width_percent: 8, height_percent: 4 }],
  });
  assert.deepEqual([saved.json.data.fields[0].recipient_role, 'recipient_id' in saved.json.data.fields[0]], ['signer', false]);
  assert.equal((await as(grace)(`/api/signatures/templates/${saved.json.data.id}`, { method: 'DELETE' })).status, 200);
  assert.equal((await as(grace)('/api/signatures/templates')).json.data.length, 1);
});
