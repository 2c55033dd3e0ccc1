// Boxes placed on a page in percent of its width and height, so they land in
// the same place whatever size the page is drawn at.

export interface Box {
  x: number
  y: number
  width: number
  height: number
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), Math.max(low, high))

/** A box moved by a share of the page (percent), kept whole on the page. */
export function movedBox(box: Box, dx: number, dy: number): Box {
  return { ...box, x: clamp(box.x + dx, 0, 100 - box.width), y: clamp(box.y + dy, 0, 100 - box.height) }
}

/** A box grown from its lower right corner; never below the minimum, never past the page. */
export function resizedBox(box: Box, dw: number, dh: number, min = { width: 3, height: 2 }): Box {
  return { ...box, width: clamp(box.width + dw, min.width, 100 - box.x), height: clamp(box.height + dh, min.height, 100 - box.y) }
}

/** A pointer movement in pixels as a share of the page in percent. */
export const pixelsToPercent = (pixels: number, pagePixels: number) => (pagePixels > 0 ? (pixels / pagePixels) * 100 : 0)

/** How a drag changes a box; `keepOnPage` keeps it whole on the page. */
export type BoxShaper = (from: Box, dx: number, dy: number, mode: 'move' | 'resize') => Box

export const keepOnPage: BoxShaper = (from, dx, dy, mode) => (mode === 'move' ? movedBox(from, dx, dy) : resizedBox(from, dx, dy))
