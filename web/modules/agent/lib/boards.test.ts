import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  activityText,
  checklistProgress,
  columnCards,
  dueLabel,
  fileSize,
  linkTab,
  normaliseBoard,
  type Board,
  type BoardCardRecord,
} from './boards'
import { relativeTime, useTrailingTimer } from './teamView'

// texts as "key{values}", so a test sees which text and which values
const t = (key: string, values?: Record<string, unknown>) =>
  values ? `${key.replace('ext_agent_teams.', '')}${JSON.stringify(values)}` : key.replace('ext_agent_teams.', '')
const d = (value: Date) => `d:${value.getMonth() + 1}/${value.getDate()}`

const card = (id: number, column_id: string, display_order: number, fields: Partial<BoardCardRecord> = {}): BoardCardRecord => ({
  id,
  board_id: 1,
  column_id,
  display_order,
  title: `c${id}`,
  ...fields,
})

describe('board records', () => {
  it('orders columns and cards, and "assigned to me" keeps only the user’s own', () => {
    const board = normaliseBoard({
      id: 1,
      name: 'b',
      is_active: true,
      data: {
        columns: [
          { id: 'b', name: 'B', order: 2 },
          { id: 'a', name: 'A', order: 1 },
        ],
      },
      cards: [
        card(1, 'a', 2),
        card(2, 'a', 0, { assigned_to_human: true, assigned_member_id: 'user:12' }),
        card(3, 'a', 1, { assigned_member_id: 'user:12' }),
        card(4, 'b', 0),
      ],
    } as unknown as Board)
    expect(board.columns.map((c) => c.id)).toEqual(['a', 'b'])
    expect(columnCards(board, 'a').map((c) => c.id)).toEqual([2, 3, 1])
    // a card merely naming the user without being a human assignment is not theirs
    expect(columnCards(board, 'a', 'user:12').map((c) => c.id)).toEqual([2])
  })

  it('counts checklist progress over all cards', () => {
    const cards = [
      card(1, 'a', 0, {
        checklist: [
          { id: 'x', text: 'x', done: true },
          { id: 'y', text: 'y', done: false },
        ],
      }),
      card(2, 'a', 1, { checklist: [{ id: 'z', text: 'z', done: true }] }),
      card(3, 'a', 2),
    ]
    expect(checklistProgress(cards)).toEqual({ done: 2, total: 3, percent: 67 })
    expect(checklistProgress([])).toEqual({ done: 0, total: 0, percent: 0 })
  })
})

describe('due dates', () => {
  const now = new Date(2026, 11, 16, 12)
  it.each([
    [new Date(2026, 11, 16, 18), 'today', false],
    [new Date(2026, 11, 17, 9), 'tomorrow', false],
    [new Date(2026, 11, 15, 18), 'yesterday', true],
    [new Date(2026, 11, 24, 9), 'd:12/24', false],
    [new Date(2026, 11, 1, 9), 'd:12/1', true],
  ])('%s reads %s', (due, text, overdue) => {
    expect(dueLabel(due.toISOString(), now, t, d)).toEqual({ text, overdue })
  })
  it('reads a date without a time as that local day', () => {
    expect(dueLabel('2026-12-16', now, t, d)).toEqual({ text: 'today', overdue: false })
    expect(dueLabel('2026-12-15', now, t, d)).toEqual({ text: 'yesterday', overdue: true })
  })
  it('has no label without a date', () => {
    expect([dueLabel(null, now, t, d), dueLabel('not a date', now, t, d)]).toEqual([null, null])
  })
})

describe('card activity', () => {
  it.each([
    [{ action: 'card_moved', member_name: 'Cody', to_column: 'Done' }, 'activity.moved{"name":"Cody","column":"Done"}'],
    [{ action: 'card_moved' }, 'activity.moved{"name":"agent","column":"activity.column"}'],
    [{ action: 'card_reassigned', member_name: 'Nova' }, 'activity.reassigned{"name":"Nova","member":"activity.anotherMember"}'],
    [
      { action: 'checklist_item_completed', member_name: 'Cody', item_text: 'Outline' },
      'activity.itemCompleted{"name":"Cody","item":"Outline"}',
    ],
    [{ action: 'entity_auto_linked' }, 'activity.autoLinked{"type":"activity.entity"}'],
    [{ action: 'auto_moved_to_review' }, 'activity.autoReview'],
    [{ action: 'something_new', text: 'Did a thing' }, 'Did a thing'],
    [{ action: 'something_new', member_name: 'Cody' }, 'Cody: something_new'],
    [{}, 'agent: activity'],
  ])('%j', (activity, text) => {
    expect(activityText(activity, t)).toBe(text)
  })
})

describe('files and links', () => {
  it.each([
    [512, '512 B'],
    [1536, '1.5 KB'],
    [5 * 1024 * 1024 + 100_000, '5.1 MB'],
    [undefined, '0 B'],
  ])('%s bytes read %s', (bytes, text) => {
    expect(fileSize(bytes)).toBe(text)
  })

  it('opens only the record kinds it knows, the output view a few more as documents', () => {
    expect(['contact', 'calendar_event', 'deal', 'invoice', 'weird'].map((k) => linkTab(k))).toEqual([
      'contact',
      'calendar',
      'deal',
      null,
      null,
    ])
    expect(['invoice', 'note', 'weird'].map((k) => linkTab(k, true))).toEqual(['document', 'document', null])
  })
})

describe('timing', () => {
  afterEach(() => vi.useRealTimers())

  it('runs once, the set time after the last request', () => {
    vi.useFakeTimers()
    const run = vi.fn()
    const timer = useTrailingTimer(500)
    timer.schedule(run)
    vi.advanceTimersByTime(400)
    timer.schedule(run)
    vi.advanceTimersByTime(400)
    timer.schedule(run)
    vi.advanceTimersByTime(499)
    expect(run).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(run).toHaveBeenCalledTimes(1)
    timer.schedule(run)
    timer.cancel()
    vi.advanceTimersByTime(1000)
    expect(run).toHaveBeenCalledTimes(1)
  })

  it.each([
    [30_000, 'justNow'],
    [5 * 60_000, 'minutesAgo{"n":5}'],
    [3 * 3600_000, 'hoursAgo{"n":3}'],
    [50 * 3600_000, 'daysAgo{"n":2}'],
  ])('%s ms ago reads %s', (ago, text) => {
    const now = Date.UTC(2026, 11, 16, 12)
    expect(relativeTime(new Date(now - ago).toISOString(), t, now)).toBe(text)
  })
})
