// The calendar in the signed-in frame against the simulator: the default
// calendar, visibility, the four views, drag and resize, declined events,
// the event dialog (attendees, recurrence, meeting links, replies) and the
// reloads the user channel causes.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asUser, requestsTo, setUp } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

let env;
let acme;
let grace;
let globex;
let gunnar;
before(async () => {
  env = await setUp({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
  [acme, globex] = env.sim.workspaces;
  grace = acme.users.find((u) => u.email === 'grace@acme.test');
  gunnar = globex.users.find((u) => u.email === 'gunnar@globex.test');
});
afterEach(async () => {
  // the hidden calendars are a user preference, which outlives the simulator's reset
  await asUser(env.sim, acme, grace, 'PUT', '/api/user/preferences', { hidden_calendar_ids: [] });
  await env.reset();
});
after(() => env?.tearDown());

const now = new Date();
/** Day `d` of this month as the grid names its cells. */
const day = (d) => `${now.getUTCFullYear()}-${String(now.getUTCMonth() + 1).padStart(2, '0')}-${String(d).padStart(2, '0')}`;
const USER_CHANNEL = () => `private-tenant.acme_db.user.${grace.id}`;

const openTab = (page, type, id, data = {}) => inStore(page, 'tabs', (tabs, [type, id, data]) => void tabs.openTab(type, id, data, { preview: false }), [type, id, data]);
const sent = async (method, path) => (await requestsTo(env.sim, path)).filter((r) => r.method === method);
const event = (page, id) => page.locator(`.fc-event[data-event-id="${id}"]`).first();
const cellOf = (page, id) => event(page, id).evaluate((el) => el.closest('[data-date]')?.dataset.date);

async function openCalendar(user = grace, data = {}, resourceId = 'all', workspace = acme) {
  const page = await openSignedIn(env, workspace, user, { width: 1400, height: 1000 });
  await openTab(page, 'calendar', resourceId, { name: 'Calendar', ...data });
  await page.getByTestId('calendar-view').waitFor();
  await page.locator('.fc-daygrid-day').first().waitFor();
  return page;
}

/** Drags with the mouse from the middle of one element to the middle of another. */
async function drag(page, from, to) {
  // after a reload the grid draws its events anew; take the element once it is there again
  let a = null;
  let b = null;
  for (let tries = 0; tries < 50 && !(a && b); tries++) {
    await from.waitFor();
    await to.waitFor();
    // an element drawn anew between the wait and the measure has no box: measure again
    a = await from.boundingBox();
    b = await to.boundingBox();
  }
  assert.ok(a && b, 'both ends of the drag are on the page');
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + a.width / 2 + 8, a.y + a.height / 2 + 8, { steps: 4 });
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 12 });
  await page.mouse.up();
}

