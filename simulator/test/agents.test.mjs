// Agent chats, the reply engine and merge conflicts, as a page meets them:
// over HTTPS with the users' tokens and over a raw Pusher socket.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, connected, user, waitFor } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const grace = () => user(sim, 'acme', 'grace@acme.test');
const sam = () => user(sim, 'acme', 'sam@acme.test');
const carl = () => user(sim, 'acme', 'carl@acme.test');
const get = (path, who = grace()) => call(sim, path, { token: who.token });
const post = (path, body, who = grace()) => call(sim, path, { method: 'POST', token: who.token, body });
const nextReply = (id, plan) => sim.control('POST', `/control/agents/${id}/next-reply`, plan);
const userChannelOf = (who) => `private-tenant.acme_db.user.${who.id}`;

/** A socket that has joined the given channels as `who`. */
async function listener(who, channels) {
  const socket = await connected(sim);
  for (const channel of channels) await join(socket, who, channel);
  return socket;
}

async function join(socket, who, channel) {
  const auth = await post('/broadcasting/auth', { socket_id: socket.socketId, channel_name: channel }, who);
  assert.equal(auth.status, 200, `auth for ${channel}`);
  socket.send('pusher:subscribe', { channel, auth: auth.json.auth });
  await socket.next('pusher_internal:subscription_succeeded');
}

const events = (socket, channel) =>
  socket.frames.filter((f) => f.channel === channel && f.event !== 'pusher_internal:subscription_succeeded').map((f) => JSON.parse(f.data));

async function streamUntilDone(socket, chatId, count = 1, ms = 8000) {
  return waitFor(
    () => {
      const seen = events(socket, `private-agent.${chatId}`);
      return seen.filter((e) => e.type === 'done').length >= count && seen;
    },
    { ms, what: `${count} replies on chat ${chatId}` },
  );
}

