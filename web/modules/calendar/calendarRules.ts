// The calendar's rules that need no view: recurrence rules written and read,
// the start line of a recurring event, event colours, the grid's events, the
// sync time in words, join links and attendee names.
import { resolveTimezone, toDate, toDateTimeLocal } from '@frame/dates/formatDate'

export const DEFAULT_COLOR = '#4285F4'
export const PALETTE = [
  '#4285F4',
  '#0B8043',
  '#8E24AA',
  '#D50000',
  '#F4511E',
  '#F6BF26',
  '#039BE5',
  '#616161',
  '#3F51B5',
  '#009688',
  '#E67C73',
  '#795548',
]

export interface CalendarRecord {
  id: string | number
  name?: string
  color?: string
  is_default?: boolean
  provider?: string | null
  last_synced_at?: string | null
  data?: { name?: string; color?: string; provider?: string | null }
  [field: string]: unknown
}

export interface Attendee {
  user_id?: string | number | null
  contact_id?: string | number | null
  email?: string | null
  name?: string | null
  status?: string
  [field: string]: unknown
}

export interface CalendarEvent {
  id?: string | number
  title?: string
  start_at?: string | null
  end_at?: string | null
  all_day?: boolean
  calendar_id?: string | number | null
  color?: string | null
  calendar_color?: string | null
  location?: string | null
  description?: string | null
  meeting_url?: string | null
  recurrence?: string | null
  status?: string
  attendees?: Attendee[]
  organizer_name?: string | null
  [field: string]: unknown
}

export const calendarName = (c: CalendarRecord) => c.name ?? c.data?.name ?? ''
export const calendarColor = (c: CalendarRecord) => c.color ?? c.data?.color ?? DEFAULT_COLOR
export const calendarProvider = (c: CalendarRecord) => c.provider ?? c.data?.provider ?? null

// ---- recurrence ----

export type Repeat = 'none' | 'daily' | 'weekly' | 'biweekly' | 'monthly' | 'yearly'
export type RepeatEnd = 'never' | 'on' | 'after'

export interface RepeatChoice {
  repeat: Repeat
  end: RepeatEnd
  /** "YYYY-MM-DD" for an end on a date. */
  until: string | null
  count: number
}

const FREQ_OF: Record<Exclude<Repeat, 'none'>, string> = {
  daily: 'FREQ=DAILY',
  weekly: 'FREQ=WEEKLY',
  biweekly: 'FREQ=WEEKLY;INTERVAL=2',
  monthly: 'FREQ=MONTHLY',
  yearly: 'FREQ=YEARLY',
}

export const MAX_COUNT = 999

/** True when the number of occurrences can be written (1 to 999). */
export const countAllowed = (count: unknown) => Number.isInteger(Number(count)) && Number(count) >= 1 && Number(count) <= MAX_COUNT

/** The stored rule of a choice; null for no repeat. Throws on a COUNT outside 1 to 999. */
export function buildRecurrence(choice: RepeatChoice): string | null {
  if (choice.repeat === 'none') return null
  let rule = `RRULE:${FREQ_OF[choice.repeat]}`
  if (choice.end === 'on' && choice.until) rule += `;UNTIL=${choice.until.replaceAll('-', '').slice(0, 8)}T235959Z`
  else if (choice.end === 'after') {
    if (!countAllowed(choice.count)) throw new RangeError('The number of occurrences must be between 1 and 999.')
    rule += `;COUNT=${Number(choice.count)}`
  }
  return rule
}

function ruleParts(rule: string): Map<string, string> {
  const body = rule.replace(/^RRULE:/i, '')
  const parts = new Map<string, string>()
  for (const part of body.split(';')) {
    const [key, value] = part.split('=')
    if (key && value !== undefined) parts.set(key.trim().toUpperCase(), value.trim())
  }
  return parts
}

/** A stored rule read back into the dialog's choice. */
export function readRecurrence(rule: string | null | undefined): RepeatChoice {
  const choice: RepeatChoice = { repeat: 'none', end: 'never', until: null, count: 10 }
  if (!rule) return choice
  const parts = ruleParts(rule)
  const freq = parts.get('FREQ') ?? 'DAILY'
  const byFreq: Record<string, Repeat> = { DAILY: 'daily', WEEKLY: 'weekly', MONTHLY: 'monthly', YEARLY: 'yearly' }
  choice.repeat = byFreq[freq] ?? 'daily'
  if (freq === 'WEEKLY' && parts.get('INTERVAL') === '2') choice.repeat = 'biweekly'
  const until = parts.get('UNTIL')
  const count = Number(parts.get('COUNT'))
  if (until && /^\d{8}/.test(until)) {
    choice.end = 'on'
    choice.until = `${until.slice(0, 4)}-${until.slice(4, 6)}-${until.slice(6, 8)}`
  } else if (parts.has('COUNT') && Number.isInteger(count) && count > 0) {
    choice.end = 'after'
    choice.count = count
  }
  return choice
}

