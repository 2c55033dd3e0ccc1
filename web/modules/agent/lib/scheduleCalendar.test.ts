import { describe, expect, it } from 'vitest'
import { monthEntries, type CalendarEntry } from './scheduleCalendar'

const run = (id: string, start: string): CalendarEntry => ({ id, start, title: id, extendedProps: { schedule_id: id.split('@')[0] } })
const summary = (entries: CalendarEntry[]) =>
  entries.map((e) => (e.extendedProps?.more === 1 ? `${e.start} +${e.extendedProps.count}` : `${e.start} ${e.id}`))

describe('the month view entries', () => {
  it.each<[string, CalendarEntry[], number, string[]]>([
    [
      'a quiet day passes as it is',
      [run('a@1', '2026-03-10T09:00:00'), run('b@1', '2026-03-10T08:00:00')],
      3,
      ['2026-03-10T08:00:00 b@1', '2026-03-10T09:00:00 a@1'],
    ],
    [
      'a busy day keeps its earliest runs and counts the rest',
      ['11', '07', '09', '08', '10'].map((h) => run(`h@${h}`, `2026-03-10T${h}:00:00`)),
      3,
      ['2026-03-10T07:00:00 h@07', '2026-03-10T08:00:00 h@08', '2026-03-10T09:00:00 h@09', '2026-03-10 +2'],
    ],
    [
      'each day is counted on its own',
      [run('a@1', '2026-03-10T23:59:00'), run('a@2', '2026-03-11T00:00:00'), run('a@3', '2026-03-11T00:01:00'), run('d@1', '2026-03-12')],
      1,
      ['2026-03-10T23:59:00 a@1', '2026-03-11T00:00:00 a@2', '2026-03-11 +1', '2026-03-12 d@1'],
    ],
    [
      'exactly the limit adds no entry',
      ['1', '2'].map((n) => run(`x@${n}`, `2026-03-10T0${n}:00:00`)),
      2,
      ['2026-03-10T01:00:00 x@1', '2026-03-10T02:00:00 x@2'],
    ],
    [
      'an entry without a readable start is left out',
      [run('a@1', 'soon'), run('b@1', '2026-03-10T09:00:00')],
      3,
      ['2026-03-10T09:00:00 b@1'],
    ],
  ])('%s', (_what, events, perDay, shown) => {
    expect(summary(monthEntries(events, perDay))).toEqual(shown)
  })

  it('keeps what a run names, marks the kept ones first and the extra one as a whole day', () => {
    const entries = monthEntries(
      [run('s@1', '2026-03-10T09:00:00'), { ...run('s@2', '2026-03-10T10:00:00'), id: 7 as unknown as string }],
      1,
    )
    expect(entries).toEqual([
      { id: 's@1', start: '2026-03-10T09:00:00', title: 's@1', extendedProps: { schedule_id: 's', more: 0 } },
      { id: 'more:2026-03-10', start: '2026-03-10', allDay: true, title: '', extendedProps: { more: 1, day: '2026-03-10', count: 1 } },
    ])
  })
})
