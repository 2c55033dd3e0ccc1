// The tasks index: the main list (never drafts), one status list per task,
// the completed count, the templates and the archived list.
import { byKey, countAfter, insertSorted, removeById, sameId } from './sortedIndex'
import type { DisplayEntry, ExplorerIndex, TaskFile, TaskTemplate } from './types'

export type StatusList = 'draft_items' | 'running_items' | 'completed_items' | 'cancelled_items'

export const STATUS_LISTS: readonly StatusList[] = ['draft_items', 'running_items', 'completed_items', 'cancelled_items']

const LIST_OF_STATUS: Record<string, StatusList> = {
  draft: 'draft_items',
  running: 'running_items',
  queued: 'running_items',
  paused: 'running_items',
  completed: 'completed_items',
  failed: 'cancelled_items',
  cancelled: 'cancelled_items',
}

export function statusListOf(status: unknown): StatusList | null {
  return typeof status === 'string' ? (LIST_OF_STATUS[status] ?? null) : null
}

const isDraft = (entry: DisplayEntry | null | undefined) => entry?.status === 'draft'

function statusList(index: ExplorerIndex, name: StatusList): DisplayEntry[] {
  if (!Array.isArray(index[name])) index[name] = []
  return index[name] as DisplayEntry[]
}

/** The task as one of the status lists holds it, with the list. */
function inStatusLists(index: ExplorerIndex, id: unknown): { list: DisplayEntry[]; entry: DisplayEntry } | null {
  for (const name of STATUS_LISTS) {
    const list = index[name]
    if (!Array.isArray(list)) continue
    const entry = (list as DisplayEntry[]).find((t) => sameId(t.id, id))
    if (entry) return { list: list as DisplayEntry[], entry }
  }
  return null
}

function adjustCompleted(index: ExplorerIndex, from: unknown, to: unknown): void {
  if (from === to) return
  const count = Number(index.completed_count) || 0
  if (to === 'completed') index.completed_count = count + 1
  else if (from === 'completed') index.completed_count = Math.max(0, count - 1)
}

/** Keeps a non-paginated count on the non-draft entries it holds. */
function recount(index: ExplorerIndex, change: 'insert' | 'remove' | 'replace'): void {
  index.count = index.paginated ? countAfter(index, change) : index.items.filter((t) => !isDraft(t)).length
}

/** A new task: into its status list, and into the main list unless it is a draft. */
export function insertTask(index: ExplorerIndex, entry: DisplayEntry): void {
  const listName = statusListOf(entry.status)
  if (listName) {
    const list = statusList(index, listName)
    removeById(list, entry.id)
    list.unshift(entry)
  }
  if (entry.status === 'completed') index.completed_count = (Number(index.completed_count) || 0) + 1
  if (isDraft(entry)) {
    console.info('Explorer: Skipping draft task insert (sidebar-only):', entry.id)
    return
  }
  if (index.items.some((t) => sameId(t.id, entry.id))) return updateTask(index, entry)
  insertSorted(index.items, entry, byKey)
  recount(index, 'insert')
}

/** A changed task: moved between status lists when its status changed, re-placed in the main list. */
export function updateTask(index: ExplorerIndex, entry: DisplayEntry): void {
  const mainOld = index.items.find((t) => sameId(t.id, entry.id)) ?? null
  const listed = inStatusLists(index, entry.id)
  const oldStatus = listed?.entry.status ?? mainOld?.status
  if (!mainOld && !listed) return insertTask(index, entry)

  const newList = statusListOf(entry.status)
  if (listed && oldStatus === entry.status) {
    Object.assign(listed.entry, entry)
  } else {
    if (listed) removeById(listed.list, entry.id)
    if (newList) statusList(index, newList).unshift({ ...(listed?.entry ?? {}), ...entry })
    adjustCompleted(index, oldStatus, entry.status)
  }

  if (mainOld) removeById(index.items, entry.id)
  if (isDraft(entry)) {
    if (mainOld) recount(index, 'remove')
    return
  }
  insertSorted(index.items, { ...(mainOld ?? {}), ...entry }, byKey)
  recount(index, mainOld ? 'replace' : 'insert')
}

/** Takes the task out of the main list and every status list. */
export function removeTask(index: ExplorerIndex, id: unknown): void {
  const removed = removeById(index.items, id)
  if (removed && !isDraft(removed)) recount(index, 'remove')
  for (const name of STATUS_LISTS) {
    const list = index[name]
    if (!Array.isArray(list)) continue
    const gone = removeById(list as DisplayEntry[], id)
    if (gone?.status === 'completed') adjustCompleted(index, 'completed', null)
  }
}

function withFile(entry: DisplayEntry, file: TaskFile): void {
  const files = Array.isArray(entry.files) ? entry.files : []
  if (files.some((f) => sameId(f.id, file.id))) return
  entry.files = [...files, file]
  entry.files_count = (Number(entry.files_count) || 0) + 1
}

/** A file the task produced: once per file id, in the main list and the first status list holding the task. */
export function addTaskFile(index: ExplorerIndex, taskId: unknown, file: TaskFile): void {
  const main = index.items.find((t) => sameId(t.id, taskId))
  if (main) withFile(main, file)
  const listed = inStatusLists(index, taskId)
  if (listed && listed.entry !== main) withFile(listed.entry, file)
}

export function templateOf(entry: DisplayEntry): TaskTemplate {
  const name = String(entry.display_name ?? entry.name ?? '')
  return {
    id: entry.id,
    name,
    slug: name.toLowerCase().replace(/\s+/g, '-'),
    updated_at: (entry.updated_at as string | undefined) ?? (entry.created_at as string | undefined) ?? null,
  }
}

/** A template into the sorted template list, replacing one of the same id. */
export function putTemplate(index: ExplorerIndex, entry: DisplayEntry): void {
  const templates = (index.templates ??= [])
  const template = templateOf(entry)
  const at = templates.findIndex((t) => sameId(t.id, template.id))
  if (at >= 0) templates.splice(at, 1)
  const key = template.name.toLowerCase()
  const before = templates.findIndex((t) => t.name.toLowerCase() > key)
  if (before < 0) templates.push(template)
  else templates.splice(before, 0, template)
}

export function removeTemplate(index: ExplorerIndex, id: unknown): void {
  if (!index.templates) return
  const at = index.templates.findIndex((t) => sameId(t.id, id))
  if (at >= 0) index.templates.splice(at, 1)
}

export function addArchivedTask(index: ExplorerIndex, entry: DisplayEntry): void {
  const archived = (index.archivedItems ??= [])
  const at = archived.findIndex((t) => sameId(t.id, entry.id))
  const record = { ...entry, status: 'archived' }
  if (at >= 0) archived.splice(at, 1, record)
  else archived.push(record)
}

/** The archived list under one name, whichever name the server used. */
export function normaliseArchived(index: ExplorerIndex, previous?: ExplorerIndex | null): void {
  const list = index.archived_items ?? index.archivedItems ?? previous?.archivedItems ?? []
  index.archivedItems = Array.isArray(list) ? list : []
  delete index.archived_items
}