export interface RecurrenceWords {
  repeat: Record<Exclude<Repeat, 'none'>, string>
  until: (date: string) => string
  count: (n: number) => string
}

/** The show mode's recurrence line; empty for a frequency the dialog does not offer. */
export function recurrenceLine(rule: string | null | undefined, words: RecurrenceWords): string {
  if (!rule) return ''
  const parts = ruleParts(rule)
  const freq = parts.get('FREQ') ?? 'DAILY'
  const byFreq: Record<string, Exclude<Repeat, 'none'>> = { DAILY: 'daily', WEEKLY: 'weekly', MONTHLY: 'monthly', YEARLY: 'yearly' }
  let repeat = byFreq[freq]
  if (!repeat) return ''
  if (freq === 'WEEKLY' && parts.get('INTERVAL') === '2') repeat = 'biweekly'
  let line = words.repeat[repeat]
  const { end, until, count } = readRecurrence(rule)
  if (end === 'on' && until) line += ` · ${words.until(until)}`
  else if (end === 'after') line += ` · ${words.count(count)}`
  return line
}

/**
 * The DTSTART line of a recurring event. A timed start is read as an instant
 * and written in UTC, whatever offset the server wrote it with; an all-day
 * start is its date in the workspace zone.
 */
export function dtstartLine(start: string, allDay: boolean, timezone?: string | null): string {
  const date = toDate(start)
  if (!date) return ''
  if (allDay) return `DTSTART;VALUE=DATE:${toDateTimeLocal(date, { timezone }).slice(0, 10).replaceAll('-', '')}`
  return `DTSTART:${date
    .toISOString()
    .replace(/\.\d+Z$/, 'Z')
    .replaceAll('-', '')
    .replaceAll(':', '')}`
}

// ---- colours ----

const channel = (value: number) => {
  const c = value / 255
  return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4
}

/** Dark text on a light colour, white on a dark one. */
export function textColorFor(color: string | null | undefined): string {
  if (!color || color.length < 4) return '#fff'
  let hex = color.replace('#', '')
  if (hex.length === 3) hex = [...hex].map((c) => c + c).join('')
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16))
  if ([r, g, b].some(Number.isNaN)) return '#fff'
  const luminance = 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)
  return luminance > 0.4 ? '#1a1a1a' : '#ffffff'
}

export const sameId = (a: unknown, b: unknown) => a !== null && a !== undefined && b !== null && b !== undefined && String(a) === String(b)

/** The signed-in user's own attendance, when invited. */
export const myAttendance = (event: CalendarEvent, userId: unknown) =>
  (event.attendees ?? []).find((a) => sameId(a.user_id, userId)) ?? null

export interface GridEvent {
  id: string
  title: string
  start?: string
  end?: string
  allDay: boolean
  rrule?: string
  duration?: { hours: number; minutes: number }
  backgroundColor: string
  borderColor: string
  textColor: string
  classNames: string[]
  editable: boolean
  extendedProps: { event: CalendarEvent }
}

/** The grid's events: visible calendars only, coloured, recurring ones as rules. */
export function buildGridEvents(
  events: CalendarEvent[],
  calendars: CalendarRecord[],
  visible: Set<string>,
  userId: unknown,
  untitled: string,
  timezone = resolveTimezone(),
): GridEvent[] {
  const colours = new Map(calendars.map((c) => [String(c.id), calendarColor(c)]))
  const out: GridEvent[] = []
  for (const event of events) {
    const calendarId = String(event.calendar_id ?? '')
    if (!visible.has(calendarId)) continue
    const color = event.color || colours.get(calendarId) || event.calendar_color || DEFAULT_COLOR
    const declined = myAttendance(event, userId)?.status === 'declined'
    const grid: GridEvent = {
      id: String(event.id),
      title: event.title || untitled,
      allDay: event.all_day === true,
      backgroundColor: declined ? '#e0e0e0' : color,
      borderColor: declined ? '#bdbdbd' : color,
      textColor: declined ? '#9e9e9e' : textColorFor(color),
      classNames: declined ? ['fc-event--declined'] : [],
      editable: true,
      extendedProps: { event },
    }
    if (event.recurrence && event.start_at) {
      grid.rrule = `${dtstartLine(event.start_at, grid.allDay, timezone)}\n${event.recurrence}`
      const start = toDate(event.start_at)
      const end = toDate(event.end_at)
      if (start && end && end > start) {
        const minutes = Math.round((end.getTime() - start.getTime()) / 60_000)
        grid.duration = { hours: Math.floor(minutes / 60), minutes: minutes % 60 }
      }
      grid.editable = false
    } else {
      grid.start = event.start_at ?? undefined
      grid.end = event.end_at ?? undefined
    }
    out.push(grid)
  }
  return out
}

