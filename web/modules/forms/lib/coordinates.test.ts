import { describe, expect, it } from 'vitest'
import {
  applyCase,
  boxesFrom,
  drawnText,
  fontPixels,
  mapperShape,
  movedTo,
  newBox,
  placeOfNew,
  shownName,
  sizedTo,
  storedCoordinates,
  type MapBox,
} from './coordinates'
import type { FormField } from './fields'

const fields: FormField[] = [
  { id: 'field_a', type: 'text_field', label: 'Full name' },
  { id: 'field_b', type: 'checkbox', label: 'Agree' },
  {
    id: 'field_c',
    type: 'checkbox_group',
    label: 'Pets',
    options: [
      { value: 'cat', label: 'Cat' },
      { value: 'dog', label: 'Dog' },
    ],
  },
]
const box = (over: Partial<MapBox>): MapBox => ({ ...newBox(0, 1), ...over })

describe('placing boxes', () => {
  it('staggers new boxes and wraps the 21st back to x 10', () => {
    expect([0, 1, 2, 3, 4].map(placeOfNew)).toEqual([
      { x: 10, y: 10 },
      { x: 13, y: 15 },
      { x: 16, y: 20 },
      { x: 19, y: 25 },
      { x: 22, y: 30 },
    ])
    expect(placeOfNew(20).x).toBe(10)
    expect(newBox(0, 2)).toMatchObject({ page: 2, width: 18, height: 3, fieldId: null })
  })

  it('moves stay within 0-95 % and sizes within 3-80 by 1-30 %', () => {
    expect(movedTo(120, -4)).toEqual({ x: 95, y: 0 })
    expect(sizedTo(200, 90)).toEqual({ width: 80, height: 30 })
    expect(sizedTo(0, 0)).toEqual({ width: 3, height: 1 })
    // A drag moves from where the box started, letting a wide box hang over the edge.
    const from = { x: 10, y: 10, width: 40, height: 5 }
    expect(mapperShape(from, 200, 3, 'move')).toEqual({ x: 95, y: 13, width: 40, height: 5 })
    expect(mapperShape(from, 100, 100, 'resize')).toEqual({ x: 10, y: 10, width: 80, height: 30 })
  })

  it('stored entries come back as boxes with the defaults', () => {
    const [a, custom] = boxesFrom({ field_a: { x: 20, y: 30 }, custom_k1: { source: 'custom', customText: 'Hi' } })
    expect(a).toMatchObject({ fieldId: 'field_a', x: 20, y: 30, width: 15, height: 3, page: 1, fontSize: 9, textCase: 'title' })
    expect(a!.id).toMatch(/^map_[0-9a-z]{6}$/)
    expect(custom).toMatchObject({ id: 'k1', source: 'custom', fieldId: null })
  })
})

describe('names and storing', () => {
  it.each([
    [{ friendlyName: 'Signer' }, 'Signer'],
    [{ source: 'custom', customText: 'PAID' }, '"PAID"'],
    [{ source: 'extension_data', extensionField: 'ext_t_job', extensionFieldLabel: 'Job' }, 'Job'],
    [{ source: 'extension_data', extensionField: 'ext_t_job' }, 'ext_t_job'],
    [{ source: 'extension_data' }, '?'],
    [{ fieldId: 'field_a' }, 'Full name'],
    [{}, null],
  ] as [Partial<MapBox>, string | null][])('%o is named %s', (over, name) => {
    expect(shownName(box(over), fields)).toBe(name)
  })

  it('stores each box under its key with its name, leaving out boxes that fill nothing', () => {
    const stored = storedCoordinates(
      [
        box({ fieldId: 'field_a', x: 12 }),
        box({ id: 'abc123', source: 'custom', customText: 'PAID' }),
        box({ source: 'extension_data', extensionField: 'ext_t_job', extensionFieldLabel: 'Job' }),
        box({}),
        box({ source: 'extension_data' }),
      ],
      fields,
    )
    expect(Object.keys(stored)).toEqual(['field_a', 'custom_abc123', 'ext_t_job'])
    expect(stored.field_a).toMatchObject({ x: 12, label: 'Full name', source: 'form_field' })
    expect(stored.custom_abc123!.label).toBe('"PAID"')
    expect(stored.field_a).not.toHaveProperty('id')
  })
})

describe('drawing text', () => {
  it.each([
    ["john o'neil SMITH", 'title', "John O'neil Smith"],
    ['Mixed Case', 'upper', 'MIXED CASE'],
    ['Mixed Case', 'lower', 'mixed case'],
    ['mIxed', 'none', 'mIxed'],
  ] as const)('%s in case %s is %s', (input, textCase, output) => {
    expect(applyCase(input, textCase)).toBe(output)
  })

  it.each([
    // points, height percent, page height, pixels
    [9, 3, 1000, 9 * 1.33],
    [20, 3, 1000, 21],
    [9, 0.5, 1000, 6],
    [undefined, 10, 800, 9 * 1.33],
  ])('font %s pt in a %s %% box of a %s px page is %s px', (points, height, page, pixels) => {
    expect(fontPixels(points, height, page)).toBeCloseTo(pixels)
  })

  it('draws answers, ticks and option labels, and nothing for empty answers', () => {
    const responses = { field_a: 'Ann', field_b: true, field_c: ['dog', 'cat'] }
    expect(drawnText('field_a', {}, fields, responses)).toBe('Ann')
    expect(drawnText('field_b', {}, fields, responses)).toBe('✓')
    expect(drawnText('field_b', {}, fields, { field_b: false })).toBe('')
    expect(drawnText('field_c', {}, fields, responses)).toBe('Dog, Cat')
    expect(drawnText('field_a', {}, fields, { field_a: '' })).toBe('')
    expect(drawnText('custom_x', { source: 'custom', customText: 'PAID' }, fields, {})).toBe('PAID')
    expect(drawnText('ext_t_job', { source: 'extension_data', label: 'ext_t_job' }, fields, {})).toBe('')
    expect(drawnText('ext_t_job', { source: 'extension_data', extensionFieldLabel: 'Job' }, fields, {})).toBe('Job')
  })
})
