import { describe, expect, it } from 'vitest'
import type { Attendee } from './eventDetails'
import {
  allocationBody,
  bookingState,
  categoryState,
  cellState,
  cleanHotel,
  flyingIn,
  hotelStays,
  idsWithout,
  linkRequestPrompt,
  newTripBody,
  nights,
  readiness,
  roomsLeft,
  rowsOfAttendee,
  statusWords,
  whatsLeft,
  type Hotel,
  type TravelRow,
} from './travelRules'

const row = (id: number, categories: TravelRow['categories'], extra: Partial<TravelRow> = {}): TravelRow => ({
  trip_id: id,
  traveller: { name: `T${id}`, email: `t${id}@x.test` },
  categories,
  ...extra,
})

describe('category states', () => {
  it.each([
    [{ status: 'issue', total: 2, done: 2 }, 'issue'],
    [{ status: 'requested', total: 2, done: 3 }, 'done'],
    [{ status: 'booked', total: 2, done: 1 }, 'partial'],
    [{ status: 'booked', total: 2, done: 0 }, 'todo'],
    [{ status: 'na' }, 'na'],
    [{}, 'na'],
    [{ status: 'confirmed' }, 'done'],
    [{ status: 'not-started' }, 'todo'],
    [{ status: 'not_started' }, 'todo'],
    [{ status: 'on_hold' }, 'partial'],
  ] as const)('%j is %s', (category, expected) => {
    expect(categoryState(category)).toBe(expected)
  })

  it('a cell prefers the progress counts, and only the four main categories fall back to their status', () => {
    const r = row(
      1,
      { flights: { status: 'not_started' } },
      { category_progress: { flights: { total: 2, done: 3 }, train: { total: 0, done: 0 } } },
    )
    expect(cellState(r, 'flights')).toBe('done')
    expect(cellState(r, 'train')).toBe('na')
    expect(cellState(row(2, { hotel: { status: 'on_hold' } }), 'hotel')).toBe('partial')
  })

  it('words a status with its first letter raised', () => {
    expect(statusWords('on_hold')).toBe('On hold')
    expect(statusWords(null)).toBe('')
  })
})

describe('readiness and the booking filters', () => {
  const rows = [
    row(1, { flights: { status: 'booked' }, hotel: { status: 'na' } }),
    row(2, { flights: { status: 'requested' }, hotel: { status: 'issue' } }),
    row(3, { flights: { status: 'confirmed' } }),
  ]

  it('counts the booked rows among those that need the category', () => {
    const tiles = Object.fromEntries(readiness(rows).map((t) => [t.category, t]))
    expect(tiles.flights).toMatchObject({ done: 2, total: 3, state: 'partial' })
    expect(tiles.hotel).toMatchObject({ done: 0, total: 1, state: 'issue' })
    expect(tiles.visa).toMatchObject({ total: 0, state: 'na' })
    expect(readiness([rows[0]])[0].state).toBe('done')
  })

  it.each([
    ['issues', [2]],
    ['open', [2]],
    ['full', [1, 3]],
  ] as const)('%s keeps rows %j', (filter, ids) => {
    expect(rows.filter((r) => bookingState(r, filter)).map((r) => r.trip_id)).toEqual(ids)
  })
})

