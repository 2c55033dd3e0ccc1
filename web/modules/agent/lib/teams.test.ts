import { describe, expect, it } from 'vitest'
import {
  budgetRing,
  canDeleteColumn,
  formatMeetingText,
  formatTeamMessage,
  formatTokens,
  groupMeetings,
  meetingGroup,
  percentDone,
  wipLimitReached,
} from './teams'

// Local wall-clock times, so the grouping reads the way the user's calendar does.
const local = (y: number, m: number, d: number, h = 10) => new Date(y, m - 1, d, h).toISOString()
const friday = new Date(2026, 11, 18, 15) // Fri 18 Dec 2026
const wednesday = new Date(2026, 11, 16, 15)
const sunday = new Date(2026, 11, 20, 15)

describe('meeting groups', () => {
  it.each([
    ['Saturday seen on a Friday', friday, local(2026, 12, 19), 'tomorrow'],
    ['Saturday seen on a Wednesday', wednesday, local(2026, 12, 19), 'this_week'],
    ['the coming Sunday seen on a Wednesday', wednesday, local(2026, 12, 20), 'next_week'],
    ['the Saturday after seen on a Wednesday', wednesday, local(2026, 12, 26), 'next_week'],
    ['the Sunday after that', wednesday, local(2026, 12, 27), 'later'],
    ['earlier today', wednesday, local(2026, 12, 16, 8), 'today'],
    ['yesterday', wednesday, local(2026, 12, 15), 'past'],
    ['Tuesday seen on a Sunday', sunday, local(2026, 12, 22), 'this_week'],
    ['no time', wednesday, 'soon', 'later'],
  ])('%s', (_name, now, at, group) => {
    expect(meetingGroup({ status: 'scheduled', scheduled_at: at }, now)).toBe(group)
  })

  it('puts a running meeting first whatever its time, and orders past ones newest first', () => {
    const groups = groupMeetings(
      [
        { id: 1, status: 'completed', scheduled_at: local(2026, 12, 10) },
        { id: 2, status: 'in_progress', scheduled_at: local(2026, 12, 1) },
        { id: 3, status: 'completed', scheduled_at: local(2026, 12, 14) },
        { id: 4, status: 'scheduled', scheduled_at: local(2026, 12, 16, 18) },
      ],
      wednesday,
    )
    expect(groups.map(([g, ms]) => [g, ms.map((m) => m.id)])).toEqual([
      ['in_progress', [2]],
      ['today', [4]],
      ['past', [3, 1]],
    ])
  })
})

describe('message formatting', () => {
  it.each([
    ['tags stay text, bold still works', '<b>x</b> **bold**', '&lt;b&gt;x&lt;/b&gt; <strong>bold</strong>'],
    ['a hostile image is only text', '<img src=x onerror="alert(1)">', '&lt;img src=x onerror=&quot;alert(1)&quot;&gt;'],
    ['code', 'run `ls -la` now', 'run <code>ls -la</code> now'],
    [
      'bullets of both kinds in one list',
      'Plan:\n* one\n- **two**\ndone',
      'Plan:<br><ul><li>one</li><li><strong>two</strong></li></ul>done',
    ],
    ['a bold line is not a bullet', '**Note** this', '<strong>Note</strong> this'],
    ['not a string', null, ''],
  ])('%s', (_name, input, html) => {
    expect(formatTeamMessage(input)).toBe(html)
  })

  it('formats meeting text after escaping', () => {
    expect(formatMeetingText('<i>a</i>\n- **Go** [ACTION] ship\n1. first')).toBe(
      '&lt;i&gt;a&lt;/i&gt;<br><span class="meeting-item"><strong>Go</strong> <mark class="meeting-action">[ACTION]</mark> ship</span><br><span class="meeting-item">first</span>',
    )
  })
})

describe('figures', () => {
  it.each([
    [0, 2000, 0, 'primary'],
    [1399, 2000, 69.95, 'primary'],
    [1400, 2000, 70, 'warning'],
    [1800, 2000, 90, 'error'],
    [5000, 2000, 100, 'error'],
    [500, 0, 0, 'primary'],
    [500, null, 0, 'primary'],
  ])('budget ring of %s spent against %s', (spent, budget, percent, color) => {
    const ring = budgetRing(spent, budget)
    expect(ring.percent).toBeCloseTo(percent as number, 5)
    expect(ring.color).toBe(color)
  })

  it.each([
    [999, '999'],
    [1000, '1.0k'],
    [15_360, '15.4k'],
    [999_999, '1000.0k'],
    [1_000_000, '1.0M'],
    [2_450_000, '2.5M'],
    [undefined, '0'],
  ])('%s tokens read %s', (n, text) => {
    expect(formatTokens(n)).toBe(text)
  })

  it('percent done is 0 without cards', () => {
    expect([percentDone(1, 3), percentDone(0, 0), percentDone(2, undefined)]).toEqual([33, 0, 0])
  })
})

describe('columns', () => {
  it.each([
    [4, 3, true],
    [3, 3, false],
    [4, 0, false],
    [9, null, false],
  ])('%s cards against a limit of %s', (count, limit, flagged) => {
    expect(wipLimitReached(count, limit)).toBe(flagged)
  })

  it('never deletes a standard or the only column', () => {
    expect(canDeleteColumn({ name: 'Ideas' }, 3)).toBe(true)
    expect(canDeleteColumn({ name: 'Ideas' }, 1)).toBe(false)
    expect(['To Do', ' in progress', 'REVIEW', 'Done', 'stuck'].map((name) => canDeleteColumn({ name }, 5))).toEqual([
      false,
      false,
      false,
      false,
      false,
    ])
  })
})
