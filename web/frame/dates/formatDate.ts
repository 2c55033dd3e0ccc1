// Dates and times as the workspace shows them: in the workspace's time zone
// and the user's language, on a 24-hour clock. Text without a zone is a UTC
// time from the server.
import { useTenantStore } from '../../core/stores/tenant'

export type DateInput = Date | number | string | null | undefined

export interface ZoneOptions {
  timezone?: string | null
  locale?: string | null
}

export interface TimeOptions extends ZoneOptions {
  seconds?: boolean
}

const ZONED = /(Z|[+-]\d{1,2}(:?\d{0,2})?)$/i

export function toDate(value: DateInput): Date | null {
  if (value === null || value === undefined || value === '') return null
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value
  if (typeof value === 'number') return new Date(value)
  const text = value.trim()
  let date = new Date(ZONED.test(text) ? text : `${text.replace(' ', 'T')}Z`)
  if (Number.isNaN(date.getTime())) date = new Date(text)
  return Number.isNaN(date.getTime()) ? null : date
}

function tenantStore() {
  try {
    return useTenantStore()
  } catch {
    return null
  }
}

export function resolveTimezone(timezone?: string | null): string {
  return timezone || tenantStore()?.timezone || Intl.DateTimeFormat().resolvedOptions().timeZone
}

/** The user's language, else the workspace's, else the interface language, else en-GB. */
export function resolveLocale(locale?: string | null): string {
  if (locale) return locale
  const tenant = tenantStore()
  const chosen = tenant?.user?.language || tenant?.tenant?.language || tenant?.language
  return chosen ? chosen.replace('_', '-') : 'en-GB'
}

// Making a formatter costs far more than formatting with it, and a list
// formats each of its rows with the same few.
const formatters = new Map<string, Intl.DateTimeFormat>()

/** One formatter per locale and options, kept for reuse. */
export function dateTimeFormat(locale: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${locale}|${JSON.stringify(options)}`
  let formatter = formatters.get(key)
  if (!formatter) {
    formatter = new Intl.DateTimeFormat(locale, options)
    formatters.set(key, formatter)
  }
  return formatter
}

function format(value: DateInput, options: ZoneOptions, parts: Intl.DateTimeFormatOptions): string {
  const date = toDate(value)
  if (!date) return ''
  return dateTimeFormat(resolveLocale(options.locale), { timeZone: resolveTimezone(options.timezone), ...parts }).format(date)
}

const DATE_PARTS: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'short', year: 'numeric' }
const timeParts = (seconds?: boolean): Intl.DateTimeFormatOptions => ({
  hour: '2-digit',
  minute: '2-digit',
  ...(seconds ? { second: '2-digit' } : {}),
  hourCycle: 'h23',
})

export const formatDate = (value: DateInput, options: ZoneOptions = {}) => format(value, options, DATE_PARTS)

export const formatDateTime = (value: DateInput, options: TimeOptions = {}) =>
  format(value, options, { ...DATE_PARTS, ...timeParts(options.seconds) })

export const formatTime = (value: DateInput, options: TimeOptions = {}) => format(value, options, timeParts(options.seconds))

export const formatDateUpper = (value: DateInput, options: ZoneOptions = {}) => formatDate(value, options).toUpperCase()

export const formatDateTimeUpper = (value: DateInput, options: TimeOptions = {}) => formatDateTime(value, options).toUpperCase()

const UNITS: Array<[Intl.RelativeTimeFormatUnit, number]> = [
  ['year', 365 * 86_400_000],
  ['month', 30 * 86_400_000],
  ['week', 604_800_000],
  ['day', 86_400_000],
  ['hour', 3_600_000],
  ['minute', 60_000],
  ['second', 1000],
]

export function formatRelativeTime(value: DateInput, options: { locale?: string | null } = {}, now = Date.now()): string {
  const date = toDate(value)
  if (!date) return ''
  const diff = date.getTime() - now
  const [unit, length] = UNITS.find(([, ms]) => ms <= Math.abs(diff)) ?? UNITS[UNITS.length - 1]
  // Halves round away from zero: 90 seconds ago is 2 minutes ago.
  const count = Math.sign(diff) * Math.round(Math.abs(diff) / length)
  return new Intl.RelativeTimeFormat(resolveLocale(options.locale), { numeric: 'auto' }).format(count, unit)
}

/** The wall-clock parts of an instant in a zone. */
function wallClock(date: Date, timezone: string): Record<string, string> {
  const parts = new Intl.DateTimeFormat('en-US', {
    timeZone: timezone,
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    hourCycle: 'h23',
  }).formatToParts(date)
  return Object.fromEntries(parts.map((p) => [p.type, p.value]))
}

/** The value of a date-time input for an instant, in the zone: "2025-03-01T09:30". */
export function toDateTimeLocal(value: DateInput, options: { timezone?: string | null } = {}): string {
  const date = toDate(value)
  if (!date) return ''
  const p = wallClock(date, resolveTimezone(options.timezone))
  const two = (v: string | undefined) => (v ?? '00').padStart(2, '0')
  return `${p.year ?? '0000'}-${two(p.month)}-${two(p.day)}T${two(p.hour === '24' ? '00' : p.hour)}:${two(p.minute)}`
}

/** Minutes east of UTC of a zone at an instant, from its long offset name ("GMT+05:30"; "GMT" is 0). */
function zoneOffsetMinutes(date: Date, timezone: string): number {
  const name =
    new Intl.DateTimeFormat('en-US', { timeZone: timezone, timeZoneName: 'longOffset' })
      .formatToParts(date)
      .find((p) => p.type === 'timeZoneName')?.value ?? 'GMT'
  const match = /GMT([+-])(\d{1,2})(?::?(\d{2}))?/.exec(name)
  if (!match) return 0
  const minutes = Number(match[2]) * 60 + Number(match[3] ?? 0)
  return match[1] === '-' ? -minutes : minutes
}

/** The UTC instant of a wall-clock time in the zone, as ISO text. */
export function zonedDateTimeToUtc(wall: string, options: { timezone?: string | null } = {}): string {
  const local = new Date(wall)
  if (Number.isNaN(local.getTime())) return ''
  const zone = zoneOffsetMinutes(local, resolveTimezone(options.timezone))
  const browser = -local.getTimezoneOffset()
  return new Date(local.getTime() + (browser - zone) * 60_000).toISOString()
}