describe("what's left to do", () => {
  const person = (id: number, name: string, rsvp: string, request: number | null = null): Attendee => ({
    id,
    name,
    rsvp_status: rsvp,
    data: request === null ? {} : { travel_request_id: request },
  })

  it('lists the groups in order, "on_hold" as outstanding, and never a declined attendee without a request', () => {
    const rows = [
      row(1, { hotel: { status: 'on_hold' }, flights: { status: 'booked' } }, { status: 'approval' }),
      row(2, { transfers: { status: 'issue' } }),
    ]
    const attendees = [
      person(1, 'Ada', 'confirmed', 1),
      person(2, 'Carla', 'pending'),
      person(3, 'Dan', 'declined'),
      person(4, 'Eve', 'pending'),
    ]
    const groups = whatsLeft(rows, attendees)
    expect(groups.map((g) => g.key)).toEqual(['issues', 'approval', 'outstanding_hotel', 'noRequest', 'rsvpPending'])
    expect(groups.find((g) => g.key === 'outstanding_hotel')).toMatchObject({ count: 1, names: ['T1'], rows: [1] })
    expect(groups.find((g) => g.key === 'noRequest')?.names).toEqual(['Carla', 'Eve'])
  })

  it('names three and counts the rest', () => {
    const rows = [1, 2, 3, 4, 5].map((i) => row(i, {}, { status: 'approval' }))
    expect(whatsLeft(rows, [])[0]).toMatchObject({ key: 'approval', count: 5, names: ['T1', 'T2', 'T3'], more: 2 })
  })

  it('is empty when all is done', () => {
    expect(whatsLeft([row(1, { flights: { status: 'booked' } })], [person(1, 'Ada', 'confirmed', 1)])).toEqual([])
  })
})

describe('hotels', () => {
  const hotel: Hotel = {
    id: 'h1',
    name: 'Casa Azul',
    address: '',
    city: 'Lisbon',
    negotiated_rate: 99.99,
    currency: '',
    room_block: 4,
    check_in: '2030-05-01',
    check_out: '2030-05-03',
    booking_code: '',
    notes: '',
    amenities: [],
    rooms: [{ id: 'r1', name: 'Twin', sleeps: 2, rate: 120.5, quantity: 2, breakfast: true }],
  }

  it.each([
    ['2030-05-01', '2030-05-01', 1],
    ['2030-05-01', '2030-05-02', 1],
    ['2030-05-01', '2030-05-04', 3],
    ['2030-05-03', '2030-05-01', 1],
    [null, '2030-05-01', 1],
  ])('%s to %s is %d night(s)', (a, b, n) => {
    expect(nights(a, b)).toBe(n)
  })

  it('charges the room rate for the nights, else the negotiated rate, with the event currency as fallback', () => {
    const same = allocationBody(hotel, { check_in: '2030-05-01', check_out: '2030-05-01', room: null }, 'EUR')
    expect(same).toMatchObject({ cost: 99.99, rate: 99.99, currency: 'EUR', booking_reference: null, event_room_id: null })
    const room = allocationBody(hotel, { check_in: '2030-05-01', check_out: '2030-05-04', room: hotel.rooms[0] })
    expect(room).toMatchObject({ cost: 361.5, rate: 120.5, room_type: 'Twin', event_room_id: 'r1', currency: 'GBP' })
    expect(room.notes).toBe('Negotiated event rate at Casa Azul')
    expect(allocationBody({ ...hotel, negotiated_rate: null }, { check_in: null, check_out: null, room: null }).cost).toBeNull()
  })

  it.each([
    [2, 3, 0],
    [2, 1, 1],
    [null, 5, null],
  ])('a room type of %s with %d used has %s left', (quantity, used, left) => {
    expect(roomsLeft({ quantity }, used)).toBe(left)
  })

  it('stores numbers as numbers or null and drops rooms without a name', () => {
    const cleaned = cleanHotel({
      ...hotel,
      negotiated_rate: '80' as never,
      room_block: '' as never,
      rooms: [
        { id: 'a', name: ' ', sleeps: null, rate: null, quantity: null, breakfast: false },
        { ...hotel.rooms[0], sleeps: '' as never },
      ],
    })
    expect([cleaned.negotiated_rate, cleaned.room_block]).toEqual([80, null])
    expect(cleaned.rooms).toHaveLength(1)
    expect(cleaned.rooms[0].sleeps).toBe(1)
  })
})

