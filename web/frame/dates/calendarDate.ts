// A date field's value is a calendar day ("2026-03-31"), never an instant:
// reading it through a time zone could shift it by a day. Days a month lacks
// are no date here: the field shows them as they are.
const DAY = /^(\d{4})-(\d{2})-(\d{2})$/

export function parseCalendarDate(value: string | null | undefined): Date | null {
  const match = DAY.exec(value ?? '')
  if (!match) return null
  const date = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]))
  return date.getMonth() === Number(match[2]) - 1 ? date : null
}

export { toDateValue as calendarDateText } from '../../core/forms/dateValue'

/** "31 March 2026" in the locale; a value that is no calendar day shows as it is. */
export function writtenCalendarDate(value: string, locale: string): string {
  const date = parseCalendarDate(value)
  if (!date) return value
  return new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'long', year: 'numeric' }).format(date)
}