describe('chat lists and messages', () => {
  test('each user lists their own chats, newest first, with search and pages', async () => {
    const list = (await get('/api/agents?per_page=10')).json;
    assert.equal(list.data.length, 10);
    assert.deepEqual(list.meta, { current_page: 1, last_page: 2, per_page: 10, total: 15 });
    assert.equal(list.data[0].id, 301);
    const times = list.data.map((c) => c.updated_at);
    assert.deepEqual(times, [...times].sort().reverse());
    assert.deepEqual((await get('/api/agents?search=QUART')).json.data.map((c) => c.title).sort(), [
      'Quarter close checklist',
      'Quarterly board pack',
      'Quarterly invoices',
    ]);
    assert.ok((await get('/api/agents', sam())).json.data.every((c) => c.id > 1000));
    assert.equal((await get('/api/agents', carl())).status, 403);
    assert.equal((await get('/api/agents/301', sam())).status, 404, "another user's chat is not found");
  });

  test('chat 301 opens on its latest messages and pages back to the greeting marker without gaps', async () => {
    const opened = (await get('/api/agents/301')).json;
    assert.equal(opened.meta.has_more_messages, true);
    const seen = [...opened.data.messages];
    let cursor = seen[0].id;
    for (;;) {
      const page = (await get(`/api/agents/301/messages?per_page=20&before=${cursor}`)).json;
      seen.unshift(...page.data);
      if (!page.has_more) {
        assert.equal(page.next_cursor, null);
        break;
      }
      assert.equal(page.next_cursor, page.data[0].id);
      cursor = page.next_cursor;
    }
    const ids = seen.map((m) => m.id);
    assert.deepEqual(
      ids,
      [...ids].sort((a, b) => a - b),
    );
    assert.equal(new Set(ids).size, 66);
    assert.equal(seen[0].content, '__session_start__');
    assert.deepEqual(
      seen.slice(2, 6).map((m) => [m.role, m.meta?.source ?? null]),
      [
        ['tool', null],
        ['user', 'voice'],
        ['assistant', 'voice'],
        ['assistant', 'voice'],
      ],
    );
  });

  test('tab chats are one per tab; archive and delete are announced on the user channel', async () => {
    const socket = await listener(grace(), [userChannelOf(grace())]);
    const first = (await post('/api/agents/for-tab', { tab_id: 'tab-7', mode: 'plan' })).json.data;
    const again = (await post('/api/agents/for-tab', { tab_id: 'tab-7', mode: 'agent' })).json.data;
    assert.deepEqual([again.id, first.tab_id, first.mode], [first.id, 'tab-7', 'plan']);
    assert.equal((await post('/api/agents/for-tab', { tab_id: 'tab-1' }, carl())).status, 403);
    assert.equal((await post('/api/agents/302/archive', {})).json.data.status, 'archived');
    assert.equal((await call(sim, '/api/agents/303', { method: 'DELETE', token: grace().token })).status, 200);
    assert.equal((await get('/api/agents/303')).status, 404);
    await waitFor(() => events(socket, userChannelOf(grace())).length >= 3, { what: 'announcements' });
    assert.deepEqual(
      events(socket, userChannelOf(grace())).map((e) => [e.type, e.agent_id]),
      [
        ['chat_created', first.id],
        ['chat_archived', 302],
        ['chat_deleted', 303],
      ],
    );
    socket.close();
  });

  test('tool modes: anyone may ask first, only an administrator may always allow', async () => {
    const put = (body, who) => call(sim, '/api/agent-tool-permissions/mode', { method: 'PUT', token: who.token, body });
    const refused = await put({ tool: 'sendEmail', mode: 'always' }, sam());
    assert.equal(refused.status, 403);
    assert.match(refused.json.error.message, /administrator/);
    assert.equal((await put({ tool: 'deleteContact', mode: 'ask' }, sam())).status, 200);
    assert.equal((await put({ tool: 'sendEmail', mode: 'always' }, grace())).status, 200);
    assert.equal((await put({ tool: 'rm -rf', mode: 'ask' }, grace())).status, 422);
    const modes = Object.fromEntries((await get('/api/agents/permissions')).json.data.map((t) => [t.tool, t.mode]));
    assert.equal(modes.sendEmail, 'always');
    assert.equal((await get('/api/init/agent-catalog')).json.version, 1);
  });
});

describe('reply stream channels', () => {
  test('only the chat owner may join a chat channel', async () => {
    const socket = await connected(sim);
    const cases = [
      [grace(), 'private-agent.301', 200],
      [sam(), 'private-agent.301', 403],
      [grace(), 'private-agent.9999', 403],
      [carl(), 'private-agent.1441', 403],
    ];
    for (const [who, channel, status] of cases) {
      const answer = await post('/broadcasting/auth', { socket_id: socket.socketId, channel_name: channel }, who);
      assert.equal(answer.status, status, `${who.email} on ${channel}`);
    }
    socket.close();
  });
});

