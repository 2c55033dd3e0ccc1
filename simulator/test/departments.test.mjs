// Departments: lists, changes answered whole and announced, and members.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, connected, user } from '../test-support/helpers.mjs';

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

async function listen(channel) {
  const s = await connected(sim);
  const auth = await call(sim, '/broadcasting/auth', {
    method: 'POST',
    token: user(sim, 'acme', 'ada@acme.test').token,
    body: { socket_id: s.socketId, channel_name: channel },
  });
  assert.equal(auth.status, 200, channel);
  s.send('pusher:subscribe', { channel, auth: auth.json.auth });
  await s.next('pusher_internal:subscription_succeeded');
  return { next: async (event) => JSON.parse((await s.next(event)).data), close: s.close };
}

describe('departments', () => {
  test('list, create, update and delete, each answered whole; members join once and leave', async () => {
    const send = as('ada@acme.test');
    const list = (await send('/api/departments?per_page=1')).json;
    assert.deepEqual([list.data[0].name, list.data[0].members, list.meta.total], ['Engineering', [], 2]);
    assert.equal((await send('/api/departments', { method: 'POST', body: { name: ' ' } })).status, 422);
    const made = (await send('/api/departments', { method: 'POST', body: { name: 'Support', data: { floor: 2 } } })).json.data;
    assert.deepEqual([made.id, made.display_name, made.data, made.members_count], ['dep-3', 'Support', { floor: 2 }, 0]);
    const record = await listen('private-department.dep-3');
    try {
      const saved = (await send('/api/departments/dep-3', { method: 'PUT', body: { description: 'Help desk', data: { floor: 3 } } })).json
        .data;
      assert.deepEqual([saved.description, saved.data], ['Help desk', { floor: 3 }]);
      assert.deepEqual((await record.next('department.updated')).data, { floor: 3 });
      const ada = user(sim, 'acme', 'ada@acme.test');
      const joined = (await send('/api/departments/dep-3/members', { method: 'POST', body: { user_id: ada.id } })).json.data;
      assert.deepEqual(
        joined.members.map((m) => [m.user_id, m.email]),
        [[ada.id, 'ada@acme.test']],
      );
      assert.equal((await send('/api/departments/dep-3/members', { method: 'POST', body: { user_id: ada.id } })).status, 409);
      assert.equal((await send('/api/departments/dep-3/members', { method: 'POST', body: { user_id: 999 } })).status, 422);
      const left = (await send(`/api/departments/dep-3/members/${ada.id}`, { method: 'DELETE' })).json.data;
      assert.deepEqual(left.members, []);
      assert.equal((await send('/api/departments/dep-3', { method: 'DELETE' })).json.data.is_active, false);
      assert.deepEqual(
        (await send('/api/departments?filter[is_active]=true')).json.data.map((d) => d.id),
        ['dep-1', 'dep-2'],
      );
    } finally {
      record.close();
    }
    assert.equal((await send('/api/departments/dep-99')).status, 404);
  });
});

describe('department and group-account lists', () => {
  test('sort by name, count or created date either way, and refuse other keys; group accounts count their linked contacts', async () => {
    const send = as('ada@acme.test');
    await send('/api/departments/dep-2/members', { method: 'POST', body: { user_id: sim.workspaces[0].users[0].id } });
    const names = async (path) => (await send(path)).json.data.map((d) => d.name);
    assert.deepEqual(await names('/api/departments?sort=-name'), ['Sales', 'Engineering']);
    assert.deepEqual(await names('/api/departments?sort=-members_count'), ['Sales', 'Engineering']);
    assert.deepEqual(await names('/api/departments?sort=members_count'), ['Engineering', 'Sales']);
    assert.equal((await send('/api/departments?sort=password')).status, 422);

    await send('/api/group-accounts/ga-1/contacts', { method: 'POST', body: { contact_id: '2' } });
    await send('/api/group-accounts/ga-1/contacts', { method: 'POST', body: { contact_id: '3' } });
    const accounts = (await send('/api/group-accounts?sort=-contacts_count&per_page=25')).json;
    assert.deepEqual(
      [accounts.data[0].name, accounts.data[0].contacts_count, accounts.meta],
      ['Northwind Group', 2, { current_page: 1, last_page: 1, per_page: 25, total: 1 }],
    );
    assert.equal((await send('/api/group-accounts?sort=secret')).status, 422);
  });
});

