// Tasks, to-do lists, calendars, calendar events and video meetings: the
// answers the pages read, the refusals they handle and what each change
// announces on its channel.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, connected, user, workspace } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const as = (email) => {
  const { token } = user(sim, 'acme', email);
  return (path, opts = {}) => call(sim, path, { token, ...opts });
};
const grace = () => as('grace@acme.test');
const ada = () => as('ada@acme.test');

/** A raw socket on `channel`, authorised as `email`; `next(event)` waits for that broadcast. */
async function listen(channel, email) {
  const s = await connected(sim);
  const auth = await call(sim, '/broadcasting/auth', {
    method: 'POST',
    token: user(sim, 'acme', email).token,
    body: { socket_id: s.socketId, channel_name: channel },
  });
  s.send('pusher:subscribe', { channel, auth: auth.json.auth });
  await s.next('pusher_internal:subscription_succeeded');
  return { next: async (event) => JSON.parse((await s.next(event)).data), close: s.close };
}

describe('tasks', () => {
  test('a start is refused until the gated tools are approved and a fresh step-up token is sent; the token counts once', async () => {
    const req = ada();
    const start = (body) => req('/api/tasks/t-2/start', { method: 'POST', body });
    const unapproved = await start({});
    assert.equal(unapproved.status, 422);
    assert.deepEqual(unapproved.json.error, { code: 'UNAPPROVED_TOOLS', tools: ['send_email'] });
    const noStepUp = await start({ approved_tools: ['send_email'], step_up_token: 'made-up' });
    assert.equal(noStepUp.json.requires_step_up, true);
    const { json } = await req('/api/user/security/step-up', {
      method: 'POST',
      body: { code: user(sim, 'acme', 'ada@acme.test').authenticatorCode },
    });
    const started = await start({ approved_tools: ['send_email'], step_up_token: json.step_up_token });
    assert.equal(started.status, 200);
    assert.equal(started.json.data.status, 'queued');
    await req('/api/tasks/t-2/pause', { method: 'POST' });
    await req('/api/tasks/t-2/resume', { method: 'POST' });
    assert.equal((await req('/api/tasks/t-2')).json.data.status, 'queued');
  });

  test('changes are announced on the tenant task channel with display entries only', async () => {
    const channel = await listen('private-tenant.acme_db.tasks', 'ada@acme.test');
    try {
      const req = ada();
      const created = await req('/api/tasks', { method: 'POST', body: { template_id: 'tpl-1' } });
      assert.equal(created.json.data.name, 'Weekly Report');
      const announced = await channel.next('task.created');
      assert.equal(announced.display_entry.id, created.json.data.id);
      assert.equal('markdown' in announced.display_entry, false);
      await req(`/api/tasks/${created.json.data.id}/archive`, { method: 'POST' });
      assert.equal((await channel.next('task.updated')).display_entry.status, 'archived');
      await req('/api/tasks/t-4', { method: 'DELETE' });
      assert.deepEqual(await channel.next('task.deleted'), { id: 't-4' });
    } finally {
      channel.close();
    }
  });

  test('pages carry meta; templates come without it', async () => {
    const req = ada();
    const page = await req('/api/tasks?page=1&per_page=2');
    assert.deepEqual(page.json.meta, { current_page: 1, last_page: 3, per_page: 2, total: 5 });
    const templates = await req('/api/tasks?is_template=true');
    assert.equal(templates.json.meta, undefined);
    assert.deepEqual(
      templates.json.data.map((t) => t.id),
      ['tpl-1'],
    );
  });
});

describe('to-do lists', () => {
  test('lists come newest first with counts; a blank name or a bad item is refused', async () => {
    const req = grace();
    const { json } = await req('/api/todo-lists?all=true&sort=-updated_at');
    assert.deepEqual(
      json.data.map((l) => [l.id, l.item_count, l.done_count]),
      [
        ['td-1', 3, 1],
        ['td-2', 0, 0],
      ],
    );
    for (const body of [
      { name: '  ', status: 'active', data: { items: [] } },
      { name: 'X', status: 'gone', data: { items: [] } },
      { name: 'X', status: 'active', data: { items: [{ done: true }] } },
    ]) {
      assert.equal((await req('/api/todo-lists', { method: 'POST', body })).status, 422, JSON.stringify(body));
    }
  });

  test('every change is announced, an update with the user who made it', async () => {
    const channel = await listen('private-tenant.acme_db.todo_lists', 'ada@acme.test');
    try {
      const req = grace();
      const created = await req('/api/todo-lists', {
        method: 'POST',
        body: { name: 'Trip', status: 'active', data: { items: [{ label: 'Passport', done: false, priority: 'high', due_date: null }] } },
      });
      assert.equal((await channel.next('todo_list.created')).display_entry.id, created.json.data.id);
      await req(`/api/todo-lists/${created.json.data.id}`, {
        method: 'PUT',
        body: { name: 'Trip', status: 'completed', data: { items: [{ label: 'Passport', done: true }] } },
      });
      const updated = await channel.next('todo_list.updated');
      assert.deepEqual([updated.updated_by, updated.display_entry.status, updated.display_entry.done_count], [12, 'completed', 1]);
      await req(`/api/todo-lists/${created.json.data.id}`, { method: 'DELETE' });
      assert.deepEqual(await channel.next('todo_list.deleted'), { id: created.json.data.id });
    } finally {
      channel.close();
    }
  });
});

