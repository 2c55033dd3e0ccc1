import { describe, expect, it } from 'vitest'
import { storageBar, storageCost, wholeGigabytes } from './storageRules'

describe('storage bar', () => {
  it.each([
    [
      { percent_used: 32, total_limit_gb: 10 },
      { value: 32, colour: 'success', unlimited: false },
    ],
    [
      { percent_used: 79.9, total_limit_gb: 10 },
      { value: 79.9, colour: 'success', unlimited: false },
    ],
    [
      { percent_used: 80, total_limit_gb: 10 },
      { value: 80, colour: 'warning', unlimited: false },
    ],
    [
      { percent_used: 100, total_limit_gb: 10 },
      { value: 100, colour: 'warning', unlimited: false },
    ],
    [
      { percent_used: 120, total_limit_gb: 10 },
      { value: 100, colour: 'error', unlimited: false },
    ],
    [
      { percent_used: 50, total_limit_gb: null },
      { value: 0, colour: 'success', unlimited: true },
    ],
    [null, { value: 0, colour: 'success', unlimited: true }],
  ])('%j draws %j', (status, bar) => {
    expect(storageBar(status)).toEqual(bar)
  })
})

describe('buying storage', () => {
  it.each([
    ['3', 3],
    [1, 1],
    ['0', null],
    ['1.5', null],
    ['', null],
    ['x', null],
  ])('%j GB is %j', (typed, gb) => {
    expect(wholeGigabytes(typed)).toBe(gb)
  })

  it('costs GB x price in cents / 100 without float drift', () => {
    expect([storageCost(3, 50), storageCost(7, 10), storageCost(1, 1)]).toEqual([1.5, 0.7, 0.01])
  })
})
