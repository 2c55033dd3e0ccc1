// The order of the top-level directories: the user's saved order first, then
// the server's display order.
import type { DirectoryEntry } from './types'

const DEFAULT_DISPLAY_ORDER = 50

const displayOrder = (entry: DirectoryEntry): number | null =>
  typeof entry.display_order === 'number' && Number.isFinite(entry.display_order) ? entry.display_order : null

function rank(entry: DirectoryEntry, saved: string[] | null): [number, number] {
  if (!saved) return [0, displayOrder(entry) ?? DEFAULT_DISPLAY_ORDER]
  const place = saved.indexOf(entry.name)
  if (place >= 0) return [0, place]
  const order = displayOrder(entry)
  return order === null ? [2, 0] : [1, order]
}

/** A sorted copy; entries that rank the same keep their order. */
export function orderStructure(structure: DirectoryEntry[], directoryOrder: string[] | null | undefined): DirectoryEntry[] {
  const saved = Array.isArray(directoryOrder) && directoryOrder.length > 0 ? directoryOrder : null
  return structure
    .map((entry, position) => ({ entry, position, rank: rank(entry, saved) }))
    .sort((a, b) => a.rank[0] - b.rank[0] || a.rank[1] - b.rank[1] || a.position - b.position)
    .map(({ entry }) => entry)
}
