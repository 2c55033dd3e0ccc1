// How runs show their times, durations and costs.
import { resolveLocale, resolveTimezone, toDate, type DateInput } from '@frame/dates/formatDate'

/** "950ms", "1.5s", "1m 2s". Rounded to whole seconds before the minutes split, so never "1m 60s". */
export function formatDuration(ms: unknown): string {
  const value = Number(ms)
  if (ms === null || ms === undefined || ms === '' || !Number.isFinite(value) || value < 0) return ''
  const whole = Math.round(value)
  if (whole < 1000) return `${whole}ms`
  const tenths = Math.round(value / 100) / 10
  if (tenths < 60) return `${tenths.toFixed(1)}s`
  const seconds = Math.round(value / 1000)
  return `${Math.floor(seconds / 60)}m ${seconds % 60}s`
}

/** Milliseconds between two times; null when either is missing. */
export function durationBetween(start: DateInput, end: DateInput): number | null {
  const from = toDate(start)
  const to = toDate(end)
  return from && to ? to.getTime() - from.getTime() : null
}

/** Cents as US dollars: 2 to 4 decimals from one dollar up, exactly 4 below; empty for none. */
export function formatCost(cents: unknown, locale: string = resolveLocale()): string {
  const value = Number(cents)
  if (cents === null || cents === undefined || !Number.isFinite(value) || value === 0) return ''
  const dollars = value / 100
  const small = Math.abs(dollars) < 1
  try {
    return new Intl.NumberFormat(locale, {
      style: 'currency',
      currency: 'USD',
      minimumFractionDigits: small ? 4 : 2,
      maximumFractionDigits: 4,
    }).format(dollars)
  } catch {
    return `$${dollars.toFixed(4)}`
  }
}

/** Short month, day, hours and minutes in the interface language; empty for no time. */
export function formatRunTime(value: DateInput): string {
  const date = toDate(value)
  if (!date) return ''
  return new Intl.DateTimeFormat(resolveLocale(), {
    month: 'short',
    day: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
    timeZone: resolveTimezone(),
  }).format(date)
}
