// Files and documents: uploads kept byte for byte, short-lived storage
// addresses, access logs and their paging, folders, cloud drives, document
// access rules and the broadcasts of each change.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, connected, multipart, user, workspace } from '../test-support/helpers.mjs';

let sim;
let ada;
let grace;
before(async () => {
  sim = await startSimulator();
  ada = user(sim, 'acme', 'ada@acme.test');
  grace = user(sim, 'acme', 'grace@acme.test');
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const as =
  (who) =>
  (path, opts = {}) =>
    call(sim, path, { token: who.token, ...opts });

async function listen(channel, who = ada) {
  const socket = await connected(sim);
  const auth = await call(sim, '/broadcasting/auth', {
    method: 'POST',
    token: who.token,
    body: { socket_id: socket.socketId, channel_name: channel },
  });
  socket.send('pusher:subscribe', { channel, auth: auth.json.auth });
  await socket.next('pusher_internal:subscription_succeeded');
  return socket;
}

describe('files', () => {
  test('an upload keeps its bytes and name, is announced, and downloads through a signed address that logs the download', async () => {
    const socket = await listen('private-tenant.acme_db.files');
    const bytes = Buffer.from([0, 1, 2, 13, 10, 255, 254, 0x2d, 0x2d]);
    const { body, headers } = multipart({
      folder_id: 'ff-1',
      name: 'Grüße a b.bin',
      file: { filename: 'x.bin', type: 'application/octet-stream', bytes },
    });
    const up = await as(ada)('/api/files/upload', { method: 'POST', body, headers });
    assert.equal(up.status, 200);
    assert.deepEqual([up.json.data.name, up.json.data.size, up.json.data.folder_id], ['Grüße a b.bin', bytes.length, 'ff-1']);
    const created = JSON.parse((await socket.next('file.created')).data);
    assert.equal(created.display_entry.id, up.json.data.id);

    const { url } = (await as(ada)(`/api/files/${up.json.data.id}/download`)).json.data;
    assert.ok(url.startsWith(`${sim.origin}/storage/files/`));
    const got = await call(sim, url.slice(sim.origin.length), { headers: { Accept: '*/*' } });
    assert.equal(got.status, 200);
    assert.deepEqual(got.bytes, bytes);
    assert.match(
      got.headers['content-disposition'],
      /^attachment; filename="Gr__e a b.bin"; filename\*=UTF-8''Gr%C3%BC%C3%9Fe%20a%20b.bin$/,
    );
    // a changed signature or mode is refused
    assert.equal((await call(sim, url.slice(sim.origin.length).replace('mode=download', 'mode=inline'))).status, 403);

    const details = (await as(ada)(`/api/files/item-details?type=file&id=${up.json.data.id}`)).json.data;
    assert.deepEqual(
      details.access_logs.map((l) => l.action),
      ['downloaded', 'uploaded'],
    );
    assert.equal(details.last_downloaded_by.name, 'Ada Staff');
  });

  test('refused uploads: a missing part, an empty file, a program file', async () => {
    const cases = [
      [{ name: 'a.txt' }, 'The file field is required.'],
      [{ file: { filename: 'empty.txt', type: 'text/plain', bytes: Buffer.alloc(0) } }, 'The file is empty.'],
      [
        { file: { filename: 'setup.exe', type: 'application/x-msdownload', bytes: Buffer.from('MZ') } },
        'This type of file cannot be uploaded.',
      ],
    ];
    for (const [parts, message] of cases) {
      const { body, headers } = multipart(parts);
      const answer = await as(ada)('/api/files/upload', { method: 'POST', body, headers });
      assert.deepEqual([answer.status, answer.json.message], [422, message]);
    }
  });

  test('the record, its meta and access-log pages; metadata and renames change the record and are announced', async () => {
    const socket = await listen('private-tenant.acme_db.files');
    const get = as(ada);
    const first = await get('/api/files/fi-1');
    assert.equal(first.json.data.data.description, 'Our logo');
    assert.equal(first.json.data.bytes, undefined);
    assert.deepEqual([first.json.meta.activity_page, first.json.meta.activity_last_page, first.json.meta.activity_total], [1, 3, 25]);
    assert.equal(first.json.meta.recent_activity[0].action, 'viewed');
    const third = await get('/api/files/fi-1?activity_page=3');
    assert.equal(third.json.meta.recent_activity.length, 5);
    assert.equal(third.json.meta.activity_total, 25, 'a paging read is not a view');

    const put = await get('/api/files/fi-1', { method: 'PUT', body: { data: { description: 'New', tags: [' a ', '', 'b'] } } });
    assert.deepEqual(put.json.data.data, { description: 'New', tags: ['a', 'b'] });
    assert.equal(JSON.parse((await socket.next('file.updated')).data).display_entry.data, undefined);
    assert.equal((await get('/api/files/fi-1', { method: 'PUT', body: { data: { tags: 'x' } } })).status, 422);
    await get('/api/files/fi-1', { method: 'PUT', body: { name: 'brand.png' } });
    const root = (await get('/api/files?folder_id=null&per_page=50&page=1')).json.data;
    assert.deepEqual(
      root.folder_activity.map((a) => [a.action, a.from, a.to]),
      [['renamed', 'logo.png', 'brand.png']],
    );
  });

  test('pages of a folder, the folder tree, ensure-path, deleting a folder moves its contents up', async () => {
    const get = as(ada);
    const seeded = await sim.control('POST', '/control/workspaces/acme/seed', { files: { folder: 'Bulk', count: 120 } });
    const id = seeded.files.folder_id;
    const page3 = (await get(`/api/files?folder_id=${id}&per_page=50&page=3`)).json.data;
    assert.deepEqual([page3.files.length, page3.files_meta], [20, { page: 3, last_page: 3, total: 120 }]);

    const made = (await get('/api/file-folders/ensure-path', { method: 'POST', body: { path: 'Forms/Intake' } })).json.data;
    const again = (await get('/api/file-folders/ensure-path', { method: 'POST', body: { path: '/Forms/Intake/' } })).json.data;
    assert.equal(again.id, made.id);
    const tree = (await get('/api/file-folders/all')).json.folders;
    assert.deepEqual(
      tree.map((f) => `${f.depth}:${f.name}`),
      ['0:Bulk', '0:Forms', '1:Intake', '0:Invoices', '1:2024', '0:Photos'],
    );

    assert.equal((await get('/api/file-folders/ff-1', { method: 'DELETE' })).status, 200);
    const top = (await get('/api/files?folder_id=null&limit=200')).json.data;
    assert.ok(top.files.some((f) => f.id === 'fi-2') && top.folders.some((f) => f.id === 'ff-3'));
  });

  test('search needs two characters and reads names, descriptions and text', async () => {
    const get = as(ada);
    assert.deepEqual((await get('/api/files/search?q=l&limit=50')).json.data, []);
    assert.deepEqual(
      (await get('/api/files/search?q=march&limit=50')).json.data.map((f) => f.id),
      ['fi-2'],
    );
    assert.deepEqual(
      (await get('/api/files/search?q=our%20logo&limit=50')).json.data.map((f) => f.id),
      ['fi-1'],
    );
    assert.deepEqual((await get('/api/files/search?q=photo&limit=50')).json.data, [{ id: 'ff-2', name: 'Photos', is_folder: true }]);
  });

  test('cloud drives: 409 until connected through the stand-in page, then listings with breadcrumbs and items', async () => {
    const get = as(ada);
    assert.deepEqual(
      (await get('/api/cloud-drives')).json.vendors.map((v) => [v.key, v.connected]),
      [
        ['gdrive', false],
        ['dropbox', true],
        ['onedrive', false],
      ],
    );
    const refused = await get('/api/cloud-drives/gdrive/list');
    assert.deepEqual([refused.status, refused.json.error], [409, 'not_connected']);
    const { redirect } = (await get('/api/cloud-drives/gdrive/connect', { method: 'POST', body: { return_url: '/?openFiles=1' } })).json;
    const page = await call(sim, new URL(redirect).pathname);
    assert.match(page.text, /Allow Vask to read your Google Drive/);
    const allowed = await call(sim, new URL(redirect).pathname, { method: 'POST' });
    assert.deepEqual([allowed.status, allowed.headers.location], [302, 'vask://oauth-complete?context=files']);
    const inside = (await get('/api/cloud-drives/gdrive/list?folder_id=cd-1')).json;
    assert.deepEqual(
      [inside.items.map((i) => i.name), inside.breadcrumb.map((b) => b.name), inside.folder_id],
      [['team.png'], ['Google Drive', 'Shared'], 'cd-1'],
    );
    const item = await get('/api/cloud-drives/gdrive/items/cd-2/download');
    assert.deepEqual([item.status, item.text], [200, 'budget.txt from gdrive\n']);
    await get('/api/cloud-drives/gdrive', { method: 'DELETE' });
    assert.equal((await get('/api/cloud-drives/gdrive/list')).status, 409);
  });
});

describe('documents', () => {
  test('records with content, paths, details and the broadcasts of a change', async () => {
    const socket = await listen('private-tenant.acme_db.documents');
    const get = as(ada);
    const nda = (await get('/api/documents/d-3')).json.data;
    assert.deepEqual([nda.content.type, nda.data.include_header, nda.creator.name, nda.access_rules_count], ['doc', true, 'Ada Staff', 0]);
    assert.deepEqual((await get('/api/documents/d-3/path')).json.data, [
      { id: 'd-1', name: 'Contracts' },
      { id: 'd-3', name: 'NDA Brightwater' },
    ]);
    await get('/api/documents/d-3', { method: 'PUT', body: { name: 'NDA Brightwater 2' } });
    assert.equal(JSON.parse((await socket.next('document.updated')).data).display_entry.display_name, 'NDA Brightwater 2');
    const contracts = (await get('/api/documents?parent_id=d-1&per_page=50&page=1')).json.data;
    assert.deepEqual(
      contracts.folder_activity.map((a) => [a.action, a.from, a.to]),
      [['renamed', 'NDA Brightwater', 'NDA Brightwater 2']],
    );
    const details = (await get('/api/documents/d-3/details?activity_page=1')).json.data;
    assert.deepEqual(
      details.access_logs.map((l) => l.action),
      ['updated', 'viewed'],
    );
    await get('/api/documents/d-1', { method: 'DELETE' });
    const deleted = [
      JSON.parse((await socket.next('document.deleted')).data).id,
      JSON.parse((await socket.next('document.deleted')).data).id,
    ];
    assert.deepEqual(deleted.sort(), ['d-1', 'd-3']);
  });

  test('access rules: own and inherited, only the owner changes them, a rule for the same grantee is replaced', async () => {
    const access = (await as(ada)('/api/documents/d-3/access')).json;
    assert.deepEqual(
      [access.data, access.inherited.map((r) => [r.grantee_name, r.inherited_from]), access.is_owner],
      [[], [['Sales', 'Contracts']], true],
    );
    assert.equal((await as(grace)('/api/documents/d-3/access')).json.is_owner, false);
    assert.equal(
      (
        await as(grace)('/api/documents/d-3/access', {
          method: 'POST',
          body: { grantee_type: 'everyone', grantee_id: null, permission: 'view' },
        })
      ).status,
      403,
    );

    const add = (body) => as(ada)('/api/documents/d-3/access', { method: 'POST', body });
    const first = (await add({ grantee_type: 'user', grantee_id: 12, permission: 'view' })).json.data;
    const again = (await add({ grantee_type: 'user', grantee_id: 12, permission: 'edit' })).json.data;
    assert.deepEqual([again.id, again.permission, again.grantee_name], [first.id, 'edit', 'Grace Owner']);
    assert.equal((await add({ grantee_type: 'user', grantee_id: 999, permission: 'view' })).status, 422);
    assert.equal(
      (await as(ada)(`/api/documents/d-3/access/${first.id}`, { method: 'PUT', body: { permission: 'view' } })).json.data.permission,
      'view',
    );
    await as(ada)(`/api/documents/d-3/access/${first.id}`, { method: 'DELETE' });
    assert.deepEqual((await as(ada)('/api/documents/d-3/access')).json.data, []);

    const grantees = (await as(ada)('/api/documents/grantees?q=gr&type=user')).json;
    assert.deepEqual([grantees.users.map((u) => u.name), grantees.departments], [['Grace Owner'], []]);
  });
});

describe('slack', () => {
  test('the connection, its channels and members, and a file or document sent into a channel', async () => {
    const get = as(grace);
    assert.deepEqual(
      (await get('/api/slack/connections')).json.connections.map((c) => [c.id, c.team_name]),
      [['sc-1', 'Acme HQ']],
    );
    assert.deepEqual(
      (await get('/api/slack/sc-1/channels')).json.channels.map((c) => c.name),
      ['general', 'design'],
    );
    assert.deepEqual(
      (await get('/api/slack/sc-1/users')).json.users.map((u) => u.id),
      ['U0ADA', 'U0GRACE', 'U0CARL'],
    );
    const file = await get('/api/slack/sc-1/channels/C0GENERAL/upload-vask-file', {
      method: 'POST',
      body: { file_id: 'fi-1', initial_comment: '<@U0ADA> For the deck' },
    });
    assert.deepEqual([file.status, file.json.data.name, file.json.data.initial_comment], [200, 'logo.png', '<@U0ADA> For the deck']);
    const doc = await get('/api/slack/sc-1/channels/C0DESIGN/upload-document', { method: 'POST', body: { document_id: 'd-4' } });
    assert.deepEqual([doc.status, doc.json.data.name, doc.json.data.initial_comment], [200, 'Handbook', '']);
  });

  test('unknown connections, channels, files and documents, and a comment that is not text, are refused', async () => {
    const post = (path, body) => as(grace)(path, { method: 'POST', body });
    const cases = [
      [() => as(grace)('/api/slack/sc-9/channels'), 404],
      [() => post('/api/slack/sc-1/channels/C0NOPE/upload-vask-file', { file_id: 'fi-1' }), 404],
      [() => post('/api/slack/sc-1/channels/C0GENERAL/upload-vask-file', { file_id: 'fi-404' }), 404],
      [() => post('/api/slack/sc-1/channels/C0GENERAL/upload-document', { document_id: 'd-1' }), 404],
      [() => post('/api/slack/sc-1/channels/C0GENERAL/upload-vask-file', { file_id: 'fi-1', initial_comment: ['x'] }), 422],
    ];
    for (const [run, status] of cases) assert.equal((await run()).status, status);
    const globex = workspace(sim, 'globex');
    const gunnar = user(sim, 'globex', 'gunnar@globex.test');
    assert.deepEqual((await call(sim, '/api/slack/connections', { base: globex.origin, token: gunnar.token })).json, { connections: [] });
  });
});
