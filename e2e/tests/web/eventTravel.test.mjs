// The travel side of an event against the simulator: the dashboard's states
// and what is left to do, hotel allocation and a hotel's details, unlinking a
// request shared with another event, an attendee's own request made or gone,
// the arrival airports, and the venue map with the loopback map service.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asUser, requestsTo, setUp } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

let env;
let acme;
let grace;
before(async () => {
  env = await setUp({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
  [acme] = env.sim.workspaces;
  grace = acme.users.find((u) => u.email === 'grace@acme.test');
});
afterEach(() => env.reset());
after(() => env?.tearDown());

const sent = async (method, path) => (await requestsTo(env.sim, path)).filter((r) => r.method === method);

async function openEvent() {
  const page = await openSignedIn(env, acme, grace);
  await inStore(page, 'tabs', (tabs) => void tabs.openTab('event', '101', { name: 'Event' }, { preview: false }));
  await page.getByTestId('event-dashboard').waitFor();
  return page;
}
const section = (page, name) => page.getByTestId(`event-section-${name}`).click();

const HOTEL = {
  id: 'h-casa',
  name: 'Casa Azul',
  address: '',
  city: 'Lisbon',
  negotiated_rate: 90,
  currency: 'EUR',
  room_block: 10,
  check_in: '2030-05-01',
  check_out: '2030-05-03',
  booking_code: 'SUMMIT',
  notes: '',
  amenities: [],
  rooms: [{ id: 'r-twin', name: 'Twin', sleeps: 2, rate: 120, quantity: 2, breakfast: true }],
};

describe('event travel', () => {
  test("the dashboard counts over-done flights as done, on_hold as outstanding, and leaves a declined attendee out", async () => {
    const page = await openEvent();
    await page.getByTestId('traveller-501').waitFor();
    assert.equal(await page.getByTestId('cell-501-flights').getAttribute('data-state'), 'done');
    assert.equal(await page.getByTestId('cell-502-hotel').getAttribute('data-state'), 'partial');
    assert.equal(await page.getByTestId('readiness-transfers').getAttribute('data-state'), 'issue');
    const hotels = page.getByTestId('left-outstanding_hotel');
    assert.match(await hotels.textContent(), /Brian Kernighan/);
    const none = await page.getByTestId('left-noRequest').textContent();
    assert.match(none, /Carla Buyer/);
    assert.match(none, /Eve Guest/);
    assert.doesNotMatch(none, /Dan Finance/);
    // a group filters the table to its rows
    await hotels.click();
    await page.getByTestId('traveller-503').waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('traveller-502').count(), 1);
    await hotels.click();
    await page.getByTestId('traveller-503').waitFor();
    assert.deepEqual(page.errors, []);
  });

  test('booking orders gather the booked travel with its total', async () => {
    const page = await openEvent();
    await page.getByTestId('booking-orders-open').click();
    const orders = page.getByTestId('booking-orders');
    await orders.getByTestId('booking-order-0').waitFor();
    assert.match(await orders.getByTestId('booking-orders-total').textContent(), /520$/);
    assert.match(await orders.getByTestId('booking-order-0').textContent(), /TAP.*1 pax · 520/);
  });

  test('a same-day allocation charges one night, and a room of 2 holding three travellers has 0 left', async () => {
    await asUser(env.sim, acme, grace, 'PUT', '/api/events/101', { data: { hotels: [HOTEL] } });
    const page = await openEvent();
    await section(page, 'hotels');
    await page.getByTestId('hotel-allocate').click();
    const dialog = page.getByTestId('allocate-dialog');
    await dialog.getByTestId('allocate-in').locator('input').fill('2030-05-02');
    await dialog.getByTestId('allocate-out').locator('input').fill('2030-05-02');
    await dialog.getByTestId('allocate-room').click();
    await page.getByRole('option', { name: /Twin/ }).click();
    for (const id of [501, 502, 503]) await dialog.getByTestId(`allocate-row-${id}`).locator('input').check();
    assert.match(await dialog.getByTestId('allocate-count').textContent(), /3 of 10/);
    await dialog.getByTestId('allocate-confirm').click();
    await dialog.waitFor({ state: 'detached' });
    const posts = await sent('POST', '/api/travel-planner/trips/501/hotel-bookings');
    assert.equal(posts.length, 1);
    assert.equal(posts[0].body.cost, 120);
    assert.equal(posts[0].body.event_room_id, 'r-twin');
    assert.equal(posts[0].body.notes, 'Negotiated event rate at Casa Azul');
    // all three now sit in the twin room
    await waitFor(async () => (await page.getByTestId('room-r-twin').textContent()).includes('3/2'), 'the room count');
    // the three stays sit under the registered hotel, their costs summed
    const stays = page.getByTestId('hotel-stay');
    await waitFor(async () => (await stays.count()) === 1, 'one stay group');
    assert.equal(await stays.getByTestId('hotel-stay-cost').textContent(), '360');
    await page.getByTestId('hotel-allocate').click();
    await page.getByTestId('allocate-room').click();
    assert.match(await page.getByRole('option', { name: /Twin/ }).textContent(), /0 left/);
    assert.equal(await page.getByTestId('allocate-row-501').locator('input').isDisabled(), true);
  });

  test("unlinking a request shared with another event keeps the other event's link", async () => {
    const page = await openEvent();
    await section(page, 'travel');
    await page.getByTestId('request-503').getByTestId('request-unlink').click();
    await page.getByTestId('event-confirm-yes').click();
    await page.getByTestId('request-503').waitFor({ state: 'detached' });
    const [put] = await sent('PUT', '/api/travel-planner/trips/503');
    assert.deepEqual(put.body, { event_ids: ['104'] });
  });

  test("an attendee's own request is linked from the travel dialog, and a new one opens in its tab", async () => {
    const page = await openEvent();
    await section(page, 'attendees');
    await page.getByTestId('attendee-5').getByTestId('attendee-travel').click();
    const dialog = page.getByTestId('attendee-travel-dialog');
    // the e-mail matches whatever its case
    await dialog.getByTestId('attendee-travel-row-504').click();
    await dialog.waitFor({ state: 'detached' });
    await waitFor(async () => (await sent('PUT', '/api/events/101/attendees/5')).length === 1, 'the link saved');
    assert.equal((await sent('PUT', '/api/events/101/attendees/5'))[0].body.data.travel_request_id, 504);
    await page.getByTestId('attendee-3').getByTestId('attendee-travel').click();
    await page.getByTestId('attendee-travel-new').click();
    const opened = () => inStore(page, 'tabs', (tabs) => tabs.tabs.filter((t) => t.type === 'travel_request').map((t) => t.resource_id));
    await waitFor(async () => (await opened()).length === 1, 'the request tab');
    const [posted] = await sent('POST', '/api/events/101/attendees/3/travel');
    assert.ok(posted);
    assert.ok(Number((await opened())[0]) > 504);
  });

  test('Link Travel Request asks the agent chat to find and link the request, then closes', async () => {
    const page = await openEvent();
    await section(page, 'attendees');
    await page.getByTestId('attendee-3').getByTestId('attendee-edit').click();
    await page.getByTestId('attendee-travel-details').click();
    await page.getByTestId('attendee-link-request').click();
    await page.getByTestId('attendee-edit-dialog').waitFor({ state: 'detached' });
    const asked = async () => {
      const { requests } = await env.sim.control('GET', '/control/requests');
      return requests.filter((r) => r.method === 'POST' && /^\/api\/agents\/[^/]+\/messages$/.test(r.path)).map((r) => r.body?.content);
    };
    const text = 'Find a travel request for "Carla Buyer" and link it to the attendee at event "Spring Summit". The attendee ID is 3 and the event ID is 101.';
    await waitFor(async () => (await asked()).includes(text), 'the agent asked');
  });

  test('an unknown venue shows its text and no map; a known one is drawn', async () => {
    await asUser(env.sim, acme, grace, 'PUT', '/api/events/101', { data: { venue: 'Nowhere Special' } });
    const page = await openEvent();
    await section(page, 'details');
    const map = page.getByTestId('venue-map');
    await waitFor(async () => (await map.getAttribute('data-state')) === 'notFound', 'the miss');
    assert.equal(await map.getByTestId('venue-map-text').textContent(), 'Couldn’t locate that venue on the map.');
    assert.equal(await map.getByTestId('venue-map-canvas').count(), 0);
    await page.getByTestId('event-venue').locator('input').fill('Harbour Hall');
    await waitFor(async () => (await map.getAttribute('data-state')) === 'drawn', 'the venue drawn');
    await map.locator('.mapboxgl-canvas').waitFor();
    assert.equal(await map.locator('.mapboxgl-marker').count(), 1);
    // the token went to the map service's place search (which refuses any other), and to no API call
    const searches = await requestsTo(env.sim, '/__map/geocode');
    assert.ok(searches.some((r) => r.query.includes('Harbour+Hall') && r.query.includes('access_token=%5Bredacted%5D')));
    const { requests } = await env.sim.control('GET', '/control/requests');
    assert.ok(requests.filter((r) => r.path.startsWith('/api/')).every((r) => !r.query.includes('access_token')));
  });

  test('without WebGL the venue map keeps its placeholder and the dashboard still lists the travellers', async () => {
    await asUser(env.sim, acme, grace, 'PUT', '/api/events/101', { data: { venue: 'Harbour Hall' } });
    const page = await openSignedIn(env, acme, grace);
    await page.evaluate(() => {
      const own = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return String(kind).startsWith('webgl') ? null : own.call(this, kind, ...rest);
      };
    });
    await inStore(page, 'tabs', (tabs) => void tabs.openTab('event', '101', { name: 'Event' }, { preview: false }));
    await page.getByTestId('traveller-501').waitFor();
    await section(page, 'details');
    const map = page.getByTestId('venue-map');
    await waitFor(async () => (await map.getAttribute('data-state')) === 'unavailable', 'the placeholder');
    assert.equal(await map.getByTestId('venue-map-text').textContent(), 'This map can’t be drawn here.');
    assert.equal(await map.locator('.mapboxgl-canvas').count(), 0);
    assert.deepEqual(page.errors, []);
  });

  test("a hotel's details list its guests with room and cost, and a guest opens their request", async () => {
    await asUser(env.sim, acme, grace, 'PUT', '/api/events/101', { data: { hotels: [HOTEL] } });
    const booking = { property_name: 'Casa Azul', event_hotel_id: 'h-casa', event_room_id: 'r-twin', room_type: 'Twin', cost: 240 };
    await asUser(env.sim, acme, grace, 'POST', '/api/travel-planner/trips/501/hotel-bookings', booking);
    const page = await openEvent();
    await section(page, 'hotels');
    await page.getByTestId('hotel-details').click();
    const dialog = page.getByTestId('hotel-detail-dialog');
    await dialog.getByTestId('hotel-detail-guest-501').waitFor();
    assert.match(await dialog.textContent(), /Casa Azul/);
    assert.match(await dialog.getByTestId('hotel-allocated').textContent(), /1 of 10/);
    assert.match(await dialog.getByTestId('room-r-twin').textContent(), /1\/2/);
    assert.match(await dialog.getByTestId('hotel-detail-guest-501').textContent(), /Ada Lovelace.*Twin · 240/);
    assert.equal(await dialog.getByTestId('hotel-detail-guests').locator('[data-testid^="hotel-detail-guest-"]').count(), 1);
    await dialog.getByTestId('trip-legs-map').waitFor();
    await dialog.getByTestId('hotel-detail-guest-501').click();
    await dialog.waitFor({ state: 'detached' });
    const opened = await inStore(page, 'tabs', (tabs) => tabs.tabs.filter((t) => t.type === 'travel_request').map((t) => t.resource_id));
    assert.deepEqual(opened, ['501']);
  });

  test('Travel Request makes a request on the event dates for the attendee and links it', async () => {
    const page = await openEvent();
    await section(page, 'attendees');
    await page.getByTestId('attendee-3').getByTestId('attendee-edit').click();
    const dialog = page.getByTestId('attendee-edit-dialog');
    await dialog.getByTestId('attendee-create-request').click();
    const linked = dialog.getByTestId('attendee-edit-linked');
    await waitFor(async () => (await linked.count()) === 1 && / · Draft$/.test(await linked.textContent()), 'the new request shown');
    const [posted] = await sent('POST', '/api/travel-planner/trips');
    assert.equal(posted.body.name, 'Carla Buyer — Spring Summit');
    assert.deepEqual(
      [posted.body.traveller_name, posted.body.traveller_email, String(posted.body.event_id)],
      ['Carla Buyer', 'carla@brightwater.test', '101'],
    );
    assert.match(posted.body.travel_date_start, /^\d{4}-\d{2}-\d{2}$/);
    assert.ok(posted.body.travel_date_end >= posted.body.travel_date_start);
    assert.deepEqual(posted.body.data, { event_name: 'Spring Summit', attendee_id: 3 });
    const [put] = await sent('PUT', '/api/events/101/attendees/3');
    const id = put.body.data.travel_request_id;
    assert.ok(Number(id) > 504);
    // the contact the attendee sits under is kept in the data
    assert.equal(put.body.data.contact_name, 'Brightwater Ltd');
    assert.equal(await linked.textContent(), `REQ-${id} · Draft`);
  });

  test('a linked request the planner no longer has is reported, from the row and in the edit dialog', async () => {
    await asUser(env.sim, acme, grace, 'PUT', '/api/events/101/attendees/5', { data: { travel_request_id: 999 } });
    const page = await openEvent();
    await section(page, 'attendees');
    await page.getByTestId('attendee-5').getByTestId('attendee-travel').click();
    const notice = page.getByTestId('attendee-notice');
    await notice.waitFor();
    assert.equal(await notice.textContent(), 'REQ-999 · Linked request no longer exists');
    const opened = await inStore(page, 'tabs', (tabs) => tabs.tabs.filter((t) => t.type === 'travel_request').length);
    assert.equal(opened, 0);
    await page.getByTestId('attendee-5').getByTestId('attendee-edit').click();
    const linked = page.getByTestId('attendee-edit-linked');
    await waitFor(async () => (await linked.textContent()).includes('no longer exists'), 'the gone request in the dialog');
    assert.equal(await linked.textContent(), 'REQ-999 · Linked request no longer exists');
    // clearing the link saves the attendee without it
    await page.getByTestId('attendee-clear-link').click();
    await waitFor(async () => (await page.getByTestId('attendee-create-request').count()) === 1, 'the link cleared');
    const [cleared] = (await sent('PUT', '/api/events/101/attendees/5')).slice(-1);
    assert.equal('travel_request_id' in cleared.body.data, false);
  });

  test('arrival airports: the first becomes recommended and sets the destination, which follows when it leaves', async () => {
    const page = await openEvent();
    await section(page, 'details');
    const airports = page.getByTestId('event-airports');
    const search = airports.getByTestId('airport-search').locator('input');
    await search.fill('lond');
    await airports.getByTestId('airport-found-LHR').click();
    const chip = airports.getByTestId('airport-LHR');
    await chip.waitFor();
    assert.match(await chip.textContent(), /🇬🇧 Heathrow \(LHR\) — London, United Kingdom/);
    const city = airports.getByTestId('destination-city').locator('input');
    const country = airports.getByTestId('destination-country').locator('input');
    assert.deepEqual([await city.inputValue(), await country.inputValue()], ['London', 'United Kingdom']);
    // a second airport leaves the recommended one and a typed city as they are
    await city.fill('Windsor');
    await search.fill('dub');
    await airports.getByTestId('airport-found-DUB').click();
    await airports.getByTestId('airport-DUB').waitFor();
    assert.match(await airports.getByTestId('airport-recommended').textContent(), /Heathrow \(LHR\)/);
    assert.equal(await city.inputValue(), 'Windsor');
    // the recommended one removed: the next takes over, its country as the country list writes it
    await chip.locator('.v-chip__close').click();
    await chip.waitFor({ state: 'detached' });
    assert.deepEqual([await city.inputValue(), await country.inputValue()], ['Dublin', 'Ireland']);
    assert.match(await airports.getByTestId('airport-recommended').textContent(), /Dublin \(DUB\)/);
    const saved = async () =>
      (await sent('PUT', '/api/events/101')).map((r) => r.body.data).find((d) => d?.recommended_airport === 'DUB' && d.arrival_airports?.length === 1);
    await waitFor(saved, 'the autosave');
    const data = await saved();
    assert.deepEqual(data.arrival_airports, [{ iata: 'DUB', name: 'Dublin', city: 'Dublin', country: 'IRELAND' }]);
    assert.deepEqual([data.destination_city, data.destination_country], ['Dublin', 'Ireland']);
    // no search went out under two characters
    assert.ok((await requestsTo(env.sim, '/api/travel-planner/airports')).every((r) => new URLSearchParams(r.query).get('q').length >= 2));
  });

  test('without the travel planner the attendee edit shows the manual travel fields at once and no request parts', async () => {
    const globex = env.sim.workspaces.find((w) => w.slug === 'globex');
    const gunnar = globex.users[0];
    await env.sim.control('PATCH', `/control/workspaces/globex/users/${gunnar.id}`, { component_access: ['component.event.view'] });
    await asUser(env.sim, globex, gunnar, 'POST', '/api/events/101/attendees', { name: 'Gita Guest', email: 'gita@globex.test' });
    const page = await openSignedIn(env, globex, gunnar);
    await inStore(page, 'tabs', (tabs) => void tabs.openTab('event', '101', { name: 'Event' }, { preview: false }));
    await section(page, 'attendees');
    // Gita is the event's only attendee
    const row = page.getByTestId('event-attendees');
    await row.getByText('Gita Guest').waitFor();
    await row.getByTestId('attendee-edit').click();
    const dialog = page.getByTestId('attendee-edit-dialog');
    await dialog.getByTestId('attendee-travel-fields').waitFor();
    assert.equal(await dialog.getByTestId('attendee-travel-details').textContent(), 'Travel details');
    for (const id of ['attendee-edit-request', 'attendee-link-request', 'attendee-create-request'])
      assert.equal(await dialog.getByTestId(id).count(), 0, id);
    assert.equal(await row.getByTestId('attendee-travel').count(), 0);
    assert.equal(await page.getByTestId('event-section-travel').count(), 0);
  });
});