describe('the reply engine', () => {
  test('a reply starts only once the chat channel is joined, and its fragments make the finish text', async () => {
    const socket = await listener(grace(), [userChannelOf(grace())]);
    const answer = await post('/api/agents/301/messages', { content: 'Hello there', mode: 'agent', client_id: 'temp-1-a' });
    assert.equal(answer.status, 200);
    assert.deepEqual(answer.json.data.client_id, 'temp-1-a');
    assert.equal(answer.json.needs_clarification, false);
    // joined late: nothing may have been sent yet
    await new Promise((r) => setTimeout(r, 400));
    await join(socket, grace(), 'private-agent.301');
    const stream = await streamUntilDone(socket, 301);
    assert.equal(stream[0].type, 'thinking');
    const finish = stream.find((e) => e.type === 'finish');
    const text = stream
      .filter((e) => e.type === 'content')
      .map((e) => e.content)
      .join('');
    assert.equal(finish.full_content, text);
    assert.equal(finish.remaining_balance_usd_cents, 1234);
    assert.equal(stream.at(-1).type, 'done');
    await waitFor(() => events(socket, userChannelOf(grace())).some((e) => e.type === 'agent_replied'), { what: 'agent_replied' });
    assert.deepEqual(
      events(socket, userChannelOf(grace())).map((e) => e.type),
      ['message_sent', 'agent_replied'],
    );
    const sent = events(socket, userChannelOf(grace()))[0];
    assert.deepEqual([sent.client_id, sent.message_id], ['temp-1-a', answer.json.data.id]);
    const latest = (await get('/api/agents/301')).json.data.messages.slice(-2);
    assert.deepEqual(
      latest.map((m) => [m.role, m.content]),
      [
        ['user', 'Hello there'],
        ['assistant', text],
      ],
    );
    socket.close();
  });

  test('replies of one chat play in post order without interleaving', async () => {
    const socket = await listener(grace(), ['private-agent.302']);
    const steps = (tag) => [
      { after_ms: 0, event: { type: 'content', content: `${tag}1 ` } },
      { after_ms: 80, event: { type: 'content', content: `${tag}2` } },
      { after_ms: 40, event: { type: 'finish' } },
    ];
    // plans queue up: each post takes the next one
    await nextReply(302, { steps: steps('A') });
    await nextReply(302, { steps: steps('B') });
    await post('/api/agents/302/messages', { content: 'first', client_id: 'temp-1-a' });
    await post('/api/agents/302/messages', { content: 'second', client_id: 'temp-2-b' });
    const stream = await streamUntilDone(socket, 302, 2);
    assert.deepEqual(
      stream.map((e) => e.content ?? e.full_content ?? e.type),
      ['A1 ', 'A2', 'A1 A2', 'done', 'B1 ', 'B2', 'B1 B2', 'done'],
    );
    socket.close();
  });

  test('named scripts: defaults, the message prefix, sticky plans and the clarification answer', async () => {
    const socket = await listener(grace(), ['private-agent.304']);
    await post('/api/agents/304/messages', { content: '__session_start__', client_id: 'temp-1-a' });
    await post('/api/agents/304/messages', { content: '/sim model-error', client_id: 'temp-2-a' });
    await nextReply(304, { script: 'conversation-limit', sticky: true });
    await post('/api/agents/304/messages', { content: 'one', client_id: 'temp-3-a' });
    await post('/api/agents/304/messages', { content: 'two', client_id: 'temp-4-a' });
    const stream = await streamUntilDone(socket, 304, 4);
    const terminals = stream.filter((e) => ['finish', 'error'].includes(e.type));
    assert.equal(terminals[0].full_content, 'Hi! How can I help?');
    assert.deepEqual([terminals[1].error, terminals[1].message], ['Model overloaded', 'Model overloaded']);
    assert.deepEqual(
      terminals.slice(2).map((e) => e.action),
      ['new_agent', 'new_agent'],
    );

    await nextReply(304, { script: 'clarification-on-post' });
    const asked = await post('/api/agents/304/messages', { content: 'three', client_id: 'temp-5-a' });
    assert.equal(asked.json.needs_clarification, true);
    socket.close();
  });

  test('a confirmation reply, then the answer to it', async () => {
    const socket = await listener(grace(), ['private-agent.305']);
    await nextReply(305, { script: 'confirmation' });
    await post('/api/agents/305/messages', { content: 'email Ada', client_id: 'temp-1-a' });
    await post('/api/agents/305/messages', { content: 'Go ahead', client_id: 'temp-2-a', pending_action_response: 'accept' });
    const stream = await streamUntilDone(socket, 305, 2);
    assert.deepEqual(
      stream.map((e) => e.type),
      ['thinking', 'tool_start', 'pending_action', 'finish', 'done', 'thinking', 'tool_result', 'content', 'finish', 'done'],
    );
    assert.equal(stream[2].summary.preview.to, 'ada@example.test');
    socket.close();
  });

  test("a worker reply fills the chat's worker tree as it goes", async () => {
    const socket = await listener(grace(), ['private-agent.308']);
    assert.deepEqual((await get('/api/agents/308/worker-tree')).json.data.meta, { total: 0, completed: 0, failed: 0, progress_percent: 0 });
    await nextReply(308, { script: 'workers' });
    await post('/api/agents/308/messages', { content: 'split it up', client_id: 'temp-1-a' });
    const stream = await streamUntilDone(socket, 308);
    assert.deepEqual(stream[0].plan, ['Collect invoices', 'Summarise']);
    const tree = (await get('/api/agents/308/worker-tree')).json.data;
    assert.deepEqual(tree.meta, { total: 3, completed: 3, failed: 0, progress_percent: 100 });
    assert.deepEqual(
      tree.workers.map((w) => w.status),
      ['completed', 'completed', 'completed'],
    );
    socket.close();
  });

  test('events sent before the subscription are lost', async () => {
    await nextReply(306, {
      steps: [{ after_ms: 0, event: { type: 'content', content: 'early' } }, { event: { type: 'finish' } }],
      before_subscription: true,
    });
    await post('/api/agents/306/messages', { content: 'hi', client_id: 'temp-1-a' });
    await new Promise((r) => setTimeout(r, 200));
    const socket = await listener(grace(), ['private-agent.306']);
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(events(socket, 'private-agent.306'), []);
    socket.close();
  });

  test('a held step waits for its release, and a release with none held says so', async () => {
    const socket = await listener(grace(), ['private-agent.302']);
    await nextReply(302, { steps: [{ event: { type: 'content', content: 'Slow ' } }, { hold: true, event: { type: 'finish' } }] });
    const release = () => sim.control('POST', '/control/agents/302/release', {});
    assert.deepEqual(await release(), { released: false }, 'nothing held before the post');
    await post('/api/agents/302/messages', { content: 'wait', client_id: 'temp-1-a' });
    await waitFor(() => events(socket, 'private-agent.302').length === 1, { what: 'the first fragment' });
    await waitFor(async () => (await release()).released, { what: 'the held reply released' });
    const stream = await streamUntilDone(socket, 302);
    assert.deepEqual(
      stream.map((e) => e.content ?? e.full_content ?? e.type),
      ['Slow ', 'Slow ', 'done'],
    );
    assert.deepEqual(await release(), { released: false }, 'released once');
    socket.close();
  });

  test('a reset ends a held reply', async () => {
    const socket = await listener(grace(), ['private-agent.302']);
    await nextReply(302, { steps: [{ event: { type: 'content', content: 'Slow ' } }, { hold: true, event: { type: 'finish' } }] });
    await post('/api/agents/302/messages', { content: 'wait', client_id: 'temp-1-a' });
    await waitFor(() => events(socket, 'private-agent.302').length === 1, { what: 'the first fragment' });
    await sim.control('POST', '/control/reset');
    assert.deepEqual(await sim.control('POST', '/control/agents/302/release', {}), { released: false });
    // the next reply plays at once: the held one no longer blocks the chat
    await post('/api/agents/302/messages', { content: 'next', client_id: 'temp-2-b' });
    await streamUntilDone(socket, 302);
    assert.ok(!events(socket, 'private-agent.302').some((e) => e.full_content === 'Slow '), 'the held finish never went out');
    socket.close();
  });

  test('the control plane refuses plans it cannot play, and forgotten chats answer 404', async () => {
    for (const plan of [
      {},
      { script: 'nope' },
      { script: 'text', steps: [] },
      { steps: [{ after_ms: -1, event: { type: 'x' } }] },
      { steps: [{ event: {} }] },
      { steps: [{ hold: 'yes', event: { type: 'finish' } }] },
    ]) {
      await assert.rejects(nextReply(301, plan), /422/, JSON.stringify(plan));
    }
    await assert.rejects(nextReply('abc', { script: 'text' }), /422/);
    await sim.control('POST', '/control/agents/301/forget', {});
    assert.equal((await post('/api/agents/301/messages', { content: 'retry me' })).status, 404);
  });

  test('a multipart post keeps its files as attachments the owner can fetch', async () => {
    const boundary = 'simboundary';
    const part = (head, body) => `--${boundary}\r\n${head}\r\n\r\n${body}\r\n`;
    const body =
      part('Content-Disposition: form-data; name="content"', 'see files') +
      part('Content-Disposition: form-data; name="client_id"', 'temp-9-z') +
      part('Content-Disposition: form-data; name="mentions"', JSON.stringify([{ type: 'contact', id: 42, display: 'Ada' }])) +
      part('Content-Disposition: form-data; name="files[0]"; filename="a.txt"\r\nContent-Type: text/plain', 'alpha') +
      part('Content-Disposition: form-data; name="files[1]"; filename="b.png"\r\nContent-Type: image/png', 'PNG') +
      `--${boundary}--\r\n`;
    const answer = await call(sim, '/api/agents/307/messages', {
      method: 'POST',
      token: grace().token,
      headers: { 'Content-Type': `multipart/form-data; boundary=${boundary}` },
      body,
    });
    assert.equal(answer.status, 200);
    const message = (await get('/api/agents/307')).json.data.messages.find((m) => m.content === 'see files');
    assert.deepEqual(message.mentions, [{ type: 'contact', id: 42, display: 'Ada' }]);
    assert.deepEqual(
      message.attachments.map((a) => [a.name, a.mime_type, a.is_image, a.size_human]),
      [
        ['a.txt', 'text/plain', false, '5 B'],
        ['b.png', 'image/png', true, '3 B'],
      ],
    );
    const file = await call(sim, new URL(message.attachments[0].url).pathname, { token: grace().token });
    assert.deepEqual([file.status, file.text], [200, 'alpha']);
    assert.equal((await call(sim, new URL(message.attachments[0].url).pathname, { token: sam().token })).status, 404);
  });
});