describe('calendars', () => {
  test('a user with no calendars gets "Personal" on first opening', async () => {
    const page = await openCalendar(gunnar, {}, 'all', globex);
    await page.getByTestId('calendar-chips').getByText('Personal').waitFor();
    const posts = await sent('POST', '/api/calendars');
    assert.deepEqual(posts.map((p) => p.body), [{ name: 'Personal', color: '#4285F4', is_default: true }]);
    assert.deepEqual(page.errors, []);
  });

  test('a tab for one calendar shows only it and leaves the stored choice as it was', async () => {
    await asUser(env.sim, acme, grace, 'PUT', '/api/user/preferences', { hidden_calendar_ids: ['cal-g1'] });
    const page = await openCalendar(grace, { calendarId: 'cal-g2' }, 'cal-g2');
    await event(page, 'ev-2').waitFor();
    assert.equal(await event(page, 'ev-1').count(), 0);
    assert.equal(await event(page, 'ev-4').count(), 0);
    assert.equal(await page.getByTestId('calendar-chip-cal-g1').count(), 0);
    await page.getByTestId('calendar-chip-cal-g2').click();
    await event(page, 'ev-2').waitFor({ state: 'detached' });
    await page.waitForTimeout(300);
    // only the test's own setting above
    assert.equal((await sent('PUT', '/api/user/preferences')).length, 1);
    const prefs = await fetchJson(`${acme.origin}/api/user/preferences`, grace.token);
    assert.deepEqual(prefs.data.hidden_calendar_ids, ['cal-g1']);
  });

  test('hiding a calendar survives a reload', async () => {
    let page = await openCalendar();
    await event(page, 'ev-2').waitFor();
    await page.getByTestId('calendar-chip-cal-g2').click();
    await event(page, 'ev-2').waitFor({ state: 'detached' });
    await waitFor(async () => (await sent('PUT', '/api/user/preferences')).length === 1, 'the stored choice');
    assert.deepEqual((await sent('PUT', '/api/user/preferences'))[0].body, { hidden_calendar_ids: ['cal-g2'] });
    await page.close();
    page = await openCalendar();
    await event(page, 'ev-1').waitFor();
    assert.equal(await event(page, 'ev-2').count(), 0);
    assert.equal(await page.getByTestId('calendar-chip-cal-g2').getAttribute('data-visible'), 'false');
  });

  test('month, week, day and list each show their view and load their range', async () => {
    const page = await openCalendar();
    const month = await page.getByTestId('calendar-title').textContent();
    assert.match(month, new RegExp(String(now.getUTCFullYear())));
    for (const [key, view] of [['week', 'timeGridWeek'], ['day', 'timeGridDay'], ['list', 'listMonth'], ['month', 'dayGridMonth']]) {
      await page.getByTestId(`calendar-view-${key}`).click();
      await page.locator(`.fc-${view}-view`).waitFor();
    }
    await page.getByTestId('calendar-next').click();
    await waitFor(async () => (await page.getByTestId('calendar-title').textContent()) !== month, 'the next month');
    const ranges = (await sent('GET', '/api/calendar-events')).map((r) => r.query);
    assert.ok(ranges.length >= 5, ranges.join());
    assert.ok(ranges.every((q) => /^\?date_from=\d{4}-\d{2}-\d{2}&date_to=\d{4}-\d{2}-\d{2}$/.test(q)), ranges.join());
    assert.deepEqual(page.errors, []);
  });
});

describe('the calendar index and an event tab', () => {
  test('cards open the calendar of each, Add Calendar the settings; an event tab shows the event with its edit', async () => {
    const page = await openSignedIn(env, acme, grace, { width: 1400, height: 1000 });
    await openTab(page, 'calendar_index', 'calendars', { name: 'Calendars' });
    await page.getByTestId('calendar-card-cal-g3').filter({ hasText: 'Google' }).waitFor();
    await page.getByTestId('calendar-card-cal-g2').click();
    await page.getByTestId('calendar-chip-cal-g2').waitFor();
    assert.deepEqual(await inStore(page, 'tabs', (tabs) => [tabs.activeTab.type, tabs.activeTab.resource_id, tabs.activeTab.data.calendarId]), ['calendar', 'cal-g2', 'cal-g2']);
    assert.equal(await page.getByTestId('calendar-chip-cal-g1').count(), 0);
    await openTab(page, 'calendar_index', 'calendars', { name: 'Calendars' });
    await page.getByTestId('calendar-index-add').click();
    await waitFor(() => inStore(page, 'tabs', (tabs) => tabs.activeTab.type === 'settings' && tabs.activeTab.data.initialSection === 'calendars'), 'the settings tab');

    await openTab(page, 'calendar_event', 'ev-1', { id: 'ev-1', name: 'Planning' });
    const panel = page.getByTestId('calendar-event-panel');
    await panel.getByTestId('event-title').filter({ hasText: 'Planning' }).waitFor();
    await panel.getByTestId('event-guests').filter({ hasText: '2 guests' }).waitFor();
    await panel.getByTestId('event-edit').click();
    await panel.getByTestId('event-form-location').locator('input').fill('Room 4');
    await panel.getByTestId('event-form-save').click();
    await panel.getByTestId('event-location').filter({ hasText: 'Room 4' }).waitFor();
    assert.equal((await sent('PUT', '/api/calendar-events/ev-1'))[0].body.location, 'Room 4');
    assert.deepEqual(page.errors, []);
  });
});

