// Agent teams as the page meets them: the team channel's authorisation, team
// records, the design poll, boards and cards, meetings, and the control
// plane's pushes and the "team at work" script over a raw Pusher socket.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, connected, multipart, user, waitFor, workspace } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const grace = () => user(sim, 'acme', 'grace@acme.test');
const api = (path, { method = 'GET', body, who = grace(), headers } = {}) =>
  call(sim, `/api${path}`, { method, token: who.token, body, headers });

async function joined(channel) {
  const socket = await connected(sim);
  const auth = await call(sim, '/broadcasting/auth', {
    method: 'POST',
    token: grace().token,
    body: { socket_id: socket.socketId, channel_name: channel },
  });
  assert.equal(auth.status, 200);
  socket.send('pusher:subscribe', { channel, auth: auth.json.auth });
  await socket.next('pusher_internal:subscription_succeeded');
  return socket;
}
const teamEvents = (socket) => socket.frames.filter((f) => f.event === 'agent-team.event').map((f) => JSON.parse(f.data));

describe('the team channel', () => {
  test('is for the team’s own tenant and for users with the teams component', async () => {
    const cases = [
      ['acme', 'grace@acme.test', 'private-agent-team.5', 200],
      ['acme', 'grace@acme.test', 'private-agent-team.105', 403],
      ['acme', 'grace@acme.test', 'private-agent-team.999', 403],
      ['acme', 'ada@acme.test', 'private-agent-team.5', 403],
    ];
    for (const [slug, email, channel, status] of cases) {
      const res = await call(sim, '/broadcasting/auth', {
        method: 'POST',
        base: workspace(sim, slug).origin,
        token: user(sim, slug, email).token,
        body: { socket_id: '1.2', channel_name: channel },
      });
      assert.equal(res.status, status, `${email} on ${channel}`);
    }
  });

  test('carries any pushed event, and the scripted sequence in order with the card moved first', async () => {
    const socket = await joined('private-agent-team.5');
    await sim.control('POST', '/control/agent-teams/5/events', { type: 'team_updated', count: 2 });
    await sim.control('POST', '/control/agent-teams/5/events', { type: 'made_up', payload: { x: 1 } });
    await sim.control('POST', '/control/agent-teams/5/at-work', { gap_ms: 10 });
    const seen = await waitFor(() => {
      const e = teamEvents(socket);
      return e.some((x) => x.type === 'executive_summary_ready') && e;
    });
    assert.deepEqual(
      seen.map((e) => e.type),
      [
        'team_updated',
        'team_updated',
        'made_up',
        'member_working',
        'member_tool_use',
        'member_tool_result',
        'card_moved',
        'message_posted',
        'budget_updated',
        'meeting_starting',
        'meeting_message_posted',
        'meeting_completed',
        'executive_summary_ready',
      ],
    );
    assert.ok(seen.every((e) => typeof e.timestamp === 'string' && typeof e.payload === 'object'));
    const moved = seen.find((e) => e.type === 'card_moved').payload;
    const board = (await api('/agent-teams/5/boards?include=1&include_archived=1')).json.data.find((b) => b.id === moved.board_id);
    assert.equal(board.cards.find((c) => c.id === moved.card_id).column_id, moved.to_column);
    const meeting = seen.find((e) => e.type === 'meeting_completed').payload.meeting_id;
    assert.equal((await api(`/agent-teams/5/meetings/${meeting}`)).json.data.status, 'completed');
    socket.close();
  });
});

describe('teams', () => {
  test('the list, a record with members and states, a pause, and another tenant’s team unseen', async () => {
    const list = (await api('/agent-teams?all=true')).json.data;
    assert.deepEqual(
      list.map((t) => [t.id, t.member_count, t.active_project_count]),
      [
        [5, 3, 1],
        [6, 1, 0],
      ],
    );
    const team = (await api('/agent-teams/5')).json.data;
    assert.deepEqual(
      team.members.map((m) => m.name),
      ['Morgan Vale', 'Cody Reeves', 'Nova Chen'],
    );
    assert.equal(team.member_states['10'].status, 'working');
    assert.equal((await api('/agent-teams/5', { method: 'PUT', body: { status: 'paused' } })).json.data.status, 'paused');
    assert.equal((await api('/agent-teams/5', { method: 'PUT', body: { status: 'gone' } })).status, 422);
    assert.equal((await api('/agent-teams/105')).status, 404);
    assert.equal((await api('/agent-teams/5', { who: user(sim, 'acme', 'ada@acme.test') })).status, 403);
  });

  test('a design shows members after two polls, or stays designing when stuck', async () => {
    const id = (
      await api('/agent-teams/design', { method: 'POST', body: { name: 'Scouts', purpose: 'Find leads', methodology: 'kanban' } })
    ).json.data.id;
    assert.equal((await api(`/agent-teams/${id}/design-status`)).json.data.status, 'designing');
    const done = (await api(`/agent-teams/${id}/design-status`)).json.data;
    assert.equal(done.status, 'draft');
    assert.equal(done.members.length, 2);
    await sim.control('PUT', '/control/agent-teams/design', { mode: 'stuck' });
    const stuck = (await api('/agent-teams/design', { method: 'POST', body: { name: 'Stuck', purpose: 'x' } })).json.data.id;
    for (let i = 0; i < 3; i++)
      assert.deepEqual((await api(`/agent-teams/${stuck}/design-status`)).json.data, { status: 'designing', members: [] });
  });
});

