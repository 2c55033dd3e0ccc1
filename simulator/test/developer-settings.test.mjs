// The developer settings: profile and password with their refusals, the
// sign-in method over the user's own security record, the team of three with
// owner-only revoking, and the seeds with their dependencies.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
let grace;
let ada;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(async () => {
  await sim.control('POST', '/control/reset');
  grace = user(sim, 'acme', 'grace@acme.test');
  ada = user(sim, 'acme', 'ada@acme.test');
});
const as =
  (who) =>
  (path, opts = {}) =>
    call(sim, `/api${path}`, { token: who.token, ...opts });

describe('profile and password', () => {
  test('saves the name and e-mail, or the language, and refuses bad values with the server\u2019s words', async () => {
    const saved = await as(grace)('/developer/settings/profile', {
      method: 'PUT',
      body: { name: 'Grace Dev', email: 'grace.dev@acme.test' },
    });
    assert.deepEqual([saved.status, saved.json.data.name, saved.json.data.email], [200, 'Grace Dev', 'grace.dev@acme.test']);
    const language = await as(grace)('/developer/settings/profile', { method: 'PUT', body: { language: 'de-DE' } });
    assert.equal(language.json.data.language, 'de-DE');
    for (const [body, answer] of [
      [{ name: '', email: 'x@acme.test' }, 'The name field is required.'],
      [{ name: 'G', email: 'nope' }, 'Enter a valid e-mail address.'],
      [{ name: 'G', email: 'ada@acme.test' }, 'This e-mail address is already taken.'],
    ]) {
      const refused = await as(grace)('/developer/settings/profile', { method: 'PUT', body });
      assert.deepEqual([refused.status, refused.json.error?.message ?? refused.json.message], [422, answer]);
    }
  });

  test('changes the password only with the right current one and a matching confirmation', async () => {
    const old = grace.password;
    const put = (body) => as(grace)('/developer/settings/password', { method: 'PUT', body });
    for (const [body, answer] of [
      [
        { current_password: 'wrong', password: 'newpassword1', password_confirmation: 'newpassword1' },
        'The current password is incorrect.',
      ],
      [{ current_password: old, password: 'short', password_confirmation: 'short' }, 'The new password must be at least 8 characters.'],
      [
        { current_password: old, password: 'newpassword1', password_confirmation: 'other-one' },
        'The password confirmation does not match.',
      ],
    ]) {
      const refused = await put(body);
      assert.deepEqual([refused.status, refused.json.error?.message ?? refused.json.message], [422, answer]);
    }
    assert.equal((await put({ current_password: old, password: 'newpassword1', password_confirmation: 'newpassword1' })).status, 200);
    const again = { password: 'newpassword2', password_confirmation: 'newpassword2' };
    assert.equal((await put({ current_password: old, ...again })).status, 422, 'the old one no longer works');
    assert.equal((await put({ current_password: 'newpassword1', ...again })).status, 200);
  });
});

describe('security', () => {
  test('reads the user\u2019s record and sets the method only once the authenticator is set up with the fixed test code', async () => {
    const read = async () => (await as(grace)('/developer/settings/security')).json.data;
    assert.deepEqual(await read(), {
      two_factor_method: 'email_otp',
      totp_enabled: false,
      passkeys_enabled: false,
      passkeys: [],
      allowed_methods: ['email_otp', 'totp', 'passkey'],
    });
    const method = (m) => as(grace)('/developer/settings/security/method', { method: 'PUT', body: { method: m } });
    assert.deepEqual([(await method('totp')).status, (await method('nope')).status], [422, 422]);
    await as(grace)('/user/security/totp/prepare', { method: 'POST' });
    const confirm = () => as(grace)('/user/security/totp/confirm', { method: 'POST', body: { code: '123456' } });
    assert.equal((await confirm()).status, 422, 'no fixed code unless a test asks for it');
    await sim.control('PUT', '/control/workspaces/acme/security', { fixed_totp_code: '123456' });
    await as(grace)('/user/security/totp/prepare', { method: 'POST' });
    const confirmed = await confirm();
    assert.equal(confirmed.json.recovery_codes.length, 8);
    assert.equal((await method('totp')).status, 200);
    assert.deepEqual([(await read()).two_factor_method, (await read()).totp_enabled], ['totp', true]);
  });
});

describe('team', () => {
  test('lists three members with the caller marked, and only the owner revokes another member', async () => {
    const team = (who) => as(who)('/developer/settings/team').then((r) => r.json.data);
    assert.deepEqual(
      (await team(grace)).map((m) => [m.name, m.role, m.is_current_user]),
      [
        ['Grace Owner', 'owner', true],
        ['Ada Staff', 'developer', false],
        ['Sam Staff', 'developer', false],
      ],
    );
    const [owner, adaMember] = await team(grace);
    assert.equal((await as(ada)(`/developer/settings/team/${owner.id}`, { method: 'DELETE' })).status, 403);
    assert.equal((await as(grace)(`/developer/settings/team/${owner.id}`, { method: 'DELETE' })).status, 422);
    assert.equal((await as(grace)('/developer/settings/team/99', { method: 'DELETE' })).status, 404);
    assert.equal((await as(grace)(`/developer/settings/team/${adaMember.id}`, { method: 'DELETE' })).status, 200);
    assert.deepEqual(
      (await team(grace)).map((m) => m.id),
      [owner.id, 3],
    );
    await sim.control('PUT', '/control/workspaces/acme/developer-team/owner', { email: 'sam@acme.test' });
    assert.deepEqual(
      (await team(grace)).map((m) => m.role),
      ['developer', 'owner'],
    );
    assert.equal((await as(grace)('/developer/settings/team/3', { method: 'DELETE' })).status, 403);
  });
});

describe('seeds', () => {
  test('seeds in dependency order, refuses what has no seeder, and resets', async () => {
    const seed = (id) => as(grace)(`/developer/seeds/${id}`, { method: 'POST' });
    const listed = (await as(grace)('/developer/seeds')).json.extensions;
    assert.deepEqual(
      listed.map((s) => [s.extension_id, s.seedable, s.depends_on, s.seeded]),
      [
        ['ext_fx_hello', true, [], false],
        ['crm_contacts', true, [], false],
        ['crm_deals', true, ['crm_contacts'], false],
        ['ext_fx_i18n', false, [], false],
      ],
    );
    const early = await seed('crm_deals');
    assert.deepEqual([early.status, early.json.message], [422, 'Seed crm_contacts first.']);
    assert.equal((await seed('ext_fx_i18n')).status, 422);
    assert.equal((await seed('nope')).status, 404);
    await seed('crm_contacts');
    const after = (await seed('crm_deals')).json.extensions;
    assert.deepEqual(
      after.filter((s) => s.seeded).map((s) => s.extension_id),
      ['crm_contacts', 'crm_deals'],
    );
    const reset = (await as(grace)('/developer/seeds/reset', { method: 'POST' })).json.extensions;
    assert.ok(reset.every((s) => !s.seeded));
  });
});
