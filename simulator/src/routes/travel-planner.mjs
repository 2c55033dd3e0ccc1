// The travel planner as the event view calls it: the rows of an event's
// linked trips, trips with their event links and hotel bookings, receipts,
// airports and their positions, booking orders; and the map service's
// stand-ins (a style with a background only, and a place search), so a map
// draws with no outside network.
import { ApiError, invalid, notFound } from '../http.mjs';
import { AIRPORTS, PLACES } from '../fixtures/travel.mjs';
import { channelOf } from './files.mjs';

const text = (value) => (typeof value === 'string' ? value.trim() : '');
const sameId = (a, b) => a !== null && a !== undefined && String(a) === String(b);
const PER_PAGE = 25;
const RECEIPT_CATEGORIES = ['flight', 'hotel', 'transfer', 'meal', 'other'];
const BOOKED = ['booked', 'confirmed'];

export function register({ router }) {
  const travel = (ctx) => ctx.store('travel');
  const announce = (ctx, id, action = 'updated') =>
    ctx.sim.broadcast(ctx.workspace, channelOf(ctx.workspace, 'extension.ext_travel_planner'), `.extension.data.${action}`, {
      table: 'ext_travel_planner_requests',
      record_id: id,
      action,
    });
  const findTrip = (ctx) => {
    const found = travel(ctx).trips.find((t) => sameId(t.id, ctx.params.id));
    if (!found) throw notFound('No such travel request.');
    return found;
  };
  const tripOut = (trip) => ({ ...structuredClone(trip), data: { event_ids: [...trip.event_ids] } });
  const rowOf = (trip) => ({
    trip_id: trip.id,
    traveller: structuredClone(trip.traveller),
    destination: trip.destination,
    origin_airport: trip.origin_airport,
    date_start: trip.date_start,
    date_end: trip.date_end,
    status: trip.status,
    total_cost: trip.total_cost,
    currency: trip.currency,
    categories: structuredClone(trip.categories),
    category_progress: structuredClone(trip.category_progress),
  });

  router.get('/api/travel-planner/dashboard/detail', (ctx) => {
    if (ctx.query.get('type') !== 'event') throw invalid({ type: ['Only events have travel dashboards here.'] });
    const id = ctx.query.get('id');
    const q = text(ctx.query.get('q')).toLowerCase();
    const linked = travel(ctx).trips.filter((t) => t.event_ids.some((e) => sameId(e, id)));
    const found = q
      ? linked.filter((t) =>
          [t.traveller.name, t.traveller.email, t.destination].some((v) =>
            String(v ?? '')
              .toLowerCase()
              .includes(q),
          ),
        )
      : linked;
    const page = Math.max(1, Number(ctx.query.get('page')) || 1);
    return {
      data: {
        travellers: found.slice((page - 1) * PER_PAGE, page * PER_PAGE).map(rowOf),
        traveller_total: found.length,
        traveller_count: linked.length,
        page,
        per_page: PER_PAGE,
      },
    };
  });

  router.get('/api/travel-planner/trips/:id', (ctx) => ({ data: tripOut(findTrip(ctx)) }));

  router.put('/api/travel-planner/trips/:id', (ctx) => {
    const trip = findTrip(ctx);
    if (ctx.body.event_ids !== undefined) {
      if (!Array.isArray(ctx.body.event_ids)) throw invalid({ event_ids: ['A list of event ids.'] });
      trip.event_ids = ctx.body.event_ids.map(String);
    }
    announce(ctx, trip.id);
    return { data: tripOut(trip) };
  });

  router.post('/api/travel-planner/trips', (ctx) => {
    const name = text(ctx.body.traveller_name);
    if (!name) throw invalid({ traveller_name: ['The traveller is required.'] });
    const trip = {
      id: ++travel(ctx).nextTripId,
      name: text(ctx.body.name) || name,
      traveller: { name, email: text(ctx.body.traveller_email) || null, avatar_url: null },
      destination: '',
      origin_airport: text(ctx.body.origin_airport) || null,
      date_start: ctx.body.travel_date_start ?? null,
      date_end: ctx.body.travel_date_end ?? null,
      status: 'draft',
      total_cost: 0,
      currency: 'GBP',
      categories: {},
      category_progress: {},
      event_ids: ctx.body.event_id == null ? [] : [String(ctx.body.event_id)],
      hotel_bookings: [],
      request_data: structuredClone(ctx.body.data ?? {}),
    };
    travel(ctx).trips.push(trip);
    announce(ctx, trip.id, 'created');
    return { data: tripOut(trip) };
  });

  // An allocation into a negotiated hotel: the trip's hotel is booked at the rate sent.
  router.post('/api/travel-planner/trips/:id/hotel-bookings', (ctx) => {
    const trip = findTrip(ctx);
    const b = ctx.body;
    if (!text(b.property_name)) throw invalid({ property_name: ['The hotel is required.'] });
    if (b.check_in && b.check_out && b.check_out < b.check_in) throw invalid({ check_out: ['Check-out must not be before check-in.'] });
    if (trip.locked) throw new ApiError(422, { message: `${trip.traveller.name}'s request is locked.` });
    trip.hotel_bookings.push(structuredClone(b));
    const cost = Number.isFinite(Number(b.cost)) && b.cost !== null ? Number(b.cost) : 0;
    trip.categories.hotel = {
      status: 'booked',
      total: 0,
      done: 0,
      cost,
      fields: {
        property_name: b.property_name,
        event_hotel_id: b.event_hotel_id ?? null,
        event_room_id: b.event_room_id ?? null,
        room_type: b.room_type ?? null,
        check_in: b.check_in ?? null,
        check_out: b.check_out ?? null,
      },
    };
    announce(ctx, trip.id);
    return { data: tripOut(trip) };
  });

  router.get('/api/travel-planner/receipts', (ctx) => {
    const id = ctx.query.get('event_id');
    return {
      data: travel(ctx)
        .receipts.filter((r) => id == null || sameId(r.event_id, id))
        .map(({ event_id: _e, ...r }) => structuredClone(r)),
      filters: { categories: RECEIPT_CATEGORIES },
    };
  });

  router.put('/api/travel-planner/receipts/:id', (ctx) => {
    const receipt = travel(ctx).receipts.find((r) => sameId(r.id, ctx.params.id));
    if (!receipt) throw notFound('No such receipt.');
    if (ctx.body.category !== undefined && !RECEIPT_CATEGORIES.includes(ctx.body.category))
      throw invalid({ category: ['The selected category is invalid.'] });
    for (const key of ['traveller_name', 'category']) if (ctx.body[key] !== undefined) receipt[key] = ctx.body[key];
    const { event_id: _e, ...out } = receipt;
    return { data: structuredClone(out) };
  });

  router.get('/api/travel-planner/airports', (ctx) => {
    const q = text(ctx.query.get('q')).toLowerCase();
    if (q.length < 2) return [];
    return AIRPORTS.filter((a) => [a.iata, a.name, a.city, a.country].some((v) => v.toLowerCase().includes(q))).map(
      ({ lat: _lat, lng: _lng, ...a }) => a,
    );
  });

  router.get('/api/flight-offers/airport-geo', (ctx) => {
    const codes = text(ctx.query.get('codes'))
      .split(',')
      .map((c) => c.trim().toUpperCase())
      .filter(Boolean);
    return { data: AIRPORTS.filter((a) => codes.includes(a.iata)).map((a) => ({ code: a.iata, lat: a.lat, lng: a.lng })) };
  });

  // Orders of booked travel, by category and vendor, from the trips' booked categories.
  router.get('/api/events/:id/supplier-booking-orders', (ctx) => {
    const orders = new Map();
    for (const trip of travel(ctx).trips.filter((t) => t.event_ids.some((e) => sameId(e, ctx.params.id)))) {
      for (const category of ['flights', 'hotel', 'transfers']) {
        const c = trip.categories[category];
        if (!c || !BOOKED.includes(c.status)) continue;
        const vendor = c.fields?.carrier ?? c.fields?.property_name ?? 'Unassigned';
        const key = `${category}|${vendor}`;
        const order = orders.get(key) ?? { category, vendor, pax: 0, total: 0, lines: [] };
        order.pax += 1;
        order.total += Number(c.cost) || 0;
        order.lines.push({
          traveller: trip.traveller.name,
          travel_profile_id: null,
          route: c.fields?.route ?? trip.destination,
          date: trip.date_start,
          status: c.status,
          cost: Number(c.cost) || 0,
          flight_id: null,
        });
        orders.set(key, order);
      }
    }
    return { data: { orders: [...orders.values()] } };
  });

  // The map service's stand-ins.
  router.get('/__map/style.json', () => ({
    version: 8,
    name: 'loopback',
    sources: {},
    layers: [{ id: 'background', type: 'background', paint: { 'background-color': '#dfe6ee' } }],
  }));
  router.get('/__map/geocode', (ctx) => {
    // as the real service, only with the tenant's token
    const token = ctx.tenant.portal_config?.mapbox_token;
    if (!token || ctx.query.get('access_token') !== token) throw new ApiError(401, { message: 'Not Authorized - Invalid Token' });
    const q = text(ctx.query.get('q')).toLowerCase();
    const place = q ? PLACES.find((p) => q.includes(p.name.toLowerCase())) : null;
    return { features: place ? [{ place_name: place.name, center: [place.lng, place.lat] }] : [] };
  });
}