describe('drag and resize', () => {
  test('a drag sends the new times and reloads; a refused drag goes back; a recurring event cannot be dragged', async () => {
    const page = await openCalendar();
    await event(page, 'ev-2').waitFor();
    await drag(page, event(page, 'ev-2'), page.locator(`.fc-daygrid-day[data-date="${day(13)}"] .fc-daygrid-day-frame`));
    await waitFor(async () => (await sent('PUT', '/api/calendar-events/ev-2')).length === 1, 'the drag');
    const [moved] = await sent('PUT', '/api/calendar-events/ev-2');
    assert.deepEqual(moved.body, { start_at: `${day(13)}T18:00:00.000Z`, end_at: `${day(13)}T20:00:00.000Z`, all_day: false });
    await waitFor(async () => (await cellOf(page, 'ev-2')) === day(13), 'the moved event');
    // the reload after the drag has drawn the events anew
    await waitFor(async () => (await sent('GET', '/api/calendar-events')).some((r) => r.query === ''), 'the reload');
    await page.waitForTimeout(300);

    await env.sim.control('POST', '/control/faults', { method: 'PUT', path: '/api/calendar-events/ev-1', status: 422, count: 1 });
    await drag(page, event(page, 'ev-1'), page.locator(`.fc-daygrid-day[data-date="${day(11)}"] .fc-daygrid-day-frame`));
    await waitFor(async () => (await sent('PUT', '/api/calendar-events/ev-1')).length === 1, 'the refused drag');
    await waitFor(async () => (await cellOf(page, 'ev-1')) === day(10), 'the event back on its day');

    const weekly = event(page, 'ev-3');
    assert.equal(await weekly.evaluate((el) => el.classList.contains('fc-event-draggable')), false);
    await drag(page, weekly, page.locator(`.fc-daygrid-day[data-date="${day(4)}"] .fc-daygrid-day-frame`));
    await page.waitForTimeout(400);
    assert.deepEqual(await sent('PUT', '/api/calendar-events/ev-3'), []);
  });

  test('a resize sends the new start and end only', async () => {
    const page = await openCalendar();
    const offsite = event(page, 'ev-5');
    await offsite.hover();
    const handle = offsite.locator('.fc-event-resizer-end');
    await drag(page, handle, page.locator(`.fc-daygrid-day[data-date="${day(22)}"] .fc-daygrid-day-frame`));
    await waitFor(async () => (await sent('PUT', '/api/calendar-events/ev-5')).length === 1, 'the resize');
    const [resized] = await sent('PUT', '/api/calendar-events/ev-5');
    assert.deepEqual(Object.keys(resized.body).sort(), ['end_at', 'start_at']);
    assert.equal(resized.body.start_at, `${day(20)}T00:00:00.000Z`);
    assert.equal(resized.body.end_at, `${day(23)}T00:00:00.000Z`);
  });

  test('an event the user declined is drawn grey', async () => {
    const page = await openCalendar();
    const declined = event(page, 'ev-4');
    await declined.waitFor();
    assert.equal(await declined.evaluate((el) => el.classList.contains('fc-event--declined')), true);
    const colour = await declined.evaluate((el) => getComputedStyle(el.querySelector('.fc-daygrid-event-dot') ?? el).borderColor);
    assert.equal(colour, 'rgb(189, 189, 189)');
  });
});

