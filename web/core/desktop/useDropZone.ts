// One drop zone for files from the desktop, the same for every upload area.
// A browser hands the page HTML5 drops with File objects; the desktop window
// takes drags that start outside the page itself and reports them as
// `window:drag-*` events with paths and the pointer's position, so the zone
// hit-tests that position against its element and reads each dropped path
// from the host, which serves only the files of the last native drop.
import { onBeforeUnmount, onMounted, ref, type Ref } from 'vue'
import { isDesktop, onWindowDragDrop, type DragDropEvent, type DragPosition, type Unlisten } from '../bridge/native'

export const FOLDER_REFUSED = 'folder'

export interface DropZoneOptions {
  /** Receives the dropped files, in drop order. */
  onFiles: (files: File[]) => void | Promise<void>
  /** Told once per drop that held a folder (its files are not read). */
  onRefused?: (reason: typeof FOLDER_REFUSED) => void
  /** While false the zone neither highlights nor takes drops. */
  enabled?: () => boolean
  /** A zone nested inside this one; drops over it are its own, not this zone's. */
  inner?: () => HTMLElement | null
}

/** The host's address of a path of the last native drop. */
export const droppedFileAddress = (path: string) => `/__dropped?path=${encodeURIComponent(path)}`

/** True when the position (page pixels) falls on the element or inside it. */
export function hitsElement(element: Element | null, position: DragPosition): boolean {
  if (!element || !position || typeof document === 'undefined') return false
  const hit = document.elementFromPoint(position.x, position.y)
  return hit !== null && (hit === element || element.contains(hit))
}

const TYPES: Record<string, string> = {
  pdf: 'application/pdf',
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  svg: 'image/svg+xml',
  txt: 'text/plain',
  md: 'text/markdown',
  csv: 'text/csv',
  json: 'application/json',
  xml: 'application/xml',
  html: 'text/html',
  zip: 'application/zip',
  doc: 'application/msword',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  xls: 'application/vnd.ms-excel',
  xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  mp3: 'audio/mpeg',
  mp4: 'video/mp4',
}

/** A dropped path's name and a type from its extension. */
export function droppedFileName(path: string): { name: string; type: string } {
  const name = path.split('/').filter(Boolean).pop() ?? 'file'
  const dot = name.lastIndexOf('.')
  const type = dot > 0 ? TYPES[name.slice(dot + 1).toLowerCase()] : undefined
  return { name, type: type ?? 'application/octet-stream' }
}

type Read = { file: File } | { folder: true } | { missing: true }

/** Reads one dropped path through the host; 422 means the path is a folder. */
async function readDropped(path: string): Promise<Read> {
  const answer = await fetch(droppedFileAddress(path))
  if (answer.status === 422) return { folder: true }
  if (!answer.ok) return { missing: true }
  const { name, type } = droppedFileName(path)
  return { file: new File([await answer.blob()], name, { type }) }
}

const hasFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes('Files')

export function useDropZone(target: Ref<HTMLElement | null>, options: DropZoneOptions) {
  const over = ref(false)
  const enabled = () => options.enabled?.() ?? true
  const inInner = (event: DragEvent) => {
    const inner = options.inner?.()
    return !!inner && event.target instanceof Node && inner.contains(event.target)
  }
  let depth = 0
  let stopHost: Unlisten | null = null
  let unmounted = false

  async function deliver(files: File[]) {
    if (files.length === 0) return
    try {
      await options.onFiles(files)
    } catch (error) {
      console.error('Drop handler failed:', error)
    }
  }

  function onDragEnter(event: DragEvent) {
    if (!hasFiles(event) || !enabled() || inInner(event)) return
    event.preventDefault()
    depth += 1
    over.value = true
  }
  function onDragOver(event: DragEvent) {
    if (!hasFiles(event) || !enabled() || inInner(event)) return
    event.preventDefault()
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy'
    over.value = true
  }
  function onDragLeave(event: DragEvent) {
    if (!hasFiles(event)) return
    // leaving a child of the zone is not leaving the zone
    depth = Math.max(0, depth - 1)
    if (depth === 0) over.value = false
  }
  function onDrop(event: DragEvent) {
    if (!hasFiles(event)) return
    event.preventDefault()
    depth = 0
    over.value = false
    if (inInner(event)) return
    if (!enabled()) return
    const items = Array.from(event.dataTransfer?.items ?? [])
    const folder = items.some(
      (item) =>
        (item as DataTransferItem & { webkitGetAsEntry?: () => { isDirectory?: boolean } | null }).webkitGetAsEntry?.()?.isDirectory,
    )
    if (folder) options.onRefused?.(FOLDER_REFUSED)
    const files = Array.from(event.dataTransfer?.files ?? []).filter((file, i) => {
      const entry = (
        items[i] as (DataTransferItem & { webkitGetAsEntry?: () => { isDirectory?: boolean } | null }) | undefined
      )?.webkitGetAsEntry?.()
      return !entry?.isDirectory
    })
    void deliver(files)
  }

  async function onHostDrag(event: DragDropEvent) {
    if (event.type === 'leave') {
      over.value = false
      return
    }
    const inner = options.inner?.() ?? null
    const hit = enabled() && hitsElement(target.value, event.position) && !hitsElement(inner, event.position)
    if (event.type !== 'drop') {
      over.value = hit
      return
    }
    over.value = false
    if (!hit || event.paths.length === 0) return
    const reads = await Promise.all(event.paths.map((path) => readDropped(path).catch((): Read => ({ missing: true }))))
    if (reads.some((r) => 'folder' in r)) options.onRefused?.(FOLDER_REFUSED)
    const missing = reads.filter((r) => 'missing' in r).length
    if (missing) console.warn(`${missing} dropped file(s) could not be read`)
    await deliver(reads.flatMap((r) => ('file' in r ? [r.file] : [])))
  }

  const listeners: [string, (event: DragEvent) => void][] = [
    ['dragenter', onDragEnter],
    ['dragover', onDragOver],
    ['dragleave', onDragLeave],
    ['drop', onDrop],
  ]

  onMounted(async () => {
    const element = target.value
    for (const [name, handler] of listeners) element?.addEventListener(name, handler as EventListener)
    if (!isDesktop) return
    try {
      const stop = await onWindowDragDrop((event) => void onHostDrag(event))
      if (unmounted) stop()
      else stopHost = stop
    } catch (error) {
      console.error('Failed to follow desktop drops:', error)
    }
  })

  onBeforeUnmount(() => {
    unmounted = true
    const element = target.value
    for (const [name, handler] of listeners) element?.removeEventListener(name, handler as EventListener)
    stopHost?.()
    stopHost = null
  })

  return { over }
}