// ---- words ----

export interface SyncWords {
  justNow: string
  minutes: (n: number) => string
  hours: (n: number) => string
  days: (n: number) => string
  on: (date: string) => string
}

/** When the calendars were last synchronised, in words. */
export function syncText(
  at: Date | string | null | undefined,
  words: SyncWords,
  now = Date.now(),
  formatDay = (d: Date) => d.toLocaleDateString(),
): string {
  const date = toDate(at as string)
  if (!date) return ''
  const minutes = Math.floor((now - date.getTime()) / 60_000)
  if (minutes < 1) return words.justNow
  if (minutes < 60) return words.minutes(minutes)
  const hours = Math.floor(minutes / 60)
  if (hours < 24) return words.hours(hours)
  const days = Math.floor(hours / 24)
  if (days < 14) return words.days(days)
  return words.on(formatDay(date))
}

export type JoinService = 'zoom' | 'teams' | 'meet' | 'webex' | 'other'

/** The meeting service of a join link, or null when the link may not be offered (only https). */
export function joinService(link: string | null | undefined): JoinService | null {
  if (!link) return null
  let url: URL
  try {
    url = new URL(link)
  } catch {
    return null
  }
  if (url.protocol !== 'https:') return null
  const host = url.hostname.toLowerCase()
  const under = (...domains: string[]) => domains.some((d) => host === d || host.endsWith(`.${d}`))
  if (under('zoom.us', 'zoomgov.com')) return 'zoom'
  if (under('teams.microsoft.com', 'teams.live.com')) return 'teams'
  if (host === 'meet.google.com') return 'meet'
  if (under('webex.com')) return 'webex'
  return 'other'
}

/** First letters of the name's words, at most two, upper-cased; "?" without a name. */
export function initials(name: string | null | undefined): string {
  const words = String(name ?? '')
    .trim()
    .split(/\s+/)
    .filter(Boolean)
  if (words.length === 0) return '?'
  return words
    .slice(0, 2)
    .map((w) => w[0])
    .join('')
    .toUpperCase()
}

export interface Recipient {
  id?: string | number
  user_id?: string | number | null
  contact_id?: string | number | null
  type?: string
  display_name?: string
  name?: string
  email?: string
}

export interface AttendeeChoice {
  user_id: string | number | null
  contact_id: string | number | null
  email: string | null
  name: string | null
  type?: string
  status?: string
  display: string
  key: string
}

/** A search result as a chosen attendee. */
export function attendeeFromRecipient(r: Recipient): AttendeeChoice {
  const name = r.display_name || r.name || null
  const email = r.email || null
  return {
    user_id: r.type === 'contact' ? null : (r.user_id ?? null),
    contact_id: r.contact_id ?? null,
    email,
    name,
    type: r.type,
    display: name && email ? `${name} (${email})` : (email ?? name ?? ''),
    key: String(email ?? r.id ?? r.contact_id ?? ''),
  }
}

/** A stored attendee as a chip of the form. */
export function attendeeFromStored(a: Attendee): AttendeeChoice {
  const choice = attendeeFromRecipient({
    user_id: a.user_id,
    contact_id: a.contact_id,
    email: a.email ?? undefined,
    name: a.name ?? undefined,
  })
  return { ...choice, status: a.status }
}

/** What a save sends of an attendee: a chosen one, or a bare typed text. */
export function attendeeBody(entry: AttendeeChoice | string): Attendee {
  if (typeof entry === 'string') return { email: entry, name: entry, status: 'pending' }
  return { user_id: entry.user_id, contact_id: entry.contact_id, email: entry.email, name: entry.name, status: entry.status ?? 'pending' }
}
