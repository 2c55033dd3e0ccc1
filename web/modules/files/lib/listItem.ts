// One entry of the file manager's listing: a folder or a file of the
// workspace or of a cloud drive, with what its row shows worked out once
// (a long folder would otherwise redo it on every frame it scrolls).
import { formatDate } from '@frame/dates/formatDate'
import type { CloudItem, FileRecord, FolderRecord, Id } from '../stores/files'
import { FOLDER_ICON, fileIcon, formatSize } from './fileDisplay'

export interface ListItem {
  id: Id
  type: 'folder' | 'file'
  name: string
  display_name: string
  size?: number | null
  mime_type?: string | null
  updated_at?: string
  created_at?: string
  icon: string
  color: string
  sizeText: string
  dateText: string
}

export function listItem(record: FileRecord | FolderRecord | CloudItem, type: 'folder' | 'file'): ListItem {
  const name = String(record.name ?? '')
  const look = type === 'folder' ? FOLDER_ICON : fileIcon(name)
  const size = (record as FileRecord).size ?? null
  const updated = ((record as FileRecord).updated_at ?? (record as CloudItem).modified_at) as string | undefined
  return {
    id: record.id,
    type,
    name,
    display_name: String((record as FileRecord).display_name ?? record.name ?? ''),
    size,
    mime_type: (record as FileRecord).mime_type ?? null,
    updated_at: updated,
    created_at: (record as FileRecord).created_at,
    icon: look.icon,
    color: look.color,
    sizeText: formatSize(size),
    dateText: formatDate(updated ?? (record as FileRecord).created_at ?? null),
  }
}
