// Where a form's answers land on the pages of its source PDF: boxes in
// percent of the page, stored under the key of what fills them.
import type { FormField, Responses } from './fields'

export type Source = 'form_field' | 'extension_data' | 'custom'
export type TextCase = 'title' | 'upper' | 'lower' | 'none'

export interface Coordinate {
  page: number
  x: number
  y: number
  width: number
  height: number
  source: Source
  friendlyName: string | null
  label?: string
  extensionId: string | null
  extensionField: string | null
  extensionFieldLabel: string | null
  customText: string | null
  fontSize: number
  align: 'left' | 'center' | 'right'
  textCase: TextCase
  overflow: 'crop' | 'shrink' | 'wrap'
}

export type Coordinates = Record<string, Partial<Coordinate>>

export interface MapBox extends Omit<Coordinate, 'label'> {
  id: string
  /** The form field it shows; null until one is chosen. */
  fieldId: string | null
}

const DEFAULTS: Omit<Coordinate, 'label'> = {
  page: 1,
  x: 10,
  y: 10,
  width: 15,
  height: 3,
  source: 'form_field',
  friendlyName: null,
  extensionId: null,
  extensionField: null,
  extensionFieldLabel: null,
  customText: null,
  fontSize: 9,
  align: 'left',
  textCase: 'title',
  overflow: 'crop',
}

const randomId = (prefix: string, count: number) =>
  prefix + Array.from(crypto.getRandomValues(new Uint8Array(count)), (b) => (b % 36).toString(36)).join('')

/** One box per stored entry, with the defaults filled in. */
export function boxesFrom(coordinates: Coordinates | null | undefined): MapBox[] {
  return Object.entries(coordinates ?? {}).map(([key, stored]) => {
    const merged = { ...DEFAULTS, ...stored } as Coordinate
    const { label: _label, ...values } = merged
    const box: MapBox = { ...values, id: randomId('map_', 6), fieldId: null }
    if (merged.source === 'form_field') box.fieldId = key
    if (merged.source === 'custom' && key.startsWith('custom_')) box.id = key.slice('custom_'.length)
    return box
  })
}

/** Where the next box starts: staggered so new boxes never sit on each other. */
export function placeOfNew(count: number): { x: number; y: number } {
  return { x: 10 + ((3 * count) % 60), y: 10 + ((5 * count) % 70) }
}

export function newBox(count: number, page: number): MapBox {
  return { ...DEFAULTS, ...placeOfNew(count), width: 18, height: 3, page, id: randomId('map_', 6), fieldId: null }
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high)
export const MOVE_LIMIT = { low: 0, high: 95 }
export const SIZE_LIMIT = { width: [3, 80], height: [1, 30] } as const

export const movedTo = (x: number, y: number) => ({
  x: clamp(x, MOVE_LIMIT.low, MOVE_LIMIT.high),
  y: clamp(y, MOVE_LIMIT.low, MOVE_LIMIT.high),
})
export const sizedTo = (width: number, height: number) => ({
  width: clamp(width, SIZE_LIMIT.width[0], SIZE_LIMIT.width[1]),
  height: clamp(height, SIZE_LIMIT.height[0], SIZE_LIMIT.height[1]),
})

/** The name a box shows; null where it has nothing to show ("Unmapped"). */
export function shownName(box: MapBox, fields: readonly FormField[]): string | null {
  if (box.friendlyName) return box.friendlyName
  if (box.source === 'custom') return `"${box.customText ?? ''}"`
  if (box.source === 'extension_data') return box.extensionFieldLabel || box.extensionField || '?'
  const field = fields.find((f) => f.id === box.fieldId)
  return field?.label || null
}

/** The key a box is stored under, or null when it is not stored at all. */
export function storageKey(box: MapBox): string | null {
  if (box.source === 'custom') return `custom_${box.id}`
  if (box.source === 'extension_data') return box.extensionField || null
  return box.fieldId || null
}

/** Every box that fills something, under its key, named for people reading the stored form. */
export function storedCoordinates(boxes: readonly MapBox[], fields: readonly FormField[]): Coordinates {
  const out: Coordinates = {}
  for (const box of boxes) {
    const key = storageKey(box)
    if (!key) continue
    const { id: _id, fieldId: _field, ...values } = box
    out[key] = { ...values, label: shownName(box, fields) ?? '?' }
  }
  return out
}

export function applyCase(text: string, textCase: TextCase | undefined): string {
  if (textCase === 'upper') return text.toUpperCase()
  if (textCase === 'lower') return text.toLowerCase()
  if (textCase === 'none') return text
  return text.replace(/\S+/g, (w) => w[0]!.toUpperCase() + w.slice(1).toLowerCase())
}

/** Points to pixels, never above 70 % of the box's height and never below 6 pixels. */
export function fontPixels(fontSize: number | undefined, heightPercent: number, pageHeight: number): number {
  const wanted = (fontSize ?? 9) * 1.33
  const ceiling = ((pageHeight * heightPercent) / 100) * 0.7
  return Math.max(6, Math.min(wanted, ceiling))
}

/** What a stored entry draws over the page from the live answers; '' draws nothing. */
export function drawnText(key: string, entry: Partial<Coordinate>, fields: readonly FormField[], responses: Responses): string {
  const source = entry.source ?? 'form_field'
  if (source === 'custom') return entry.customText ?? ''
  if (source === 'extension_data') {
    const name = entry.friendlyName || entry.extensionFieldLabel || entry.label || ''
    return name.startsWith('ext_') ? '' : name
  }
  const field = fields.find((f) => f.id === key)
  if (!field) return ''
  return answerText(field, responses[key], { ticked: '✓', unticked: '' })
}

/** An answer as text: option labels for choices, the marks given for a ticked or unticked box. */
export function answerText(field: FormField, value: unknown, marks: { ticked: string; unticked: string }): string {
  if (field.type === 'checkbox' || field.type === 'switch') return value === true ? marks.ticked : marks.unticked
  if (value === null || value === undefined || value === '') return ''
  const label = (v: unknown) => field.options?.find((o) => o.value === v)?.label ?? String(v)
  if (field.type === 'checkbox_group') return Array.isArray(value) ? value.map(label).join(', ') : ''
  if (field.type === 'select' || field.type === 'radio_group' || field.type === 'autocomplete') return label(value)
  if (typeof value === 'object') {
    const named = value as { name?: unknown }
    return typeof named.name === 'string' ? named.name : ''
  }
  return String(value)
}

/** The mapper's drags: a box may hang over the right and lower edges, but stays in reach. */
export function mapperShape(
  from: { x: number; y: number; width: number; height: number },
  dx: number,
  dy: number,
  mode: 'move' | 'resize',
) {
  return mode === 'move' ? { ...from, ...movedTo(from.x + dx, from.y + dy) } : { ...from, ...sizedTo(from.width + dx, from.height + dy) }
}
