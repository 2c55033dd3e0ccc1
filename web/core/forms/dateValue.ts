// Date-only values of the date field: "YYYY-MM-DD" read as a local calendar
// date, so no time zone ever moves the day.

/** The local date of a value, or null when a part is missing or zero. */
export function parseDateValue(value: string | null | undefined): Date | null {
  if (!value) return null
  const [year, month, day] = value.split('-').map((part) => Number(part))
  if (!year || !month || !day || [year, month, day].some((n) => !Number.isFinite(n))) return null
  // Days the month lacks roll over as the calendar does (30 February is 1 or 2 March).
  return new Date(year, month - 1, day)
}

export function toDateValue(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0')
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`
}

/** Day, long month and year in the locale, joined by blanks; the raw value when formatting fails. */
export function displayDate(value: string | null | undefined, locale: string): string {
  const date = parseDateValue(value)
  if (!date) return ''
  try {
    const parts = new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'long', year: 'numeric' }).formatToParts(date)
    const pick = (type: string) => parts.find((p) => p.type === type)?.value ?? ''
    return [pick('day'), pick('month'), pick('year')].join(' ')
  } catch {
    return value ?? ''
  }
}