describe('merge conflicts', () => {
  test('reading, storing choices, executing and cancelling by status', async () => {
    const conflict = (id, who) => get(`/api/merge-conflicts/${id}`, who);
    assert.deepEqual(
      (await conflict('mc-1')).json.data.conflicts.map((c) => c.field),
      ['email', 'company', 'lead_source'],
    );
    assert.equal((await conflict('mc-9')).json.data.status, 'cancelled');
    assert.equal((await conflict('mc-404')).status, 404);
    assert.equal((await conflict('mc-1', carl())).status, 403);
    assert.equal((await conflict('mc-1', sam())).status, 200);

    const put = (id, resolutions) =>
      call(sim, `/api/merge-conflicts/${id}`, { method: 'PUT', token: grace().token, body: { resolutions } });
    assert.deepEqual((await put('mc-1', { email: 'use_source' })).json.data.resolutions, { email: 'use_source' });
    assert.equal((await put('mc-1', { email: 'both' })).status, 422);
    assert.equal((await put('mc-1', { __proto__: 'use_source', nope: 'use_source' })).status, 422);

    const executed = await post('/api/merge-conflicts/mc-1/execute', { resolutions: { email: 'use_target' } });
    assert.equal(executed.json.deleted_contact_id, 42);
    const again = await post('/api/merge-conflicts/mc-1/execute', {});
    assert.deepEqual([again.status, again.json.error], [400, 'This merge conflict has already been resolved.']);
    assert.equal((await post('/api/merge-conflicts/mc-2/cancel', {})).status, 200);
    assert.equal((await post('/api/merge-conflicts/mc-9/cancel', {})).json.message, 'This merge conflict has already been cancelled.');
  });
});
