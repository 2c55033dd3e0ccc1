import { describe, expect, it } from 'vitest'
import {
  attendeeBody,
  attendeeFromRecipient,
  buildGridEvents,
  buildRecurrence,
  dtstartLine,
  initials,
  joinService,
  readRecurrence,
  recurrenceLine,
  syncText,
  textColorFor,
  type RepeatChoice,
} from './calendarRules'

const choice = (repeat: RepeatChoice['repeat'], end: RepeatChoice['end'] = 'never', extra: Partial<RepeatChoice> = {}): RepeatChoice => ({
  repeat,
  end,
  until: null,
  count: 10,
  ...extra,
})

describe('recurrence rules', () => {
  it.each([
    ['Does not repeat', choice('none'), null],
    ['Daily', choice('daily'), 'RRULE:FREQ=DAILY'],
    ['Weekly', choice('weekly'), 'RRULE:FREQ=WEEKLY'],
    [
      'Every 2 weeks until a date',
      choice('biweekly', 'on', { until: '2025-06-30' }),
      'RRULE:FREQ=WEEKLY;INTERVAL=2;UNTIL=20250630T235959Z',
    ],
    ['Monthly after 12', choice('monthly', 'after', { count: 12 }), 'RRULE:FREQ=MONTHLY;COUNT=12'],
    ['Yearly, never ending', choice('yearly', 'never', { count: 3 }), 'RRULE:FREQ=YEARLY'],
    ['an end on a date without a date', choice('daily', 'on'), 'RRULE:FREQ=DAILY'],
  ])('%s is written as the stored rule', (_case, given, rule) => {
    expect(buildRecurrence(given)).toBe(rule)
  })

  it.each([0, 1000, 2.5, -3])('a COUNT of %s is refused', (count) => {
    expect(() => buildRecurrence(choice('daily', 'after', { count }))).toThrow(RangeError)
  })

  it.each([
    ['a missing frequency is daily', 'RRULE:COUNT=2', choice('daily', 'after', { count: 2 })],
    ['INTERVAL=2 weekly is every two weeks', 'RRULE:FREQ=WEEKLY;INTERVAL=2', choice('biweekly')],
    ['INTERVAL=3 weekly is plain weekly', 'RRULE:FREQ=WEEKLY;INTERVAL=3', choice('weekly')],
    ['UNTIL gives its date part', 'RRULE:FREQ=DAILY;UNTIL=20251231T235959Z', choice('daily', 'on', { until: '2025-12-31' })],
    ['UNTIL wins over COUNT', 'RRULE:FREQ=DAILY;COUNT=4;UNTIL=20251231', choice('daily', 'on', { until: '2025-12-31' })],
    ['COUNT alone', 'RRULE:FREQ=MONTHLY;COUNT=7', choice('monthly', 'after', { count: 7 })],
    ['neither is never', 'RRULE:FREQ=YEARLY;BYMONTH=3', choice('yearly')],
    ['no rule does not repeat', null, choice('none')],
  ])('%s', (_case, rule, read) => {
    expect(readRecurrence(rule)).toEqual(read)
  })

  it('an INTERVAL=3 rule edited and saved again is written as Weekly', () => {
    expect(buildRecurrence(readRecurrence('RRULE:FREQ=WEEKLY;INTERVAL=3;COUNT=5'))).toBe('RRULE:FREQ=WEEKLY;COUNT=5')
  })

  const words = {
    repeat: { daily: 'Daily', weekly: 'Weekly', biweekly: 'Every 2 weeks', monthly: 'Monthly', yearly: 'Yearly' },
    until: (d: string) => `until ${d}`,
    count: (n: number) => `${n}×`,
  }
  it.each([
    ['RRULE:FREQ=WEEKLY;INTERVAL=2;UNTIL=20250630T235959Z', 'Every 2 weeks · until 2025-06-30'],
    ['RRULE:FREQ=WEEKLY;INTERVAL=3', 'Weekly'],
    ['RRULE:FREQ=DAILY;COUNT=5', 'Daily · 5×'],
    ['RRULE:FREQ=HOURLY', ''],
    [null, ''],
  ])('%s is shown as "%s"', (rule, line) => {
    expect(recurrenceLine(rule, words)).toBe(line)
  })
})

describe('the start line of a recurring event', () => {
  it.each([
    ['a UTC time', '2025-03-05T10:00:00Z', false, 'DTSTART:20250305T100000Z'],
    ['fractional seconds and Z', '2025-03-05T10:00:00.000000Z', false, 'DTSTART:20250305T100000Z'],
    ['an offset east of UTC', '2025-03-05T10:00:00+01:00', false, 'DTSTART:20250305T090000Z'],
    ['an offset west of UTC', '2025-03-05T10:00:00-05:00', false, 'DTSTART:20250305T150000Z'],
    ['an all-day start, as its date in the zone', '2025-03-04T23:00:00Z', true, 'DTSTART;VALUE=DATE:20250305'],
  ])('%s', (_case, start, allDay, line) => {
    expect(dtstartLine(start, allDay, 'Europe/Berlin')).toBe(line)
  })
})

