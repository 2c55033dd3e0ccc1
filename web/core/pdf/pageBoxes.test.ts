// Boxes on a page in percent: moved and resized within the page, and dragged
// by the pointer, handed over once on release.
import { afterEach, describe, expect, it } from 'vitest'
import { createApp, h, nextTick } from 'vue'
import PageBoxes from './PageBoxes.vue'
import { movedBox, pixelsToPercent, resizedBox, type Box } from './pageBoxes'

const box = { x: 10, y: 10, width: 20, height: 5 }

describe('boxes on a page', () => {
  it.each([
    ['within the page', 5, 5, { x: 15, y: 15 }],
    ['past the right and bottom edges', 200, 200, { x: 80, y: 95 }],
    ['past the left and top edges', -50, -50, { x: 0, y: 0 }],
  ])('moves %s', (_what, dx, dy, want) => expect(movedBox(box, dx, dy)).toEqual({ ...box, ...want }))

  it.each([
    ['grows', 10, 5, { width: 30, height: 10 }],
    ['stops at the page edge', 500, 500, { width: 90, height: 90 }],
    ['keeps the smallest size', -100, -100, { width: 3, height: 2 }],
  ])('resizes: %s', (_what, dw, dh, want) => expect(resizedBox(box, dw, dh)).toEqual({ ...box, ...want }))

  it('counts movement as a share of the drawn page', () => {
    expect(pixelsToPercent(60, 600)).toBe(10)
    expect(pixelsToPercent(60, 0)).toBe(0)
  })
})

let unmount: (() => void) | null = null
afterEach(() => {
  unmount?.()
  unmount = null
})

function mountBoxes(selected: string | null = null) {
  const changes: [string, Box][] = []
  const selects: string[] = []
  const app = createApp({
    render: () =>
      h(PageBoxes, {
        boxes: [{ id: 'a', x: 10, y: 10, width: 20, height: 5, color: '#7C4DFF', label: 'Signature' }],
        width: 600,
        height: 800,
        selected,
        onSelect: (id: string) => selects.push(id),
        onChange: (id: string, box: Box) => changes.push([id, box]),
      }),
  })
  const root = document.createElement('div')
  document.body.appendChild(root)
  app.mount(root)
  unmount = () => app.unmount()
  return { root, changes, selects }
}

const pointer = (target: Element, type: string, x: number, y: number) =>
  target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0 }))

describe('PageBoxes', () => {
  it('moves a box by the share of the page the pointer travelled, and reports it once on release', async () => {
    const { root, changes, selects } = mountBoxes()
    const box = root.querySelector('[data-box="a"]')!
    pointer(box, 'pointerdown', 100, 100)
    pointer(box, 'pointermove', 130, 140)
    pointer(box, 'pointermove', 160, 180)
    await nextTick()
    expect((box as HTMLElement).style.left).toBe('20%')
    expect(changes).toEqual([])
    pointer(box, 'pointerup', 160, 180)
    expect(selects).toEqual(['a'])
    expect(changes).toEqual([['a', { x: 20, y: 20, width: 20, height: 5 }]])
  })

  it('keeps a moved box whole on the page, and a click without movement changes nothing', async () => {
    const { root, changes } = mountBoxes()
    const box = root.querySelector('[data-box="a"]')!
    pointer(box, 'pointerdown', 0, 0)
    pointer(box, 'pointerup', 0, 0)
    pointer(box, 'pointerdown', 0, 0)
    pointer(box, 'pointermove', 5000, 5000)
    pointer(box, 'pointerup', 5000, 5000)
    expect(changes).toEqual([['a', { x: 80, y: 95, width: 20, height: 5 }]])
  })

  it('resizes from the corner handle of the selected box, never past the page', async () => {
    const { root, changes } = mountBoxes('a')
    const handle = root.querySelector('[data-testid="page-box-handle"]')!
    pointer(handle, 'pointerdown', 0, 0)
    pointer(handle, 'pointermove', 60, -1000)
    pointer(handle, 'pointerup', 60, -1000)
    expect(changes).toEqual([['a', { x: 10, y: 10, width: 30, height: 2 }]])
  })
})