describe('the event dialog', () => {
  test('creates an event with an attendee, every 2 weeks until a date and a meeting link, then edits it', async () => {
    const page = await openCalendar();
    await page.getByTestId('calendar-new-event').click();
    const form = page.getByTestId('event-edit-form');
    await form.getByTestId('event-form-title').locator('input').fill('Design review');
    await form.getByTestId('event-form-start-date').locator('input').fill(day(8));
    await form.getByTestId('event-form-start-time').locator('input').fill('14:00');
    await form.getByTestId('event-form-end-time').locator('input').fill('15:30');
    await form.getByTestId('event-form-repeat').click();
    await page.getByRole('option', { name: 'Every 2 weeks' }).click();
    await form.getByTestId('event-form-ends').click();
    await page.getByRole('option', { name: 'On date' }).click();
    await form.getByTestId('event-form-until').locator('input').fill(day(28));

    await form.getByTestId('event-form-attendees').locator('input').fill('ada');
    await page.getByRole('option', { name: 'Ada Staff (ada@acme.test)' }).click();

    await form.getByTestId('event-meeting-teams').click();
    await form.getByTestId('event-meeting-note').filter({ hasText: 'Not set up yet. Ask your administrator.' }).waitFor();
    await form.getByTestId('event-meeting-zoom').click();
    await form.getByTestId('event-meeting-note').filter({ hasText: 'Connect your account in the extension first' }).waitFor();
    await form.getByTestId('event-meeting-connect').waitFor();
    assert.equal(await form.getByTestId('event-meeting-google_meet').isDisabled(), true);

    // The account is connected elsewhere; the next try makes the link.
    await connectZoomAs(grace);
    await form.getByTestId('event-meeting-zoom').click();
    await form.getByTestId('event-meeting-note').filter({ hasText: 'Meeting link added' }).waitFor();
    const link = await form.getByTestId('event-form-meeting-url').locator('input').inputValue();
    assert.match(link, /^https:\/\/zoom\.test\/j\/\d+$/);
    const [create] = await sent('POST', '/api/video-meetings/zoom/create').then((r) => r.slice(-1));
    assert.deepEqual(create.body, { topic: 'Design review', start_at: `${day(8)}T14:00:00.000Z`, end_at: `${day(8)}T15:30:00.000Z` });

    await form.getByTestId('event-form-save').click();
    await form.waitFor({ state: 'detached' });
    const [post] = await sent('POST', '/api/calendar-events');
    assert.deepEqual(post.body, {
      title: 'Design review',
      start_at: `${day(8)}T14:00:00.000Z`,
      end_at: `${day(8)}T15:30:00.000Z`,
      all_day: false,
      calendar_id: 'cal-g1',
      location: '',
      description: '',
      meeting_url: link,
      recurrence: `RRULE:FREQ=WEEKLY;INTERVAL=2;UNTIL=${day(28).replaceAll('-', '')}T235959Z`,
      status: 'confirmed',
      attendees: [{ user_id: 7, contact_id: null, email: 'ada@acme.test', name: 'Ada Staff', status: 'pending' }],
    });

    const made = page.locator('.fc-event', { hasText: 'Design review' }).first();
    await made.click();
    const shown = page.getByTestId('event-show');
    await shown.getByTestId('event-recurrence').filter({ hasText: 'Every 2 weeks · until' }).waitFor();
    await shown.getByTestId('event-join').filter({ hasText: 'Join meeting' }).waitFor();
    await shown.getByTestId('event-edit').click();
    await form.getByTestId('event-form-title').locator('input').fill('Design review (moved)');
    await form.getByTestId('event-form-save').click();
    await form.waitFor({ state: 'detached' });
    const id = (await inStore(page, 'calendars', (s) => s.events.find((e) => e.title.startsWith('Design review'))?.id));
    const [put] = await sent('PUT', `/api/calendar-events/${id}`);
    assert.equal(put.body.title, 'Design review (moved)');
    assert.equal(put.body.recurrence, post.body.recurrence);
    assert.deepEqual(put.body.attendees, post.body.attendees);
  });

  test('a COUNT outside 1 to 999 is refused and nothing is saved', async () => {
    const page = await openCalendar();
    await page.getByTestId('calendar-new-event').click();
    const form = page.getByTestId('event-edit-form');
    await form.getByTestId('event-form-start-date').locator('input').fill(day(9));
    await form.getByTestId('event-form-repeat').click();
    await page.getByRole('option', { name: 'Daily' }).click();
    await form.getByTestId('event-form-ends').click();
    await page.getByRole('option', { name: 'After' }).click();
    await form.getByTestId('event-form-count').locator('input').fill('1000');
    assert.equal(await form.getByTestId('event-form-save').isDisabled(), true);
    await form.getByTestId('event-form-count').locator('input').fill('0');
    assert.equal(await form.getByTestId('event-form-save').isDisabled(), true);
    assert.deepEqual(await sent('POST', '/api/calendar-events'), []);
  });

  test('"Going?" sends the reply and shows the merged answer; only https links get a join button', async () => {
    const page = await openCalendar();
    await event(page, 'ev-6').click();
    const shown = page.getByTestId('event-show');
    await shown.getByTestId('event-going').waitFor();
    await shown.getByTestId('event-join').filter({ hasText: 'Join Zoom' }).waitFor();
    await shown.getByTestId('event-reply-accepted').click();
    await waitFor(async () => (await sent('POST', '/api/calendar-events/ev-6/respond')).length === 1, 'the reply');
    assert.deepEqual((await sent('POST', '/api/calendar-events/ev-6/respond'))[0].body, { response: 'accepted' });
    await shown.getByTestId('event-guest-1').getByTestId('event-guest-reply').filter({ hasText: 'Accepted' }).waitFor();
    assert.equal(await shown.getByTestId('event-reply-accepted').evaluate((el) => el.classList.contains('v-btn--variant-flat')), true);
    await shown.getByTestId('event-close').click();

    await event(page, 'ev-7').click();
    await page.getByTestId('event-show').getByTestId('event-title').filter({ hasText: 'School meeting' }).waitFor();
    assert.equal(await page.getByTestId('event-show').getByTestId('event-join').count(), 0);
  });
});

