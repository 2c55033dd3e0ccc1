// One event and what is planned under it: the record and its picture,
// attendees with their import, the agenda, suppliers, notes, files, the share
// link, clone, cancel and the PDF exports. Each change is announced as a
// module data change of the event, as the server's module watch does.
import { randomBytes } from 'node:crypto';
import { ApiError, invalid, notFound } from '../http.mjs';
import { Reply } from '../router.mjs';
import { makePdf } from '../fixtures/file-bytes.mjs';
import { channelOf, storageAddress, storeGenerated } from './files.mjs';

const now = () => new Date().toISOString();
const text = (value) => (typeof value === 'string' ? value.trim() : '');
const sameId = (a, b) => a !== null && a !== undefined && String(a) === String(b);
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const TYPES = [
  'conference',
  'exhibition',
  'summit',
  'seminar',
  'webinar',
  'tradeshow',
  'wedding',
  'gala',
  'concert',
  'festival',
  'retreat',
  'meetup',
  'corporate',
  'fundraiser',
  'launch',
  'training',
  'hackathon',
  'custom',
  'product_launch',
];
const RSVP = ['pending', 'confirmed', 'declined', 'tentative', 'waitlisted'];
const BOOKED = ['booked', 'on_hold', 'confirmed', 'ticketed', 'paid'];
const IMAGE_TYPES = ['image/png', 'image/jpeg', 'image/webp'];
const ACCESS = ['public', 'team', 'members'];
const EXPORTS = { agenda: 'Agenda', executive: 'Executive Summary', attendee: 'Attendee Summary' };
// Country names and codes the import maps; anything else is refused by code.
const COUNTRIES = {
  gb: 'United Kingdom',
  'united kingdom': 'United Kingdom',
  de: 'Germany',
  germany: 'Germany',
  fr: 'France',
  france: 'France',
  us: 'United States',
  'united states': 'United States',
};

