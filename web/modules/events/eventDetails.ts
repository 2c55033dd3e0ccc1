// What the event view derives from its rows: the form and its body, the live
// merge, attendee groups and removal, the CSV export and document names.
import { airportsFrom, type Airport } from './airports'

export type Participation = 'hosting' | 'attending' | 'sponsoring'
export const PARTICIPATIONS: Participation[] = ['hosting', 'attending', 'sponsoring']

export interface Address {
  street: string
  city: string
  region: string
  postcode: string
  country: string
}

export interface EventRecord {
  id: number | string
  name?: string
  display_name?: string
  event_type?: string | null
  start_date?: string | null
  end_date?: string | null
  capacity?: number | null
  budget?: number | string | null
  remaining?: number | string | null
  currency?: string | null
  pipeline_id?: number | string | null
  stage_id?: number | string | null
  stage_name?: string | null
  stage_color?: string | null
  image_url?: string | null
  logo_url?: string | null
  notes?: EventNote[]
  activity?: { action: string; date: string; user?: string | null }[]
  attendees?: Attendee[]
  sessions?: EventSession[]
  suppliers?: Supplier[]
  linked_travel_requests?: number
  status?: string | null
  data?: Record<string, unknown> | null
}

export interface EventNote {
  id: number | string
  body: string
  author_id?: number | string | null
  author_name?: string | null
  created_at?: string | null
}

export interface Attendee {
  id: number | string
  name: string
  email?: string | null
  attendee_type?: 'external' | 'contact' | 'team_member' | string
  attendee_id?: number | string | null
  role?: string
  rsvp_status?: string
  travel?: { overall_status?: string; travel_request_id?: number | string | null; by_category?: Record<string, { status?: string }> } | null
  data?: Record<string, unknown> | null
}

export interface EventSession {
  id: number | string
  title: string
  session_type?: string
  start_at?: string | null
  end_at?: string | null
  location?: string | null
  data?: { speaker?: string; capacity?: number | null; catering?: string; description?: string } | null
}

export interface Supplier {
  id: number | string
  name?: string
  display_name?: string
  contact_id?: number | string | null
  contact_name?: string | null
  role?: string
  data?: { contract_value?: number | null; currency?: string; status?: string; notes?: string; name?: string } | null
}

export interface EventFile {
  id: number | string
  name?: string | null
  url?: string | null
  created_at?: string | null
}

export interface CustomField {
  label: string
  type: 'text' | 'number' | 'date' | 'url'
  value: string
}

export interface EventForm {
  name: string
  event_type: string
  participation_types: Participation[]
  format: string
  start_date: string
  end_date: string
  venue: string
  venue_address: Address
  capacity: string
  budget: string
  currency: string
  description: string
  overview_notes: string
  online_url: string
  registration_url: string
  hashtag: string
  custom_fields: CustomField[]
  destination_city: string
  destination_country: string
  arrival_airports: Airport[]
  recommended_airport: string
}

const str = (value: unknown) => (value === null || value === undefined ? '' : String(value))
const record = (value: unknown): Record<string, unknown> =>
  value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {}

/** The form as loaded from the event, with the defaults for what is missing. */
export function formFrom(event: Partial<EventRecord>): EventForm {
  const data = record(event.data)
  const address = record(data.venue_address)
  const kinds = Array.isArray(data.participation_types)
    ? (data.participation_types as unknown[]).filter((p): p is Participation => PARTICIPATIONS.includes(p as Participation))
    : []
  return {
    name: str(event.name),
    event_type: str(event.event_type) || 'custom',
    participation_types: kinds.length ? kinds : ['hosting'],
    format: str(data.format) || 'in_person',
    start_date: str(event.start_date).slice(0, 10),
    end_date: str(event.end_date).slice(0, 10),
    venue: str(data.venue),
    venue_address: {
      street: str(address.street),
      city: str(address.city),
      region: str(address.region),
      postcode: str(address.postcode),
      country: str(address.country),
    },
    capacity: str(event.capacity),
    budget: str(event.budget),
    currency: str(event.currency) || 'GBP',
    description: str(data.description),
    overview_notes: str(data.overview_notes ?? data.notes),
    online_url: str(data.online_url),
    registration_url: str(data.registration_url),
    hashtag: str(data.hashtag),
    custom_fields: Array.isArray(data.custom_fields)
      ? (data.custom_fields as unknown[]).map((f) => {
          const field = record(f)
          const type = ['text', 'number', 'date', 'url'].includes(str(field.type)) ? (str(field.type) as CustomField['type']) : 'text'
          return { label: str(field.label), type, value: str(field.value) }
        })
      : [],
    destination_city: str(data.destination_city),
    destination_country: str(data.destination_country),
    arrival_airports: airportsFrom(data.arrival_airports),
    recommended_airport: str(data.recommended_airport).toUpperCase(),
  }
}

