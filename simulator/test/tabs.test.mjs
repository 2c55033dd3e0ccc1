// The saved tab list: each user's own, replaced whole by each sync, with
// server ids for new entries and no tab data accepted.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());

const tabsOf = async (token) => (await call(sim, '/api/tabs', { token })).json.data;
const sync = (token, tabs) => call(sim, '/api/tabs/sync', { method: 'POST', token, body: { tabs } });
const entry = (type, resource_id, extra = {}) => ({
  type,
  resource_id,
  order: 0,
  is_active: false,
  is_preview: false,
  state: null,
  ...extra,
});

describe('tab list', () => {
  test('a sync assigns ids, keeps known ones, and is the whole list afterwards', async () => {
    const { token } = user(sim, 'acme', 'ada@acme.test');
    const first = await sync(token, [
      entry('contact', '7', { is_active: true }),
      entry('settings', 'settings', { state: { section: 'billing' } }),
    ]);
    assert.equal(first.status, 200);
    const [contact, settings] = first.json.tabs;
    assert.deepEqual([contact.type, contact.resource_id, settings.type], ['contact', '7', 'settings']);
    assert.notEqual(contact.id, settings.id);

    const second = await sync(token, [entry('settings', 'settings', { id: settings.id, order: 0 }), entry('deal', '3', { id: 'tab-1' })]);
    assert.equal(second.json.tabs[0].id, settings.id);
    assert.ok(![contact.id, settings.id].includes(second.json.tabs[1].id), 'an unknown id gets a new one');
    assert.deepEqual(
      (await tabsOf(token)).map((t) => [t.type, t.resource_id]),
      [
        ['settings', 'settings'],
        ['deal', '3'],
      ],
    );

    assert.equal((await sync(token, [])).status, 200);
    assert.deepEqual(await tabsOf(token), []);
  });

  test('lists are per user', async () => {
    const ada = user(sim, 'acme', 'ada@acme.test');
    const grace = user(sim, 'acme', 'grace@acme.test');
    await sync(ada.token, [entry('contact', '1')]);
    await sync(grace.token, [entry('deal', '2', { state: { tab: 'notes' } })]);
    assert.deepEqual(
      (await tabsOf(ada.token)).map((t) => t.type),
      ['contact'],
    );
    assert.deepEqual((await tabsOf(grace.token))[0].state, { tab: 'notes' });
  });

  for (const [name, tabs, field] of [
    ['tab data', [entry('contact', '1', { data: { name: 'Ada' } })], 'tabs.0.data'],
    ['a numeric resource id', [entry('contact', 1)], 'tabs.0.resource_id'],
    ['no list', undefined, 'tabs'],
  ]) {
    test(`refuses ${name}`, async () => {
      const { token } = user(sim, 'acme', 'ada@acme.test');
      const answer = await call(sim, '/api/tabs/sync', { method: 'POST', token, body: tabs === undefined ? {} : { tabs } });
      assert.equal(answer.status, 422);
      assert.ok(field in answer.json.errors);
    });
  }
});

describe('a reset', () => {
  test('forgets the saved tab lists', async () => {
    const token = user(sim, 'acme', 'ada@acme.test').token;
    await sync(token, [{ type: 'contact', resource_id: '1', order: 0, is_active: true, is_preview: false, state: null }]);
    assert.equal((await tabsOf(token)).length, 1);
    await sim.control('POST', '/control/reset');
    assert.deepEqual(await tabsOf(token), []);
  });
});
