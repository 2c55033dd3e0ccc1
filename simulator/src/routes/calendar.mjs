// Each user's calendars and calendar events, replies to invitations, the
// people an event can invite, and the video-meeting connections with the
// providers' sign-in stand-ins. Event changes are announced on the user's own
// channel, as the server does for changes made on another device.
import { randomBytes } from 'node:crypto';
import { ApiError, invalid, notFound } from '../http.mjs';
import { Reply } from '../router.mjs';
import { tenantKey } from '../realtime/channels.mjs';

const PROVIDERS = ['zoom', 'teams', 'google_meet'];
const JOIN_HOSTS = { zoom: 'https://zoom.test/j/', teams: 'https://teams.test/l/meetup-join/', google_meet: 'https://meet.test/' };
const RESPONSES = ['accepted', 'declined', 'tentative'];
const HEX = /^#[0-9a-f]{3}([0-9a-f]{3})?$/i;

const now = () => new Date().toISOString();

const text = (value) => (typeof value === 'string' ? value.trim() : '');

function nextId(planner, prefix) {
  planner.nextId += 1;
  return `${prefix}-${planner.nextId}`;
}

/** The UTC day "YYYY-MM-DD" of an instant, or null. */
function dayOf(value) {
  const time = Date.parse(value);
  return Number.isNaN(time) ? null : new Date(time).toISOString().slice(0, 10);
}

function listOf(map, user) {
  if (!map.has(user.id)) map.set(user.id, []);
  return map.get(user.id);
}

// Sign-in stand-ins waiting for their button: state -> {workspace, user, provider, returnUrl}.
const pendingSignIns = new Map();

function signInPage(provider, state) {
  const name = { zoom: 'Zoom', teams: 'Microsoft Teams', google_meet: 'Google Meet' }[provider];
  return `<!doctype html><html><head><meta charset="utf-8"><title>Sign in to ${name}</title></head><body>
<h1>Sign in to ${name}</h1><p>This stands in for the provider's sign-in page.</p>
<form method="post"><input type="hidden" name="state" value="${state}"><button type="submit">Allow</button></form>
</body></html>`;
}

