// Users' custom data, profile sections with the sensitive
// rule, transfers of accounts, the users index and department governance.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const as = (email) => {
  const { token } = user(sim, 'acme', email);
  return (path, opts = {}) => call(sim, path, { token, ...opts });
};

describe('team and users', () => {
  test('the team lists its members with roles and group names; custom data is saved whole', async () => {
    const ada = as('ada@acme.test');
    const team = (await ada('/api/team')).json.data;
    assert.deepEqual(
      team.filter((m) => [7, 8, 21].includes(m.id)).map((m) => [m.name, m.role, m.permission_group_name]),
      [
        ['Ada Staff', 'member', null],
        ['Sam Staff', 'member', 'Sales'],
        ['Carl Customer', 'member', null],
      ],
    );
    const saved = await ada('/api/users/8/data', { method: 'PUT', body: { data: { shoe_size: '42' } } });
    assert.deepEqual(saved.json.data, { shoe_size: '42' });
    assert.deepEqual((await ada('/api/users/8')).json.data.data, { shoe_size: '42' });
    assert.equal((await ada('/api/users/8/data', { method: 'PUT', body: { data: [] } })).status, 422);
    assert.equal((await as('carl@acme.test')('/api/users/8/data', { method: 'PUT', body: { data: {} } })).status, 403);
  });

  test('sensitive sections reach only elevated users, who alone may change them; keys may hold a slash', async () => {
    const ada = as('ada@acme.test');
    const carl = as('carl@acme.test');
    assert.deepEqual(Object.keys((await ada('/api/team/7/sections')).json.data).sort(), ['medical', 'travel_preferences']);
    assert.deepEqual(Object.keys((await carl('/api/team/7/sections')).json.data), ['travel_preferences']);
    const sensitive = { section_key: 'next_of_kin', label: 'Next of kin', content: 'Lin', sensitive: true };
    assert.equal((await carl('/api/team/7/sections', { method: 'PUT', body: sensitive })).status, 403);
    assert.equal((await carl('/api/team/7/sections/medical', { method: 'DELETE' })).status, 403);
    assert.equal(
      (await carl('/api/team/7/sections', { method: 'PUT', body: { section_key: 'medical', label: 'x', content: 'y' } })).status,
      403,
    );
    assert.equal((await ada('/api/team/7/sections', { method: 'PUT', body: { section_key: 'a', label: '', content: 'y' } })).status, 422);

    const slashed = { section_key: 'a/b', label: 'Slashed', content: 'ok', sensitive: false };
    assert.ok((await carl('/api/team/7/sections', { method: 'PUT', body: slashed })).json.data['a/b']);
    const left = (await carl(`/api/team/7/sections/${encodeURIComponent('a/b')}`, { method: 'DELETE' })).json.data;
    assert.deepEqual(Object.keys(left), ['travel_preferences']);
  });

  test('a transfer moves the chosen roles of the first user’s contacts and counts them', async () => {
    const ada = as('ada@acme.test');
    await ada('/api/contacts/1', { method: 'PUT', body: { account_manager_id: 8, sales_manager_id: 8 } });
    await ada('/api/contacts/2', { method: 'PUT', body: { sales_manager_id: 8 } });
    const transfer = (body) => ada('/api/contacts/transfer-accounts', { method: 'POST', body });
    const moved = await transfer({ from_user_id: 8, to_user_id: 31, roles: ['account_manager'], effective_from: null, reason: null });
    assert.deepEqual(moved.json.data, { total: 1 });
    const rest = await transfer({ from_user_id: 8, to_user_id: 31, effective_from: '2026-01-31', reason: 'Leaving' });
    assert.deepEqual(rest.json.data, { total: 2 });
    const one = (await ada('/api/contacts/1')).json.data;
    assert.deepEqual([one.account_manager_id, one.sales_manager_id], [31, 31]);
    for (const bad of [
      { from_user_id: 8, to_user_id: 8 },
      { from_user_id: 8, to_user_id: 31, roles: ['boss'] },
      { from_user_id: 8, to_user_id: 31, effective_from: 'soon' },
    ]) {
      assert.equal((await transfer(bad)).status, 422, JSON.stringify(bad));
    }
    assert.equal(
      (await as('carl@acme.test')('/api/contacts/transfer-accounts', { method: 'POST', body: { from_user_id: 8, to_user_id: 31 } })).status,
      403,
    );
  });

  test('the users index lists team and client users with their status, and seeds in bulk', async () => {
    const ada = as('ada@acme.test');
    await ada('/api/users/8/suspend', { method: 'POST' });
    await sim.control('POST', '/control/workspaces/acme/seed', { users: { count: 3 } });
    const users = (await ada('/api/init', { method: 'POST', body: {} })).json.indexes.users;
    assert.equal(users.count, 6 + 3);
    assert.equal(users.items.find((u) => u.id === 8).status, 'suspended');
    assert.ok(users.items.some((u) => u.display_name === 'Seeded User 00003'));
  });
});

describe('a user’s links', () => {
  test('contacts link once and unlink; group accounts show from their side; attachments list by entity', async () => {
    const ada = as('ada@acme.test');
    const link = (id) => ada('/api/users/21/contacts', { method: 'POST', body: { contact_id: id } });
    assert.deepEqual((await link('2')).json.data.display_name, 'Brightwater Ltd');
    assert.equal((await link('2')).status, 409);
    assert.deepEqual(
      (await ada('/api/users/21/contacts')).json.data.map((r) => r.contact_id),
      ['2'],
    );
    assert.equal((await ada('/api/users/21/contacts/2', { method: 'DELETE' })).status, 200);
    assert.deepEqual((await ada('/api/users/21/contacts')).json.data, []);

    await ada('/api/group-accounts/ga-1/users', { method: 'POST', body: { user_id: 21 } });
    assert.deepEqual(
      (await ada('/api/users/21/group-accounts')).json.data.map((r) => [r.group_account_id, r.name]),
      [['ga-1', 'Northwind Group']],
    );

    const attach = { entity_type: 'user', entity_id: '21', attachable_type: 'document', attachable_id: 'd-5' };
    assert.equal((await ada('/api/entity-attachments', { method: 'POST', body: attach })).status, 200);
    assert.deepEqual(
      (await ada('/api/entity-attachments/user/21')).json.data.map((r) => r.attachable_id),
      ['d-5'],
    );
  });
});

describe('department governance', () => {
  test('a governed department takes whole value maps of known options; another has no descriptors', async () => {
    const ada = as('ada@acme.test');
    const first = (await ada('/api/departments/dep-1/governance')).json;
    assert.deepEqual([first.descriptors.map((d) => d.extension_id), first.values], [['ext_wrenvo', 'ext_trades'], {}]);
    const put = (id, values) => ada(`/api/departments/${id}/governance`, { method: 'PUT', body: { values } });
    const saved = await put('dep-1', { ext_wrenvo: { jobs_visibility: 'isolated' } });
    assert.deepEqual(saved.json.values, { ext_wrenvo: { jobs_visibility: 'isolated' } });
    for (const bad of [{ ext_wrenvo: { jobs_visibility: 'secret' } }, { ext_nope: {} }, { ext_wrenvo: { other: 'isolated' } }]) {
      assert.equal((await put('dep-1', bad)).status, 422, JSON.stringify(bad));
    }
    assert.deepEqual((await ada('/api/departments/dep-2/governance')).json.descriptors, []);
  });
});
