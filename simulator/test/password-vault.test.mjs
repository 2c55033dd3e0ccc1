// The password vault: who sees which vault and in what role, what each role
// may change, entries and members, and the module texts per locale.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
const tokens = {};
before(async () => {
  sim = await startSimulator();
  for (const who of ['grace', 'ada', 'sam']) tokens[who] = user(sim, 'acme', `${who}@acme.test`).token;
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const as =
  (who) =>
  (path, opts = {}) =>
    call(sim, path, { token: tokens[who], ...opts });
const VAULTS = '/api/password-vault/vaults';

describe('vaults', () => {
  test('each user sees the vaults they own or are a member of, with their role', async () => {
    const seen = async (who) => (await as(who)(VAULTS)).json.vaults.map((v) => [v.id, v.is_owner, v.role]);
    assert.deepEqual(await seen('grace'), [
      ['vault-1', true, 'admin'],
      ['vault-2', true, 'admin'],
    ]);
    assert.deepEqual(await seen('ada'), [
      ['vault-1', false, 'viewer'],
      ['vault-3', true, 'admin'],
    ]);
    assert.deepEqual(await seen('sam'), [['vault-1', false, 'editor']]);
  });

  test('a created vault belongs to its creator and no one else sees it', async () => {
    const created = await as('sam')(VAULTS, { method: 'POST', body: { name: 'Mine', description: 'x', visibility: 'private' } });
    assert.equal(created.status, 200);
    assert.deepEqual(created.json.vault, {
      id: created.json.vault.id,
      name: 'Mine',
      description: 'x',
      visibility: 'private',
      is_owner: true,
      role: 'admin',
    });
    assert.ok(!(await as('grace')(VAULTS)).json.vaults.some((v) => v.name === 'Mine'));
  });

  for (const [what, who, method, path, body, status] of [
    ['a blank name', 'grace', 'POST', VAULTS, { name: ' ', visibility: 'private' }, 422],
    ['an unknown visibility', 'grace', 'POST', VAULTS, { name: 'A', visibility: 'public' }, 422],
    ['a viewer changing the vault', 'ada', 'PUT', `${VAULTS}/vault-1`, { name: 'X' }, 403],
    ['an editor reading the members', 'sam', 'GET', `${VAULTS}/vault-1/members`, undefined, 403],
    ['a viewer adding an entry', 'ada', 'POST', `${VAULTS}/vault-1/entries`, { record_type: 'login', label: 'A', fields: {} }, 403],
    ['someone else\u2019s private vault', 'sam', 'GET', `${VAULTS}/vault-2/entries`, undefined, 404],
    ['an unknown record type', 'sam', 'POST', `${VAULTS}/vault-1/entries`, { record_type: 'spell', label: 'A', fields: {} }, 422],
    ['the owner as a member', 'grace', 'POST', `${VAULTS}/vault-1/members`, { user_id: 12, role: 'viewer' }, 422],
    ['an unknown member role', 'grace', 'POST', `${VAULTS}/vault-1/members`, { user_id: 8, role: 'god' }, 422],
  ]) {
    test(`${what} answers ${status}`, async () => {
      assert.equal((await as(who)(path, { method, body })).status, status);
    });
  }
});

describe('entries and members', () => {
  test('an editor creates, changes and deletes an entry; empty fields are not kept', async () => {
    const sam = as('sam');
    const made = await sam(`${VAULTS}/vault-1/entries`, {
      method: 'POST',
      body: { record_type: 'card', label: 'Card', hostname: null, fields: { number: '4111', cvv: '', name: 'Ada' } },
    });
    assert.deepEqual(made.json.entry.fields, { number: '4111', name: 'Ada' });
    const id = made.json.entry.id;
    await sam(`${VAULTS}/vault-1/entries/${id}`, {
      method: 'PUT',
      body: { record_type: 'card', label: 'Card 2', hostname: 'bank.test', fields: {} },
    });
    const listed = (await sam(`${VAULTS}/vault-1/entries`)).json.entries.find((e) => e.id === id);
    assert.deepEqual([listed.label, listed.hostname], ['Card 2', 'bank.test']);
    assert.equal((await sam(`${VAULTS}/vault-1/entries/${id}`, { method: 'DELETE' })).status, 200);
    assert.equal((await sam(`${VAULTS}/vault-1/entries/${id}`, { method: 'DELETE' })).status, 404);
  });

  test('an added member sees the vault in the given role until removed', async () => {
    const grace = as('grace');
    await grace(`${VAULTS}/vault-2/members`, { method: 'POST', body: { user_id: 8, role: 'editor' } });
    assert.equal((await as('sam')(VAULTS)).json.vaults.length, 1, 'a private vault stays hidden from members');
    await grace(`${VAULTS}/vault-2`, { method: 'PUT', body: { name: 'Grace private', visibility: 'shared' } });
    assert.deepEqual((await grace(`${VAULTS}/vault-2/members`)).json.members, [
      { id: 8, name: 'Sam Staff', email: 'sam@acme.test', role: 'editor' },
    ]);
    assert.ok((await as('sam')(VAULTS)).json.vaults.some((v) => v.id === 'vault-2' && v.role === 'editor'));
    await grace(`${VAULTS}/vault-2/members/8`, { method: 'DELETE' });
    assert.ok(!(await as('sam')(VAULTS)).json.vaults.some((v) => v.id === 'vault-2'));
  });
});

describe('module texts', () => {
  const texts = (locale) => as('sam')(`/api/installed-extensions/ext_password_vault/lang/${locale}/frontend`);

  test('a locale with texts answers them; one without, an odd one or a prototype name answers 404', async () => {
    assert.equal((await texts('en-US')).json['ext_password_vault.types.login'], 'Login');
    assert.equal((await texts('de-DE')).json['ext_password_vault.title'], 'Zugangsdaten');
    for (const locale of ['lt-LT', '..%2Fen-US', '__proto__', 'constructor']) assert.equal((await texts(locale)).status, 404, locale);
  });
});