describe('calendars and events', () => {
  test('each user has their own calendars; the first one made becomes the default', async () => {
    const carl = as('carl@acme.test');
    assert.deepEqual((await carl('/api/calendars')).json.data, []);
    const made = await carl('/api/calendars', { method: 'POST', body: { name: 'Personal', color: '#4285F4', is_default: true } });
    assert.equal(made.json.data.is_default, true);
    assert.equal((await carl('/api/calendars', { method: 'POST', body: { name: ' ', color: '#4285F4' } })).status, 422);
    assert.equal((await grace()('/api/calendars')).json.data.length, 3);
    assert.equal((await grace()(`/api/calendars/${made.json.data.id}`, { method: 'PUT', body: { name: 'Mine' } })).status, 404);
  });

  test('events are filtered by the days of the range; a recurring event stays from its first day on', async () => {
    const req = grace();
    const all = (await req('/api/calendar-events')).json.data;
    const day = (id) => all.find((e) => e.id === id).start_at.slice(0, 10);
    const from = day('ev-6');
    const ids = (await req(`/api/calendar-events?date_from=${from}&date_to=${from}`)).json.data.map((e) => e.id).sort();
    assert.deepEqual(ids, ['ev-3', 'ev-6']);
    assert.equal(all.find((e) => e.id === 'ev-1').calendar_color, '#4285F4');
  });

  test('changes are announced on the user channel; a reply changes only the user’s own attendance', async () => {
    const channel = await listen('private-tenant.acme_db.user.12', 'grace@acme.test');
    try {
      const req = grace();
      const moved = await req('/api/calendar-events/ev-2', {
        method: 'PUT',
        body: { start_at: '2025-05-01T10:00:00Z', end_at: '2025-05-01T11:00:00Z', all_day: false },
      });
      assert.equal(moved.json.data.title, 'Family dinner');
      assert.equal((await channel.next('calendar.event_updated')).event.start_at, '2025-05-01T10:00:00Z');
      assert.equal(
        (
          await req('/api/calendar-events/ev-2', {
            method: 'PUT',
            body: { start_at: '2025-05-01T10:00:00Z', end_at: '2025-04-01T10:00:00Z' },
          })
        ).status,
        422,
      );
      assert.equal((await req('/api/calendar-events/ev-2', { method: 'PUT', body: { recurrence: 'FREQ=DAILY' } })).status, 422);
      const reply = await req('/api/calendar-events/ev-6/respond', { method: 'POST', body: { response: 'accepted' } });
      assert.deepEqual(
        reply.json.data.attendees.map((a) => a.status),
        ['accepted', 'accepted', 'tentative'],
      );
      assert.equal((await req('/api/calendar-events/ev-2/respond', { method: 'POST', body: { response: 'accepted' } })).status, 422);
      await req('/api/calendar-events/ev-7', { method: 'DELETE' });
      assert.deepEqual(await channel.next('calendar.event_deleted'), { event_id: 'ev-7' });
    } finally {
      channel.close();
    }
  });

  test('people to invite are found among users and contacts from two characters', async () => {
    const req = grace();
    assert.deepEqual((await req('/api/users/search-recipients?q=a&limit=20')).json.data, []);
    const hits = (await req('/api/users/search-recipients?q=ada&limit=20')).json.data;
    assert.deepEqual(
      hits.map((h) => [h.type, h.email]),
      [['user', 'ada@acme.test']],
    );
    const contacts = (await req('/api/users/search-recipients?q=bright&limit=20')).json.data;
    assert.deepEqual(
      contacts.map((h) => [h.type, h.contact_id, h.user_id]),
      [['contact', '2', null]],
    );
  });
});

describe('video meetings', () => {
  test('a link needs a configured, connected provider; the stand-in sign-in connects the user who asked', async () => {
    const req = grace();
    const create = (provider) =>
      req(`/api/video-meetings/${provider}/create`, {
        method: 'POST',
        body: { topic: 'Sync', start_at: '2025-05-01T10:00:00Z', end_at: '2025-05-01T11:00:00Z' },
      });
    assert.equal((await create('zoom')).json.code, 'not_connected');
    assert.equal((await create('teams')).json.code, 'not_configured');
    const { redirect } = (await req('/api/video-meetings/zoom/connect?return_url=/calendar')).json;
    const origin = workspace(sim, 'acme').origin;
    assert.ok(redirect.startsWith(`${origin}/__provider/meetings/zoom?state=`));
    const page = await call(sim, redirect.slice(origin.length));
    assert.equal(page.status, 200);
    assert.match(page.text, /Sign in to Zoom/);
    const state = new URL(redirect).searchParams.get('state');
    const done = await call(sim, '/__provider/meetings/zoom', {
      method: 'POST',
      body: `state=${state}`,
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
    });
    assert.equal(done.status, 302);
    assert.equal(done.headers.location, 'vask://oauth-complete?context=meetings&provider=zoom');
    // a used sign-in is gone
    assert.equal((await call(sim, redirect.slice(origin.length))).status, 400);
    const status = (await req('/api/video-meetings/status')).json.data;
    assert.deepEqual(status.zoom, { installed: true, configured: true, connected: true, account_email: 'grace@acme.test' });
    assert.equal((await ada()('/api/video-meetings/status')).json.data.zoom.connected, false);
    assert.match((await create('zoom')).json.data.join_url, /^https:\/\/zoom\.test\/j\/\d+$/);
    await req('/api/video-meetings/zoom', { method: 'DELETE' });
    assert.equal((await create('zoom')).json.code, 'not_connected');
  });
});