const numberOrNull = (text: string, integer: boolean) => {
  if (text.trim() === '') return null
  const n = Number(text)
  if (!Number.isFinite(n)) return null
  return integer ? Math.trunc(n) : n
}

/** The save body; `data` keeps the keys this form does not own. */
export function bodyFrom(form: EventForm, data: Record<string, unknown> = {}) {
  return {
    name: form.name.trim(),
    event_type: form.event_type,
    start_date: form.start_date || null,
    end_date: form.end_date || null,
    capacity: numberOrNull(form.capacity, true),
    budget: numberOrNull(form.budget, false),
    currency: form.currency,
    data: {
      ...data,
      description: form.description,
      overview_notes: form.overview_notes,
      format: form.format,
      participation_types: [...form.participation_types],
      participation_type: form.participation_types[0],
      venue: form.venue,
      venue_address: { ...form.venue_address },
      online_url: form.online_url,
      registration_url: form.registration_url,
      hashtag: form.hashtag,
      custom_fields: form.custom_fields.filter((f) => f.label.trim() !== '').map((f) => ({ ...f })),
      destination_city: form.destination_city.trim(),
      destination_country: form.destination_country.trim(),
      arrival_airports: form.arrival_airports.map((a) => ({ iata: a.iata, name: a.name, city: a.city ?? '', country: a.country ?? '' })),
      recommended_airport: form.recommended_airport || null,
    },
  }
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b)

/**
 * The server's form, field by field, where the user's form still holds what was
 * last filled from the server; fields the user changed keep the user's value.
 */
export function mergeLive(current: EventForm, lastFilled: EventForm, server: EventForm): EventForm {
  const out = { ...current } as Record<keyof EventForm, unknown>
  for (const key of Object.keys(server) as (keyof EventForm)[]) {
    if (same(current[key], lastFilled[key])) out[key] = structuredClone(server[key])
  }
  return out as unknown as EventForm
}

/** A participation toggled; the last one stays. */
export function toggleParticipation(kinds: Participation[], kind: Participation): Participation[] {
  if (!kinds.includes(kind)) return PARTICIPATIONS.filter((p) => p === kind || kinds.includes(p))
  return kinds.length > 1 ? kinds.filter((p) => p !== kind) : kinds
}

/** The postcode field's label key for a country code. */
export function postcodeLabel(country: string): 'zipCode' | 'postcode' | 'eircode' | 'pinCode' | 'plz' | 'cep' | 'postalCode' {
  switch (country.trim().toUpperCase()) {
    case 'US':
      return 'zipCode'
    case 'GB':
    case 'AU':
    case 'NZ':
    case 'NL':
      return 'postcode'
    case 'IE':
      return 'eircode'
    case 'IN':
      return 'pinCode'
    case 'DE':
      return 'plz'
    case 'BR':
      return 'cep'
    default:
      return 'postalCode'
  }
}

export type Section =
  | 'dashboard'
  | 'details'
  | 'attendees'
  | 'agenda'
  | 'travel'
  | 'hotels'
  | 'suppliers'
  | 'receipts'
  | 'budget'
  | 'activity'
  | 'files'
  | 'notes'

/** The sections shown, in order, for an event (new or not) and its participation. */
export function sectionsFor(isNew: boolean, kinds: Participation[], planner = false): Section[] {
  if (isNew) return ['details']
  const has = (k: Participation) => kinds.includes(k)
  const out: Section[] = ['dashboard', 'details']
  if (has('hosting') || has('sponsoring')) out.push('attendees')
  if (has('hosting') || has('attending')) out.push('agenda')
  if (has('hosting')) {
    // travel needs the travel planner
    if (planner) out.push('travel', 'hotels')
    out.push('suppliers')
    if (planner) out.push('receipts')
  }
  if (has('hosting') || has('sponsoring')) out.push('budget')
  out.push('activity', 'files', 'notes')
  return out
}

export const RSVP_CYCLE = ['pending', 'confirmed', 'declined', 'tentative', 'waitlisted'] as const
export const nextRsvp = (status: string | undefined) => {
  const at = RSVP_CYCLE.indexOf((status ?? 'pending') as (typeof RSVP_CYCLE)[number])
  return RSVP_CYCLE[(at + 1) % RSVP_CYCLE.length]
}
export const SUPPLIER_CYCLE = ['pending', 'confirmed', 'cancelled'] as const
export const nextSupplierStatus = (status: string | undefined) => {
  const at = SUPPLIER_CYCLE.indexOf((status ?? 'pending') as (typeof SUPPLIER_CYCLE)[number])
  return SUPPLIER_CYCLE[(at + 1) % SUPPLIER_CYCLE.length]
}

export const ATTENDEE_CAP = 150

export interface AttendeeGroup {
  key: string
  title: string | null
  attendees: Attendee[]
}

const norm = (s: unknown) => str(s).trim().toLowerCase()

/**
 * Attendees under their contact; a group of one whose name is the contact's
 * joins the ungrouped ones, which come last. At most `cap` are shown.
 */