describe('changes made elsewhere', () => {
  const listeningOnUser = (page) =>
    page.waitForFunction((name) => {
      const channel = window.Echo?.connector?.pusher?.channel(name);
      return channel?.subscribed === true && Object.keys(channel.callbacks?._callbacks ?? {}).some((k) => k.includes('calendar.event_updated'));
    }, USER_CHANNEL());

  const handlersOf = (page, event) =>
    page.evaluate(([name, event]) => {
      const callbacks = window.Echo?.connector?.pusher?.channel(name)?.callbacks?._callbacks ?? {}
      return Object.entries(callbacks).filter(([key]) => key.endsWith(event)).reduce((n, [, list]) => n + list.length, 0)
    }, [USER_CHANNEL(), event]);

  test('three updates within 500 ms reload the events once', async () => {
    const page = await openCalendar();
    await listeningOnUser(page);
    await page.waitForTimeout(300);
    const before = (await sent('GET', '/api/calendar-events')).length;
    await Promise.all(
      [1, 2, 3].map(() => env.sim.control('POST', '/control/events', { channel: USER_CHANNEL(), event: '.calendar.event_updated', data: { event: { id: 'ev-1', title: 'Planning' } } })),
    );
    await waitFor(async () => (await sent('GET', '/api/calendar-events')).length === before + 1, 'the reload');
    await page.waitForTimeout(900);
    const after = await sent('GET', '/api/calendar-events');
    assert.equal(after.length, before + 1);
    assert.equal(after.at(-1).query, '');
  });

  test('the explorer still hears calendar events after the view closes', async () => {
    const page = await openCalendar();
    await listeningOnUser(page);
    // the explorer and the view each listen
    await waitFor(async () => (await handlersOf(page, 'calendar.event_created')) === 2, 'both listeners');
    await inStore(page, 'tabs', (tabs) => tabs.closeTab(tabs.activeTabId));
    await page.getByTestId('calendar-view').waitFor({ state: 'detached' });
    assert.equal(await handlersOf(page, 'calendar.event_created'), 1);
    const before = (await sent('GET', '/api/calendar-events')).length;
    const { delivered } = await env.sim.control('POST', '/control/events', {
      channel: USER_CHANNEL(),
      event: '.calendar.event_created',
      data: { event: { id: 'ev-pushed', title: 'Pushed in', start_at: `${day(9)}T09:00:00Z`, end_at: `${day(9)}T10:00:00Z`, calendar_id: 'cal-g1' } },
    });
    assert.ok(delivered > 0);
    await waitFor(() => inStore(page, 'explorer', (s) => (s.indexes.calendar_events?.items ?? []).some((e) => e.id === 'ev-pushed')), 'the explorer entry');
    await page.waitForTimeout(700);
    assert.equal((await sent('GET', '/api/calendar-events')).length, before);
  });
});

/** Connects Zoom for a user as the provider's sign-in page would. */
async function connectZoomAs(user) {
  const answer = await fetchJson(`${acme.origin}/api/video-meetings/zoom/connect`, user.token);
  const state = new URL(answer.redirect).searchParams.get('state');
  const { request } = await import('node:https');
  const { readFileSync } = await import('node:fs');
  await new Promise((resolve, reject) => {
    const req = request(new URL(`/__provider/meetings/zoom`, acme.origin), { method: 'POST', ca: readFileSync(env.sim.caPath), headers: { 'Content-Type': 'application/x-www-form-urlencoded' } }, (res) => {
      res.resume();
      res.on('end', () => (res.statusCode === 302 ? resolve() : reject(new Error(`sign-in: ${res.statusCode}`))));
    });
    req.on('error', reject);
    req.end(`state=${state}`);
  });
}

async function fetchJson(url, token) {
  const { request } = await import('node:https');
  const { readFileSync } = await import('node:fs');
  return new Promise((resolve, reject) => {
    const req = request(new URL(url), { ca: readFileSync(env.sim.caPath), headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' } }, (res) => {
      let text = '';
      res.on('data', (c) => (text += c));
      res.on('end', () => resolve(JSON.parse(text)));
    });
    req.on('error', reject);
    req.end();
  });
}