describe('boards and cards', () => {
  const board = async (id) => (await api('/agent-teams/5/boards?include=1&include_archived=1')).json.data.find((b) => b.id === id);

  test('archived boards only on request; a card moves, is commented, linked, given a file and deleted', async () => {
    assert.deepEqual(
      (await api('/agent-teams/5/boards')).json.data.map((b) => b.id),
      [31, 32],
    );
    assert.equal((await board(33)).is_active, false);
    const moved = await api('/agent-teams/5/boards/31/cards/301', { method: 'PUT', body: { column_id: 'col-done', display_order: 1 } });
    assert.deepEqual([moved.json.data.column_id, moved.json.data.display_order], ['col-done', 1]);
    assert.equal((await api('/agent-teams/5/boards/31/cards/301', { method: 'PUT', body: { column_id: 'nope' } })).status, 422);
    await api('/agent-teams/5/boards/31/cards/301/comments', { method: 'POST', body: { content: '<p>first</p>' } });
    await api('/agent-teams/5/boards/31/cards/301/comments', { method: 'POST', body: { content: '<p>second</p>' } });
    await api('/agent-teams/5/boards/31/cards/301/links', {
      method: 'POST',
      body: { entity_type: 'contact', entity_id: 1, display_name: 'Ada Lovelace' },
    });
    const file = multipart({ file: { filename: 'notes.txt', type: 'text/plain', bytes: Buffer.from('hello') } });
    assert.equal(
      (await api('/agent-teams/5/boards/31/cards/301/attachments', { method: 'POST', body: file.body, headers: file.headers })).status,
      200,
    );
    const detail = (await api('/agent-teams/5/boards/31/cards/301')).json.data;
    assert.deepEqual(
      detail.comments.map((c) => c.content),
      ['<p>second</p>', '<p>first</p>'],
    );
    assert.deepEqual([detail.comment_count, detail.link_count, detail.attachment_count], [2, 1, 1]);
    assert.equal(detail.links.find((l) => l.link_type === 'attachment').data.size, 5);
    await api('/agent-teams/5/boards/31/cards/301', { method: 'DELETE' });
    assert.equal(
      (await board(31)).cards.some((c) => c.id === 301),
      false,
    );
    assert.ok((await api('/agent-teams/5/boards/31/deleted-cards')).json.data.some((c) => c.id === 301));
  });

  test('column lists are checked, and the directory search needs two characters', async () => {
    assert.equal((await api('/agent-teams/5/boards/32', { method: 'PUT', body: { data: { columns: [] } } })).status, 422);
    const columns = [{ id: 'a', name: 'Only', order: 1, color: 'teal', wip_limit: 2 }];
    assert.deepEqual((await api('/agent-teams/5/boards/32', { method: 'PUT', body: { data: { columns } } })).json.data.columns, columns);
    assert.equal((await api('/directory/search?q=a&type=contact&limit=10')).status, 422);
    assert.deepEqual(
      (await api('/directory/search?q=al&type=contact&limit=10')).json.data.map((r) => r.id),
      [2],
    );
  });
});

describe('meetings', () => {
  test('scheduling needs a title, an agenda item and a time; only a scheduled meeting is cancelled', async () => {
    const base = {
      title: 'Sync',
      meeting_type: 'standup',
      scheduled_at: '2026-12-18T09:00:00Z',
      max_rounds: 3,
      attendee_member_ids: [10, 11],
    };
    const blank = await api('/agent-teams/5/meetings', { method: 'POST', body: { ...base, agenda: [' ', ''] } });
    assert.equal(blank.status, 422);
    assert.ok(blank.json.errors.agenda);
    const made = (
      await api('/agent-teams/5/meetings', { method: 'POST', body: { ...base, agenda: ['Progress'], recurrence: { frequency: 'weekly' } } })
    ).json.data;
    assert.deepEqual([made.status, made.recurrence], ['scheduled', { frequency: 'weekly' }]);
    assert.equal((await api(`/agent-teams/5/meetings/${made.id}`)).json.data.attendees.length, 2);
    assert.equal((await api(`/agent-teams/5/meetings/${made.id}`, { method: 'DELETE' })).status, 200);
    assert.equal((await api('/agent-teams/5/meetings/51', { method: 'DELETE' })).status, 422);
    assert.equal((await api('/agent-teams/5/meetings/51/messages')).json.data[0].round, 1);
  });
});
