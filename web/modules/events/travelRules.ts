// The travel side of an event: how far each linked trip is booked, what is
// still to do, and the negotiated hotels travellers are allocated into.
import type { Attendee } from './eventDetails'

export const MAIN_CATEGORIES = ['flights', 'hotel', 'visa', 'transfers'] as const
export const EXTRA_CATEGORIES = ['train', 'coach', 'ferry'] as const
export type MainCategory = (typeof MAIN_CATEGORIES)[number]
export type TravelCategory = MainCategory | (typeof EXTRA_CATEGORIES)[number]
export type CategoryState = 'issue' | 'done' | 'partial' | 'todo' | 'na'

export interface TravelCategoryInfo {
  status?: string | null
  total?: number | null
  done?: number | null
  cost?: number | null
  fields?: Record<string, unknown> | null
}
export interface TravelRow {
  trip_id: number | string
  traveller?: { name?: string | null; email?: string | null; avatar_url?: string | null } | null
  destination?: string | null
  origin_airport?: string | null
  date_start?: string | null
  date_end?: string | null
  status?: string | null
  total_cost?: number | null
  currency?: string | null
  categories?: Partial<Record<MainCategory, TravelCategoryInfo>> | null
  category_progress?: Partial<Record<TravelCategory, { total?: number | null; done?: number | null }>> | null
}

const BOOKED = ['booked', 'confirmed']

function byCounts(total: number, done: number): CategoryState {
  const reached = Math.min(done, total)
  if (reached >= total) return 'done'
  return reached > 0 ? 'partial' : 'todo'
}

/** One category of a row: an issue first, then its counts, then its status. */
export function categoryState(c: TravelCategoryInfo | null | undefined): CategoryState {
  const status = c?.status ?? null
  if (status === 'issue') return 'issue'
  const total = Number(c?.total ?? 0)
  if (total > 0) return byCounts(total, Number(c?.done ?? 0))
  if (status === null || status === 'na') return 'na'
  if (BOOKED.includes(status)) return 'done'
  if (status === 'not_started' || status === 'not-started') return 'todo'
  return 'partial'
}

/** A table cell: the progress counts when there are any, else the category's own state. */
export function cellState(row: TravelRow, category: TravelCategory): CategoryState {
  const progress = row.category_progress?.[category]
  const total = Number(progress?.total ?? 0)
  if (total > 0) return byCounts(total, Number(progress?.done ?? 0))
  if ((MAIN_CATEGORIES as readonly string[]).includes(category)) return categoryState(row.categories?.[category as MainCategory])
  return 'na'
}

const statusOf = (row: TravelRow, category: MainCategory) => row.categories?.[category]?.status ?? 'na'
const isBooked = (row: TravelRow, category: MainCategory) => BOOKED.includes(statusOf(row, category))
/** Neither not needed, an issue nor booked: still to be done. */
export const isOutstanding = (row: TravelRow, category: MainCategory) => !['na', 'issue', ...BOOKED].includes(statusOf(row, category))
const hasIssue = (row: TravelRow) => MAIN_CATEGORIES.some((c) => categoryState(row.categories?.[c]) === 'issue')

export interface Readiness {
  category: MainCategory
  done: number
  total: number
  state: CategoryState
}
/** The tiles: among rows that need the category, how many are booked. */
export function readiness(rows: TravelRow[]): Readiness[] {
  return MAIN_CATEGORIES.map((category) => {
    const needing = rows.filter((r) => statusOf(r, category) !== 'na')
    const done = needing.filter((r) => isBooked(r, category)).length
    let state: CategoryState = 'na'
    if (needing.some((r) => categoryState(r.categories?.[category]) === 'issue')) state = 'issue'
    else if (needing.length) state = done === needing.length ? 'done' : done > 0 ? 'partial' : 'todo'
    return { category, done, total: needing.length, state }
  })
}

export type BookingFilter = 'issues' | 'open' | 'full'
export function bookingState(row: TravelRow, filter: BookingFilter): boolean {
  if (filter === 'issues') return hasIssue(row)
  const settled = (c: MainCategory) => statusOf(row, c) === 'na' || isBooked(row, c)
  return filter === 'full' ? MAIN_CATEGORIES.every(settled) : MAIN_CATEGORIES.some((c) => !settled(c))
}

export const travellerName = (row: TravelRow) => row.traveller?.name || row.traveller?.email || ''

/** The attendee's linked request, wherever it was recorded. */
export const linkedRequestOf = (a: Attendee) => (a.data?.travel_request_id ?? a.travel?.travel_request_id ?? null) as number | string | null

export type LeftKey = 'issues' | 'approval' | `outstanding_${MainCategory}` | 'noRequest' | 'rsvpPending'
export interface LeftGroup {
  key: LeftKey
  count: number
  names: string[]
  more: number
  // rows the group filters the table to; none for groups of attendees
  rows: (number | string)[] | null
}
const group = (key: LeftKey, names: string[], rows: TravelRow[] | null): LeftGroup => ({
  key,
  count: names.length,
  names: names.slice(0, 3),
  more: Math.max(0, names.length - 3),
  rows: rows ? rows.map((r) => r.trip_id) : null,
})

