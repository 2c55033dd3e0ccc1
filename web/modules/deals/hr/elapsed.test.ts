import { describe, expect, it } from 'vitest'
import { elapsedText } from './elapsed'

describe('clocked-in counter', () => {
  const start = '2026-02-03T09:00:00Z'
  it.each([
    [0, '0:00:00'],
    [59_999, '0:00:59'],
    [3_661_000, '1:01:01'],
    [-5_000, '0:00:00'],
  ])('%i ms after the clock-in shows %s', (ms, shown) => {
    expect(elapsedText(start, Date.parse(start) + ms)).toBe(shown)
  })
  it('an unreadable clock-in counts from zero', () => expect(elapsedText('soon', Date.now())).toBe('0:00:00'))
})