export function groupAttendees(attendees: Attendee[], cap = ATTENDEE_CAP): { groups: AttendeeGroup[]; shown: number; total: number } {
  const grouped = new Map<string, AttendeeGroup>()
  const loose: Attendee[] = []
  for (const a of attendees) {
    if (a.attendee_type === 'contact' && a.attendee_id != null && a.attendee_id !== '') {
      const key = `c${a.attendee_id}`
      const title = str(a.data?.contact_name) || a.name
      const group = grouped.get(key) ?? { key, title, attendees: [] }
      group.attendees.push(a)
      grouped.set(key, group)
    } else loose.push(a)
  }
  const groups: AttendeeGroup[] = []
  for (const g of grouped.values()) {
    if (g.attendees.length === 1 && norm(g.attendees[0].name) === norm(g.title)) loose.push(g.attendees[0])
    else groups.push(g)
  }
  if (loose.length) groups.push({ key: 'loose', title: null, attendees: loose })
  let left = cap
  const capped: AttendeeGroup[] = []
  for (const g of groups) {
    if (left <= 0) break
    capped.push({ ...g, attendees: g.attendees.slice(0, left) })
    left -= Math.min(left, g.attendees.length)
  }
  return { groups: capped, shown: cap - left, total: attendees.length }
}

/** By name, e-mail or role. */
export function searchAttendees(attendees: Attendee[], term: string): Attendee[] {
  const q = norm(term)
  if (!q) return attendees
  return attendees.filter((a) => [a.name, a.email, a.role].some((v) => norm(v).includes(q)))
}

const BOOKED = ['booked', 'on_hold', 'confirmed', 'ticketed', 'paid']

/** The travel categories worth listing, and whether any of them blocks removal. */
export function removalGuard(attendee: Attendee): { categories: { category: string; status: string }[]; blocked: boolean } {
  const categories = Object.entries(attendee.travel?.by_category ?? {})
    .map(([category, v]) => ({ category, status: str(v?.status) }))
    .filter((c) => c.status && c.status !== 'na' && c.status !== 'not-started')
  return { categories, blocked: categories.some((c) => BOOKED.includes(c.status)) }
}

// A spreadsheet runs a cell starting with one of these as a formula.
const FORMULA_START = /^[=+\-@\t\r]/

export const csvCell = (value: unknown) => {
  const text = str(value)
  return `"${(FORMULA_START.test(text) ? `'${text}` : text).replace(/"/g, '""')}"`
}

/** The attendee export: translated header, one row per attendee, every cell quoted. */
export function attendeesCsv(attendees: Attendee[], headers: string[], yes: string, no: string): string {
  const rows = attendees.map((a) => {
    const d = a.data ?? {}
    return [
      a.name,
      a.email,
      a.role,
      a.rsvp_status,
      a.attendee_type,
      d.travel_mode,
      d.visa_status,
      d.hotel,
      d.dietary,
      d.checked_in ? yes : no,
    ]
  })
  return [headers, ...rows].map((row) => row.map(csvCell).join(',')).join('\n')
}

export const attendeesCsvName = (eventName: string | undefined) => `${eventName || 'event'}-attendees.csv`

export type DocumentKind = 'agenda' | 'executive' | 'attendee'

/** "Agenda-<name>.pdf", "Executive-Summary-<name>.pdf", "Attendee-Summary-<name>.pdf". */
export function documentName(kind: DocumentKind, eventName: string | undefined): string {
  const name = str(eventName).replace(/[^\p{L}\p{N}]+/gu, '-') || 'event'
  const prefix = kind === 'agenda' ? 'Agenda-' : kind === 'executive' ? 'Executive-Summary-' : 'Attendee-Summary-'
  return `${prefix}${name}.pdf`
}

/** Only values other than the defaults go into an attendee's `data`. */
export function attendeeData(travel: Record<string, unknown>): Record<string, unknown> {
  const defaults = new Set(['', 'none', 'not_required'])
  return Object.fromEntries(
    Object.entries(travel).filter(([, v]) => v !== null && v !== undefined && !defaults.has(typeof v === 'string' ? v.trim() : String(v))),
  )
}

/** Day, short month and year, British order; start and end joined by an en dash when they differ. */
export function dateRange(start: string | null | undefined, end: string | null | undefined): string {
  const show = (d: string) =>
    new Date(`${d.slice(0, 10)}T00:00:00Z`).toLocaleDateString('en-GB', {
      day: 'numeric',
      month: 'short',
      year: 'numeric',
      timeZone: 'UTC',
    })
  if (!start) return ''
  return end && end.slice(0, 10) !== start.slice(0, 10) ? `${show(start)} – ${show(end)}` : show(start)
}

/** The share link on the workspace's own origin. */
export const shareLink = (origin: string, token: string) => `${origin.replace(/\/+$/, '')}/shared/event/${encodeURIComponent(token)}`
