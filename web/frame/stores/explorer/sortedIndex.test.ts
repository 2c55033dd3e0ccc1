import { describe, expect, it } from 'vitest'
import { countAfter, entryKey, foldersFirst, insertEntry, insertSorted, removeEntry, replaceEntry } from './sortedIndex'
import type { DisplayEntry, ExplorerIndex } from './types'

const names = (items: DisplayEntry[]) => items.map((e) => e.display_name)
const entry = (id: string, display_name: string, extra: Partial<DisplayEntry> = {}): DisplayEntry => ({ id, display_name, ...extra })

describe('sorted insertion', () => {
  it.each([
    ['in the middle', ['Alpha', 'Charlie'], 'Bravo', ['Alpha', 'Bravo', 'Charlie']],
    ['first', ['Bravo', 'Charlie'], 'Alpha', ['Alpha', 'Bravo', 'Charlie']],
    ['at the end when nothing sorts after it', ['Alpha', 'Bravo'], 'Zulu', ['Alpha', 'Bravo', 'Zulu']],
    ['after equal keys, keeping their order', ['Bravo', 'bravo'], 'BRAVO', ['Bravo', 'bravo', 'BRAVO']],
    ['into an empty list', [], 'Alpha', ['Alpha']],
  ])('puts a new entry %s', (_case, existing, added, expected) => {
    const items = existing.map((n, i) => entry(String(i), n))
    insertSorted(items, entry('new', added))
    expect(names(items)).toEqual(expected)
  })

  it('orders by sort_key over the display name, by plain text comparison', () => {
    const items = [entry('1', 'Émile', { sort_key: 'emile' }), entry('2', 'Zed')]
    insertSorted(items, entry('3', 'anna', { sort_key: 'Anna' }))
    // "A" (65) sorts before "e" (101); plain comparison, not a locale one
    expect(names(items)).toEqual(['anna', 'Émile', 'Zed'])
    expect(entryKey({ id: 1 })).toBe('')
  })

  it('keeps folders before documents', () => {
    const items = [entry('f', 'Policies', { type: 'folder' }), entry('d', 'Handbook', { type: 'document' })]
    insertSorted(items, entry('a', 'Archive', { type: 'folder' }), foldersFirst)
    insertSorted(items, entry('b', 'Agenda', { type: 'document' }), foldersFirst)
    expect(names(items)).toEqual(['Archive', 'Policies', 'Agenda', 'Handbook'])
  })
})

describe('counts', () => {
  const paged = (count: number): ExplorerIndex => ({ items: [entry('1', 'Alpha'), entry('2', 'Bravo')], count, paginated: true })
  const whole = (): ExplorerIndex => ({ items: [entry('1', 'Alpha'), entry('2', 'Bravo')], count: 99 })

  it.each([
    ['a paginated insert adds one', paged(500), (i: ExplorerIndex) => insertEntry(i, entry('3', 'Charlie')), 501],
    ['a paginated update of a known entry keeps the count', paged(500), (i: ExplorerIndex) => replaceEntry(i, entry('1', 'Aardvark')), 500],
    [
      'a paginated update of an unknown id inserts and counts it',
      paged(500),
      (i: ExplorerIndex) => replaceEntry(i, entry('9', 'Yak')),
      501,
    ],
    ['a paginated remove subtracts one', paged(500), (i: ExplorerIndex) => removeEntry(i, '1'), 499],
    ['a paginated remove never goes below zero', paged(0), (i: ExplorerIndex) => removeEntry(i, '1'), 0],
    ['a removal of an unknown id changes nothing', paged(500), (i: ExplorerIndex) => removeEntry(i, 'nope'), 500],
    ['any other index counts what it holds', whole(), (i: ExplorerIndex) => insertEntry(i, entry('3', 'Charlie')), 3],
    ['any other index counts what it holds after a removal', whole(), (i: ExplorerIndex) => removeEntry(i, 2), 1],
  ])('%s', (_case, index, change, expected) => {
    change(index)
    expect(index.count).toBe(expected)
  })

  it('an update moves the entry to its new place, compared by id as text', () => {
    const index: ExplorerIndex = { items: [entry('1', 'Alpha'), entry('2', 'Bravo'), entry('3', 'Charlie')], count: 3 }
    replaceEntry(index, { id: 1, display_name: 'Delta' })
    expect(names(index.items)).toEqual(['Bravo', 'Charlie', 'Delta'])
    expect(countAfter(index, 'replace')).toBe(3)
  })
})
