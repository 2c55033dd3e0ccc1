// The team and permission group sections in Chromium against the simulator:
// row actions by who is looking, withdrawing platform access, and the group
// editor's sources, kept choices and the affected-users question.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asUser, browserSuite, requestsTo } from './harness.mjs';
import { emitHostEvent, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';
import { WORKSPACES } from '../../../simulator/src/fixtures/workspaces.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const ada = user('ada@acme.test');
const grace = user('grace@acme.test'); // the master user
const sue = user('sue@acme.test'); // a super-administrator, not the master user

const control = (method, path, body) => env.sim.control(method, path, body);
const seeded = (id) => WORKSPACES.find((w) => w.slug === 'acme').users.find((u) => u.id === id).component_access;
const SECTIONS = ['component.settings', 'component.settings.team', 'component.settings.groups'];

async function openSection(who, section) {
  await control('PATCH', `/control/workspaces/acme/users/${who.id}`, { component_access: [...seeded(who.id), ...SECTIONS] });
  const page = await openSignedIn(env, acme, who);
  await emitHostEvent(page, 'menu:open-settings', `"${section}"`);
  await page.getByTestId(`${section}-settings`).waitFor();
  return page;
}

const row = (page, id) => page.locator(`[data-testid="team-row"][data-member="${id}"]`);
const actions = (page, id) => row(page, id).locator('[data-testid^="team-"]:is([data-testid="team-access"],[data-testid="team-edit"],[data-testid="team-remove"])').evaluateAll((els) => els.map((e) => e.dataset.testid));

describe('team rows', () => {
  test('a super-administrator gets no actions on other super-administrators or the owner', async () => {
    await control('PATCH', '/control/workspaces/acme/users/7', { is_super_admin: true });
    const page = await openSection(sue, 'team');
    await row(page, 12).waitFor();
    assert.deepEqual(await actions(page, 7), []);
    assert.deepEqual(await actions(page, 12), []);
    assert.deepEqual(await actions(page, 8), ['team-access', 'team-edit', 'team-remove']);
  });

  test('the owner acts on super-administrators, never on the owner\u2019s own row', async () => {
    const page = await openSection(grace, 'team');
    await row(page, 5).waitFor();
    assert.deepEqual(await actions(page, 5), ['team-access', 'team-edit', 'team-remove']);
    assert.deepEqual(await actions(page, 12), []);
  });

  test('an administrator cannot withdraw or remove themselves', async () => {
    const page = await openSection(ada, 'team');
    await row(page, 7).waitFor();
    assert.deepEqual(await actions(page, 7), ['team-edit']);
  });

  test('withdrawing access asks first; granting does not', async () => {
    await asUser(env.sim, acme, ada, 'POST', '/api/team/invite', { name: 'Bob', email: 'bob@acme.test', is_super_admin: false, permission_group_id: null });
    const page = await openSection(ada, 'team');
    const bob = page.getByTestId('team-row').filter({ has: page.getByTestId('team-name').getByText('Bob', { exact: true }) });
    await bob.getByTestId('team-access').click();
    assert.equal(
      (await page.getByTestId('confirm-message').textContent()).trim(),
      'Remove platform access for Bob? They stay in the directory but can no longer sign in, and the seat is freed.',
    );
    assert.equal((await page.getByTestId('confirm-accept').textContent()).trim(), 'Remove access');
    await page.getByTestId('confirm-accept').click();
    await bob.getByTestId('team-no-access').waitFor();
    const id = await bob.getAttribute('data-member');
    assert.deepEqual((await requestsTo(env.sim, `/api/team/${id}/platform-access`)).map((r) => r.body), [{ has_access: false }]);
    await bob.getByTestId('team-access').click();
    await bob.getByTestId('team-no-access').waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('confirm-dialog').count(), 0);
  });
});

