import { describe, expect, it } from 'vitest'
import {
  activityOf,
  boardFigures,
  candidateStagesPayload,
  cardInitials,
  columnFigures,
  emptyColumn,
  finderProgress,
  unseen,
  type Stage,
} from './pipelineRules'

const NOW = Date.parse('2026-03-20T12:00:00Z')
const daysAgo = (n: number) => new Date(NOW - n * 86_400_000).toISOString()

describe('cards', () => {
  it.each([
    [{ display_name: 'Northwind Traders Ltd' }, 'NL'],
    [{ display_name: 'acme' }, 'AC'],
    [{ display_name: ' ', name: 'Solo' }, 'SO'],
    [{ company: 'Blue Sky Air' }, 'BA'],
    [{ display_name: null, name: '', company: null }, '·'],
  ])('%o has the initials %s', (card, expected) => {
    expect(cardInitials(card)).toBe(expected)
  })

  it.each([
    [daysAgo(6), 'recent', 'success', 6],
    [daysAgo(7), 'days', 'warning', 7],
    [daysAgo(13), 'days', 'warning', 13],
    [daysAgo(14), 'overdue', 'error', 14],
    [null, 'none', 'error', null],
    ['not a date', 'none', 'error', null],
  ])('updated %s is %s', (updatedAt, kind, color, days) => {
    expect(activityOf(updatedAt, NOW)).toEqual({ kind, color, days })
  })
})

describe('totals', () => {
  const column = (values: unknown[], total: number) => ({
    ...emptyColumn(),
    page: 1,
    total,
    cards: values.map((value, i) => ({ id: i, value: value as number })),
  })

  it('counts the server total and weighs the loaded values by the probability', () => {
    const lead = columnFigures(column([1000, '2500.5', null, 'x'], 120), 10)
    const won = columnFigures(column([4000], 1), 100)
    expect(lead).toEqual({ count: 120, value: 3500.5, weighted: 350.05 })
    expect(boardFigures([lead, won, columnFigures(undefined, 50)])).toEqual({ count: 121, value: 7500.5, weighted: 4350.05 })
  })

  it('appends a page without the cards already shown', () => {
    expect(unseen([{ id: 1 }, { id: '2' }], [{ id: 2 }, { id: 3 }, { id: 3 }]).map((c) => c.id)).toEqual([3])
  })
})

describe('finder progress', () => {
  it.each([
    [5, 10, 50],
    [1, 3, 33],
    [12, 10, 100],
    [4, 0, 0],
    [4, null, 0],
    [null, 10, 0],
  ])('%s of %s is %i %', (found, target, expected) => {
    expect(finderProgress(found, target)).toBe(expected)
  })
})

describe('candidate stages', () => {
  it('saves each stage in its position with the probability in data', () => {
    const stages: Stage[] = [
      { id: 2, pipeline_id: 1, name: 'Screen', color: '#00BCD4', display_order: 5, data: { hire_probability: 25, note: 'x' } },
      { id: 1, pipeline_id: 1, name: 'Hired', display_order: 1, is_terminal: true, data: null },
    ]
    expect(candidateStagesPayload(stages)).toEqual({
      stages: [
        {
          id: 2,
          name: 'Screen',
          data: { note: 'x', name: 'Screen', color: '#00BCD4', hire_probability: 25 },
          display_order: 0,
          is_terminal: false,
        },
        { id: 1, name: 'Hired', data: { name: 'Hired', color: '#9E9E9E', hire_probability: 0 }, display_order: 1, is_terminal: true },
      ],
    })
  })
})
