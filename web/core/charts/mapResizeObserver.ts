// Keeps a map's canvas sized to its element: maps only measure themselves
// when told, and a panel that opens or a tab that shows changes the size.
export interface ResizableMap {
  resize(): void
}

export function mapResizeObserver(
  element: Element | null | undefined,
  getMap: () => ResizableMap | null | undefined,
): ResizeObserver | null {
  if (!element || typeof ResizeObserver === 'undefined') return null
  let last = { width: 0, height: 0 }
  let frame: number | null = null
  const observer = new ResizeObserver((entries) => {
    const entry = entries[0]
    const box = entry?.contentRect
    const width = Math.round(box?.width ?? (element as HTMLElement).clientWidth ?? 0)
    const height = Math.round(box?.height ?? (element as HTMLElement).clientHeight ?? 0)
    if (width === 0 || height === 0) return
    if (width === last.width && height === last.height) return
    last = { width, height }
    if (frame !== null) cancelAnimationFrame(frame)
    frame = requestAnimationFrame(() => {
      frame = null
      try {
        getMap()?.resize()
      } catch {
        // a map that is being torn down may refuse
      }
    })
  })
  observer.observe(element)
  return observer
}

export default mapResizeObserver
