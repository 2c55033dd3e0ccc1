import { describe, expect, it } from 'vitest'
import { categoryRows, money, parseTargets, spendSeries, utilisation, type Budget } from './budgetRules'

const budget = (over: Partial<Budget> = {}): Budget => ({
  budget: 10000,
  supplier_costs: 6000,
  travel_costs: 1800,
  attendee_allowances: 400,
  total_costs: 8200,
  remaining: 1800,
  by_category: {},
  by_traveller: [],
  by_budget_code: [],
  ...over,
})

describe('budget', () => {
  it.each([
    [8000, { pct: 80, bar: 80, tone: 'ok' }],
    [8100, { pct: 81, bar: 81, tone: 'warn' }],
    [10000, { pct: 100, bar: 100, tone: 'warn' }],
    [12500, { pct: 125, bar: 100, tone: 'over' }],
  ])('committed %d of 10000', (total, expected) => {
    expect(utilisation(budget({ total_costs: total }))).toEqual(expected)
  })

  it('has no utilisation without a budget', () => {
    expect(utilisation(budget({ budget: null }))).toBeNull()
    expect(utilisation(budget({ budget: 0 }))).toBeNull()
  })

  it('shows categories with spending or a target, against the target when there is one', () => {
    const rows = categoryRows(
      budget({
        by_category: {
          travel: { spent: 1800, allocated: 1500, over: true, pct_of_spend: 22 },
          food: { spent: 0, allocated: null, over: false, pct_of_spend: 0 },
          accommodation: { spent: 0, allocated: 2000, over: false, pct_of_spend: 0 },
          other: { spent: 6400, allocated: null, over: false, pct_of_spend: 78 },
        },
      }),
    )
    expect(rows).toEqual([
      { key: 'travel', spent: 1800, target: 1500, bar: 100, over: true },
      { key: 'accommodation', spent: 0, target: 2000, bar: 0, over: false },
      { key: 'other', spent: 6400, target: null, bar: 78, over: false },
    ])
  })

  it('takes only numeric targets', () => {
    expect(parseTargets({ travel: ' 1500 ', food: '', accommodation: 'lots', other: '0' })).toEqual({ travel: 1500, other: 0 })
  })

  it('never draws a negative remainder', () => {
    expect(spendSeries(budget({ remaining: -300 }))).toEqual([6000, 1800, 400, 0])
  })

  it('shows the code and number for a currency the formatter refuses', () => {
    expect(money(12.5, 'EUR', 'en-GB')).toBe('€12.50')
    expect(money(12.5, 'NOT A CODE', 'en-GB')).toBe('NOT A CODE 12.5')
  })
})