export function register({ router }) {
  const planner = (ctx) => ctx.store('events');
  const nextId = (ctx) => ++planner(ctx).nextId;
  const announce = (ctx, id, action = 'updated') =>
    ctx.sim.broadcast(ctx.workspace, channelOf(ctx.workspace, 'extension.ext_events'), `.extension.data.${action}`, {
      table: 'ext_events_events',
      record_id: id,
      action,
    });

  // A change of the event itself also reloads the open events lists.
  const announceListed = (ctx, id, action = 'updated') => {
    announce(ctx, id, action);
    ctx.sim.broadcast(ctx.workspace, channelOf(ctx.workspace, 'events'), '.event_planning.updated', {});
  };

  const findEvent = (ctx) => {
    const found = planner(ctx).events.find((e) => sameId(e.id, ctx.params.id));
    if (!found) throw notFound('No such event.');
    return found;
  };
  const own = (ctx, list, event) => planner(ctx)[list].filter((row) => row.event_id === event.id);
  const findRow = (ctx, list, event, id) => {
    const found = own(ctx, list, event).find((row) => sameId(row.id, id));
    if (!found) throw notFound('Not found.');
    return found;
  };
  const drop = (ctx, list, row) => {
    planner(ctx)[list] = planner(ctx)[list].filter((r) => r !== row);
  };
  const strip = ({ event_id: _e, ...row }) => structuredClone(row);
  const log = (ctx, event, action) => planner(ctx).activity.push({ event_id: event.id, action, user: ctx.user.name, date: now() });
  const linkedRequests = (ctx, event) => own(ctx, 'attendees', event).filter((a) => a.travel?.travel_request_id != null).length;

  const eventOut = (ctx, event) => {
    const stage = planner(ctx).stages.find((s) => s.id === event.stage_id);
    const attendees = own(ctx, 'attendees', event);
    return {
      ...structuredClone(event),
      pipeline_id: stage?.pipeline_id ?? null,
      stage_name: stage?.name ?? null,
      stage_color: stage?.color ?? null,
      data: structuredClone(event.data ?? {}),
      notes: own(ctx, 'notes', event).map(strip).reverse(),
      activity: planner(ctx)
        .activity.filter((a) => a.event_id === event.id)
        .map(strip),
      attendee_count: attendees.length,
      linked_travel_requests: linkedRequests(ctx, event),
    };
  };

  /** The form body checked and applied to the event. */
  function applyForm(event, body) {
    const name = text(body.name);
    if (body.name !== undefined && !name) throw invalid({ name: ['The name field is required.'] });
    if (body.event_type !== undefined && !TYPES.includes(body.event_type)) throw invalid({ event_type: ['The selected type is invalid.'] });
    for (const key of ['start_date', 'end_date']) {
      if (body[key] !== undefined && body[key] !== null && !/^\d{4}-\d{2}-\d{2}$/.test(String(body[key])))
        throw invalid({ [key]: ['A date like 2025-03-01.'] });
    }
    if (body.start_date && body.end_date && body.end_date < body.start_date)
      throw invalid({ end_date: ['The end date must be on or after the start date.'] });
    if (body.capacity !== undefined && body.capacity !== null && !Number.isInteger(body.capacity))
      throw invalid({ capacity: ['The capacity must be a whole number.'] });
    if (body.budget !== undefined && body.budget !== null && !Number.isFinite(Number(body.budget)))
      throw invalid({ budget: ['The budget must be a number.'] });
    if (body.data !== undefined && (typeof body.data !== 'object' || body.data === null || Array.isArray(body.data)))
      throw invalid({ data: ['The data must be an object.'] });
    const kinds = body.data?.participation_types;
    if (kinds !== undefined && (!Array.isArray(kinds) || kinds.length === 0))
      throw invalid({ 'data.participation_types': ['At least one participation type.'] });
    if (name) Object.assign(event, { name, display_name: name });
    for (const key of ['event_type', 'start_date', 'end_date', 'capacity', 'currency']) if (body[key] !== undefined) event[key] = body[key];
    if (body.budget !== undefined) event.budget = body.budget === null ? null : Number(body.budget);
    if (body.data !== undefined) event.data = { ...(event.data ?? {}), ...structuredClone(body.data) };
    event.updated_at = now();
  }

  router.get('/api/events/:id', (ctx) => ({ data: eventOut(ctx, findEvent(ctx)) }));

  router.post('/api/events', (ctx) => {
    if (!text(ctx.body.name)) throw invalid({ name: ['The name field is required.'] });
    const stage =
      planner(ctx).stages.find((s) => sameId(s.id, ctx.body.stage_id)) ??
      planner(ctx).stages.find((s) => sameId(s.pipeline_id, ctx.body.pipeline_id)) ??
      planner(ctx).stages[0];
    const event = {
      id: nextId(ctx),
      name: '',
      event_type: 'custom',
      start_date: null,
      end_date: null,
      capacity: null,
      budget: null,
      remaining: null,
      currency: 'GBP',
      stage_id: stage?.id ?? null,
      image_url: null,
      owner_name: ctx.user.name,
      data: {},
    };
    applyForm(event, ctx.body);
    planner(ctx).events.push(event);
    log(ctx, event, 'Event created');
    announceListed(ctx, event.id, 'created');
    return { data: eventOut(ctx, event) };
  });

  router.put('/api/events/:id', (ctx) => {
    const event = findEvent(ctx);
    applyForm(event, ctx.body);
    log(ctx, event, 'Details updated');
    announceListed(ctx, event.id);
    return { data: eventOut(ctx, event) };
  });

  router.post('/api/events/:id/image', (ctx) => {
    const event = findEvent(ctx);
    const part = Array.isArray(ctx.body?.files) ? ctx.body.files.find((f) => f.field === 'image') : undefined;
    if (!part) throw invalid({ image: ['The image field is required.'] });
    if (!IMAGE_TYPES.includes(part.type)) throw invalid({ image: ['A PNG, JPEG or WebP image.'] });
    const file = storeGenerated(ctx, { name: part.filename || 'event-image', mime_type: part.type, bytes: part.bytes });
    event.image = file.id;
    event.image_url = storageAddress(ctx.workspace, file, 'inline');
    announceListed(ctx, event.id);
    return { image: event.image, image_url: event.image_url };
  });

  router.delete('/api/events/:id/image', (ctx) => {
    const event = findEvent(ctx);
    Object.assign(event, { image: null, image_url: null });
    announceListed(ctx, event.id);
    return { image: null, image_url: null };
  });

  // Attendees.
  const attendeeBody = (body, partial) => {
    const out = {};
    if (!partial || body.name !== undefined) {
      if (!text(body.name)) throw invalid({ name: ['The name field is required.'] });
      out.name = text(body.name);
    }
    if (body.email !== undefined && body.email !== null && body.email !== '') {
      if (!EMAIL.test(String(body.email))) throw invalid({ email: ['The email must be a valid email address.'] });
      out.email = String(body.email);
    }
    if (body.rsvp_status !== undefined) {
      if (!RSVP.includes(body.rsvp_status)) throw invalid({ rsvp_status: ['The selected RSVP is invalid.'] });
      out.rsvp_status = body.rsvp_status;
    }
    for (const key of ['attendee_type', 'attendee_id', 'role']) if (body[key] !== undefined) out[key] = body[key];
    if (body.data !== undefined) {
      if (typeof body.data !== 'object' || body.data === null || Array.isArray(body.data))
        throw invalid({ data: ['The data must be an object.'] });
      out.data = structuredClone(body.data);
    }
    return out;
  };

  router.get('/api/events/:id/attendees', (ctx) => ({ data: own(ctx, 'attendees', findEvent(ctx)).map(strip) }));

  router.post('/api/events/:id/attendees', (ctx) => {
    const event = findEvent(ctx);
    const row = {
      id: nextId(ctx),
      event_id: event.id,
      email: null,
      attendee_type: 'external',
      attendee_id: null,
      role: 'general',
      rsvp_status: 'pending',
      travel: null,
      data: {},
      ...attendeeBody(ctx.body, false),
    };
    planner(ctx).attendees.push(row);
    log(ctx, event, `Attendee added: ${row.name}`);
    announce(ctx, event.id);
    return { data: strip(row) };
  });

  router.put('/api/events/:id/attendees/:attendeeId', (ctx) => {
    const event = findEvent(ctx);
    const row = findRow(ctx, 'attendees', event, ctx.params.attendeeId);
    Object.assign(row, attendeeBody(ctx.body, true));
    announce(ctx, event.id);
    return { data: strip(row) };
  });

  router.delete('/api/events/:id/attendees/:attendeeId', (ctx) => {
    const event = findEvent(ctx);
    const row = findRow(ctx, 'attendees', event, ctx.params.attendeeId);
    const booked = Object.values(row.travel?.by_category ?? {}).some((c) => BOOKED.includes(c?.status));
    if (booked) throw new ApiError(409, { message: 'This attendee has booked travel.' });
    drop(ctx, 'attendees', row);
    log(ctx, event, `Attendee removed: ${row.name}`);
    announce(ctx, event.id);
    return { data: { deleted_travel: ctx.query.get('delete_travel') === '1' && row.travel?.travel_request_id != null } };
  });

  router.post('/api/events/:id/attendees/:attendeeId/travel', (ctx) => {
    const event = findEvent(ctx);
    const row = findRow(ctx, 'attendees', event, ctx.params.attendeeId);
    // the travel planner's new trip, linked to this event
    const travel = ctx.store('travel');
    const requestId = ++travel.nextTripId;
    travel.trips.push({
      id: requestId,
      name: `${row.name} — ${event.name}`,
      traveller: { name: row.name, email: row.email ?? null, avatar_url: null },
      destination: '',
      origin_airport: row.data?.travel_origin ?? null,
      date_start: event.start_date ?? null,
      date_end: event.end_date ?? null,
      status: 'draft',
      total_cost: 0,
      currency: event.currency ?? 'GBP',
      categories: {},
      category_progress: {},
      event_ids: [String(event.id)],
      hotel_bookings: [],
    });
    row.travel = { overall_status: 'not_started', travel_request_id: requestId, trip_id: requestId, by_category: {} };
    row.data = { ...row.data, travel_request_id: requestId };
    announce(ctx, event.id);
    return { data: { travel_request_id: requestId } };
  });

  /** The import's rows checked one by one against the mapping. */
  function checkImport(ctx, event) {
    const rows = ctx.body.rows;
    const mapping = ctx.body.mapping;
    if (!Array.isArray(rows) || !rows.every((r) => Array.isArray(r))) throw invalid({ rows: ['The rows must be lists of cells.'] });
    if (!mapping || typeof mapping !== 'object' || !Number.isInteger(mapping.name))
      throw invalid({ mapping: ['Map a column to the contact name.'] });
    const cell = (row, field) => (Number.isInteger(mapping[field]) ? text(String(row[mapping[field]] ?? '')) : '');
    const contacts = ctx.store('records').contacts;
    const valid = [];
    const invalidRows = [];
    const summary = { valid: 0, invalid: 0, new_contacts: 0, matched: 0, key_contacts: 0 };
    rows.forEach((row, i) => {
      const name = cell(row, 'name');
      const email = cell(row, 'email');
      const company = cell(row, 'company');
      const country = cell(row, 'country');
      const errors = [];
      if (!name) errors.push({ code: 'name_missing', value: '' });
      if (email && !EMAIL.test(email)) errors.push({ code: 'email_invalid', value: email });
      const countryName = country ? COUNTRIES[country.toLowerCase()] : null;
      if (country && !countryName) errors.push({ code: 'country_invalid', value: country });
      if (errors.length) {
        invalidRows.push({ row: i + 1, errors });
        summary.invalid += 1;
        return;
      }
      const match = company ? contacts.find((c) => text(c.display_name ?? c.name).toLowerCase() === company.toLowerCase()) : null;
      const action = match ? 'key_contact' : company ? 'new_contact' : 'attendee';
      if (match) {
        summary.matched += 1;
        summary.key_contacts += 1;
      } else if (company) summary.new_contacts += 1;
      summary.valid += 1;
      valid.push({
        row: i + 1,
        name,
        email,
        company,
        country_name: countryName,
        action,
        match_label: match ? (match.display_name ?? match.name) : null,
        role: cell(row, 'role'),
      });
    });
    return { summary, valid, invalid: invalidRows, can_import: invalidRows.length === 0 && valid.length > 0, event };
  }

  router.post('/api/events/:id/attendees/import/preview', (ctx) => {
    const { event: _e, ...result } = checkImport(ctx, findEvent(ctx));
    return { data: { ...result, valid: result.valid.map(({ role: _r, ...v }) => v) } };
  });

  router.post('/api/events/:id/attendees/import/confirm', (ctx) => {
    const event = findEvent(ctx);
    const result = checkImport(ctx, event);
    if (!result.can_import) throw new ApiError(422, { message: 'Import rejected, some rows have invalid values.' });
    for (const v of result.valid) {
      planner(ctx).attendees.push({
        id: nextId(ctx),
        event_id: event.id,
        name: v.name,
        email: v.email || null,
        attendee_type: 'external',
        attendee_id: null,
        role: v.role || 'general',
        rsvp_status: 'pending',
        travel: null,
        data: v.company ? { contact_name: v.company } : {},
      });
    }
    log(ctx, event, `Attendees imported: ${result.valid.length}`);
    announce(ctx, event.id);
    return { data: { imported: result.valid.length } };
  });

  // Agenda, suppliers, notes and files.
  router.get('/api/events/:id/sessions', (ctx) => ({ data: own(ctx, 'sessions', findEvent(ctx)).map(strip) }));
  router.post('/api/events/:id/sessions', (ctx) => {
    const event = findEvent(ctx);
    const title = text(ctx.body.title);
    if (!title) throw invalid({ title: ['The title field is required.'] });
    if (ctx.body.start_at && ctx.body.end_at && Date.parse(ctx.body.end_at) < Date.parse(ctx.body.start_at))
      throw invalid({ end_at: ['The end must be after the start.'] });
    const row = {
      id: nextId(ctx),
      event_id: event.id,
      title,
      session_type: ctx.body.session_type || 'session',
      start_at: ctx.body.start_at || null,
      end_at: ctx.body.end_at || null,
      location: text(ctx.body.location),
      data: structuredClone(ctx.body.data ?? {}),
    };
    planner(ctx).sessions.push(row);
    announce(ctx, event.id);
    return { data: strip(row) };
  });
  router.delete('/api/events/:id/sessions/:rowId', (ctx) => {
    const event = findEvent(ctx);
    drop(ctx, 'sessions', findRow(ctx, 'sessions', event, ctx.params.rowId));
    announce(ctx, event.id);
    return { data: null };
  });

  router.get('/api/events/:id/suppliers', (ctx) => ({ data: own(ctx, 'suppliers', findEvent(ctx)).map(strip) }));
  router.post('/api/events/:id/suppliers', (ctx) => {
    const event = findEvent(ctx);
    const name = text(ctx.body.name) || text(ctx.body.data?.name);
    if (!name) throw invalid({ name: ['The name field is required.'] });
    const contact = ctx.body.contact_id ? ctx.store('records').contacts.find((c) => sameId(c.id, ctx.body.contact_id)) : null;
    const row = {
      id: nextId(ctx),
      event_id: event.id,
      name,
      display_name: name,
      contact_id: contact?.id ?? null,
      contact_name: contact ? (contact.display_name ?? contact.name) : null,
      email: contact?.email ?? null,
      role: ctx.body.role || 'venue',
      data: { status: 'pending', currency: 'GBP', ...structuredClone(ctx.body.data ?? {}) },
    };
    planner(ctx).suppliers.push(row);
    announce(ctx, event.id);
    return { data: strip(row) };
  });
  router.put('/api/events/:id/suppliers/:rowId', (ctx) => {
    const event = findEvent(ctx);
    const row = findRow(ctx, 'suppliers', event, ctx.params.rowId);
    const status = ctx.body.data?.status;
    if (status !== undefined && !['pending', 'confirmed', 'cancelled'].includes(status))
      throw invalid({ 'data.status': ['The selected status is invalid.'] });
    row.data = { ...row.data, ...structuredClone(ctx.body.data ?? {}) };
    announce(ctx, event.id);
    return { data: strip(row) };
  });
  router.delete('/api/events/:id/suppliers/:rowId', (ctx) => {
    const event = findEvent(ctx);
    drop(ctx, 'suppliers', findRow(ctx, 'suppliers', event, ctx.params.rowId));
    announce(ctx, event.id);
    return { data: null };
  });

  router.post('/api/events/:id/notes', (ctx) => {
    const event = findEvent(ctx);
    const body = text(ctx.body.body);
    if (!body) throw invalid({ body: ['The body field is required.'] });
    const row = { id: nextId(ctx), event_id: event.id, body, author_id: ctx.user.id, author_name: ctx.user.name, created_at: now() };
    planner(ctx).notes.push(row);
    announce(ctx, event.id);
    return { data: strip(row) };
  });
  router.delete('/api/events/:id/notes/:rowId', (ctx) => {
    const event = findEvent(ctx);
    const row = findRow(ctx, 'notes', event, ctx.params.rowId);
    // Only its author or an administrator may remove a note.
    if (!sameId(row.author_id, ctx.user.id) && !ctx.user.is_admin) throw new ApiError(403, { message: 'This action is unauthorized.' });
    drop(ctx, 'notes', row);
    announce(ctx, event.id);
    return { data: null };
  });

  router.get('/api/events/:id/files', (ctx) => {
    const content = ctx.store('content');
    return {
      data: own(ctx, 'eventFiles', findEvent(ctx)).map((row) => {
        // A seeded row gets its bytes on first sight, so its address can be fetched.
        if (!row.file_id)
          row.file_id = storeGenerated(ctx, { name: row.name, mime_type: 'application/pdf', bytes: makePdf([row.name]) }).id;
        const file = content.files.find((f) => f.id === row.file_id);
        return {
          id: row.id,
          name: row.name,
          created_at: row.created_at,
          url: file ? storageAddress(ctx.workspace, file, 'download') : null,
        };
      }),
    };
  });

  // Sharing, clone and cancel.
  router.post('/api/events/:id/share-link', (ctx) => {
    const event = findEvent(ctx);
    const tier = ctx.body.access_tier ?? 'public';
    if (!ACCESS.includes(tier)) throw invalid({ access_tier: ['The selected access is invalid.'] });
    const members = tier === 'members' ? (Array.isArray(ctx.body.member_ids) ? ctx.body.member_ids : []) : [];
    if (tier === 'members' && members.length === 0) throw invalid({ member_ids: ['Choose at least one team member.'] });
    const token = event.data?.share?.token ?? randomBytes(12).toString('base64url');
    const sections = Array.isArray(ctx.body.sections) ? ctx.body.sections.map(String) : [];
    event.data = { ...(event.data ?? {}), share: { token, access_tier: tier, member_ids: members, sections } };
    announce(ctx, event.id);
    return { data: { token } };
  });
  router.delete('/api/events/:id/share-link', (ctx) => {
    const event = findEvent(ctx);
    const { share: _s, ...rest } = event.data ?? {};
    event.data = rest;
    announce(ctx, event.id);
    return { data: null };
  });

  router.post('/api/events/:id/clone', (ctx) => {
    const event = findEvent(ctx);
    const name = text(ctx.body.name);
    if (!name) throw invalid({ name: ['The name field is required.'] });
    const copy = {
      ...structuredClone(event),
      id: nextId(ctx),
      name,
      display_name: name,
      start_date: ctx.body.start_date || null,
      end_date: ctx.body.end_date || null,
      image_url: null,
      updated_at: now(),
    };
    const { share: _s, ...data } = copy.data ?? {};
    copy.data = data;
    planner(ctx).events.push(copy);
    const carry = ctx.body.copy ?? {};
    // Travel is never carried: trips belong to the first event's dates.
    for (const [flag, list] of [
      ['attendees', 'attendees'],
      ['agenda', 'sessions'],
      ['suppliers', 'suppliers'],
    ]) {
      if (!carry[flag]) continue;
      for (const row of own(ctx, list, event)) {
        const next = { ...structuredClone(row), id: nextId(ctx), event_id: copy.id };
        if (list === 'attendees')
          Object.assign(next, { travel: null, rsvp_status: 'pending', data: { ...next.data, travel_request_id: undefined } });
        planner(ctx)[list].push(next);
      }
    }
    log(ctx, copy, `Cloned from ${event.name}`);
    announceListed(ctx, copy.id, 'created');
    return { data: eventOut(ctx, copy) };
  });

  router.post('/api/events/:id/cancel', (ctx) => {
    const event = findEvent(ctx);
    if (linkedRequests(ctx, event) > 0 && ctx.body.cancel_travel !== true)
      throw new ApiError(422, { message: 'Linked travel must be cancelled with the event.' });
    event.status = 'cancelled';
    event.data = { ...(event.data ?? {}), cancel_reason: text(ctx.body.reason) };
    log(ctx, event, 'Event cancelled');
    announceListed(ctx, event.id);
    return { data: eventOut(ctx, event) };
  });

  // The budget: supplier contracts, travel and allowances against the event's budget and its targets.
  router.get('/api/events/:id/budget', (ctx) => {
    const event = findEvent(ctx);
    const amount = (v) => (Number.isFinite(Number(v)) ? Number(v) : 0);
    const supplierCosts = own(ctx, 'suppliers', event)
      .filter((s) => s.data?.status !== 'cancelled')
      .reduce((sum, s) => sum + amount(s.data?.contract_value), 0);
    const travellers = own(ctx, 'attendees', event).filter((a) => amount(a.data?.allowance) > 0);
    const allowances = travellers.reduce((sum, a) => sum + amount(a.data.allowance), 0);
    const travelCosts = amount(event.travel_costs);
    const total = supplierCosts + travelCosts + allowances;
    const budget = event.budget === null || event.budget === undefined ? null : amount(event.budget);
    const targets = event.data?.budget_allocations ?? {};
    const spent = { travel: travelCosts, food: 0, accommodation: 0, other: supplierCosts + allowances };
    for (const s of own(ctx, 'suppliers', event)) {
      if (s.data?.status === 'cancelled') continue;
      const key = s.role === 'caterer' ? 'food' : s.role === 'hotel' ? 'accommodation' : null;
      if (key) {
        spent[key] += amount(s.data?.contract_value);
        spent.other -= amount(s.data?.contract_value);
      }
    }
    const byCategory = Object.fromEntries(
      Object.entries(spent).map(([key, value]) => {
        const allocated = targets[key] === undefined || targets[key] === null ? null : amount(targets[key]);
        return [
          key,
          {
            spent: value,
            allocated,
            over: allocated !== null && value > allocated,
            pct_of_spend: total > 0 ? Math.round((value / total) * 100) : 0,
          },
        ];
      }),
    );
    return {
      data: {
        budget,
        supplier_costs: supplierCosts,
        travel_costs: travelCosts,
        attendee_allowances: allowances,
        total_costs: total,
        remaining: budget === null ? null : budget - total,
        by_category: byCategory,
        by_traveller: travellers.map((a) => ({
          name: a.name,
          allowance: amount(a.data.allowance),
          pct_of_budget: budget ? Math.round((amount(a.data.allowance) / budget) * 100) : 0,
        })),
        by_budget_code: structuredClone(event.budget_codes ?? []),
      },
    };
  });

  // PDFs: the document itself, or with save=1 filed with the event.
  router.get('/api/events/:id/export/:kind', (ctx) => {
    const event = findEvent(ctx);
    const title = EXPORTS[ctx.params.kind];
    if (!title) throw notFound('No such export.');
    const lines = [`${title}: ${event.name}`];
    if (ctx.params.kind !== 'executive')
      for (const row of own(ctx, ctx.params.kind === 'agenda' ? 'sessions' : 'attendees', event)) lines.push(row.title ?? row.name);
    const bytes = makePdf(lines);
    const name = `${title.replace(/ /g, '-')}-${event.name.replace(/[^\p{L}\p{N}]+/gu, '-')}.pdf`;
    if (ctx.query.get('save') !== '1')
      return Reply.bytes(200, bytes, 'application/pdf', {
        'Content-Disposition': `attachment; filename="${name.replace(/[^\x20-\x7e]|"/g, '_')}"`,
      });
    const file = storeGenerated(ctx, { name, mime_type: 'application/pdf', bytes });
    planner(ctx).eventFiles.push({ id: nextId(ctx), event_id: event.id, name, file_id: file.id, created_at: now() });
    announce(ctx, event.id);
    return { data: { name } };
  });

  // The workspace's people, for the share link's member picker.
  router.get('/api/users', (ctx) => ({ data: ctx.workspace.users.map((u) => ({ id: u.id, name: u.name, email: u.email })) }));

  // The contact picker the attendee and supplier searches use.
  router.get('/api/contacts/picker', (ctx) => {
    const q = text(ctx.query.get('q')).toLowerCase();
    const limit = Math.min(Number(ctx.query.get('limit')) || 10, 50);
    const rows = ctx
      .store('records')
      .contacts.filter(
        (c) =>
          !q ||
          String(c.display_name ?? c.name ?? '')
            .toLowerCase()
            .includes(q),
      )
      .slice(0, limit)
      .map((c) => ({ id: c.id, display_name: c.display_name ?? c.name, name: c.display_name ?? c.name, email: c.email ?? null }));
    return { data: rows };
  });
}
