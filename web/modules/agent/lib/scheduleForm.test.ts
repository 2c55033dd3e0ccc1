import { describe, expect, it } from 'vitest'
import {
  budgetError,
  buildSchedulePayload,
  endDateError,
  formFromSchedule,
  newScheduleForm,
  setFrequency,
  splitStored,
  twelveHour,
  type Schedule,
} from './scheduleForm'

const schedule = (spec: Partial<Schedule['schedule']>, extra: Partial<Schedule> = {}): Schedule => ({
  id: 1,
  name: 'Digest',
  enabled: true,
  template_task_id: 'tpl-s1',
  schedule: { frequency: 'daily', start_at: '2026-03-10T23:30:00', timezone: 'Asia/Tokyo', ...spec },
  ...extra,
})

describe('the form in the schedule time zone', () => {
  it.each([
    // instant, zone, date and time the new form starts at
    ['2026-03-10T14:45:00Z', 'Asia/Tokyo', '2026-03-10', '23:45'],
    ['2026-03-10T15:05:00Z', 'Asia/Tokyo', '2026-03-11', '00:05'],
    ['2026-03-11T03:30:00Z', 'America/Los_Angeles', '2026-03-10', '20:30'],
    ['2026-07-01T23:30:00Z', 'Europe/London', '2026-07-02', '00:30'],
    ['2026-01-01T00:10:00Z', 'UTC', '2026-01-01', '00:10'],
  ])('a new schedule at %s in %s starts on %s at %s', (instant, zone, date, time) => {
    const form = newScheduleForm(new Date(instant), null, zone)
    expect([form.startDate, form.startTime, form.timezone]).toEqual([date, time, zone])
    expect(buildSchedulePayload(form).schedule).toMatchObject({ start_at: `${date}T${time}:00`, timezone: zone })
  })

  it('saving an unchanged schedule sends back the same wall-clock times, whatever zone the page runs in', () => {
    const s = schedule({
      start_at: '2026-03-10T23:30:00',
      end_at: '2026-06-30T00:15:00',
      excluded_days: [6, 0],
      time_windows: [{ start: '09:00', end: '17:00' }],
    })
    const payload = buildSchedulePayload(formFromSchedule(s, new Date('2026-03-01T00:00:00Z')))
    expect(payload.schedule).toEqual({
      frequency: 'daily',
      interval: 1,
      start_at: '2026-03-10T23:30:00',
      end_at: '2026-06-30T00:15:00',
      excluded_days: [0, 6],
      time_windows: [{ start: '09:00', end: '17:00' }],
      timezone: 'Asia/Tokyo',
    })
  })

  it.each([
    ['2026-03-10T23:30:00', 'Asia/Tokyo', { date: '2026-03-10', time: '23:30' }],
    ['2026-03-10T23:30', 'Asia/Tokyo', { date: '2026-03-10', time: '23:30' }],
    // an instant is read on the zone's clocks
    ['2026-03-10T14:30:00Z', 'Asia/Tokyo', { date: '2026-03-10', time: '23:30' }],
    ['2026-03-10T23:30:00+00:00', 'Asia/Tokyo', { date: '2026-03-11', time: '08:30' }],
    ['not a time', 'UTC', null],
    [null, 'UTC', null],
  ])('the stored %s in %s reads as %j', (text, zone, expected) => {
    expect(splitStored(text, zone)).toEqual(expected)
  })

  it('editing takes the defaults for what the schedule leaves out', () => {
    const form = formFromSchedule(
      { id: 2, name: 'x', enabled: true, schedule: { start_at: '2026-01-02T08:00:00' } as Schedule['schedule'] },
      new Date(),
    )
    expect(form).toMatchObject({ frequency: 'daily', budget: 2, endDate: null, endTime: '23:59', interval: 1 })
  })
})

describe('frequency', () => {
  it('"once" clears what repeats: interval, end, excluded days and windows', () => {
    const form = newScheduleForm(new Date('2026-03-10T10:00:00Z'), 'tpl-s1', 'UTC')
    Object.assign(form, {
      interval: 3,
      endDate: '2026-04-01',
      endTime: '08:00',
      excludedDays: [0, 6],
      timeWindows: [{ start: '09:00', end: '17:00' }],
    })
    setFrequency(form, 'once')
    expect(form).toMatchObject({ frequency: 'once', interval: 1, endDate: null, endTime: '23:59', excludedDays: [], timeWindows: [] })
    expect(buildSchedulePayload(form).schedule).toMatchObject({ end_at: null, excluded_days: [], time_windows: [] })
  })

  it('weekly and coarser drop excluded days but keep windows', () => {
    const form = newScheduleForm(new Date(), null, 'UTC')
    Object.assign(form, { excludedDays: [1], timeWindows: [{ start: '09:00', end: '17:00' }] })
    setFrequency(form, 'weekly')
    expect([form.excludedDays, form.timeWindows.length]).toEqual([[], 1])
  })
})

describe('limits', () => {
  it.each([
    [null, 'scheduledTasks.budgetRequired'],
    ['', 'scheduledTasks.budgetRequired'],
    ['abc', 'scheduledTasks.budgetRequired'],
    [0, 'scheduledTasks.budgetMin'],
    [0.009, 'scheduledTasks.budgetMin'],
    [-1, 'scheduledTasks.budgetMin'],
    [0.01, null],
    ['0.01', null],
    [100, null],
    [100.01, 'scheduledTasks.budgetMax'],
    [150, 'scheduledTasks.budgetMax'],
  ])('a budget of %j gives %s', (value, key) => {
    expect(budgetError(value)).toBe(key)
  })

  it.each([
    [null, null],
    ['2027-03-10', null],
    ['2027-03-11', 'scheduledTasks.endDateTooFar'],
  ])('an end date of %s from 2026-03-10 in the zone gives %s', (end, key) => {
    // 20:00 UTC is already the 11th in Tokyo, so the limit there is a day later
    expect(endDateError(end, new Date('2026-03-10T12:00:00Z'), 'UTC')).toBe(key)
    expect(endDateError('2027-03-11', new Date('2026-03-10T20:00:00Z'), 'Asia/Tokyo')).toBeNull()
  })

  it.each([
    ['00:00', '12:00 AM'],
    ['09:05', '9:05 AM'],
    ['12:30', '12:30 PM'],
    ['23:59', '11:59 PM'],
  ])('%s shows as %s', (time, shown) => expect(twelveHour(time)).toBe(shown))
})
