// The travel planner's rows behind the event view, the hotel booking an
// allocation makes, unlinking from one of two events, and the map stand-ins.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user, workspace } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const as = (ws, email) => {
  const { token } = user(sim, ws, email);
  const base = workspace(sim, ws).origin;
  return (path, opts = {}) => call(sim, path, { token, base, ...opts });
};
const grace = () => as('acme', 'grace@acme.test');

describe('travel planner', () => {
  test("an event's rows page and search; another workspace has none", async () => {
    const req = grace();
    const all = (await req('/api/travel-planner/dashboard/detail?type=event&id=101')).json.data;
    assert.deepEqual(
      all.travellers.map((r) => r.trip_id),
      [501, 502, 503, 504],
    );
    assert.equal(all.per_page, 25);
    const found = (await req('/api/travel-planner/dashboard/detail?type=event&id=101&q=brian')).json.data;
    assert.deepEqual([found.traveller_total, found.traveller_count], [1, 4]);
    assert.equal((await req('/api/travel-planner/dashboard/detail?type=event&id=104')).json.data.traveller_total, 1);
    const globex = as('globex', 'gunnar@globex.test');
    assert.equal((await globex('/api/travel-planner/dashboard/detail?type=event&id=101')).json.data.traveller_total, 0);
  });

  test('an allocation books the hotel with its fields; a check-out before check-in is refused', async () => {
    const req = grace();
    const body = {
      property_name: 'Casa Azul',
      event_hotel_id: 'h1',
      event_room_id: 'r1',
      room_type: 'Twin',
      cost: 120,
      check_in: '2030-05-01',
      check_out: '2030-05-02',
    };
    assert.equal((await req('/api/travel-planner/trips/501/hotel-bookings', { method: 'POST', body })).status, 200);
    const row = (await req('/api/travel-planner/dashboard/detail?type=event&id=101')).json.data.travellers[0];
    assert.equal(row.categories.hotel.status, 'booked');
    assert.deepEqual([row.categories.hotel.fields.event_hotel_id, row.categories.hotel.cost], ['h1', 120]);
    const bad = await req('/api/travel-planner/trips/501/hotel-bookings', { method: 'POST', body: { ...body, check_out: '2030-04-30' } });
    assert.equal(bad.status, 422);
  });

  test('putting the event ids keeps the links the trip still lists', async () => {
    const req = grace();
    assert.deepEqual((await req('/api/travel-planner/trips/503')).json.data.data.event_ids, ['101', '104']);
    await req('/api/travel-planner/trips/503', { method: 'PUT', body: { event_ids: ['104'] } });
    assert.equal((await req('/api/travel-planner/dashboard/detail?type=event&id=101')).json.data.traveller_total, 3);
    assert.equal((await req('/api/travel-planner/dashboard/detail?type=event&id=104')).json.data.traveller_total, 1);
  });

  test("an attendee's new request is a trip linked to the event", async () => {
    const req = grace();
    const id = (await req('/api/events/101/attendees/3/travel', { method: 'POST' })).json.data.travel_request_id;
    const rows = (await req('/api/travel-planner/dashboard/detail?type=event&id=101')).json.data.travellers;
    assert.equal(rows.find((r) => r.trip_id === id)?.traveller.email, 'carla@brightwater.test');
  });

  test("a request made for an attendee joins the event's rows; an unknown one is not found", async () => {
    const req = grace();
    const body = {
      name: 'Carla Buyer — Spring Summit',
      traveller_name: 'Carla Buyer',
      traveller_email: 'carla@brightwater.test',
      event_id: 101,
      travel_date_start: '2030-05-01',
      travel_date_end: null,
      origin_airport: 'LHR',
      data: { event_name: 'Spring Summit', attendee_id: 3 },
    };
    const made = (await req('/api/travel-planner/trips', { method: 'POST', body })).json.data;
    assert.deepEqual([made.status, made.data.event_ids], ['draft', ['101']]);
    const rows = (await req('/api/travel-planner/dashboard/detail?type=event&id=101')).json.data.travellers;
    const row = rows.find((r) => r.trip_id === made.id);
    assert.deepEqual([row?.traveller.email, row?.origin_airport, row?.date_end], ['carla@brightwater.test', 'LHR', null]);
    assert.equal((await req('/api/travel-planner/trips', { method: 'POST', body: { ...body, traveller_name: ' ' } })).status, 422);
    assert.equal((await req('/api/travel-planner/trips/99999')).status, 404);
  });

  test('a reset brings back the seeded trips and forgets bookings and new requests', async () => {
    const req = grace();
    await req('/api/travel-planner/trips/501/hotel-bookings', {
      method: 'POST',
      body: { property_name: 'Casa Azul', event_hotel_id: 'h1' },
    });
    await req('/api/travel-planner/trips', { method: 'POST', body: { traveller_name: 'New Person', event_id: 101 } });
    await sim.control('POST', '/control/reset');
    const rows = (await grace()('/api/travel-planner/dashboard/detail?type=event&id=101')).json.data.travellers;
    assert.deepEqual(
      rows.map((r) => r.trip_id),
      [501, 502, 503, 504],
    );
    assert.equal(rows[0].categories.hotel.fields.event_hotel_id, undefined);
  });

  test('receipts of an event; a category outside the list is refused', async () => {
    const req = grace();
    const answer = (await req('/api/travel-planner/receipts?event_id=101')).json;
    assert.equal(answer.data.length, 2);
    assert.ok(answer.filters.categories.includes('meal'));
    assert.equal((await req('/api/travel-planner/receipts/2', { method: 'PUT', body: { category: 'yacht' } })).status, 422);
    const put = await req('/api/travel-planner/receipts/2', { method: 'PUT', body: { traveller_name: 'Ada Lovelace' } });
    assert.equal(put.json.data.traveller_name, 'Ada Lovelace');
  });

  test('airports by text and positions by code; the place search finds one point or none', async () => {
    const req = grace();
    assert.deepEqual(
      (await req('/api/travel-planner/airports?q=lond')).json.map((a) => a.iata),
      ['LHR', 'LGW'],
    );
    // the service's own spelling of a country comes through as it is
    assert.deepEqual((await req('/api/travel-planner/airports?q=dub')).json, [
      { iata: 'DUB', name: 'Dublin', city: 'Dublin', country: 'IRELAND' },
    ]);
    assert.deepEqual((await req('/api/travel-planner/airports?q=d')).json, []);
    assert.deepEqual(
      (await req('/api/flight-offers/airport-geo?codes=LHR,XXX')).json.data.map((a) => a.code),
      ['LHR'],
    );
    const token = 'access_token=pk.loopback-fixture-token';
    assert.equal((await req(`/__map/geocode?q=Harbour%20Hall%2C%20Lisbon&${token}`)).json.features.length, 1);
    assert.equal((await req(`/__map/geocode?q=Nowhere%20Special&${token}`)).json.features.length, 0);
    assert.equal((await req('/__map/geocode?q=Lisbon&access_token=other')).status, 401);
    assert.equal((await req('/__map/style.json')).json.layers[0].type, 'background');
  });
});
