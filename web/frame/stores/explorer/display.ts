// Names and icons of explorer items.
import type { ExplorerItem } from './types'

const ICON_BY_EXTENSION: Record<string, string> = {
  md: 'mdi-file-document',
  pdf: 'mdi-file-pdf-box',
  doc: 'mdi-file-word',
  docx: 'mdi-file-word',
  xls: 'mdi-file-excel',
  xlsx: 'mdi-file-excel',
  png: 'mdi-file-image',
  jpg: 'mdi-file-image',
  jpeg: 'mdi-file-image',
  gif: 'mdi-file-image',
}

const extensionOf = (item: ExplorerItem): string =>
  (typeof item.extension === 'string' ? item.extension : (item.name?.split('.').pop() ?? '')).toLowerCase()

export function displayNameOf(item: ExplorerItem): string {
  if (typeof item.display_name === 'string' && item.display_name !== '') return item.display_name
  if (item.type !== 'directory' && extensionOf(item) === 'md' && item.name?.endsWith('.md')) return item.name.slice(0, -3)
  return item.name ?? ''
}

/** A directory's icon, the item icon of the directory it sits in, else one by file extension. */
export function itemIconOf(item: ExplorerItem, directoryItemIcon: string | null): string {
  if (item.type === 'directory') return typeof item.icon === 'string' && item.icon ? item.icon : 'mdi-folder'
  if (directoryItemIcon) return directoryItemIcon
  return ICON_BY_EXTENSION[extensionOf(item)] ?? 'mdi-file'
}
