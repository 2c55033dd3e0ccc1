import { describe, expect, it } from 'vitest'
import { i18n, mergeExtensionMessages } from '@core/i18n'
import enUS from '../lang/en-US.json'
import {
  boardColumns,
  budgetOf,
  budgetShare,
  canDeleteColumn,
  cleanErrorMessage,
  columnColor,
  creationDate,
  dueLabel,
  fileSize,
  labelColor,
  stopTitle,
  suggestedBudget,
  toolLabel,
  usageLine,
  widgetCounts,
  withBudget,
} from './taskRules'

// The English catalogue, so each case reads as the user sees it.
mergeExtensionMessages(enUS)
const t = (key: string, values?: Record<string, unknown>) => i18n.global.t(key, values ?? {})

describe('failed task texts', () => {
  it.each([
    ['iteration_limit reached after 40 steps', 'The task reached its maximum number of steps.'],
    ['COST_LIMIT exceeded', 'The task exceeded its budget limit.'],
    ['token_limit', 'The task used all available tokens.'],
    ['Stopped: time_limit', 'The task ran out of time.'],
    ['circuit_breaker tripped', 'The task was stopped after repeated errors.'],
    ['Stopped:   tool_call_refused by_server', 'tool call refused by server'],
    ['Error: bad_gateway', 'bad gateway'],
    ['plain failure', 'plain failure'],
    ['x'.repeat(201), `${'x'.repeat(200)}...`],
    ['y'.repeat(200), 'y'.repeat(200)],
    [null, ''],
  ])('cleans %j', (message, shown) => {
    expect(cleanErrorMessage(message, t)).toBe(shown)
  })

  it.each([
    ['cost_limit', 'Budget limit reached (€3.00)'],
    ['token_limit', 'Token limit reached'],
    ['iteration_limit', 'Maximum steps reached'],
    ['time_limit', 'Time limit exceeded'],
    ['consecutive_failures', 'Stopped due to repeated errors'],
    ['user_cancelled', 'Cancelled'],
    ['something_else', 'Task stopped'],
  ])('titles %s', (reason, title) => {
    expect(stopTitle(reason, '€', 3, t)).toBe(title)
  })

  const usage = { estimated_cost_usd: 1.5, total_tokens: 12345, iterations: 7 }
  it.each([
    ['cost_limit', 'Spent $1.50 • 7 steps • 12,345 tokens'],
    ['token_limit', '12,345 tokens used • 7 steps • $1.50 spent'],
    ['iteration_limit', '7 steps completed • $1.50 spent'],
    ['time_limit', '7 steps • $1.50 spent before timeout'],
    ['consecutive_failures', ''],
  ])('usage line for %s', (reason, line) => {
    expect(usageLine(reason, usage, '$', t)).toBe(line)
  })
})

describe('budget', () => {
  it.each([
    [3, 6],
    [0.5, 1.5],
    [0, 1],
    [10.005, 20.01],
    [undefined, 2],
  ])('suggests for %s: %s', (amount, suggested) => {
    expect(suggestedBudget(amount)).toBe(suggested)
  })

  it('starts from the limits cap, then the budget, then 5; saving keeps other limits', () => {
    expect(budgetOf({ limits: { max_cost_usd: 7 }, budget: { amount_usd: 3 } })).toBe(7)
    expect(budgetOf({ budget: { amount_usd: 3 } })).toBe(3)
    expect(budgetOf({})).toBe(5)
    expect(withBudget({ limits: { max_tokens: 9 }, allowed_extensions: ['x'] }, 4)).toEqual({
      allowed_extensions: ['x'],
      budget: { type: 'fixed', amount_usd: 4 },
      limits: { max_tokens: 9, max_cost_usd: 4 },
    })
  })

  it.each([
    [1, 10, 10, 'primary'],
    [7, 10, 70, '#FFC107'],
    [9, 10, 90, '#F44336'],
    [30, 10, 100, '#F44336'],
    [3, 0, 0, 'primary'],
  ])('spent %s of %s is %s%%', (spent, budget, percent, color) => {
    expect(budgetShare(spent, budget)).toEqual({ percent, color })
  })
})

describe('dates and sizes', () => {
  const now = new Date(2026, 5, 15, 12)
  it('creation date: day-month within a year, month year before', () => {
    expect(creationDate(new Date(2026, 2, 5, 9).toISOString(), now)).toBe('5-Mar')
    expect(creationDate(new Date(2025, 2, 5, 9).toISOString(), now)).toBe('Mar 2025')
    expect(creationDate('not a date', now)).toBe('')
  })

  it.each([
    ['2026-06-15', 'Today', false],
    ['2026-06-16', 'Tomorrow', false],
    ['2026-06-14', 'Yesterday', true],
    ['2026-07-04', 'Jul 4', false],
    ['2026-01-02', 'Jan 2', true],
  ])('due %s is %s', (value, text, past) => {
    expect(dueLabel(value, t, now)).toEqual({ text, past })
  })

  it.each([
    [0, '0 B'],
    [undefined, '0 B'],
    [512, '512 B'],
    [2048, '2.0 KB'],
    [1536 * 1024, '1.5 MB'],
    [3 * 1024 ** 3, '3.0 GB'],
  ])('%s bytes is %s', (bytes, text) => {
    expect(fileSize(bytes)).toBe(text)
  })
})

describe('board', () => {
  it('uses saved columns by order, else the built-in three', () => {
    expect(boardColumns({}).map((c) => c.id)).toEqual(['todo', 'in_progress', 'done'])
    const saved = [
      { id: 'b', name: 'B', order: 2 },
      { id: 'a', name: 'A' },
    ]
    expect(boardColumns({ board_columns: saved }).map((c) => c.id)).toEqual(['a', 'b'])
  })

  it('never deletes a built-in column nor the last one', () => {
    const user = { id: 'u-1', name: 'Review' }
    const done = { id: 'done', name: 'Done' }
    expect(canDeleteColumn(done, [done, user])).toBe(false)
    expect(canDeleteColumn(user, [done, user])).toBe(true)
    expect(canDeleteColumn(user, [user])).toBe(false)
  })

  it('colours columns and labels, unknown ones grey', () => {
    expect(columnColor('blue', 0.06)).toBe('rgba(33, 150, 243, 0.06)')
    expect(columnColor('pink')).toBe('rgb(158, 158, 158)')
    expect(labelColor('Bug')).toBe('#F44336')
    expect(labelColor('misc')).toBe('#9E9E9E')
  })

  it('names tools split at capitals', () => {
    expect(toolLabel('sendDraft')).toBe('Send Draft')
    expect(toolLabel('deleteCalendarEvent')).toBe('Delete Calendar Event')
  })
})

describe('widget counts', () => {
  it('counts an item without status as draft; queued and cancelled in no group', () => {
    const items = [
      {},
      { status: 'draft' },
      { status: 'running' },
      { status: 'queued' },
      { status: 'cancelled' },
      { status: 'failed' },
      { status: 'completed' },
      { status: 'paused' },
    ]
    expect(widgetCounts(items)).toEqual({ draft: 2, running: 1, paused: 1, completed: 1, failed: 1 })
  })
})