/** "What's left to do", in its order; groups with nothing in them are left out. */
export function whatsLeft(rows: TravelRow[], attendees: Attendee[]): LeftGroup[] {
  const ofRows = (key: LeftKey, picked: TravelRow[]) => group(key, picked.map(travellerName), picked)
  const out = [
    ofRows('issues', rows.filter(hasIssue)),
    ofRows(
      'approval',
      rows.filter((r) => r.status === 'approval'),
    ),
    ...MAIN_CATEGORIES.map((c) =>
      ofRows(
        `outstanding_${c}`,
        rows.filter((r) => isOutstanding(r, c)),
      ),
    ),
    group(
      'noRequest',
      attendees.filter((a) => linkedRequestOf(a) == null && a.rsvp_status !== 'declined').map((a) => a.name || a.email || ''),
      null,
    ),
    group(
      'rsvpPending',
      attendees.filter((a) => (a.rsvp_status ?? 'pending') === 'pending').map((a) => a.name || a.email || ''),
      null,
    ),
  ]
  return out.filter((g) => g.count > 0)
}

/** The rows of one attendee: the same e-mail ignoring case, else the same name. */
export function rowsOfAttendee(rows: TravelRow[], a: Pick<Attendee, 'name' | 'email'>): TravelRow[] {
  const email = (a.email ?? '').trim().toLowerCase()
  if (email) return rows.filter((r) => (r.traveller?.email ?? '').trim().toLowerCase() === email)
  return rows.filter((r) => !r.traveller?.email && r.traveller?.name === a.name)
}

/** The trip's event ids without this event, as strings. */
export function idsWithout(trip: { data?: { event_ids?: unknown[] } | null; event_ids?: unknown[]; event_id?: unknown }, eventId: unknown) {
  const ids = trip.data?.event_ids ?? trip.event_ids ?? (trip.event_id == null ? [] : [trip.event_id])
  return ids.map(String).filter((id) => id !== String(eventId))
}

export const requestNumber = (tripId: unknown, prefix = readPrefix()) => `${prefix}-${tripId}`
function readPrefix() {
  try {
    return localStorage.getItem('tp_req_prefix') || 'REQ'
  } catch {
    return 'REQ'
  }
}

/** A stage or status for people: first letter raised, underscores as blanks. */
export const statusWords = (status: string | null | undefined) => {
  const s = String(status ?? '').replace(/_/g, ' ')
  return s ? s[0].toUpperCase() + s.slice(1) : ''
}

// Negotiated hotels.
export interface HotelRoom {
  id: string
  name: string
  sleeps: number | null
  rate: number | null
  quantity: number | null
  breakfast: boolean
}
export interface Hotel {
  id: string
  name: string
  address: string
  city: string
  negotiated_rate: number | null
  currency: string
  room_block: number | null
  check_in: string | null
  check_out: string | null
  booking_code: string
  notes: string
  amenities: string[]
  rooms: HotelRoom[]
}
export const AMENITIES = [
  'Breakfast included',
  'Free WiFi',
  'Parking',
  'Gym',
  'Pool',
  'Airport shuttle',
  'Late checkout',
  '24h reception',
  'Restaurant',
  'Meeting rooms',
] as const

const hotelFields = (row: TravelRow) => (row.categories?.hotel?.fields ?? {}) as Record<string, unknown>
export const guestsOf = (rows: TravelRow[], hotelId: string) => rows.filter((r) => String(hotelFields(r).event_hotel_id ?? '') === hotelId)
export const roomUsed = (rows: TravelRow[], roomId: string) =>
  rows.filter((r) => String(hotelFields(r).event_room_id ?? '') === roomId).length
/** Rooms of a type still free; none when the type has no limit, never below 0. */
export const roomsLeft = (room: Pick<HotelRoom, 'quantity'>, used: number) =>
  room.quantity == null ? null : Math.max(0, room.quantity - used)

const DAY_MS = 86_400_000
/** Whole nights between the dates, at least one (a same-day stay is charged a night). */
export function nights(checkIn: string | null | undefined, checkOut: string | null | undefined): number {
  if (!checkIn || !checkOut) return 1
  const span = Math.round((Date.parse(`${checkOut}T00:00:00Z`) - Date.parse(`${checkIn}T00:00:00Z`)) / DAY_MS)
  return Number.isFinite(span) ? Math.max(1, span) : 1
}

export interface AllocationChoice {
  check_in: string | null
  check_out: string | null
  room: HotelRoom | null
}
/** What an allocation posts for each traveller. */
export function allocationBody(hotel: Hotel, choice: AllocationChoice, eventCurrency?: string | null) {
  const rate = choice.room?.rate ?? hotel.negotiated_rate ?? null
  const known = rate !== null && Boolean(choice.check_in && choice.check_out)
  const cost = known ? Math.round(rate * nights(choice.check_in, choice.check_out) * 100) / 100 : rate
  return {
    provider: hotel.name,
    property_name: hotel.name,
    event_hotel_id: hotel.id,
    booking_reference: hotel.booking_code || null,
    cost,
    rate,
    room_type: choice.room?.name ?? null,
    event_room_id: choice.room?.id ?? null,
    currency: hotel.currency || eventCurrency || 'GBP',
    check_in: choice.check_in,
    check_out: choice.check_out,
    notes: `Negotiated event rate at ${hotel.name}`,
  }
}

