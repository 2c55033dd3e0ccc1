// To-do lists in the signed-in frame against the simulator: when a list is
// saved, what a save sends, and which channel updates reload it.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asUser, requestsTo, setUp } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

let env;
let acme;
let grace;
let ada;
before(async () => {
  env = await setUp({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
  acme = env.sim.workspaces[0];
  grace = acme.users.find((u) => u.email === 'grace@acme.test');
  ada = acme.users.find((u) => u.email === 'ada@acme.test');
});
afterEach(() => env.reset());
after(() => env?.tearDown());

const openTab = (page, type, id, data = {}) => inStore(page, 'tabs', (tabs, [type, id, data]) => void tabs.openTab(type, id, data, { preview: false }), [type, id, data]);
const sent = async (method, path) => (await requestsTo(env.sim, path)).filter((r) => r.method === method);

/** Waits until the list view listens on the lists' channel. */
const listening = (page) =>
  page.waitForFunction(() => {
    const channel = window.Echo?.connector?.pusher?.channel('private-tenant.acme_db.todo_lists');
    return channel?.subscribed === true && Object.keys(channel.callbacks?._callbacks ?? {}).some((k) => k.includes('todo_list.updated'));
  });

async function openList(id) {
  const page = await openSignedIn(env, acme, grace);
  await openTab(page, 'todo_list_item', id, { name: 'Launch checklist' });
  await page.getByTestId('todo-item-2').waitFor();
  return page;
}

describe('a new list', () => {
  test('with a blank name is never posted; with a name it is posted once and its tab takes the id', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'native_todo_list', 'todo');
    await page.getByTestId('todo-row-td-1').waitFor();
    await page.getByTestId('todo-new-list').click();
    const name = page.getByTestId('todo-name').locator('input');
    await name.fill('');
    await name.blur();
    for (const label of ['Passport', 'Tickets']) {
      await page.getByTestId('todo-new-item').locator('input').fill(label);
      await page.getByTestId('todo-new-item').locator('input').press('Enter');
    }
    await page.getByTestId('todo-item-1').waitFor();
    await page.waitForTimeout(900);
    assert.deepEqual(await sent('POST', '/api/todo-lists'), []);

    await name.fill('Trip');
    await name.press('Enter');
    await waitFor(async () => (await sent('POST', '/api/todo-lists')).length === 1, 'the first save');
    const [post] = await sent('POST', '/api/todo-lists');
    assert.deepEqual(post.body.data.items.map((i) => i.label), ['Passport', 'Tickets']);
    await page.getByTestId('todo-save-note').filter({ hasText: 'Saved' }).waitFor();
    const tab = await inStore(page, 'tabs', (tabs) => ({ id: tabs.activeTab.resource_id, data: tabs.activeTab.data }));
    assert.match(tab.id, /^td-\d+$/);
    assert.equal(tab.data.isNew, false);
    // the next change is put on the new list
    await page.getByTestId('todo-item-0').getByTestId('todo-item-toggle').click();
    await waitFor(async () => (await sent('PUT', `/api/todo-lists/${tab.id}`)).length === 1, 'the second save');
    assert.equal((await sent('POST', '/api/todo-lists')).length, 1);
    assert.deepEqual(page.errors, []);
  });
});

describe('an existing list', () => {
  test('an item label is saved only after it loses focus', async () => {
    const page = await openList('td-1');
    const label = page.getByTestId('todo-item-2').getByTestId('todo-item-label').locator('input');
    await label.fill('Print name badges');
    await page.waitForTimeout(900);
    assert.deepEqual(await sent('PUT', '/api/todo-lists/td-1'), []);
    await label.blur();
    await waitFor(async () => (await sent('PUT', '/api/todo-lists/td-1')).length === 1, 'the save');
    assert.equal((await sent('PUT', '/api/todo-lists/td-1'))[0].body.data.items[2].label, 'Print name badges');
  });

  test('a change 200 ms before the tab closes is still saved', async () => {
    const page = await openList('td-1');
    await page.getByTestId('todo-item-1').getByTestId('todo-item-flag').click();
    await page.waitForTimeout(200);
    await inStore(page, 'tabs', (tabs) => tabs.closeTab(tabs.activeTabId));
    await page.getByTestId('todo-list-view').waitFor({ state: 'detached' });
    await waitFor(async () => (await sent('PUT', '/api/todo-lists/td-1')).length === 1, 'the save on close');
    const [put] = await sent('PUT', '/api/todo-lists/td-1');
    assert.equal(put.body.data.items[1].priority, 'low');
  });

  test('Completed marks every item done in one save', async () => {
    const page = await openList('td-1');
    await page.getByTestId('todo-menu').click();
    await page.getByTestId('todo-mark-completed').click();
    await page.getByTestId('todo-all-done').waitFor();
    await waitFor(async () => (await sent('PUT', '/api/todo-lists/td-1')).length === 1, 'the save');
    await page.waitForTimeout(700);
    const puts = await sent('PUT', '/api/todo-lists/td-1');
    assert.equal(puts.length, 1);
    assert.equal(puts[0].body.status, 'completed');
    assert.deepEqual(puts[0].body.data.items.map((i) => i.done), [true, true, true]);
  });

  test('the user’s own update does not reload the list; another user’s does', async () => {
    const page = await openList('td-1');
    await listening(page);
    const loads = async () => (await sent('GET', '/api/todo-lists/td-1')).length;
    const before = await loads();
    await page.getByTestId('todo-item-1').getByTestId('todo-item-toggle').click();
    await waitFor(async () => (await sent('PUT', '/api/todo-lists/td-1')).length === 1, 'the own save');
    await page.waitForTimeout(800);
    assert.equal(await loads(), before);

    await asUser(env.sim, acme, ada, 'PUT', '/api/todo-lists/td-1', { name: 'Launch checklist', status: 'active', data: { items: [{ label: 'Only this', done: false, priority: 'low', due_date: null }] } });
    await waitFor(async () => (await loads()) === before + 1, 'the reload');
    await page.getByTestId('todo-item-0').getByTestId('todo-item-label').locator('input[value="Only this"]').waitFor();
    assert.equal(await page.getByTestId('todo-item-1').count(), 0);

    await asUser(env.sim, acme, ada, 'DELETE', '/api/todo-lists/td-1');
    await page.getByTestId('todo-list-view').waitFor({ state: 'detached' });
    assert.deepEqual(page.errors, []);
  });
});
