// The month view draws the first runs of each day and one entry for the
// rest, which opens that day. A schedule that runs every few minutes would
// otherwise put thousands of entries into one month grid, each drawn and
// measured only to be hidden behind the calendar's own "more" link.

export const MONTH_RUNS_PER_DAY = 3

export interface CalendarEntry {
  id: string | number
  start: string
  title?: string
  allDay?: boolean
  extendedProps?: Record<string, unknown>
  [field: string]: unknown
}

const DATE_ONLY = /^\d{4}-\d{2}-\d{2}$/
const pad = (n: number) => String(n).padStart(2, '0')

/** The calendar day (in the page's zone, as the calendar draws it) an entry starts on. */
function dayOf(start: string): { day: string; at: number } | null {
  if (DATE_ONLY.test(start)) return { day: start, at: Date.parse(`${start}T00:00:00`) }
  const at = Date.parse(start)
  if (Number.isNaN(at)) return null
  const d = new Date(at)
  return { day: `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`, at }
}

/**
 * At most `perDay` entries a day, earliest first, and for a day with more an
 * all-day entry whose `extendedProps` carry the day and how many are left out.
 * Kept entries get `more` 0 and the extra one 1, so ordering by `more` puts it last.
 */
export function monthEntries(events: CalendarEntry[], perDay = MONTH_RUNS_PER_DAY): Array<CalendarEntry & { id: string }> {
  const days = new Map<string, Array<{ at: number; entry: CalendarEntry }>>()
  for (const entry of events) {
    const when = typeof entry.start === 'string' ? dayOf(entry.start) : null
    if (!when) continue
    let list = days.get(when.day)
    if (!list) days.set(when.day, (list = []))
    list.push({ at: when.at, entry })
  }
  const out: Array<CalendarEntry & { id: string }> = []
  for (const [day, list] of days) {
    list.sort((a, b) => a.at - b.at)
    for (const { entry } of list.slice(0, perDay))
      out.push({ ...entry, id: String(entry.id), extendedProps: { ...entry.extendedProps, more: 0 } })
    const rest = list.length - perDay
    if (rest > 0) out.push({ id: `more:${day}`, start: day, allDay: true, title: '', extendedProps: { more: 1, day, count: rest } })
  }
  return out
}
