// Drops what the explorer would drag, through the page's own drag record,
// for the area's view tests.
import { startDrag, type DragKind } from '@frame/explorer/dragData'

export function dropOn(target: HTMLElement, kind: DragKind, data: Record<string, unknown>) {
  const store = new Map<string, string>()
  const transfer = {
    setData: (type: string, value: string) => void store.set(type, value),
    getData: (type: string) => store.get(type) ?? '',
    get types() {
      return [...store.keys()]
    },
    effectAllowed: 'copy',
  }
  startDrag({ dataTransfer: transfer } as unknown as DragEvent, kind, data)
  const event = new Event('drop', { bubbles: true, cancelable: true })
  Object.defineProperty(event, 'dataTransfer', { value: transfer })
  target.dispatchEvent(event)
}
