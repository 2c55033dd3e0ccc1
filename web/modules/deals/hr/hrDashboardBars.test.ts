import { describe, expect, it } from 'vitest'
import { departmentBars } from './hrDashboardBars'

describe('department bars', () => {
  it.each([
    ['no departments', [], []],
    ['only empty departments', [{ department: 'Sales', count: 0 }], [['Sales', 0, 0]]],
    [
      'scaled to the largest',
      [
        { department: 'Sales', count: 4 },
        { department: 'Ops', count: 1 },
      ],
      [
        ['Sales', 4, 100],
        ['Ops', 1, 25],
      ],
    ],
    [
      'blank and "null" names are unassigned',
      [
        { department: null, count: 2 },
        { department: 'null', count: 2 },
        { department: ' ', count: 1 },
      ],
      [
        ['Unassigned', 2, 100],
        ['Unassigned', 2, 100],
        ['Unassigned', 1, 50],
      ],
    ],
  ])('%s', (_, rows, bars) => {
    expect(departmentBars(rows, 'Unassigned').map((b) => [b.label, b.count, b.percent])).toEqual(bars)
  })
})
