// The department tab against the simulator: its preview and members, a change
// made elsewhere arriving on the department's channel, and the form's save.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asUser, browserSuite, requestsTo } from './harness.mjs';
import { channelsOf, inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({
  keepSignedIn: true,
  simulator: { wsScheme: 'http' },
  context: (context) => context.grantPermissions(['clipboard-read', 'clipboard-write']),
});
const grace = () => user('grace@acme.test');

async function openDepartment(id) {
  const page = await openSignedIn(env, acme, grace());
  await inStore(page, 'tabs', (tabs, id) => void tabs.openTab('department', id, {}, { preview: false }), id);
  await page.getByTestId('department-title').filter({ hasText: /\S/ }).waitFor();
  await waitFor(async () => (await channelsOf(env, page)).includes(`private-department.${id}`), 'the department channel');
  return page;
}

describe('a department tab', () => {
  test('shows a change made elsewhere without reading the department again', async () => {
    const page = await openDepartment('dep-2');
    assert.equal(await page.getByTestId('department-title').textContent(), 'Sales');
    const reads = (await requestsTo(env.sim, '/api/departments/dep-2')).filter((r) => r.method === 'GET').length;

    await asUser(env.sim, acme, grace(), 'PUT', '/api/departments/dep-2', { name: 'Sales and Marketing', data: { region: 'North' } });
    await page.getByTestId('department-title').filter({ hasText: 'Sales and Marketing' }).waitFor();
    await page.getByTestId('department-preview').filter({ hasText: 'North' }).waitFor();
    assert.equal((await requestsTo(env.sim, '/api/departments/dep-2')).filter((r) => r.method === 'GET').length, reads);
    assert.deepEqual(page.errors, []);
  });

  test('saves the typed name once typing pauses, and a push meanwhile leaves the input alone', async () => {
    const page = await openDepartment('dep-1');
    await page.getByTestId('department-mode-form').click();
    const name = page.getByTestId('department-field-name').locator('input');
    await name.fill('Engineering and Product');
    await asUser(env.sim, acme, grace(), 'PUT', '/api/departments/dep-1', { data: { floor: '3' } });
    const puts = () => requestsTo(env.sim, '/api/departments/dep-1').then((all) => all.filter((r) => r.method === 'PUT'));
    await waitFor(async () => (await puts()).length === 2, 'the save of the typed name');
    const saved = (await puts())[1].body;
    assert.equal(saved.name, 'Engineering and Product');
    assert.equal(await name.inputValue(), 'Engineering and Product');

    await page.getByTestId('department-mode-preview').click();
    await page.getByTestId('department-title').filter({ hasText: 'Engineering and Product' }).waitFor();
    assert.deepEqual(page.errors, []);
  });
});

describe('a department merge from pasted text', () => {
  const pasted = ['Code: 007', 'Floor: 7', 'Remote: true', 'Address.Street: High St', 'Address.City: Leeds'].join('\n');
  const puts = () => requestsTo(env.sim, '/api/departments/dep-1').then((all) => all.filter((r) => r.method === 'PUT'));

  test('a paste outside the inputs opens the merge; a cleared branch drops its leaves and texts are read back by kind', async () => {
    const page = await openDepartment('dep-1');
    await page.evaluate((text) => navigator.clipboard.writeText(text), pasted);
    // the title is an in-place editor, so focus goes somewhere plain
    await page.getByTestId('department-preview').click();
    await page.keyboard.press('Control+V');
    const dialog = page.getByTestId('clipboard-merge');
    await dialog.getByTestId('clipboard-preview').filter({ hasText: 'Leeds' }).waitFor();
    await dialog.getByTestId('clipboard-source-toggle').click();
    assert.equal(await dialog.getByTestId('clipboard-source').textContent(), pasted);

    await dialog.getByTestId('clipboard-mode').click();
    await dialog.locator('[data-testid="clipboard-node"][data-path="address"] input[type="checkbox"]').click();
    assert.equal(await dialog.locator('[data-testid="clipboard-node"][data-path="address.city"]').count(), 0);
    await dialog.getByTestId('clipboard-confirm').click();
    await page.getByTestId('clipboard-notice').filter({ hasText: 'Data imported from clipboard' }).waitFor();
    const [put] = await puts();
    assert.deepEqual(put.body.data, { code: '007', floor: 7, remote: true });
    await page.getByTestId('department-preview').filter({ hasText: '007' }).waitFor();

    // typing into the form pastes as usual
    await page.getByTestId('department-mode-form').click();
    await page.getByTestId('department-field-name').locator('input').focus();
    await page.keyboard.press('Control+V');
    assert.equal(await page.getByTestId('clipboard-merge').count(), 0);
    assert.deepEqual(page.errors, []);
  });

  test('a double-click on the preview reads the clipboard; an empty one says so', async () => {
    const page = await openDepartment('dep-1');
    await page.evaluate(() => navigator.clipboard.writeText(''));
    await page.getByTestId('department-preview').dblclick();
    await page.getByTestId('clipboard-notice').filter({ hasText: 'Your clipboard is empty.' }).waitFor();
    assert.equal(await page.getByTestId('clipboard-merge').count(), 0);

    await page.evaluate((text) => navigator.clipboard.writeText(text), 'Floor: 9');
    await page.getByTestId('department-preview').dblclick();
    await page.getByTestId('clipboard-merge').getByTestId('clipboard-preview').filter({ hasText: '9' }).waitFor();
    await page.getByTestId('clipboard-confirm').click();
    await waitFor(async () => (await puts()).length === 1, 'the merge save');
    assert.equal((await puts())[0].body.data.floor, '9', 'a confirmed preview keeps the extracted texts');
    assert.deepEqual(page.errors, []);
  });
});
