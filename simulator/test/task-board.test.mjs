// A task's steps, columns and output files, and who may hear its own channel.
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
const ada = () => user(sim, 'acme', 'ada@acme.test');
const api = (path, options = {}, who = grace()) => call(sim, `/api${path}`, { token: who.token, ...options });
const seed = (task) => sim.control('POST', '/control/workspaces/acme/tasks', task);

describe('steps and columns', () => {
  test('a blank title, column or column name is refused; a step change is announced on the task channel', async () => {
    await seed({ id: 'tb-1', name: 'Board', steps: [{ id: 's1', title: 'First' }] });
    const socket = await connected(sim);
    const auth = await call(sim, '/broadcasting/auth', {
      method: 'POST',
      token: grace().token,
      body: { socket_id: socket.socketId, channel_name: 'private-task.tb-1' },
    });
    assert.equal(auth.status, 200);
    socket.send('pusher:subscribe', { channel: 'private-task.tb-1', auth: auth.json.auth });
    await socket.next('pusher_internal:subscription_succeeded');

    const refusals = [
      ['POST', '/tasks/tb-1/steps', { title: '  ' }],
      ['PUT', '/tasks/tb-1/steps/s1', { title: '' }],
      ['PUT', '/tasks/tb-1/steps/s1', { column: ' ' }],
      ['PUT', '/tasks/tb-1/board-columns', { board_columns: [{ id: 'todo', name: ' ' }] }],
      ['PUT', '/tasks/tb-1/board-columns', { board_columns: [] }],
    ];
    for (const [method, path, body] of refusals)
      assert.equal((await api(path, { method, body })).status, 422, `${method} ${path} ${JSON.stringify(body)}`);

    const moved = await api('/tasks/tb-1/steps/s1', { method: 'PUT', body: { column: 'done', meta: { labels: ['bug'] } } });
    assert.deepEqual([moved.json.data.column, moved.json.data.labels], ['done', ['bug']]);
    const frame = await socket.next('task.step.updated');
    assert.deepEqual([JSON.parse(frame.data).step_id, JSON.parse(frame.data).action], ['s1', 'updated']);
    socket.close();

    const created = await api('/tasks/tb-1/steps', {
      method: 'POST',
      body: { title: 'Second', description: null, column: 'todo', meta: { priority: 2 } },
    });
    assert.deepEqual([created.json.data.step_number, created.json.data.priority], [2, 2]);
    const task = await api('/tasks/tb-1');
    assert.equal(task.json.data.has_steps, true);
    assert.equal(task.json.data.steps, undefined);
  });

  test('the task channel is for its creator and the people it is shared with', async () => {
    await seed({ id: 'tb-2', name: 'Private', created_by_id: grace().id });
    const socket = await connected(sim);
    const ask = (who) =>
      call(sim, '/broadcasting/auth', {
        method: 'POST',
        token: who.token,
        body: { socket_id: socket.socketId, channel_name: 'private-task.tb-2' },
      });
    assert.deepEqual([(await ask(grace())).status, (await ask(ada())).status], [200, 403]);
    await api('/tasks/tb-2/share', { method: 'POST', body: { share_with_everyone: false, user_ids: [ada().id] } });
    assert.equal((await ask(ada())).status, 200);
    socket.close();
  });
});

describe('output files', () => {
  test('a file reads as Markdown and downloads with its bytes and name', async () => {
    await seed({ id: 'tb-3', name: 'Report', files: [{ id: 'f1', name: '2025/summary.md', content: '# Done\n' }] });
    const read = await api('/tasks/tb-3/files/f1');
    assert.deepEqual(read.json, { content: '# Done\n', task: { id: 'tb-3', name: 'Report' } });
    const bytes = await api('/tasks/tb-3/files/f1/download');
    assert.equal(bytes.status, 200);
    assert.match(bytes.headers['content-disposition'], /summary\.md/);
    assert.equal((await api('/tasks/tb-3/files/nope')).status, 404);
  });
});
