// HR dates are calendar days ("2026-02-03"). They are shown as day, short
// month and year; English in every region reads "3 Feb 2026", whatever order
// its numeric dates take.
import { parseCalendarDate } from '@frame/dates/calendarDate'

export function hrDateText(value: string | null | undefined, locale: string): string {
  if (!value) return ''
  const date = parseCalendarDate(value)
  if (!date) return value
  const lang = /^en\b/i.test(locale) ? 'en-GB' : locale
  return new Intl.DateTimeFormat(lang, { day: 'numeric', month: 'short', year: 'numeric' }).format(date)
}

/** Today as a calendar day of the local calendar. */
export function todayText(now = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0')
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`
}

/** The Monday of the week holding `day`, as a calendar day. */
export function weekStartOf(day: string): string {
  const date = parseCalendarDate(day) ?? new Date()
  date.setDate(date.getDate() - ((date.getDay() + 6) % 7))
  return todayText(date)
}
