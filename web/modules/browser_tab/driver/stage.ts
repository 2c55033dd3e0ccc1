// The session dialog's view stage: where the agent's web views are placed.
// The loop asks for its rectangle; the dialog says which element it is.
import type { Bounds } from '../stores/driverState'

let stage: HTMLElement | null = null

export function setStage(element: HTMLElement | null): void {
  stage = element
}

/** The stage's rectangle in CSS pixels of the page, or null while it is not laid out. */
export function stageBounds(): Bounds | null {
  if (!stage || !stage.isConnected) return null
  const box = stage.getBoundingClientRect()
  if (box.width <= 0 || box.height <= 0) return null
  return { x: box.left, y: box.top, width: box.width, height: box.height }
}
