// Files dropped onto the window from the file manager. The host reports the
// drag over the window; every registered callback gets the paths with their
// kinds. Nothing is taken while the screen is locked.
import { onBeforeUnmount, onMounted, ref } from 'vue'
import { isDesktop, onWindowDragDrop, type DragDropEvent, type Unlisten } from '../bridge/native'
import { fileKind, type FileKind } from './fileKinds'

export interface FileDrop {
  paths: string[]
  types: FileKind[]
}

export type FileDropCallback = (drop: FileDrop) => void | Promise<void>

export function useFileDrop(isLocked: () => boolean = () => false) {
  const isDragging = ref(false)
  const callbacks = new Set<FileDropCallback>()
  let stop: Unlisten | null = null
  let unmounted = false

  function handle(event: DragDropEvent): void {
    if (isLocked()) {
      isDragging.value = false
      return
    }
    if (event.type === 'enter' || event.type === 'over') {
      isDragging.value = true
      return
    }
    isDragging.value = false
    if (event.type !== 'drop' || event.paths.length === 0) return
    const drop: FileDrop = { paths: [...event.paths], types: event.paths.map(fileKind) }
    for (const callback of callbacks) {
      try {
        const result = callback(drop)
        if (result instanceof Promise) result.catch((error) => console.error('Drag-drop callback error:', error))
      } catch (error) {
        console.error('Drag-drop callback error:', error)
      }
    }
  }

  onMounted(async () => {
    if (!isDesktop) return
    try {
      const unlisten = await onWindowDragDrop(handle)
      if (unmounted) unlisten()
      else stop = unlisten
    } catch (error) {
      console.error('Failed to initialize drag-drop listener:', error)
    }
  })

  onBeforeUnmount(() => {
    unmounted = true
    stop?.()
    stop = null
  })

  function onFileDrop(callback: FileDropCallback): () => void {
    callbacks.add(callback)
    return () => callbacks.delete(callback)
  }

  return { isDragging, onFileDrop }
}
