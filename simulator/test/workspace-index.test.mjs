// The workspace index: the /api/init fixture, refreshes and pages, the
// mention search, and the explorer's moves, links and drops with the events
// they announce.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, pusherClient, user, workspace } from '../test-support/helpers.mjs';

let sim;
let ada;
before(async () => {
  sim = await startSimulator();
  ada = user(sim, 'acme', 'ada@acme.test');
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const get = async (path, token = ada.token, base) => {
  const res = await call(sim, path, { token, base });
  assert.equal(res.status, 200, `${path}: ${res.text}`);
  return res.json;
};
const post = (path, body, token = ada.token) => call(sim, path, { method: 'POST', token, body });

describe('POST /api/init', () => {
  test('carries the whole index of Acme: every directory, counts matching their indexes, modules and a paged index', async () => {
    const init = (await post('/api/init', {})).json;
    const names = init.structure.map((d) => d.name);
    for (const name of [
      'contacts',
      'inbox',
      'calendars',
      'tasks',
      'documents',
      'files',
      'departments',
      'group_accounts',
      'team',
      'deals',
      'accounting',
      'listeners',
      'todo_lists',
      'client_portals',
      'operations',
      'whatsapp_channel',
      'demo_items',
    ]) {
      assert.ok(names.includes(name), name);
    }
    for (const dir of init.structure.filter((d) => init.indexes[d.name])) {
      assert.equal(dir.count, init.indexes[dir.name].count, dir.name);
    }
    const operations = init.structure.find((d) => d.name === 'operations');
    assert.deepEqual(
      operations.sub_extensions.map((s) => s.extension_id),
      ['ext_wrenvo', 'ext_trades'],
    );
    assert.equal(operations.priority_sub_extension, 'ext_wrenvo');
    assert.deepEqual(
      init.structure.find((d) => d.name === 'accounting').children.map((c) => c.name),
      ['accounting_invoices', 'accounting_drafts'],
    );

    const { deals, contacts, customers, suppliers, tasks } = init.indexes;
    assert.deepEqual([deals.count, deals.per_page, deals.paginated, deals.items.length], [500, 50, true, 50]);
    assert.deepEqual(
      customers.items.map((c) => c.display_name),
      ['Brightwater Ltd', 'Cobalt Freight', 'Evergreen Farms', 'Foxglove Studio'],
    );
    assert.deepEqual(
      suppliers.items.map((c) => c.display_name),
      ['Acme Supplies', 'Cobalt Freight'],
    );
    assert.equal(contacts.paginated, false);
    assert.ok(contacts.items.every((c, i, all) => i === 0 || all[i - 1].sort_key <= c.sort_key));
    assert.deepEqual(
      tasks.draft_items.map((t) => t.id),
      ['t-2'],
    );
    assert.ok(!tasks.items.some((t) => t.status === 'draft'));
    assert.deepEqual(tasks.running_items.map((t) => t.id).sort(), ['t-1', 't-5']);
    assert.deepEqual([tasks.completed_count, tasks.cancelled_items[0].id, tasks.archived_items[0].id], [1, 't-4', 't-6']);
    assert.equal(init.reverb.key, workspace(sim, 'acme').reverb.key);
    assert.equal(init.entity_tab_type_map.jobs, 'wrenvo_job_item');
  });

  test('Globex has a small index that is loaded whole', async () => {
    const globex = workspace(sim, 'globex');
    const init = (await call(sim, '/api/init', { method: 'POST', base: globex.origin, token: globex.users[0].token })).json;
    // The core directories, then the modules with dashboard widgets.
    assert.deepEqual(
      init.structure.map((d) => d.name),
      ['contacts', 'tasks', 'documents', 'demo', 'ledger'],
    );
    assert.ok(Object.values(init.indexes).every((i) => !i.paginated));
  });
});

describe('one index at a time', () => {
  test('a refresh answers the named index, and null for a name the workspace does not have', async () => {
    assert.equal((await get('/api/init/refresh/contacts')).data.count, 6);
    for (const name of ['nothing', '..%2Fuser', 'constructor']) assert.equal((await get(`/api/init/refresh/${name}`)).data, null, name);
  });

  test('the deals index pages by page and per_page, clamping past the last page', async () => {
    const cases = [
      ['page=2&per_page=50', 2, 10, 'Deal 051'],
      ['page=99&per_page=50', 10, 10, 'Deal 451'],
      ['page=1&per_page=100', 1, 5, 'Deal 001'],
    ];
    for (const [query, page, lastPage, first] of cases) {
      const { data } = await get(`/api/init/index/deals?${query}`);
      assert.deepEqual([data.page, data.last_page, data.count, data.items[0].display_name], [page, lastPage, 500, first], query);
    }
  });

  test('module badge counts name their directories', async () => {
    assert.deepEqual((await get('/api/init/extension-counts/ext_wrenvo')).data, { jobs: 1 });
    assert.deepEqual((await get('/api/init/extension-counts/ext_demo')).data, { demo_items: 2 });
  });

  test('accounting directories come by name, others are refused', async () => {
    const { data } = await get('/api/directory?directory=accounting_invoices&per_page=50&offset=0');
    assert.equal(data.total, 2);
    assert.equal((await call(sim, '/api/directory?directory=users', { token: ada.token })).status, 422);
  });
});

describe('mention search', () => {
  const search = async (query) => (await get(`/api/init/mention-search?${query}`)).data;

  test('matches display names across kinds and keeps the default lists', async () => {
    const data = await search('q=bright&limit=15');
    assert.deepEqual(
      data.contacts.map((c) => c.display_name),
      ['Brightwater Ltd'],
    );
    assert.deepEqual(
      data.documents.map((d) => d.display_name),
      ['NDA Brightwater'],
    );
    assert.deepEqual([data.tasks, data.files], [[], []]);
  });

  test('an empty filters[<kind>] keeps that kind only; field filters narrow it', async () => {
    const only = await search('limit=50&filters%5Bcontacts%5D=');
    assert.equal(only.contacts.length, 6);
    assert.deepEqual([only.tasks, only.deals], [[], []]);
    const dutch = await search('limit=50&filters%5Bcontacts%5D%5Bcountry_code%5D=nl');
    assert.deepEqual(
      dutch.contacts.map((c) => c.id),
      ['3'],
    );
    const customers = await search('limit=50&filters%5Bcontacts%5D%5Bis_customer%5D=1');
    assert.equal(customers.contacts.length, 4);
  });

  test('the limit applies per kind, and module records come under "ext:<module>"', async () => {
    const data = await search('q=deal&limit=5');
    assert.equal(data.deals.length, 5);
    assert.deepEqual(
      (await search('q=sample'))['ext:ext_demo'].map((r) => r.id),
      ['dm-1', 'dm-2'],
    );
  });
});

describe('the file area', () => {
  test('lists folders before files, reads a file and refuses paths that climb out', async () => {
    assert.deepEqual(
      (await get('/api/explorer?path=/')).items.map((i) => [i.name, i.type]),
      [['notes', 'directory']],
    );
    assert.deepEqual(
      (await get('/api/explorer?path=/notes')).items.map((i) => i.name),
      ['readme.md', 'todo.md'],
    );
    assert.equal((await get('/api/explorer/file?path=/notes/readme.md')).content, '# Notes\n');
    assert.equal((await call(sim, '/api/explorer?path=/notes/../..', { token: ada.token })).status, 422);
  });
});

describe('changes the explorer makes', () => {
  test('a new folder shows in the files index, is announced on the files channel, and files move into it', async () => {
    const client = await pusherClient(sim, { token: ada.token });
    try {
      await client.next('connected');
      client.subscribe('private-tenant.acme_db.files');
      await client.next('subscribed');
      const folder = (await post('/api/file-folders', { name: 'Receipts', parent_id: null })).json.data;
      const announced = await client.next('event', (r) => r.event === 'folder.created');
      assert.equal(announced.data.display_entry.id, folder.id);
      const index = (await get('/api/init/refresh/files')).data;
      assert.ok(index.items.some((i) => i.id === folder.id && i.type === 'folder'));

      const moved = await post('/api/files/fi-1/move', { folder_id: folder.id });
      assert.equal(moved.json.data.folder_id, folder.id);
      assert.equal((await client.next('event', (r) => r.event === 'file.updated')).data.display_entry.id, 'fi-1');
      const inside = (await get(`/api/files?folder_id=${folder.id}&per_page=50&page=1`)).data;
      assert.deepEqual(
        inside.files.map((f) => f.id),
        ['fi-1'],
      );
    } finally {
      await client.stop();
    }
  });

  test('moves that make no sense are refused', async () => {
    const cases = [
      ['/api/file-folders/ff-1/move', { parent_id: 'ff-3' }, 422],
      ['/api/file-folders/ff-1/move', { parent_id: 'ff-1' }, 422],
      ['/api/files/fi-2/move', { folder_id: 'nope' }, 404],
      ['/api/documents/d-1/move', { parent_id: 'd-4' }, 422],
      ['/api/file-folders', { name: '  ' }, 422],
    ];
    for (const [path, body, status] of cases) assert.equal((await post(path, body)).status, status, `${path} ${JSON.stringify(body)}`);
  });

  test('links and attachments take one id each and reject malformed ones', async () => {
    assert.equal((await post('/api/departments/dep-1/members', { user_id: 12 })).status, 200);
    assert.equal((await post('/api/group-accounts/ga-1/contacts', { contact_id: '3' })).status, 200);
    assert.equal((await post('/api/client-portals/cp-1/users', { contact_ids: ['2'] })).status, 200);
    assert.equal(
      (await post('/api/entity-attachments', { entity_type: 'contact', entity_id: '2', attachable_type: 'file', attachable_id: 'fi-2' }))
        .status,
      200,
    );
    assert.equal((await post('/api/departments/dep-1/contacts', { contact_id: '../x' })).status, 422);
    assert.equal((await post('/api/client-portals/cp-1/users', { user_ids: [7, 12] })).status, 422);
    assert.equal((await post('/api/slack/c-1/save-to-files', { proxy_url: 'http://files.test/a', file_name: 'a.txt' })).status, 422);
  });

  test('a saved mail attachment lands in the target folder', async () => {
    const res = await post('/api/inbox/inboxes/1/messages/m-1/attachments/a-1/save-to-files', {
      filename: 'quote.pdf',
      contentType: 'application/pdf',
      folderId: 'ff-2',
      folderId_email: 'inbox',
    });
    assert.equal(res.json.data.folder_id, 'ff-2');
  });
});

describe('modules and mail', () => {
  test('installing a module adds it to the installed list once', async () => {
    const globex = workspace(sim, 'globex');
    const token = globex.users[0].token;
    const install = () =>
      call(sim, '/api/installed-extensions', { method: 'POST', base: globex.origin, token, body: { extension_id: 'ext_wrenvo' } });
    assert.equal((await install()).status, 200);
    assert.equal((await install()).status, 422);
    const installed = await get('/api/installed-extensions', token, globex.origin);
    assert.deepEqual(
      installed.data.map((m) => m.extension_id),
      ['ext_wrenvo'],
    );
    assert.equal(
      (await call(sim, '/api/installed-extensions', { method: 'POST', base: globex.origin, token, body: { extension_id: 'ext_nothing' } }))
        .status,
      422,
    );
  });

  test('inboxes come as a plain list, drafts per inbox, and counted on request', async () => {
    const inboxes = await get('/api/inbox/inboxes');
    assert.deepEqual(
      inboxes.map((i) => i.id),
      [1, 'platform'],
    );
    assert.deepEqual(
      (await get('/api/inbox/compose/drafts?integration_id=1')).data.map((d) => d.id),
      ['dr-1', 'dr-2'],
    );
    assert.deepEqual(await get('/api/inbox/compose/drafts?integration_id=platform&count_only=1'), { count: 0 });
  });
});
