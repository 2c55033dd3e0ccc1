// The workspace's files as the explorer hears them change: the files store
// keeps the lists the tree's top level is built from, and the folders whose
// listing changed are named so the tree reloads those it has opened. A move
// changes two listings, the one it left and the one it entered.
import type { FileEvent, FileRecord, FolderRecord, Id } from '../../../modules/files/stores/files'
import { sameId } from './sortedIndex'

export type FileChange = 'created' | 'updated' | 'deleted'

/** What this needs of the files store. */
export interface FileLists {
  folders: FolderRecord[]
  files: FileRecord[]
  handleFileCreated(event: FileEvent): void
  handleFileUpdated(event: FileEvent): void
  handleFileDeleted(event: FileEvent): void
}

type Entry = (FileRecord | FolderRecord) & { type?: string }

const parentOf = (entry: Entry, isFolder: boolean): Id | null =>
  ((isFolder ? (entry as FolderRecord).parent_id : (entry as FileRecord).folder_id) ?? null) as Id | null

/** Applies the event to the store; answers the folders (null: the top level) whose listing changed. */
export function applyFileEvent(change: FileChange, payload: FileEvent, lists: FileLists): (Id | null)[] {
  const entry = payload?.display_entry as Entry | undefined
  const id = change === 'deleted' ? payload?.id : entry?.id
  if (id === undefined || id === null) return []
  const knownFolder = lists.folders.find((f) => sameId(f.id, id))
  const known = knownFolder ?? lists.files.find((f) => sameId(f.id, id))
  const touched: (Id | null)[] = []
  if (known) touched.push(parentOf(known, knownFolder !== undefined))
  if (entry && change !== 'deleted') touched.push(parentOf(entry, entry.type === 'folder'))

  if (change === 'created') lists.handleFileCreated(payload)
  else if (change === 'updated') lists.handleFileUpdated(payload)
  else lists.handleFileDeleted(payload)
  return touched.filter((at, i) => touched.findIndex((other) => sameId(other, at)) === i)
}
