import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { freshPinia } from '../../core/testing/pinia'
import { useTenantStore } from '../../core/stores/tenant'
import {
  formatDate,
  formatDateTime,
  formatDateTimeUpper,
  formatDateUpper,
  formatRelativeTime,
  formatTime,
  resolveLocale,
  resolveTimezone,
  toDateTimeLocal,
  zonedDateTimeToUtc,
} from './formatDate'
import { calendarDateText, parseCalendarDate, writtenCalendarDate } from './calendarDate'

const browserZone = process.env.TZ
function inBrowserZone(zone: string) {
  process.env.TZ = zone
}

beforeEach(() => {
  localStorage.clear()
  freshPinia()
})
afterEach(() => {
  process.env.TZ = browserZone
})

describe('formatting in a zone and a locale', () => {
  it.each([
    // value, zone, locale, formatDate, formatDateTime, formatTime
    ['2026-03-05 14:30:00', 'UTC', 'en-GB', '5 Mar 2026', '5 Mar 2026, 14:30', '14:30'],
    ['2026-03-05 14:30:00', 'Asia/Kolkata', 'en-GB', '5 Mar 2026', '5 Mar 2026, 20:00', '20:00'],
    ['2026-03-05T14:30:00+01:00', 'UTC', 'en-GB', '5 Mar 2026', '5 Mar 2026, 13:30', '13:30'],
    ['2026-03-05T23:30:00Z', 'America/New_York', 'en-GB', '5 Mar 2026', '5 Mar 2026, 18:30', '18:30'],
    ['2026-03-05T23:30:00Z', 'Asia/Tokyo', 'en-GB', '6 Mar 2026', '6 Mar 2026, 08:30', '08:30'],
    ['2026-03-05T00:05:00Z', 'UTC', 'de-DE', '5. März 2026', '5. März 2026, 00:05', '00:05'],
    [Date.UTC(2026, 0, 2, 9, 0), 'UTC', 'en-US', 'Jan 2, 2026', 'Jan 2, 2026, 09:00', '09:00'],
  ])('%j in %s (%s)', (value, timezone, locale, date, dateTime, time) => {
    expect(formatDate(value, { timezone, locale })).toBe(date)
    expect(formatDateTime(value, { timezone, locale })).toBe(dateTime)
    expect(formatTime(value, { timezone, locale })).toBe(time)
  })

  it('adds seconds when asked, and upper-cases on request', () => {
    expect(formatTime('2026-03-05 14:30:07', { timezone: 'UTC', locale: 'en-GB', seconds: true })).toBe('14:30:07')
    expect(formatDateUpper('2026-03-05T10:00:00Z', { timezone: 'UTC', locale: 'en-GB' })).toBe('5 MAR 2026')
    expect(formatDateTimeUpper('2026-03-05T10:00:00Z', { timezone: 'UTC', locale: 'en-GB' })).toBe('5 MAR 2026, 10:00')
  })

  it.each([[null], [undefined], [''], ['not a date']])('gives an empty text for %j', (value) => {
    expect(formatDate(value)).toBe('')
    expect(formatDateUpper(value)).toBe('')
    expect(formatRelativeTime(value)).toBe('')
  })

  it('takes zone and locale from the workspace, else the browser zone and en-GB', () => {
    inBrowserZone('America/New_York')
    expect(resolveTimezone()).toBe('America/New_York')
    expect(resolveLocale()).toBe('en-US')
    const tenant = useTenantStore()
    tenant.$patch({ timezone: 'Asia/Tokyo', user: { id: 1, language: 'fr_FR' } })
    expect(resolveTimezone()).toBe('Asia/Tokyo')
    expect(resolveLocale()).toBe('fr-FR')
    expect(formatTime('2026-03-05 00:00:00')).toBe('09:00')
    expect(resolveTimezone('UTC')).toBe('UTC')
    expect(resolveLocale('de-DE')).toBe('de-DE')
  })

  it('falls back to en-GB when the workspace names no language', () => {
    const tenant = useTenantStore()
    tenant.$patch({ language: '', user: { id: 1, language: null }, tenant: { language: null } } as never)
    expect(resolveLocale()).toBe('en-GB')
  })
})

describe('relative time', () => {
  const now = Date.UTC(2026, 2, 5, 12, 0, 0)
  it.each([
    [-90_000, 'en', '2 minutes ago'],
    [36 * 3_600_000, 'en', 'in 2 days'],
    [-86_400_000, 'en', 'yesterday'],
    [-400, 'en', 'now'],
    [3 * 604_800_000, 'en', 'in 3 weeks'],
    [-40 * 86_400_000, 'en', 'last month'],
    [-45 * 86_400_000, 'en', '2 months ago'],
    [-2 * 365 * 86_400_000, 'de', 'vor 2 Jahren'],
  ])('%i ms from now in %s reads %s', (offset, locale, text) => {
    expect(formatRelativeTime(new Date(now + offset), { locale }, now)).toBe(text)
  })
})

describe('date-time input values', () => {
  it.each([
    ['2026-03-01T09:30:00Z', 'UTC', '2026-03-01T09:30'],
    ['2026-03-01T09:30:00Z', 'Asia/Kolkata', '2026-03-01T15:00'],
    ['2026-03-01T02:00:00Z', 'America/Los_Angeles', '2026-02-28T18:00'],
    ['2026-03-01T00:15:00Z', 'Europe/London', '2026-03-01T00:15'],
  ])('%s in %s is %s', (instant, timezone, wall) => {
    expect(toDateTimeLocal(instant, { timezone })).toBe(wall)
  })

  it.each([
    // browser zone, workspace zone, wall clock, UTC
    ['America/New_York', 'Europe/London', '2026-01-10T09:00', '2026-01-10T09:00:00.000Z'],
    ['America/New_York', 'Europe/London', '2026-07-10T09:00', '2026-07-10T08:00:00.000Z'],
    ['UTC', 'Asia/Kolkata', '2026-03-05T14:30', '2026-03-05T09:00:00.000Z'],
    ['Asia/Tokyo', 'America/New_York', '2026-03-05T08:00', '2026-03-05T13:00:00.000Z'],
  ])('in a %s browser, %s wall time %s is %s', (browser, timezone, wall, utc) => {
    inBrowserZone(browser)
    expect(zonedDateTimeToUtc(wall, { timezone })).toBe(utc)
  })

  it('round-trips through the input value', () => {
    inBrowserZone('Australia/Adelaide')
    const wall = toDateTimeLocal('2026-10-04T12:45:00Z', { timezone: 'Europe/Berlin' })
    expect(zonedDateTimeToUtc(wall, { timezone: 'Europe/Berlin' })).toBe('2026-10-04T12:45:00.000Z')
  })

  it('gives an empty text for a wall time it cannot read', () => {
    expect(zonedDateTimeToUtc('soon', { timezone: 'UTC' })).toBe('')
  })
})

describe('calendar days of the date field', () => {
  it.each([['Pacific/Kiritimati'], ['Pacific/Pago_Pago'], ['UTC']])('shows 31 March 2026 in a %s browser', (zone) => {
    inBrowserZone(zone)
    expect(writtenCalendarDate('2026-03-31', 'en-GB')).toBe('31 March 2026')
    expect(calendarDateText(parseCalendarDate('2026-03-31')!)).toBe('2026-03-31')
  })

  it.each([['2026-02-30'], ['31/03/2026'], ['']])('leaves %j as it is', (value) => {
    expect(parseCalendarDate(value)).toBeNull()
    expect(writtenCalendarDate(value, 'en-GB')).toBe(value)
  })
})
