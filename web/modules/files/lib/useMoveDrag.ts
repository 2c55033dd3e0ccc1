// Moving entries of one listing by drag: the entry's id travels as text, and
// its kind under a type of this listing so drags from elsewhere are not
// taken. Folder rows and crumbs are the targets, highlighted while an entry is
// over them, also as the pointer crosses their children. Never onto itself,
// nor into the folder it is already in.
import { ref } from 'vue'
import { logApiError } from '@core/logging/logApiError'
import type { Id } from '../stores/files'

export function useMoveDrag<T extends { id: Id }>(options: {
  dragType: string
  kindOf: (item: T) => string
  currentFolder: () => Id | null
  move: (item: T, folderId: Id | null) => Promise<void>
}) {
  const dragOverTarget = ref<string | null>(null)
  const depth = new Map<string, number>()
  let dragged: T | null = null

  function startDrag(event: DragEvent, item: T) {
    dragged = item
    event.dataTransfer?.setData('text/plain', String(item.id))
    event.dataTransfer?.setData(options.dragType, options.kindOf(item))
    if (event.dataTransfer) event.dataTransfer.effectAllowed = 'move'
  }

  function endDrag() {
    dragged = null
    dragOverTarget.value = null
    depth.clear()
  }

  const carriesEntry = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes(options.dragType)

  function targetEnter(event: DragEvent, key: string) {
    if (!carriesEntry(event)) return
    event.preventDefault()
    depth.set(key, (depth.get(key) ?? 0) + 1)
    dragOverTarget.value = key
  }

  function targetOver(event: DragEvent) {
    if (!carriesEntry(event)) return
    event.preventDefault()
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'move'
  }

  function targetLeave(event: DragEvent, key: string) {
    if (!carriesEntry(event)) return
    const left = (depth.get(key) ?? 1) - 1
    depth.set(key, left)
    if (left <= 0 && dragOverTarget.value === key) dragOverTarget.value = null
  }

  /** `crumb`: the target is a crumb, so the folder the listing shows is no target. */
  async function dropOn(event: DragEvent, folderId: Id | null, crumb: boolean) {
    if (!carriesEntry(event)) return
    event.preventDefault()
    event.stopPropagation()
    const item = dragged
    endDrag()
    if (!item) return
    if (!crumb && String(item.id) === String(folderId)) return
    if (crumb && String(folderId ?? '') === String(options.currentFolder() ?? '')) return
    try {
      await options.move(item, folderId)
    } catch (error) {
      logApiError('Move failed:', error)
    }
  }

  return { dragOverTarget, startDrag, endDrag, targetEnter, targetOver, targetLeave, dropOn }
}
