// Keeping an index in order as entries arrive one at a time, and its count
// right: a paginated index holds one page of a larger set, so its count moves
// by one per change; any other index counts what it holds.
import type { DisplayEntry, ExplorerIndex } from './types'

export type EntryOrder = (a: DisplayEntry, b: DisplayEntry) => number

/** The ordering key: `sort_key`, else the lower-cased display name, else empty. */
export function entryKey(entry: DisplayEntry): string {
  if (typeof entry.sort_key === 'string') return entry.sort_key
  return typeof entry.display_name === 'string' ? entry.display_name.toLowerCase() : ''
}

/** Plain text comparison of the keys, as the server sorts. */
export const byKey: EntryOrder = (a, b) => {
  const x = entryKey(a)
  const y = entryKey(b)
  return x < y ? -1 : x > y ? 1 : 0
}

const isFolder = (entry: DisplayEntry) => entry.type === 'folder'

/** Folders before documents, each group by key. */
export const foldersFirst: EntryOrder = (a, b) => {
  if (isFolder(a) !== isFolder(b)) return isFolder(a) ? -1 : 1
  return byKey(a, b)
}

/** Puts the entry before the first one that sorts after it, else at the end. */
export function insertSorted(items: DisplayEntry[], entry: DisplayEntry, order: EntryOrder = byKey): void {
  const at = items.findIndex((other) => order(other, entry) > 0)
  if (at < 0) items.push(entry)
  else items.splice(at, 0, entry)
}

export const sameId = (a: unknown, b: unknown): boolean => String(a) === String(b)

/** Takes the entry with that id out of the list; the entry, or null when none had it. */
export function removeById(items: DisplayEntry[], id: unknown): DisplayEntry | null {
  const at = items.findIndex((entry) => sameId(entry.id, id))
  return at < 0 ? null : items.splice(at, 1)[0]
}

export function emptyIndex(): ExplorerIndex {
  return { items: [], count: 0, paginated: false }
}

export type Change = 'insert' | 'remove' | 'replace'

/** The count after a change; a replacement of a known entry leaves a paginated count as it was. */
export function countAfter(index: ExplorerIndex, change: Change): number {
  if (!index.paginated) return index.items.length
  const count = Number(index.count) || 0
  if (change === 'insert') return count + 1
  if (change === 'remove') return Math.max(0, count - 1)
  return count
}

export interface MergeResult {
  change: Change | null
  entry: DisplayEntry | null
}

/** Inserts an entry in order, counting it. */
export function insertEntry(index: ExplorerIndex, entry: DisplayEntry, order: EntryOrder = byKey): MergeResult {
  insertSorted(index.items, entry, order)
  index.count = countAfter(index, 'insert')
  return { change: 'insert', entry }
}

/** Removes an entry by id; an unknown id changes nothing. */
export function removeEntry(index: ExplorerIndex, id: unknown): MergeResult {
  const removed = removeById(index.items, id)
  if (!removed) return { change: null, entry: null }
  index.count = countAfter(index, 'remove')
  return { change: 'remove', entry: removed }
}

/** Replaces the entry of that id in sort order; an unknown id is inserted. */
export function replaceEntry(index: ExplorerIndex, entry: DisplayEntry, order: EntryOrder = byKey): MergeResult {
  const old = removeById(index.items, entry.id)
  insertSorted(index.items, entry, order)
  index.count = countAfter(index, old ? 'replace' : 'insert')
  return { change: old ? 'replace' : 'insert', entry }
}
