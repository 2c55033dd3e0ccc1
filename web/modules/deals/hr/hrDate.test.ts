import { describe, expect, it } from 'vitest'
import { hrDateText, todayText, weekStartOf } from './hrDate'

describe('HR dates', () => {
  it.each([
    ['2026-02-03', 'en-US', '3 Feb 2026'],
    ['2026-02-03', 'en-GB', '3 Feb 2026'],
    ['2026-02-03', 'de-DE', '3. Feb. 2026'],
    ['2026-02-30', 'en-US', '2026-02-30'],
    ['', 'en-US', ''],
  ])('%s in %s shows as %s', (value, locale, shown) => {
    expect(hrDateText(value, locale)).toBe(shown)
  })

  it('takes today and the week start from the local calendar', () => {
    expect(todayText(new Date(2026, 1, 3, 23, 59))).toBe('2026-02-03')
    expect(weekStartOf('2026-02-08')).toBe('2026-02-02')
    expect(weekStartOf('2026-02-02')).toBe('2026-02-02')
  })
})
