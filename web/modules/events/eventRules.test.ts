import { describe, expect, it } from 'vitest'
import {
  activityTone,
  boardColor,
  boardFigures,
  countdown,
  filterEvents,
  initials,
  menuColor,
  renumbered,
  unseen,
  type EventEntry,
} from './eventRules'

const today = '2026-03-10'
const ev = (id: number, start: string | null, budget: number | null = null): EventEntry => ({ id, start_date: start, budget })

describe('countdowns', () => {
  it.each([
    ['2026-03-10', { days: 0, tone: 'urgent' }],
    ['2026-03-11', { days: 1, tone: 'urgent' }],
    ['2026-03-13T09:00:00Z', { days: 3, tone: 'urgent' }],
    ['2026-03-14', { days: 4, tone: 'soon' }],
    ['2026-03-24', { days: 14, tone: 'soon' }],
    ['2026-03-25', { days: 15, tone: 'later' }],
    ['2026-03-09', { days: -1, tone: 'past' }],
    ['2026-04-10', { days: 31, tone: 'later' }],
    [null, null],
    ['soon', null],
  ])('%s', (start, expected) => {
    expect(countdown(start, today)).toEqual(expected)
  })

  it('counts whole days across a clock change', () => {
    expect(countdown('2026-03-30', '2026-03-28')?.days).toBe(2)
  })
})

describe('activity dot', () => {
  const now = new Date('2026-03-10T12:00:00Z')
  it.each([
    ['2026-03-09T12:00:00Z', 'green'],
    ['2026-03-03T12:00:00Z', 'green'],
    ['2026-03-01T12:00:00Z', 'amber'],
    ['2026-02-20T12:00:00Z', 'red'],
    [null, 'red'],
  ])('%s is %s', (at, tone) => {
    expect(activityTone(at, now)).toBe(tone)
  })
})

describe('list filter and board figures', () => {
  const events = [ev(1, '2026-03-10', 100.4), ev(2, null, 50), ev(3, '2026-02-01', 10), ev(4, '2026-03-20', null)]

  it.each([
    ['all', [1, 2, 3, 4]],
    ['upcoming', [1, 2, 4]],
    ['past', [3]],
  ] as const)('%s keeps %j (no start date is upcoming)', (filter, ids) => {
    expect(filterEvents(events, filter, today).map((e) => e.id)).toEqual(ids)
  })

  it('counts only dated events as upcoming, totals from the stages, budget in whole units', () => {
    const columns = [
      { events: events.slice(0, 2), page: 1, lastPage: 3, total: 120 },
      { events: events.slice(2), page: 1, lastPage: 1, total: 2 },
    ]
    expect(boardFigures(columns, today)).toEqual({ total: 122, upcoming: 2, next: '2026-03-10', budget: 160 })
    expect(boardFigures([], today)).toEqual({ total: 0, upcoming: 0, next: null, budget: 0 })
  })
})

describe('small derivations', () => {
  it.each([
    ['Spring Summit', 'SS'],
    ['  anna maria  lopez ', 'AL'],
    ['Gala', 'GA'],
    ['x', 'X'],
    ['', '?'],
    [null, '?'],
  ])('initials of %j are %s', (name, out) => {
    expect(initials(name)).toBe(out)
  })

  it('stage colours fall back per place', () => {
    expect(boardColor({ id: 1, name: 'a', display_order: 1, color: '#111111', data: { color: '#222222' } })).toBe('#222222')
    expect(boardColor({ id: 1, name: 'a', display_order: 1, color: '#111111' })).toBe('#111111')
    expect(boardColor({ id: 1, name: 'a', display_order: 1 })).toBe('#009688')
    expect(menuColor({ id: 1, name: 'a', display_order: 1 })).toBe('#9E9E9E')
  })

  it('a next page adds only events the column does not show, once each', () => {
    expect(unseen([ev(1, null), ev(2, null)], [ev(2, null), ev(3, null), ev(3, null), ev(4, null)]).map((e) => e.id)).toEqual([3, 4])
  })

  it('a reorder numbers every stage from 1', () => {
    const stages = [
      { id: 'c', name: 'c', display_order: 3 },
      { id: 'a', name: 'a', display_order: 1 },
    ]
    expect(renumbered(stages)).toEqual([
      { id: 'c', display_order: 1 },
      { id: 'a', display_order: 2 },
    ])
  })
})