describe('links and legs', () => {
  it("unlinking keeps the trip's other events", () => {
    expect(idsWithout({ data: { event_ids: [101, '104'] } }, '101')).toEqual(['104'])
    expect(idsWithout({ event_id: 101 }, 101)).toEqual([])
  })

  it("finds an attendee's rows by e-mail ignoring case, else by name", () => {
    const rows = [row(1, {}, { traveller: { name: 'Ada', email: 'ADA@x.test' } }), row(2, {}, { traveller: { name: 'Ada' } })]
    expect(rowsOfAttendee(rows, { name: 'Someone', email: 'ada@x.test' }).map((r) => r.trip_id)).toEqual([1])
    expect(rowsOfAttendee(rows, { name: 'Ada', email: null }).map((r) => r.trip_id)).toEqual([2])
  })

  it('flies in once from each origin to the venue, else to the first destination', () => {
    const rows = [row(1, {}, { origin_airport: 'lhr', destination: 'Lisbon' }), row(2, {}, { origin_airport: 'LHR' }), row(3, {})]
    expect(flyingIn(rows, 'Harbour Hall, Lisbon')).toEqual([{ mode: 'flight', from: 'LHR', to: 'Harbour Hall, Lisbon' }])
    expect(flyingIn(rows, '')[0].to).toBe('Lisbon')
    expect(flyingIn([], '')).toEqual([])
  })
})

it('asks the agent chat in plain English to find and link the request', () => {
  expect(linkRequestPrompt({ id: 5, name: 'Eve Guest' }, { id: 101, name: 'Spring Summit' })).toBe(
    'Find a travel request for "Eve Guest" and link it to the attendee at event "Spring Summit". The attendee ID is 5 and the event ID is 101.',
  )
})

it('groups hotel stays by registered hotel and property, with their cost and the widest dates', () => {
  const stay = (id: number, fields: Record<string, unknown>, cost: number | null, status = 'booked') =>
    row(id, { hotel: { status, cost, fields } })
  const stays = hotelStays(
    [
      stay(
        1,
        { property_name: 'Casa Azul', event_hotel_id: 'h1', check_in: '2030-05-02', check_out: '2030-05-03', room_type: 'Twin' },
        100,
      ),
      stay(2, { property_name: 'casa azul ', event_hotel_id: 'h1', check_in: '2030-05-01', check_out: '2030-05-04' }, 50.5),
      stay(3, { property_name: 'Casa Azul' }, 80),
      stay(4, {}, 60, 'requested'),
      stay(5, {}, null),
      stay(6, { property_name: 'Skipped' }, 10, 'na'),
    ],
    [{ id: 'h1' }],
  )
  expect(stays.map((s) => [s.name, s.negotiated, s.cost, s.from, s.to, s.guests.length])).toEqual([
    ['Casa Azul', true, 150.5, '2030-05-01', '2030-05-04', 2],
    ['Casa Azul', false, 80, null, null, 1],
    [null, false, 60, null, null, 1],
  ])
  expect(stays[0].guests[0].roomType).toBe('Twin')
})

describe('a new request for an attendee', () => {
  const carla = { id: 3, name: 'Carla Buyer', email: 'carla@x.test', origin: ' LHR ' }
  it.each([
    ['on the event dates', { start_date: '2030-05-01', end_date: '2030-05-03' }, ['2030-05-01', '2030-05-03']],
    ['no end before the start', { start_date: '2030-05-04', end_date: '2030-05-03' }, ['2030-05-04', null]],
    ['an end without a start is kept', { start_date: null, end_date: '2030-05-03' }, [null, '2030-05-03']],
  ])('%s', (_case, dates, [start, end]) => {
    const body = newTripBody(carla, { id: 101, name: 'Spring Summit', ...dates })
    expect([body.travel_date_start, body.travel_date_end]).toEqual([start, end])
  })
  it('names the request after the attendee and the event, else "Event"', () => {
    expect(newTripBody(carla, { id: 101, name: 'Spring Summit' })).toMatchObject({
      name: 'Carla Buyer — Spring Summit',
      traveller_name: 'Carla Buyer',
      traveller_email: 'carla@x.test',
      event_id: 101,
      origin_airport: 'LHR',
      data: { event_name: 'Spring Summit', attendee_id: 3 },
    })
    expect(newTripBody({ id: 4, name: 'Dan', email: '', origin: '' }, { id: 9, name: '' })).toMatchObject({
      name: 'Dan — Event',
      traveller_email: null,
      origin_airport: null,
    })
  })
})
