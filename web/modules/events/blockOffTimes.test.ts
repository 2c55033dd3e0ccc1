import { describe, expect, it } from 'vitest'
import { QUARTER_HOURS, blockDayLabel, blockPayload, hourAfter, openingForm, toAfterFromChange, toChoices } from './blockOffTimes'

describe('quarter-hour choices', () => {
  it('runs from 00:00 to 23:45 in 96 steps, To only after From', () => {
    expect([QUARTER_HOURS.length, QUARTER_HOURS[0], QUARTER_HOURS[1], QUARTER_HOURS[95]]).toEqual([96, '00:00', '00:15', '23:45'])
    expect(toChoices('23:15')).toEqual(['23:30', '23:45'])
    expect(toChoices('23:45')).toEqual([])
  })

  it.each([
    ['09:00', '10:00'],
    ['23:00', '23:45'],
    ['23:30', '23:45'],
    ['10:07', '10:00'],
  ])('an hour after %s is %s', (from, to) => {
    expect(hourAfter(from)).toBe(to)
  })
})

describe('opening', () => {
  it.each([
    ['a new block on the 23:00 slot', null, '23:00', { allDay: false, from: '23:00', to: '23:45', locationId: 3, note: '' }],
    ['a new block without a slot', null, null, { allDay: false, from: '09:00', to: '10:00', locationId: 3, note: '' }],
    [
      'an existing block',
      { id: 5, all_day: false, starts_at: '2026-03-02T13:15:00', ends_at: '2026-03-02T14:45:00', service_radius_id: 9, title: 'Lunch' },
      '08:00',
      { allDay: false, from: '13:15', to: '14:45', locationId: 9, note: 'Lunch' },
    ],
    [
      'an existing block without times',
      { id: 5, all_day: true, starts_at: '2026-03-02', ends_at: null },
      null,
      { allDay: true, from: '09:00', to: '10:00', locationId: null, note: '' },
    ],
  ])('%s', (_, block, initialTime, form) => {
    expect(openingForm(block, initialTime, 3)).toEqual(form)
  })

  it('a block without an id is a new one', () => {
    expect(openingForm({ starts_at: '2026-03-02T13:15:00' }, '11:00', null).from).toBe('11:00')
  })
})

describe('changing From', () => {
  it.each([
    ['10:30', '10:15', '11:30'],
    ['10:30', '10:30', '11:30'],
    ['10:30', '12:00', '12:00'],
    ['23:30', '23:00', '23:45'],
  ])('From %s with To %s gives To %s', (from, to, next) => {
    expect(toAfterFromChange(from, to)).toBe(next)
  })
})

describe('saving', () => {
  const form = { allDay: false, from: '09:15', to: '10:45', locationId: 4, note: '  Lunch  ' }

  it('sends the day with seconds, the trimmed note and the place', () => {
    expect(blockPayload('2026-03-02', form, null)).toEqual({
      id: null,
      service_radius_id: 4,
      starts_at: '2026-03-02 09:15:00',
      ends_at: '2026-03-02 10:45:00',
      all_day: false,
      title: 'Lunch',
    })
  })

  it('an all-day block runs 00:00:00 to 23:59:00 whatever the times say', () => {
    expect(blockPayload('2026-03-02', { ...form, allDay: true, from: '15:00', to: '14:00', note: ' ' }, 7)).toMatchObject({
      id: 7,
      starts_at: '2026-03-02 00:00:00',
      ends_at: '2026-03-02 23:59:00',
      all_day: true,
      title: null,
    })
  })

  it.each([
    ['10:00', '10:00'],
    ['11:00', '10:45'],
  ])('From %s with To %s is refused', (from, to) => {
    expect(blockPayload('2026-03-02', { ...form, from, to }, null)).toBe('order')
  })
})

describe('the day label', () => {
  it.each([
    ['2026-03-02', 'en-US', 'Monday, March 2, 2026'],
    ['2026-03-02', 'de-DE', 'Montag, 2. März 2026'],
    ['2026-02-30', 'en-US', '2026-02-30'],
    ['soon', 'en-US', 'soon'],
    ['', 'en-US', ''],
  ])('%s in %s is "%s"', (date, locale, label) => {
    expect(blockDayLabel(date, locale)).toBe(label)
  })
})
