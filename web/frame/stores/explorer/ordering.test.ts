import { describe, expect, it } from 'vitest'
import { orderStructure } from './ordering'

const structure = [
  { name: 'contacts', display_order: 10 },
  { name: 'inbox', display_order: 20 },
  { name: 'custom' },
  { name: 'tasks', display_order: 40 },
  { name: 'files', display_order: 60 },
  { name: 'late', display_order: 5 },
]

const order = (saved?: string[] | null) => orderStructure(structure, saved).map((d) => d.name)

describe('top-level order', () => {
  it.each([
    ['the display order, 50 when absent', undefined, ['late', 'contacts', 'inbox', 'tasks', 'custom', 'files']],
    ['an empty saved order as none', [], ['late', 'contacts', 'inbox', 'tasks', 'custom', 'files']],
    [
      'the saved order first, then the rest by display order, then those without one',
      ['tasks', 'contacts'],
      ['tasks', 'contacts', 'late', 'inbox', 'files', 'custom'],
    ],
    ['saved names the workspace no longer has are skipped', ['gone', 'files'], ['files', 'late', 'contacts', 'inbox', 'tasks', 'custom']],
  ])('follows %s', (_case, saved, expected) => {
    expect(order(saved)).toEqual(expected)
  })

  it('is stable for equal ranks and leaves the structure as it was', () => {
    const ties = [{ name: 'b' }, { name: 'a' }, { name: 'c', display_order: 50 }]
    expect(orderStructure(ties, null).map((d) => d.name)).toEqual(['b', 'a', 'c'])
    expect(ties.map((d) => d.name)).toEqual(['b', 'a', 'c'])
  })
})
