// Project boards: blank names refused, templates copied without their
// people and dates, and card changes announced in both payload shapes.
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

const grace = () => user(sim, 'acme', 'grace@acme.test');
const api = (path, options = {}) => call(sim, `/api/ext/task_manager${path}`, { token: grace().token, ...options });

describe('projects and cards', () => {
  test('blank project, card, column and label names create nothing', async () => {
    const refusals = [
      ['', { name: '  ' }],
      ['/pr-1/cards', { title: ' ' }],
      ['/pr-1/labels', { name: '' }],
    ];
    for (const [path, body] of refusals) assert.equal((await api(path, { method: 'POST', body })).status, 422, path);
    assert.equal((await api('/pr-1/board-columns', { method: 'PUT', body: { columns: [{ id: 'x', name: ' ' }] } })).status, 422);
    assert.equal((await api('/pr-1')).json.data.cards.length, 2);
  });

  test('a project from a template copies its cards without members or due dates', async () => {
    await api('/pr-2/cards/cd-3', { method: 'PUT', body: { due_date: '2026-01-01' } });
    const made = await api('', { method: 'POST', body: { name: 'Onboarding', template_id: 'pr-2' } });
    assert.equal(made.status, 200);
    const [card] = made.json.data.cards;
    assert.deepEqual([made.json.data.is_template, card.title, card.due_date, card.members], [false, 'Send welcome pack', null, []]);
  });

  test('a card keeps who changed what: moves, field changes, labels, members and comments', async () => {
    const label = (await api('/pr-1/labels', { method: 'POST', body: { name: 'Urgent', color: '#E53935' } })).json.data;
    assert.deepEqual([label.name, label.color], ['Urgent', '#E53935']);
    await api('/pr-1/cards/cd-1', { method: 'PUT', body: { column: 'in_progress' } });
    // an unchanged value is no news
    await api('/pr-1/cards/cd-1', { method: 'PUT', body: { column: 'in_progress', priority: 2, cover_color: '#43A047' } });
    await api('/pr-1/cards/cd-1', { method: 'PUT', body: { labels: [label.id] } });
    const members = await api('/pr-1/cards/cd-1/members', { method: 'POST', body: { user_id: 7 } });
    assert.deepEqual(
      members.json.data.map((m) => m.name),
      ['Ada Staff'],
    );
    assert.deepEqual((await api('/pr-1/cards/cd-1/members/7', { method: 'DELETE' })).json.data, []);
    await api('/pr-1/cards/cd-1/comments', { method: 'POST', body: { content: 'On it' } });
    const card = (await api('/pr-1')).json.data.cards.find((c) => c.id === 'cd-1');
    assert.deepEqual(
      card.meta.activity.map((a) => [a.actor_name, a.action, a.detail]),
      [
        ['Grace Owner', 'moved', 'In Progress'],
        ['Grace Owner', 'updated', 'priority, cover color'],
        ['Grace Owner', 'changed labels', 'Urgent'],
        ['Grace Owner', 'added member', 'Ada Staff'],
        ['Grace Owner', 'removed member', 'Ada Staff'],
        ['Grace Owner', 'commented', ''],
      ],
    );
    assert.equal(card.cover_color, '#43A047');
    assert.ok(card.meta.activity.every((a) => a.actor_id === 12 && !Number.isNaN(Date.parse(a.at))));
  });

  test('a member must be a person of the workspace', async () => {
    assert.equal((await api('/pr-1/cards/cd-1/members', { method: 'POST', body: { user_id: 999 } })).status, 422);
    assert.deepEqual((await api('/pr-1')).json.data.cards.find((c) => c.id === 'cd-1').members, []);
  });

  test('a card change is announced with the table, the record id and the record', async () => {
    const socket = await connected(sim);
    const channel = 'private-tenant.acme_db.extension.ext_task_manager';
    const auth = await call(sim, '/broadcasting/auth', {
      method: 'POST',
      token: grace().token,
      body: { socket_id: socket.socketId, channel_name: channel },
    });
    socket.send('pusher:subscribe', { channel, auth: auth.json.auth });
    await socket.next('pusher_internal:subscription_succeeded');
    await api('/pr-1/cards/cd-1/comments', { method: 'POST', body: { content: 'Looks good' } });
    const payload = JSON.parse((await socket.next('extension.data.updated')).data);
    assert.deepEqual(
      [payload.table, payload.record_id, payload.action, payload.record],
      ['ext_task_manager_cards', 'cd-1', 'comment_added', { project_id: 'pr-1', card_id: 'cd-1' }],
    );
    socket.close();
  });
});