describe('group accounts', () => {
  test('create, update with its broadcast, links refused the second time and paged by 15, and health with its KYC status', async () => {
    const send = as('ada@acme.test');
    assert.equal((await send('/api/group-accounts', { method: 'POST', body: { name: ' ' } })).status, 422);
    const made = (
      await send('/api/group-accounts', {
        method: 'POST',
        body: { name: 'Orbit', data: { region: 'EU' }, key_contacts: [{ name: 'Ann' }] },
      })
    ).json.data;
    assert.deepEqual([made.id, made.display_name, made.data, made.key_contacts], ['ga-2', 'Orbit', { region: 'EU' }, [{ name: 'Ann' }]]);

    const record = await listen('private-group-account.ga-2');
    try {
      await send('/api/group-accounts/ga-2', { method: 'PUT', body: { data: { region: 'UK' } } });
      const event = await record.next('group_account.updated');
      assert.deepEqual([event.display_entry.display_name, event.data], ['Orbit', { region: 'UK' }]);
    } finally {
      record.close();
    }

    const link = (id) => send('/api/group-accounts/ga-2/contacts', { method: 'POST', body: { contact_id: id } });
    assert.equal((await link('2')).status, 200);
    assert.equal((await link('2')).status, 409);
    assert.equal((await link('../2')).status, 422);
    assert.equal((await link('999')).status, 404);
    await sim.control('POST', '/control/workspaces/acme/seed', { contacts: { count: 15 } });
    const seeded = (await send('/api/contacts?search=seeded&per_page=15')).json.data;
    for (const c of seeded) await link(c.id);
    const page2 = (await send('/api/group-accounts/ga-2/contacts?page=2')).json;
    assert.deepEqual([page2.data.length, page2.meta.total, page2.meta.per_page], [1, 16, 15]);
    assert.equal((await send(`/api/group-accounts/ga-2/contacts/${page2.data[0].contact_id}`, { method: 'DELETE' })).status, 200);
    assert.equal((await send('/api/group-accounts/ga-2/contacts?page=2')).json.data.length, 0);

    const userId = sim.workspaces[0].users[0].id;
    const linkUser = () => send('/api/group-accounts/ga-2/users', { method: 'POST', body: { user_id: userId } });
    assert.equal((await linkUser()).json.data.user_id, String(userId));
    assert.equal((await linkUser()).status, 409);

    const health = (await send('/api/group-accounts/ga-2/health')).json.data.health;
    assert.deepEqual([health.kyc_status, health.balance], ['pending', 1745]);
    const put = (body) => send('/api/group-accounts/ga-2/health', { method: 'PUT', body });
    assert.equal((await put({ kyc_status: 'approved', credit_limit: 100 })).json.data.health.kyc_status, 'approved');
    assert.equal((await put({ kyc_status: 'maybe' })).status, 422);
    assert.equal((await send('/api/contacts/2/health', { method: 'PUT', body: { kyc_status: 'approved' } })).status, 422);
    const invoices = (await send('/api/accounting/invoices?group_account_id=ga-2&type=sales_invoice')).json;
    assert.equal(invoices.meta.total, 5);
  });
});

describe('users', () => {
  test('a client user is made with a temporary password; account actions need an administrator and a reset needs a step-up', async () => {
    const send = as('ada@acme.test');
    for (const body of [
      { name: 'Nia' },
      { email: 'nia@x.test' },
      { name: 'Nia', email: 'not-an-address' },
      { name: 'Nia', email: 'ADA@acme.test' },
    ]) {
      assert.equal((await send('/api/users', { method: 'POST', body })).status, 422, JSON.stringify(body));
    }
    const made = (await send('/api/users', { method: 'POST', body: { name: 'Nia', email: 'nia@client.test', data: { plan: 'gold' } } }))
      .json;
    assert.equal(typeof made.temp_password, 'string');
    assert.ok(made.temp_password.length >= 12);
    assert.deepEqual([made.data.name, made.data.data], ['Nia', { plan: 'gold' }]);
    assert.equal((await send(`/api/users/${made.data.id}`)).json.data.email, 'nia@client.test');
    assert.equal((await send(`/api/team/${made.data.id}`)).status, 404);
    assert.equal((await send('/api/team/12')).json.data.name, 'Grace Owner');

    const carl = as('carl@acme.test');
    assert.equal((await carl(`/api/users/${made.data.id}/suspend`, { method: 'POST' })).status, 403);
    assert.ok((await send(`/api/users/${made.data.id}/suspend`, { method: 'POST' })).json.suspended_at);
    assert.equal((await send(`/api/users/${made.data.id}`)).json.data.suspended_at !== null, true);

    const reset = (body) => send(`/api/users/${made.data.id}/reset-password`, { method: 'POST', body });
    assert.equal((await reset({})).json.requires_step_up, true);
    assert.equal((await reset({ step_up_token: 'made-up' })).status, 422);
    const ada = sim.workspaces[0].users.find((u) => u.email === 'ada@acme.test');
    const token = (await send('/api/user/security/step-up', { method: 'POST', body: { code: ada.authenticatorCode } })).json.step_up_token;
    assert.equal(typeof (await reset({ step_up_token: token })).json.temp_password, 'string');
    assert.equal((await reset({ step_up_token: token })).status, 422, 'a step-up is spent once');
  });
});