describe('colours', () => {
  it.each([
    ['#ffffff', '#1a1a1a'],
    ['#F6BF26', '#1a1a1a'],
    ['#fff', '#1a1a1a'],
    ['#4285F4', '#ffffff'],
    ['#000', '#ffffff'],
    ['#0B8043', '#ffffff'],
    ['#abc', '#1a1a1a'],
    ['#12', '#fff'],
    ['', '#fff'],
    [null, '#fff'],
  ])('%s takes text %s', (colour, text) => {
    expect(textColorFor(colour)).toBe(text)
  })

  const calendars = [
    { id: 'a', name: 'A', color: '#F6BF26' },
    { id: 7, name: 'B', color: '#0B8043' },
  ]
  it('draws only visible calendars, in event, calendar or default colour; a declined event grey; a recurring one as a fixed rule', () => {
    const events = [
      { id: 1, title: '', calendar_id: 'a', start_at: '2025-03-01T09:00:00Z', end_at: '2025-03-01T10:00:00Z' },
      { id: 2, title: 'Own', calendar_id: 7, color: '#000000', start_at: '2025-03-02T09:00:00Z' },
      { id: 3, title: 'No', calendar_id: '7', start_at: '2025-03-03T09:00:00Z', attendees: [{ user_id: '12', status: 'declined' }] },
      {
        id: 4,
        title: 'Sync',
        calendar_id: 'a',
        start_at: '2025-03-04T09:00:00.000000Z',
        end_at: '2025-03-04T10:30:20Z',
        recurrence: 'RRULE:FREQ=WEEKLY;COUNT=4',
      },
      { id: 5, title: 'Hidden', calendar_id: 'gone', start_at: '2025-03-05T09:00:00Z' },
    ]
    const grid = buildGridEvents(events, calendars, new Set(['a', '7']), 12, 'Untitled', 'UTC')
    expect(grid.map((g) => [g.id, g.title, g.backgroundColor, g.textColor, g.editable])).toEqual([
      ['1', 'Untitled', '#F6BF26', '#1a1a1a', true],
      ['2', 'Own', '#000000', '#ffffff', true],
      ['3', 'No', '#e0e0e0', '#9e9e9e', true],
      ['4', 'Sync', '#F6BF26', '#1a1a1a', false],
    ])
    expect(grid[2]).toMatchObject({ borderColor: '#bdbdbd', classNames: ['fc-event--declined'] })
    expect(grid[3]).toMatchObject({ rrule: 'DTSTART:20250304T090000Z\nRRULE:FREQ=WEEKLY;COUNT=4', duration: { hours: 1, minutes: 30 } })
    expect(grid[3].start).toBeUndefined()
    expect(buildGridEvents(events, calendars, new Set(['gone']), 12, 'Untitled', 'UTC')[0].backgroundColor).toBe('#4285F4')
  })
})

describe('words', () => {
  const words = {
    justNow: 'Just synced',
    minutes: (n: number) => `${n} min ago`,
    hours: (n: number) => `${n} hr ago`,
    days: (n: number) => `${n} d ago`,
    on: (d: string) => `Synced ${d}`,
  }
  const now = Date.parse('2025-03-20T12:00:00Z')
  it.each([
    ['2025-03-20T11:59:30Z', 'Just synced'],
    ['2025-03-20T11:01:00Z', '59 min ago'],
    ['2025-03-20T11:00:00Z', '1 hr ago'],
    ['2025-03-19T12:00:01Z', '23 hr ago'],
    ['2025-03-19T12:00:00Z', '1 d ago'],
    ['2025-03-06T12:00:01Z', '13 d ago'],
    ['2025-03-06T12:00:00Z', 'Synced 2025-03-06'],
  ])('synced at %s reads "%s"', (at, text) => {
    expect(syncText(at, words, now, (d) => d.toISOString().slice(0, 10))).toBe(text)
  })

  it.each([
    ['https://acme.zoom.us/j/1', 'zoom'],
    ['https://zoomgov.com/j/1', 'zoom'],
    ['https://teams.microsoft.com/l/meetup-join/x', 'teams'],
    ['https://teams.live.com/meet/1', 'teams'],
    ['https://meet.google.com/abc-defg-hij', 'meet'],
    ['https://acme.webex.com/meet/x', 'webex'],
    ['https://zoom.us.evil.test/j/1', 'other'],
    ['http://acme.zoom.us/j/1', null],
    ['javascript:alert(1)', null],
    ['not a link', null],
  ])('the link %s is offered as %s', (link, service) => {
    expect(joinService(link)).toBe(service)
  })

  it.each([
    ['Grace Owner', 'GO'],
    ['ada', 'A'],
    ['Mary Ann Smith', 'MA'],
    ['', '?'],
    [null, '?'],
  ])('%s has the initials %s', (name, letters) => {
    expect(initials(name)).toBe(letters)
  })

  it('turns a search result or a typed text into what a save sends', () => {
    const contact = attendeeFromRecipient({
      id: 'contact-2',
      user_id: 99,
      contact_id: '2',
      type: 'contact',
      display_name: 'Brightwater Ltd',
      email: 'hello@brightwater.test',
    })
    expect(contact).toMatchObject({
      user_id: null,
      contact_id: '2',
      display: 'Brightwater Ltd (hello@brightwater.test)',
      key: 'hello@brightwater.test',
    })
    expect(attendeeFromRecipient({ id: 'u-1', user_id: 1, type: 'user' })).toMatchObject({ display: '', key: 'u-1' })
    expect(attendeeBody(contact)).toEqual({
      user_id: null,
      contact_id: '2',
      email: 'hello@brightwater.test',
      name: 'Brightwater Ltd',
      status: 'pending',
    })
    expect(attendeeBody('guest@outside.test')).toEqual({ email: 'guest@outside.test', name: 'guest@outside.test', status: 'pending' })
  })
})
