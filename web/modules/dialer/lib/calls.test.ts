import { describe, expect, it } from 'vitest'
import {
  applyTranscript,
  batchProgress,
  callName,
  callStats,
  dateFrom,
  formatCost,
  formatDuration,
  liveCostCents,
  minutesLeft,
  parseServerTime,
  purposeOf,
  sentimentColor,
  type TranscriptLine,
} from './calls'

describe('live transcripts', () => {
  const agent = (text: string, partial: boolean) => ({ speaker: 'agent', text, partial })
  const caller = (text: string, partial: boolean) => ({ speaker: 'caller', text, partial })
  const play = (events: ReturnType<typeof agent>[]) => events.reduce<TranscriptLine[]>((lines, e) => applyTranscript(lines, e), [])

  it.each([
    [
      'a partial line then the final one of the same speaker leave one line',
      [agent('Hel', true), agent('Hello there', false)],
      [agent('Hello there', false)],
    ],
    ['partials of one speaker update one line', [agent('H', true), agent('He', true), agent('Hel', true)], [agent('Hel', true)]],
    [
      'a final line after the other speaker replaces its own partial in place',
      [agent('Hi', true), caller('Yes', true), agent('Hi there', false)],
      [agent('Hi there', false), caller('Yes', true)],
    ],
    [
      'a partial of another speaker starts a new line',
      [agent('Hello', false), caller('Hi', true)],
      [agent('Hello', false), caller('Hi', true)],
    ],
    ['two finals of one speaker are two lines', [agent('One', false), agent('Two', false)], [agent('One', false), agent('Two', false)]],
    ['an empty text changes nothing', [agent('Hi', true), agent('', false)], [agent('Hi', true)]],
  ])('%s', (_name, events, lines) => {
    expect(play(events)).toEqual(lines)
  })
})

describe('times and money', () => {
  it.each([
    ['2026-01-01 10:00:00', Date.UTC(2026, 0, 1, 10)],
    ['2026-01-01T10:00:00', Date.UTC(2026, 0, 1, 10)],
    ['2026-01-01T10:00:00Z', Date.UTC(2026, 0, 1, 10)],
    ['2026-01-01T12:00:00+02:00', Date.UTC(2026, 0, 1, 10)],
    ['2026-01-01T10:00:00.000000Z', Date.UTC(2026, 0, 1, 10)],
    ['', null],
    ['soon', null],
  ])('the server time %j is %s', (text, ms) => {
    expect(parseServerTime(text)).toBe(ms)
  })

  it.each([
    [0, '0:00'],
    [59, '0:59'],
    [185, '3:05'],
    [3600, '60:00'],
    [null, '0:00'],
  ])('%s seconds last %s', (seconds, shown) => {
    expect(formatDuration(seconds)).toBe(shown)
  })

  it('costs, the live rate and the minutes the balance covers', () => {
    expect([formatCost(72), formatCost(0), formatCost(12345)]).toEqual(['$0.72', '$0.00', '$123.45'])
    expect([liveCostCents(0), liveCostCents(1), liveCostCents(60), liveCostCents(61)]).toEqual([0, 18, 18, 36])
    expect([minutesLeft(100, 18), minutesLeft(10, 18), minutesLeft(100, 0, 0)]).toEqual([4, 0, Infinity])
  })

  it('time ranges are UTC calendar dates', () => {
    const now = Date.UTC(2026, 2, 1, 0, 30)
    expect([dateFrom('today', now), dateFrom('7d', now), dateFrom('30d', now), dateFrom('90d', now)]).toEqual([
      '2026-03-01',
      '2026-02-22',
      '2026-01-30',
      '2025-12-01',
    ])
  })
})

describe('the log', () => {
  it('names and purposes fall back to the call data, given as JSON text or an object', () => {
    expect(callName({ id: 1, direction: 'inbound', from_number: '+44', data: '{"contact_name":"Leo"}' })).toBe('Leo')
    expect(callName({ id: 1, direction: 'inbound', from_number: '+44', data: 'not json' })).toBe('+44')
    expect(callName({ id: 1, direction: 'outbound', to_number: '+1', contact_name: '  ' })).toBe('+1')
    expect(purposeOf({ id: 1, data: { purpose: 'Renewal' } })).toBe('Renewal')
  })

  it('totals, averages rounded, and batch progress', () => {
    expect(callStats([{ id: 1, duration_seconds: 10 }, { id: 2, duration_seconds: 15 }, { id: 3 }])).toEqual({
      count: 3,
      totalSeconds: 25,
      averageSeconds: 8,
    })
    expect(callStats([])).toEqual({ count: 0, totalSeconds: 0, averageSeconds: 0 })
    expect([
      batchProgress({ id: 1, total_items: 8, completed_items: 3, failed_items: 1 }),
      batchProgress({ id: 2, total_items: 0 }),
    ]).toEqual([50, 0])
  })

  it.each([
    ['Positive', 'success'],
    ['the caller was happy', 'success'],
    ['Frustrated', 'error'],
    ['neutral', 'info'],
    [null, 'info'],
  ])('the sentiment %j is marked %s', (sentiment, color) => {
    expect(sentimentColor(sentiment)).toBe(color)
  })
})
