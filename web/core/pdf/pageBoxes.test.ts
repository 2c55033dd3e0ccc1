import { describe, expect, it } from 'vitest'
import { movedBox, pixelsToPercent, resizedBox } from './pageBoxes'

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