describe('the group editor', () => {
  const editGroup = async (page, name) => {
    await page.getByTestId('group-row').filter({ hasText: name }).getByTestId('group-edit').click();
    await page.getByTestId('permission-group').first().waitFor();
  };

  test('"Core" comes first; a group selected before a search is saved whole; members make it ask', async () => {
    const page = await openSection(ada, 'groups');
    await editGroup(page, 'Sales');
    assert.deepEqual((await page.getByTestId('component-source-label').allTextContents()).map((s) => s.trim()), ['Core', 'Accounting', 'Sales']);
    await page.getByTestId('permission-group').filter({ hasText: 'Contacts' }).getByTestId('permission-group-toggle').click();
    await page.getByTestId('permission-group').filter({ hasText: 'Contacts' }).getByTestId('permission-group-all').click();
    await page.getByTestId('group-search').locator('input').fill('deal');
    await waitFor(async () => (await page.getByTestId('permission-group-label').allTextContents()).join() === 'Deals', 'only deals shown');

    await page.getByTestId('group-save').click();
    const question = page.getByTestId('confirm-message');
    await question.waitFor();
    assert.match(await question.textContent(), /take effect immediately for all users in this group\.\s+1 user\(s\) will be affected\./);
    await page.getByTestId('confirm-close').click();
    assert.equal(await page.getByTestId('group-editor').isVisible(), true);
    assert.equal((await requestsTo(env.sim, '/api/permission-groups/2')).length, 0);

    await page.getByTestId('group-save').click();
    await page.getByTestId('confirm-accept').click();
    await page.getByTestId('group-editor').waitFor({ state: 'detached' });
    const [put] = await requestsTo(env.sim, '/api/permission-groups/2');
    for (const key of ['contacts.view', 'contacts.edit', 'contacts.delete', 'deals.view']) assert.ok(put.body.permissions.includes(key), key);
  });

  test('a catalogue of thousands draws only the lines in view; a line reused for another keeps neither choice', async () => {
    await control('POST', '/control/workspaces/acme/seed', { permissionCatalogue: { groups: 40, permissions: 2000, components: 300 } });
    const page = await openSection(ada, 'groups');
    await page.getByTestId('group-create').click();
    await page.getByTestId('permission-group').first().waitFor();
    assert.ok((await page.getByTestId('permission-group').count()) < 40, 'not every group is drawn');
    await page.getByTestId('group-name').locator('input').fill('Far down');
    await page.getByTestId('group-search').locator('input').fill('area 39');
    const list = page.getByTestId('permission-groups');
    const box = (key) => page.getByTestId(`permission-${key}`).locator('input');
    await list.evaluate((el) => (el.scrollTop = el.scrollHeight));
    await box('area_39.action_49').check();
    // Back at the top, the lines that held the end of the list now hold its start.
    await list.evaluate((el) => (el.scrollTop = 0));
    await box('area_39.action_0').waitFor();
    assert.equal(await box('area_39.action_0').isChecked(), false);
    assert.equal((await page.getByTestId('permissions-selected').textContent()).trim(), '1 selected');
    await list.evaluate((el) => (el.scrollTop = el.scrollHeight));
    await box('area_39.action_49').waitFor();
    assert.equal(await box('area_39.action_49').isChecked(), true);

    await page.getByTestId('group-save').click();
    await page.getByTestId('group-editor').waitFor({ state: 'detached' });
    const [post] = await requestsTo(env.sim, '/api/permission-groups').then((all) => all.filter((r) => r.method === 'POST'));
    assert.deepEqual(post.body.permissions, ['area_39.action_49']);
  });

  test('a group without members saves without asking', async () => {
    const page = await openSection(ada, 'groups');
    await editGroup(page, 'Administrators');
    await page.getByTestId('group-save').click();
    await page.getByTestId('group-editor').waitFor({ state: 'detached' });
    assert.equal((await requestsTo(env.sim, '/api/permission-groups/1')).length, 1);
    assert.equal(await page.getByTestId('confirm-dialog').count(), 0);
  });
});