export function register({ router }) {
  const userChannel = (ctx) => `private-tenant.${tenantKey(ctx.workspace.tenant)}.user.${ctx.user.id}`;
  const announce = (ctx, event, data) => ctx.sim.broadcast(ctx.workspace, userChannel(ctx), event, data);

  const calendarsOf = (ctx) => listOf(ctx.store('calendar').calendars, ctx.user);
  const eventsOf = (ctx) => listOf(ctx.store('calendar').events, ctx.user);

  const findCalendar = (ctx, id = ctx.params.id) => {
    const found = calendarsOf(ctx).find((c) => c.id === String(id));
    if (!found) throw notFound('No such calendar.');
    return found;
  };
  const findEvent = (ctx) => {
    const found = eventsOf(ctx).find((e) => e.id === ctx.params.id);
    if (!found) throw notFound('No such event.');
    return found;
  };

  const colourOf = (body, fallback) => {
    if (body.color === undefined) return fallback;
    if (typeof body.color !== 'string' || !HEX.test(body.color)) throw invalid({ color: ['The color must be a hex colour.'] });
    return body.color;
  };

  const withCalendar = (ctx, event) => {
    const owner = calendarsOf(ctx).find((c) => c.id === event.calendar_id);
    return { ...structuredClone(event), calendar_color: owner?.color ?? null, calendar_name: owner?.name ?? null };
  };

  router.get('/api/calendars', (ctx) => ({ data: structuredClone(calendarsOf(ctx)) }));

  router.post('/api/calendars', (ctx) => {
    const name = text(ctx.body.name);
    if (!name) throw invalid({ name: ['The name field is required.'] });
    const list = calendarsOf(ctx);
    const makeDefault = ctx.body.is_default === true || list.length === 0;
    if (makeDefault) for (const c of list) c.is_default = false;
    const created = {
      id: nextId(ctx.store('calendar'), 'cal'),
      name,
      color: colourOf(ctx.body, '#4285F4'),
      is_default: makeDefault,
      provider: null,
      last_synced_at: null,
    };
    list.push(created);
    return { data: structuredClone(created) };
  });

  router.put('/api/calendars/:id', (ctx) => {
    const found = findCalendar(ctx);
    if (ctx.body.name !== undefined) {
      const name = text(ctx.body.name);
      if (!name) throw invalid({ name: ['The name field is required.'] });
      found.name = name;
    }
    found.color = colourOf(ctx.body, found.color);
    return { data: structuredClone(found) };
  });

  router.delete('/api/calendars/:id', (ctx) => {
    const found = findCalendar(ctx);
    const planner = ctx.store('calendar');
    planner.calendars.set(
      ctx.user.id,
      calendarsOf(ctx).filter((c) => c !== found),
    );
    planner.events.set(
      ctx.user.id,
      eventsOf(ctx).filter((e) => e.calendar_id !== found.id),
    );
    return { data: { deleted: true } };
  });

  router.post('/api/calendars/:id/sync', (ctx) => {
    const found = findCalendar(ctx);
    if (!found.provider) throw new ApiError(422, { error: 'Only a connected calendar can be synchronised.' });
    found.last_synced_at = now();
    return { data: structuredClone(found) };
  });

  router.get('/api/calendar-events', (ctx) => {
    // The dashboard's next few: not yet ended, soonest first.
    if (ctx.query.get('range') === 'upcoming') {
      const limit = Math.max(1, Math.min(50, Number(ctx.query.get('limit')) || 5));
      const at = Date.now();
      const rows = eventsOf(ctx)
        .filter((e) => Date.parse(e.end_at ?? e.start_at) >= at)
        .sort((a, b) => Date.parse(a.start_at) - Date.parse(b.start_at))
        .slice(0, limit);
      return { data: rows.map((e) => withCalendar(ctx, e)) };
    }
    const from = ctx.query.get('date_from');
    const to = ctx.query.get('date_to');
    // An event is in the range when any of its days is; a recurring one from its first day on.
    const rows = eventsOf(ctx).filter((e) => {
      const first = dayOf(e.start_at);
      const last = e.recurrence ? null : (dayOf(e.end_at) ?? first);
      if (to && first && first > to) return false;
      if (from && last && last < from) return false;
      return true;
    });
    return { data: rows.map((e) => withCalendar(ctx, e)) };
  });

  const eventFields = (ctx, body, base) => {
    const title = body.title !== undefined ? String(body.title ?? '') : base.title;
    const startAt = body.start_at !== undefined ? body.start_at : base.start_at;
    const endAt = body.end_at !== undefined ? body.end_at : base.end_at;
    if (!startAt || Number.isNaN(Date.parse(startAt))) throw invalid({ start_at: ['The start is not a valid date.'] });
    if (endAt && Number.isNaN(Date.parse(endAt))) throw invalid({ end_at: ['The end is not a valid date.'] });
    if (endAt && Date.parse(endAt) < Date.parse(startAt)) throw invalid({ end_at: ['The end must not be before the start.'] });
    const calendarId = body.calendar_id !== undefined ? String(body.calendar_id) : base.calendar_id;
    findCalendar(ctx, calendarId);
    const recurrence = body.recurrence !== undefined ? body.recurrence : base.recurrence;
    if (
      recurrence !== null &&
      recurrence !== undefined &&
      !/^RRULE:FREQ=(DAILY|WEEKLY|MONTHLY|YEARLY)(;[A-Z]+=[A-Z0-9,]+)*$/.test(recurrence)
    ) {
      throw invalid({ recurrence: ['The recurrence rule is not valid.'] });
    }
    const attendees = body.attendees !== undefined ? body.attendees : base.attendees;
    if (!Array.isArray(attendees)) throw invalid({ attendees: ['The attendees must be a list.'] });
    const pick = (key) => (body[key] !== undefined ? body[key] : base[key]);
    return {
      title,
      start_at: startAt,
      end_at: endAt ?? null,
      all_day: Boolean(pick('all_day')),
      calendar_id: calendarId,
      location: pick('location') ?? '',
      description: pick('description') ?? '',
      meeting_url: pick('meeting_url') || null,
      recurrence: recurrence ?? null,
      status: pick('status') ?? 'confirmed',
      attendees: attendees.map((a) => ({ ...a, status: a.status ?? 'pending' })),
    };
  };

  router.post('/api/calendar-events', (ctx) => {
    const created = {
      id: nextId(ctx.store('calendar'), 'ev'),
      color: null,
      organizer_name: ctx.user.name,
      ...eventFields(ctx, ctx.body, { title: '', attendees: [], calendar_id: undefined }),
    };
    eventsOf(ctx).push(created);
    announce(ctx, '.calendar.event_created', { event: withCalendar(ctx, created) });
    return { data: withCalendar(ctx, created) };
  });

  router.get('/api/calendar-events/:id', (ctx) => ({ data: withCalendar(ctx, findEvent(ctx)) }));

  // A contact's coming events: those it attends that have not started yet, soonest first.
  router.get('/api/contacts/:id/upcoming-events', (ctx) => {
    const at = Date.now();
    const rows = eventsOf(ctx)
      .filter((e) => Date.parse(e.start_at) >= at && (e.attendees ?? []).some((a) => String(a.contact_id) === ctx.params.id))
      .sort((a, b) => Date.parse(a.start_at) - Date.parse(b.start_at))
      .map((e) => ({ id: e.id, title: e.title, start_at: e.start_at }));
    return { data: rows };
  });

  router.put('/api/calendar-events/:id', (ctx) => {
    const found = findEvent(ctx);
    Object.assign(found, eventFields(ctx, ctx.body, found));
    announce(ctx, '.calendar.event_updated', { event: withCalendar(ctx, found) });
    return { data: withCalendar(ctx, found) };
  });

  router.delete('/api/calendar-events/:id', (ctx) => {
    const found = findEvent(ctx);
    ctx.store('calendar').events.set(
      ctx.user.id,
      eventsOf(ctx).filter((e) => e !== found),
    );
    announce(ctx, '.calendar.event_deleted', { event_id: found.id });
    return { data: { deleted: true } };
  });

  router.post('/api/calendar-events/:id/respond', (ctx) => {
    const found = findEvent(ctx);
    if (!RESPONSES.includes(ctx.body.response)) throw invalid({ response: ['The response must be accepted, declined or tentative.'] });
    const me = found.attendees.find((a) => String(a.user_id) === String(ctx.user.id));
    if (!me) throw new ApiError(422, { message: 'You are not invited to this event.' });
    me.status = ctx.body.response;
    return { data: { id: found.id, attendees: structuredClone(found.attendees) } };
  });

  router.get('/api/users/search-recipients', (ctx) => {
    const q = text(ctx.query.get('q')).toLowerCase();
    const limit = Math.min(Number(ctx.query.get('limit')) || 20, 50);
    if (q.length < 2) return { data: [] };
    const users = ctx.workspace.users.map((u) => ({
      id: `user-${u.id}`,
      user_id: u.id,
      contact_id: null,
      type: 'user',
      display_name: u.name,
      name: u.name,
      email: u.email,
    }));
    const contacts = ctx.store('records').contacts.map((c) => ({
      id: `contact-${c.id}`,
      user_id: null,
      contact_id: c.id,
      type: 'contact',
      display_name: c.display_name,
      name: c.display_name,
      email: c.email,
    }));
    const hits = [...users, ...contacts].filter((p) => p.name.toLowerCase().includes(q) || String(p.email).toLowerCase().includes(q));
    return { data: hits.slice(0, limit) };
  });

  // Video meetings.
  const meetingsOf = (ctx) => ctx.store('calendar').meetings.get(ctx.user.id);
  const providerOf = (ctx) => {
    if (!PROVIDERS.includes(ctx.params.provider)) throw notFound('No such provider.');
    const status = meetingsOf(ctx)[ctx.params.provider];
    if (!status.installed || !status.configured)
      throw new ApiError(422, { message: 'This provider is not set up.', code: 'not_configured' });
    return status;
  };

  router.get('/api/video-meetings/status', (ctx) => ({ data: structuredClone(meetingsOf(ctx)) }));

  router.get('/api/video-meetings/:provider/connect', (ctx) => {
    providerOf(ctx);
    const state = randomBytes(16).toString('hex');
    pendingSignIns.set(state, {
      workspace: ctx.workspace,
      user: ctx.user,
      provider: ctx.params.provider,
      returnUrl: ctx.query.get('return_url'),
    });
    return { redirect: `${ctx.workspace.origin}/__provider/meetings/${ctx.params.provider}?state=${state}` };
  });

  router.post('/api/video-meetings/:provider/create', (ctx) => {
    const status = providerOf(ctx);
    if (!status.connected) throw new ApiError(422, { message: 'Connect your account first.', code: 'not_connected' });
    const planner = ctx.store('calendar');
    planner.nextId += 1;
    planner.createdMeetings = [
      ...(planner.createdMeetings ?? []),
      { provider: ctx.params.provider, topic: ctx.body.topic, start_at: ctx.body.start_at, end_at: ctx.body.end_at },
    ];
    return { data: { join_url: `${JOIN_HOSTS[ctx.params.provider]}${planner.nextId}` } };
  });

  router.delete('/api/video-meetings/:provider', (ctx) => {
    if (!PROVIDERS.includes(ctx.params.provider)) throw notFound('No such provider.');
    Object.assign(meetingsOf(ctx)[ctx.params.provider], { connected: false, account_email: null });
    return { data: { disconnected: true } };
  });

  // The providers' sign-in pages, as the system browser shows them.
  router.get('/__provider/meetings/:provider', (ctx) => {
    const pending = pendingSignIns.get(ctx.query.get('state') ?? '');
    if (!pending || pending.provider !== ctx.params.provider) return Reply.html(400, '<!doctype html><p>This sign-in has expired.</p>');
    return Reply.html(200, signInPage(pending.provider, ctx.query.get('state')));
  });

  router.post('/__provider/meetings/:provider', (ctx) => {
    const state = String(ctx.body.state ?? '');
    const pending = pendingSignIns.get(state);
    if (!pending || pending.provider !== ctx.params.provider || pending.workspace !== ctx.workspace) {
      return Reply.html(400, '<!doctype html><p>This sign-in has expired.</p>');
    }
    pendingSignIns.delete(state);
    const status = pending.workspace.store.calendar.meetings.get(pending.user.id)[pending.provider];
    Object.assign(status, { connected: true, account_email: pending.user.email });
    return Reply.redirect(`vask://oauth-complete?context=meetings&provider=${pending.provider}`);
  });
}
