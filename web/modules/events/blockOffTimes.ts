// The times of a blocked period in a booking schedule: quarter-hour choices
// within one day, the proposal when the dialog opens, and what it sends.

export interface EditBlock {
  id?: number | string | null
  all_day?: boolean
  starts_at?: string | null
  ends_at?: string | null
  service_radius_id?: number | string | null
  title?: string | null
}

export interface BlockForm {
  allDay: boolean
  from: string
  to: string
  locationId: number | string | null
  note: string
}

export interface BlockPayload {
  id: number | string | null
  service_radius_id: number | string | null
  starts_at: string
  ends_at: string
  all_day: boolean
  title: string | null
}

const pad = (n: number) => String(n).padStart(2, '0')

/** Every quarter hour from 00:00 to 23:45. */
export const QUARTER_HOURS: readonly string[] = Array.from({ length: 96 }, (_, i) => `${pad(Math.floor(i / 4))}:${pad((i % 4) * 15)}`)

/** Four quarter hours after `from`, at most 23:45; 10:00 when `from` is not a listed time. */
export function hourAfter(from: string): string {
  const index = QUARTER_HOURS.indexOf(from)
  if (index < 0) return '10:00'
  return QUARTER_HOURS[Math.min(index + 4, QUARTER_HOURS.length - 1)]
}

/** The choices for To: only the times after From. */
export const toChoices = (from: string): string[] => QUARTER_HOURS.filter((t) => t > from)

const clockOf = (stamp: string | null | undefined): string | null => {
  const match = /T(\d{2}:\d{2})/.exec(stamp ?? '')
  return match ? match[1] : null
}

/** The form as the dialog opens it: from the block being edited, else a new block's proposal. */
export function openingForm(editBlock: EditBlock | null, initialTime: string | null, initialLocationId: number | string | null): BlockForm {
  if (editBlock?.id != null) {
    return {
      allDay: Boolean(editBlock.all_day),
      from: clockOf(editBlock.starts_at) ?? '09:00',
      to: clockOf(editBlock.ends_at) ?? '10:00',
      locationId: editBlock.service_radius_id ?? null,
      note: editBlock.title ?? '',
    }
  }
  const from = initialTime || '09:00'
  return { allDay: false, from, to: hourAfter(from), locationId: initialLocationId ?? null, note: '' }
}

/** The To that follows a change of From: kept while it is still after From. */
export const toAfterFromChange = (from: string, to: string): string => (to > from ? to : hourAfter(from))

/** What `save` carries, or 'order' when To is not after From. */
export function blockPayload(date: string, form: BlockForm, id: number | string | null): BlockPayload | 'order' {
  const [from, to] = form.allDay ? ['00:00', '23:59'] : [form.from, form.to]
  if (!form.allDay && !(to > from)) return 'order'
  const note = form.note.trim()
  return {
    id,
    service_radius_id: form.locationId ?? null,
    starts_at: `${date} ${from}:00`,
    ends_at: `${date} ${to}:00`,
    all_day: form.allDay,
    title: note || null,
  }
}

/** The day written out in `locale` (weekday, day, month, year); the raw text when it cannot be read. */
export function blockDayLabel(date: string, locale: string): string {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date)
  if (!match) return date
  const day = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]))
  if (Number.isNaN(day.getTime()) || day.getDate() !== Number(match[3])) return date
  return day.toLocaleDateString(locale, { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' })
}