const numberOrNull = (v: unknown) => (v === '' || v === null || v === undefined || !Number.isFinite(Number(v)) ? null : Number(v))
/** A hotel as it is stored: numbers as numbers or null, rooms without a name dropped. */
export function cleanHotel(h: Hotel): Hotel {
  return {
    ...h,
    name: h.name.trim(),
    negotiated_rate: numberOrNull(h.negotiated_rate),
    room_block: numberOrNull(h.room_block),
    rooms: h.rooms
      .filter((r) => r.name.trim())
      .map((r) => ({
        ...r,
        name: r.name.trim(),
        sleeps: numberOrNull(r.sleeps) ?? 1,
        rate: numberOrNull(r.rate),
        quantity: numberOrNull(r.quantity),
      })),
  }
}

/** Where travellers fly in from: one leg from each distinct origin airport to the venue. */
export function flyingIn(rows: TravelRow[], venuePlace: string) {
  const to = venuePlace || rows[0]?.destination || ''
  if (!to) return []
  const origins = [...new Set(rows.map((r) => (r.origin_airport ?? '').trim().toUpperCase()).filter(Boolean))]
  return origins.map((from) => ({ mode: 'flight' as const, from, to }))
}

/** The request the agent chat is asked to carry out when a request is to be found and linked for an attendee. */
export const linkRequestPrompt = (attendee: { id: unknown; name: string }, event: { id: unknown; name?: string | null }) =>
  `Find a travel request for "${attendee.name}" and link it to the attendee at event "${event.name ?? ''}". ` +
  `The attendee ID is ${attendee.id} and the event ID is ${event.id}.`

/** A traveller's hotel stay: the room type and what it costs, when known. */
export function stayOf(row: TravelRow): { roomType: string | null; cost: number | null } {
  const f = hotelFields(row)
  const cost = row.categories?.hotel?.cost
  return {
    roomType: typeof f.room_type === 'string' && f.room_type.trim() ? f.room_type : null,
    cost: cost === null || cost === undefined || !Number.isFinite(Number(cost)) ? null : Number(cost),
  }
}

export interface HotelStay {
  key: string
  name: string | null
  negotiated: boolean
  cost: number
  from: string | null
  to: string | null
  guests: { row: TravelRow; roomType: string | null; cost: number | null }[]
}
/** Every traveller's hotel that needs one and names a property or a cost, grouped by hotel. */
export function hotelStays(rows: TravelRow[], hotels: Pick<Hotel, 'id'>[]): HotelStay[] {
  const stays = new Map<string, HotelStay>()
  for (const row of rows) {
    const hotel = row.categories?.hotel
    if (!hotel || (hotel.status ?? 'na') === 'na') continue
    const f = hotelFields(row)
    const name = typeof f.property_name === 'string' && f.property_name.trim() ? f.property_name.trim() : null
    const { roomType, cost } = stayOf(row)
    if (!name && cost === null) continue
    const hotelId = f.event_hotel_id == null ? '' : String(f.event_hotel_id)
    const key = `${hotelId}|${(name ?? '').toLowerCase()}`
    const stay = stays.get(key) ?? {
      key,
      name,
      negotiated: hotels.some((h) => h.id === hotelId),
      cost: 0,
      from: null,
      to: null,
      guests: [],
    }
    stay.cost += cost ?? 0
    const checkIn = typeof f.check_in === 'string' ? f.check_in : null
    const checkOut = typeof f.check_out === 'string' ? f.check_out : null
    if (checkIn && (!stay.from || checkIn < stay.from)) stay.from = checkIn
    if (checkOut && (!stay.to || checkOut > stay.to)) stay.to = checkOut
    stay.guests.push({ row, roomType, cost })
    stays.set(key, stay)
  }
  return [...stays.values()]
}

/** A new travel request for an attendee, on the event's dates (no end before the start). */
export function newTripBody(
  attendee: { id: unknown; name: string; email?: string | null; origin?: string | null },
  event: { id: unknown; name?: string | null; start_date?: string | null; end_date?: string | null },
) {
  const start = event.start_date || null
  const end = event.end_date && (!start || event.end_date >= start) ? event.end_date : null
  return {
    name: `${attendee.name} — ${event.name || 'Event'}`,
    traveller_name: attendee.name,
    traveller_email: attendee.email || null,
    event_id: event.id,
    travel_date_start: start,
    travel_date_end: end,
    origin_airport: attendee.origin?.trim() || null,
    data: { event_name: event.name ?? '', attendee_id: attendee.id },
  }
}
