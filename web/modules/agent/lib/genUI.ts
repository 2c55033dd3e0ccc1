// Generated views: the schema an agent writes for a story section, read
// defensively. Paths, keys and labels come from model output, so lookups
// walk own properties only and text meant for the chart library is escaped.
import { TAB_TYPES } from '@frame/stores/tabTypes'
import { safeId } from '../stores/entityRefs'

export type Dict = Record<string, unknown>

export interface GenComponent {
  type: string
  col?: unknown
  data_source?: unknown
  title_key?: unknown
  [field: string]: unknown
}

const BLOCKED_KEYS = new Set(['__proto__', 'constructor', 'prototype'])

export const isDict = (v: unknown): v is Dict => typeof v === 'object' && v !== null && !Array.isArray(v)

/** The value at a dotted path, through own properties only; undefined when any step is missing. */
export function ownValue(root: unknown, path: unknown): unknown {
  if (typeof path !== 'string' || path === '') return undefined
  let at: unknown = root
  for (const key of path.split('.')) {
    if (BLOCKED_KEYS.has(key) || typeof at !== 'object' || at === null) return undefined
    if (!Object.hasOwn(at as object, key)) return undefined
    at = (at as Dict)[key]
  }
  return at
}

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }
export const escapeHtml = (text: unknown): string => String(text ?? '').replace(/[&<>"']/g, (c) => ESCAPES[c])

export const DEFAULT_WIDTHS: Record<string, number> = {
  stat_cards: 12,
  chart: 6,
  data_table: 12,
  text_paragraph: 12,
  progress_list: 6,
  timeline: 6,
  chip_group: 6,
  empty_state: 12,
}

/** The column count of a component: its own `col` when it is 1-12, else its type's. */
export function componentWidth(component: GenComponent): number {
  const col = component.col
  if (typeof col === 'number' && Number.isInteger(col) && col >= 1 && col <= 12) return col
  return DEFAULT_WIDTHS[component.type] ?? 12
}

const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : [])
const positive = (v: unknown) => typeof v === 'number' && v > 0

/** The data a component reads: its data source, or for stat cards one object of every source a card names. */
export function componentData(component: GenComponent, data: unknown): unknown {
  const own = (key: unknown) =>
    typeof key === 'string' && isDict(data) && !BLOCKED_KEYS.has(key) && Object.hasOwn(data, key) ? data[key] : undefined
  if (component.type !== 'stat_cards') return own(component.data_source)
  const out: Dict = {}
  const sources = [component.data_source, ...list(component.cards).map((c) => (isDict(c) ? c.value_source : undefined))]
  for (const key of sources) if (typeof key === 'string' && own(key) !== undefined) out[key] = own(key)
  return out
}

/** A stat card's value: at its value path, else the first of the source's fallback fields present. */
export function cardValue(card: Dict, sources: unknown, fallbacks = ['total', 'value']): unknown {
  const source = isDict(sources) && typeof card.value_source === 'string' ? ownValue(sources, card.value_source) : undefined
  const at = card.value_path !== undefined ? ownValue(source, card.value_path) : undefined
  if (at !== undefined) return at
  for (const path of fallbacks) {
    const v = ownValue(source, path)
    if (v !== undefined) return v
  }
  return undefined
}

export interface SeriesPoint {
  label: string
  value: number
}

/** A chart's points: its series, else the data's groups. */
export function chartSeries(component: GenComponent, data: unknown): SeriesPoint[] {
  const raw = list(component.series).length
    ? list(component.series)
    : isDict(data)
      ? list(data.series).length
        ? list(data.series)
        : list(data.groups)
      : []
  return raw.filter(isDict).map((p) => ({ label: String(p.label ?? ''), value: Number(p.value ?? p.count ?? 0) || 0 }))
}

/** Whether a component has something to show; one that has not is left out of its group. */
export function componentVisible(component: GenComponent, data: unknown): boolean {
  switch (component.type) {
    case 'text_paragraph':
    case 'empty_state':
      return true
    case 'chart':
      return chartSeries(component, data).some((p) => p.value > 0)
    case 'data_table':
      return isDict(data) && list(data.items).length > 0
    case 'stat_cards':
      return list(component.cards).some((card) => {
        if (!isDict(card)) return false
        const v = cardValue(card, data, ['total', 'count', 'profile.count'])
        return v !== undefined && v !== null && v !== '' && v !== 0 && v !== '—'
      })
  }
  if (list(component.series).length || list(component.items).length) return true
  return (
    isDict(data) &&
    data.error === undefined &&
    (list(data.items).length > 0 || list(data.groups).length > 0 || positive(data.total) || positive(data.count))
  )
}

const BLANK = '—'
const TRUE_VALUES = new Set<unknown>([true, 1, '1', 'true'])

// one formatter per locale and format: a story formats thousands of cells
const formatters = new Map<string, Intl.NumberFormat | Intl.DateTimeFormat>()
function formatter<T extends Intl.NumberFormat | Intl.DateTimeFormat>(locale: string, kind: string, make: () => T): T {
  const key = `${locale}|${kind}`
  let f = formatters.get(key)
  if (!f) formatters.set(key, (f = make()))
  return f as T
}
const numberIn = (locale: string, kind: string, options: Intl.NumberFormatOptions, n: number) =>
  formatter(locale, kind, () => new Intl.NumberFormat(locale, options)).format(n)

/** A value in a column or card format, for the given locale. */
export function formatValue(value: unknown, format: unknown, locale: string): string {
  if (value === undefined || value === null || value === '') return BLANK
  const number = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN
  switch (format) {
    case 'currency':
      return Number.isFinite(number)
        ? numberIn(locale, 'currency', { minimumFractionDigits: 2, maximumFractionDigits: 2 }, number)
        : String(value)
    case 'percent':
      return Number.isFinite(number) ? `${numberIn(locale, 'percent', { maximumFractionDigits: 1 }, number)}%` : String(value)
    case 'date':
    case 'datetime': {
      const date = new Date(typeof value === 'number' ? value : String(value))
      if (Number.isNaN(date.getTime())) return String(value)
      const options: Intl.DateTimeFormatOptions = format === 'date' ? { dateStyle: 'medium' } : { dateStyle: 'medium', timeStyle: 'short' }
      return formatter(locale, format, () => new Intl.DateTimeFormat(locale, options)).format(date)
    }
    case 'boolean':
      return TRUE_VALUES.has(value) ? '✓' : '✗'
  }
  if (typeof value === 'number') return numberIn(locale, 'number', {}, value)
  return typeof value === 'object' ? BLANK : String(value)
}

/**
 * A text key's text: the translation, else the dotted path in the result's
 * `lang`, else the key as written. Stat cards look in `lang` first.
 */
export function lookupText(key: unknown, lang: unknown, translate: (key: string) => string | null, langFirst = false): string {
  if (typeof key !== 'string' || key === '') return ''
  const fromLang = () => {
    const v = ownValue(lang, key)
    return typeof v === 'string' ? v : null
  }
  const found = langFirst ? (fromLang() ?? translate(key)) : (translate(key) ?? fromLang())
  return found ?? key
}

// Record types whose tabs open one record by its id.
const RECORD_TYPES = [
  'contact',
  'task',
  'deal',
  'department',
  'group_account',
  'document',
  'file',
  'email',
  'user',
  'calendar_event',
  'merge_conflict',
  'hiring_candidate',
  'customer_service_ticket',
  'forms_submission_item',
  'wrenvo_stock_item',
  'wrenvo_part_item',
  'travel_tracker_item',
]
const TAB_TYPE_NAMES = new Set<string>(Object.values(TAB_TYPES))
export const DEEP_LINK_TYPES = new Set(RECORD_TYPES.filter((t) => TAB_TYPE_NAMES.has(t)))

export interface DeepLink {
  type: string
  id: string
  data: { name: string }
}

/** The tab a table row opens, or null when its click is no deep link or names no valid record. */
export function rowDeepLink(rowClick: unknown, row: unknown): DeepLink | null {
  if (!isDict(rowClick) || rowClick.action !== 'deep_link' || !isDict(row)) return null
  const type = rowClick.entity_type
  if (typeof type !== 'string' || !DEEP_LINK_TYPES.has(type)) return null
  const id = safeId(ownValue(row, rowClick.id_path))
  if (id === null) return null
  const name = [row.name, row.display_name, row.subject].find((v) => typeof v === 'string' && v !== '')
  return { type, id, data: { name: (name as string | undefined) ?? type } }
}

/** A source's address when it is a web address; anything else is shown as plain text. */
export function webAddress(url: unknown): string | null {
  if (typeof url !== 'string') return null
  try {
    const parsed = new URL(url)
    return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? parsed.href : null
  } catch {
    return null
  }
}
