// The department tab against the simulator: its preview and members, a change
// made elsewhere arriving on the department's channel, and the form's save.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asUser, browserSuite, requestsTo } from './harness.mjs';
import { channelsOf, inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' } });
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
