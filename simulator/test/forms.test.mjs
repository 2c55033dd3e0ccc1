// Form templates and submissions: a nameless form is "Untitled Form", the
// lock rules, access codes reach the outbox, a stored PDF is served back and
// mapped in field order, the generator answers from the prompt's words, and
// the pickers' team search.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { makePdf } from '../src/fixtures/file-bytes.mjs';
import { call, connected, multipart, user } from '../test-support/helpers.mjs';

let sim;
let grace;
before(async () => {
  sim = await startSimulator();
  grace = user(sim, 'acme', 'grace@acme.test');
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const api = (method, path, body, extra = {}) => call(sim, `/api${path}`, { method, body, token: grace.token, ...extra });

async function listen(channel) {
  const socket = await connected(sim);
  const auth = await call(sim, '/broadcasting/auth', {
    method: 'POST',
    token: grace.token,
    body: { socket_id: socket.socketId, channel_name: channel },
  });
  socket.send('pusher:subscribe', { channel, auth: auth.json.auth });
  await socket.next('pusher_internal:subscription_succeeded');
  return socket;
}
const change = async (socket, event) => {
  const { table, record_id: id, action } = JSON.parse((await socket.next(event)).data);
  return [table, id, action];
};

describe('form templates', () => {
  test('a template saved without a name is "Untitled Form" and counts its fields', async () => {
    const made = await api('POST', '/forms-templates', { name: '  ', fields: [{ type: 'text_field', label: 'A' }] });
    assert.equal(made.status, 201);
    assert.equal(made.json.data.name, 'Untitled Form');
    assert.equal(made.json.data.field_count, 1);
    assert.equal(made.json.data.status, 'draft');
    const renamed = await api('PUT', `/forms-templates/${made.json.data.id}`, { name: '', fields: [] });
    assert.equal(renamed.json.data.name, 'Untitled Form');
    assert.equal(renamed.json.data.version, 2);
    const bad = await api('PUT', `/forms-templates/${made.json.data.id}`, {
      field_coordinates: { a: { x: 120, y: 0, width: 1, height: 1 } },
    });
    assert.equal(bad.status, 422);
  });

  test('publish, archive and duplicate; the list filters by search and binding', async () => {
    const id = (await api('POST', '/forms-templates', { name: 'Boiler check', fields: [{ type: 'text_field', label: 'A' }] })).json.data.id;
    assert.equal((await api('POST', `/forms-templates/${id}/archive`)).status, 409);
    assert.equal((await api('POST', `/forms-templates/${id}/publish`)).json.data.status, 'published');
    assert.equal((await api('POST', `/forms-templates/${id}/archive`)).json.data.status, 'archived');
    const copy = (await api('POST', `/forms-templates/${id}/duplicate`)).json.data;
    assert.equal(copy.name, 'Boiler check (Copy)');
    assert.notEqual(copy.id, id);
    const found = (await api('GET', '/forms-templates?search=boiler')).json.data.map((t) => t.id);
    assert.deepEqual(found.sort(), [copy.id, id].sort());

    const settings = {
      extension_bindings: [{ extension_id: 'ext_trades', entity_type: 'job', conditions: { job_type: ['repair'] }, max_submissions: 1 }],
    };
    await api('PUT', `/forms-templates/${id}`, { settings });
    const bound = (query) =>
      api('GET', `/forms-templates?bound_extension_id=ext_trades&bound_entity_type=job&${query}`).then((r) => r.json.data.map((t) => t.id));
    assert.deepEqual(await bound('conditions[job_type]=repair'), [id]);
    assert.deepEqual(await bound('conditions[job_type]=install'), []);
  });

  test('sharing keeps valid recipients and a sent code stamps its time and reaches the outbox', async () => {
    const refused = await api('PUT', '/forms-templates/ft-1/share', {
      access_type: 'private',
      access_recipients: [{ email: 'a b@x.test' }],
    });
    assert.equal(refused.status, 422);
    const shared = await api('PUT', '/forms-templates/ft-1/share', {
      access_type: 'otp',
      access_recipients: [{ email: 'ann@x.test', sent_at: null }],
    });
    assert.equal(shared.json.data.access_type, 'private');
    assert.equal((await api('POST', '/forms-templates/ft-1/send-code', { email: 'ann@x.test' })).status, 204);
    const template = (await api('GET', '/forms-templates/ft-1')).json.data;
    assert.ok(template.access_recipients[0].sent_at);
    const { messages } = await sim.control('GET', '/control/outbox?workspace=acme');
    const mail = messages.find((m) => m.kind === 'form_access_code');
    assert.equal(mail.to, 'ann@x.test');
    assert.match(mail.code, /^\d{6}$/);
  });

  test('a stored PDF is served back, counted, mapped in field order and cleared', async () => {
    const pdf = makePdf(['One', 'Two']);
    const { body, headers } = multipart({ pdf: { filename: 'intake form.pdf', type: 'application/pdf', bytes: pdf } });
    assert.equal((await api('POST', '/forms-templates/ft-1/map-fields-to-pdf', { fields: [{ id: 'a' }] })).status, 409);
    assert.equal(
      (await call(sim, '/api/forms-templates/ft-1/store-pdf', { method: 'POST', body, headers, token: grace.token })).status,
      204,
    );
    const template = (await api('GET', '/forms-templates/ft-1')).json.data;
    assert.equal(template.source_pdf_path, 'forms/ft-1/intake_form.pdf');
    assert.equal(template.source_pdf_pages, 2);
    const preview = await api('GET', '/forms-templates/ft-1/pdf-preview');
    assert.equal(preview.headers['content-type'], 'application/pdf');

    const mapped = (
      await api('POST', '/forms-templates/ft-1/map-fields-to-pdf', {
        fields: [
          { id: 'a', label: 'A' },
          { id: 'b', label: 'B' },
        ],
      })
    ).json.data;
    assert.deepEqual(
      Object.entries(mapped.field_coordinates).map(([k, v]) => [k, v.page, v.x, v.y]),
      [
        ['a', 1, 10, 10],
        ['b', 1, 10, 16],
      ],
    );
    await api('PUT', '/forms-templates/ft-1', {
      source_pdf_path: null,
      source_pdf_pages: null,
      source_type: 'designed',
      field_coordinates: null,
    });
    assert.equal((await api('GET', '/forms-templates/ft-1/pdf-preview')).status, 404);

    const notPdf = multipart({ pdf: { filename: 'x.pdf', type: 'application/pdf', bytes: Buffer.from('hello') } });
    assert.equal((await call(sim, '/api/forms-templates/ft-1/store-pdf', { method: 'POST', ...notPdf, token: grace.token })).status, 422);
  });

  test('the generator makes fields from known words and none from others, always with a name', async () => {
    const answer = (
      await api('POST', '/forms-ai/generate', { prompt: 'Visitor form with name, email and a signature', existing_fields: null })
    ).json.data;
    assert.deepEqual(
      answer.fields.map((f) => [f.type, f.label]),
      [
        ['text_field', 'Full Name'],
        ['text_field', 'Email'],
        ['signature', 'Signature'],
      ],
    );
    assert.equal(answer.name, 'Visitor form with Form');
    const empty = (await api('POST', '/forms-ai/generate', { prompt: 'Holiday wishes' })).json.data;
    assert.deepEqual(empty.fields, []);
    assert.equal(empty.name, 'Holiday wishes Form');
  });
});

describe('form submissions', () => {
  test('lock, unlock and finalise follow their rules; a locked submission refuses edits', async () => {
    const made = (await api('POST', '/forms-submissions', { template_id: 'ft-1', responses: { field_site0001: 'Yard' } })).json.data;
    assert.equal(made.status, 'submitted');
    assert.equal(made.template_fields.length, 2);
    assert.equal((await api('POST', `/forms-submissions/${made.id}/unlock`)).status, 409);
    const locked = (await api('POST', `/forms-submissions/${made.id}/lock`)).json.data;
    assert.equal(locked.status, 'locked');
    assert.ok(locked.locked_at);
    assert.equal((await api('PUT', `/forms-submissions/${made.id}`, { responses: {} })).status, 409);
    assert.deepEqual((await api('POST', `/forms-submissions/${made.id}/unlock`)).json.data, { status: 'submitted', locked_at: null });
    assert.equal((await api('POST', `/forms-submissions/${made.id}/finalize`)).json.data.status, 'finalized');
    assert.equal((await api('POST', `/forms-submissions/${made.id}/finalize`)).status, 409);
    const lockedFinal = (await api('POST', `/forms-submissions/${made.id}/lock`)).json.data;
    assert.equal(lockedFinal.status, 'finalized');
    assert.ok(lockedFinal.locked_at);
  });

  test('test runs stay out of the lists; the export is a PDF on the workspace origin', async () => {
    await api('POST', '/forms-submissions', { template_id: 'ft-1', responses: {}, test: true });
    const list = (await api('GET', '/forms-submissions?template_id=ft-1&limit=50')).json.data;
    assert.deepEqual(
      list.map((s) => s.id),
      ['fs-1'],
    );
    const { pdf_url: address } = (await api('GET', '/forms-submissions/fs-1/pdf')).json.data;
    const path = new URL(address).pathname;
    const pdf = await call(sim, path, { token: grace.token });
    assert.equal(pdf.headers['content-type'], 'application/pdf');
    assert.equal(pdf.status, 200);
  });

  test('the team picker searches people by name', async () => {
    const hits = (await api('GET', '/users/team?search=grace&limit=20')).json.data;
    assert.deepEqual(
      hits.map((h) => h.name),
      ['Grace Owner'],
    );
  });
});

describe('around the forms', () => {
  test('template and submission changes are announced on the forms module channel', async () => {
    const socket = await listen('private-tenant.acme_db.extension.ext_forms');
    const id = (await api('POST', '/forms-templates', { name: 'Live', fields: [{ type: 'text_field', label: 'A' }] })).json.data.id;
    assert.deepEqual(await change(socket, 'extension.data.created'), ['ext_forms_templates', id, 'created']);
    await api('PUT', `/forms-templates/${id}`, { name: 'Live 2' });
    assert.deepEqual(await change(socket, 'extension.data.updated'), ['ext_forms_templates', id, 'updated']);
    const sub = (await api('POST', '/forms-submissions', { template_id: id, responses: {} })).json.data.id;
    assert.deepEqual(await change(socket, 'extension.data.created'), ['ext_forms_submissions', sub, 'created']);
    await api('POST', `/forms-submissions/${sub}/lock`);
    assert.deepEqual(await change(socket, 'extension.data.updated'), ['ext_forms_submissions', sub, 'updated']);
    await api('DELETE', `/forms-templates/${id}`);
    assert.deepEqual(await change(socket, 'extension.data.deleted'), ['ext_forms_templates', id, 'deleted']);
  });

  test('forms-aware modules, their record fields and the MCP servers with their tools', async () => {
    const modules = (await api('GET', '/forms-extensions')).json.data;
    assert.deepEqual(
      modules.map((m) => [m.extension_id, Object.keys(m.forms_conditions)]),
      [
        ['ext_trades', ['job']],
        ['ext_workshop', []],
      ],
    );
    const types = (await api('GET', '/forms-field-types')).json.data.extensions;
    assert.ok(types.every((t) => t.extension_id && t.type.startsWith(`${t.extension_id}_`)));
    const servers = (await api('GET', '/mcp-gateway/servers')).json.data;
    assert.deepEqual(servers[0], { id: 'mcp-1', name: 'Fixture Shop' });
    const tools = (await api('GET', '/mcp-gateway/servers/mcp-1/tools')).json.data;
    assert.deepEqual(tools[3], { name: 'create_order', description: 'Place an order for a customer.' });
    assert.deepEqual((await api('GET', '/mcp-gateway/servers/mcp-2/tools')).json.data, []);
    assert.equal((await api('GET', '/mcp-gateway/servers/nope/tools')).status, 404);
  });
});
