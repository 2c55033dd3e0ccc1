// The team and permission groups: who may change whose row, no one removing
// themselves, refusals in the shape the invitation dialog reads, and a group
// edit reaching its members' rights and their user channel.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
const who = {};
before(async () => {
  sim = await startSimulator();
  for (const name of ['ada', 'grace', 'sue', 'mia']) who[name] = user(sim, 'acme', `${name}@acme.test`);
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const as =
  (name) =>
  (path, opts = {}) =>
    call(sim, path, { token: who[name].token, ...opts });

describe('team rows', () => {
  test('members carry their role, group and access', async () => {
    const rows = (await as('ada')('/api/team')).json.data;
    const pick = (id) => rows.find((r) => r.id === id);
    assert.deepEqual([pick(12).role, pick(12).is_master_user], ['owner', true]);
    assert.deepEqual([pick(5).role, pick(5).is_super_admin], ['super_admin', true]);
    assert.deepEqual([pick(8).permission_group_id, pick(8).has_platform_access], [2, true]);
  });

  for (const [what, actor, method, path, body, status] of [
    ['the owner row', 'sue', 'PUT', '/api/team/12', { is_super_admin: false, permission_group_id: null }, 403],
    ['a super-administrator row by one who is not the owner', 'ada', 'PATCH', '/api/team/5/platform-access', { has_access: false }, 403],
    ['a super-administrator row by the owner', 'grace', 'PATCH', '/api/team/5/platform-access', { has_access: false }, 200],
    ['removing oneself', 'ada', 'DELETE', '/api/team/7', undefined, 403],
    ['withdrawing one\u2019s own access', 'ada', 'PATCH', '/api/team/7/platform-access', { has_access: false }, 403],
    ['a member who is not an administrator', 'mia', 'DELETE', '/api/team/8', undefined, 403],
    ['an unknown group', 'ada', 'PUT', '/api/team/8', { is_super_admin: false, permission_group_id: 99 }, 422],
  ]) {
    test(`${what} answers ${status}`, async () => {
      assert.equal((await as(actor)(path, { method, body })).status, status);
    });
  }

  test('an invitation joins the list; a repeated one is refused as {error: {message}}', async () => {
    assert.equal(
      (
        await as('ada')('/api/team/invite', {
          method: 'POST',
          body: { name: 'Bob', email: 'bob@acme.test', is_super_admin: false, permission_group_id: 3 },
        })
      ).status,
      200,
    );
    const again = await as('ada')('/api/team/invite', { method: 'POST', body: { name: 'Bob', email: 'BOB@acme.test' } });
    assert.deepEqual([again.status, again.json.error.message], [422, 'This person is already on the team.']);
    const bob = (await as('ada')('/api/team')).json.data.find((m) => m.name === 'Bob');
    assert.deepEqual([bob.permission_group_id, bob.has_platform_access], [3, true]);
  });
});

describe('permission groups', () => {
  test('counts members; a system group cannot go; unknown keys are refused', async () => {
    const groups = (await as('ada')('/api/permission-groups')).json.data;
    assert.deepEqual(
      groups.map((g) => [g.name, g.is_system, g.users_count]),
      [
        ['Administrators', true, 0],
        ['Sales', false, 1],
        ['Interns', false, 1],
      ],
    );
    assert.equal((await as('ada')('/api/permission-groups/1', { method: 'DELETE' })).status, 403);
    assert.equal((await as('ada')('/api/permission-groups', { method: 'POST', body: { name: 'X', permissions: ['root'] } })).status, 422);
  });

  test('an edit gives the members the new rights', async () => {
    const body = { name: 'Sales', description: '', permissions: ['deals.view', 'deals.create'], component_access: ['component.deal'] };
    assert.equal((await as('ada')('/api/permission-groups/2', { method: 'PUT', body })).status, 200);
    const sam = (await call(sim, '/api/user', { token: user(sim, 'acme', 'sam@acme.test').token })).json.data;
    assert.deepEqual([sam.permissions, sam.component_access], [['deals.view', 'deals.create'], ['component.deal']]);
  });

  test('the catalogues, and the benchmark seeder', async () => {
    const catalogue = (await as('ada')('/api/permissions')).json.data;
    assert.deepEqual(
      catalogue.map((g) => [g.label, g.permissions.length]),
      [
        ['Contacts', 3],
        ['Deals', 2],
        ['Tasks', 2],
      ],
    );
    assert.ok((await as('ada')('/api/permissions/components')).json.data.some((c) => c.source === 'Accounting'));
    const made = await sim.control('POST', '/control/workspaces/acme/seed', {
      permissionCatalogue: { groups: 40, permissions: 2000, components: 300 },
    });
    assert.deepEqual(made.permissionCatalogue, { permissions: 2000, components: 300 });
  });
});
