// What the pack wizard, its progress card and the general section's live
// list decide without a page: the language search, money as dollars, status
// labels and how a progress push changes a pack.
import { packPercent } from '../general/generalRules'

export interface PackLanguage {
  locale: string
  name: string
  nativeName: string
}

export interface Pack {
  id: number | string
  locale: string
  language_name?: string
  native_name?: string
  status: string
  translated_keys: number
  total_keys: number
  progress_percent?: number
  pause_reason?: string | null
}

export interface ProgressPush {
  pack_id?: unknown
  status?: unknown
  translated_keys?: unknown
  total_keys?: unknown
}

/** Languages whose English name, native name or locale holds the trimmed search, in any case. */
export function matchingLanguages(languages: readonly PackLanguage[], search: string): PackLanguage[] {
  const needle = search.trim().toLowerCase()
  if (!needle) return [...languages]
  return languages.filter((l) =>
    [l.name, l.nativeName, l.locale].some((text) =>
      String(text ?? '')
        .toLowerCase()
        .includes(needle),
    ),
  )
}

/** Cents as "$" and two decimals. */
export const dollars = (cents: unknown): string => `$${((Number(cents) || 0) / 100).toFixed(2)}`

export const FINISHED = ['completed', 'failed', 'cancelled']
export const IN_PROGRESS = ['queued', 'building', 'paused']

const STATUS_KEYS: Record<string, string> = {
  queued: 'settings.packs.status.translating',
  building: 'settings.packs.status.translating',
  paused: 'settings.packs.status.paused',
  completed: 'settings.packs.status.completed',
  failed: 'settings.packs.status.failed',
}

/** A status's label, or the status as it stands when it has none. */
export function statusLabel(status: string, t: (key: string) => string): string {
  const key = STATUS_KEYS[status]
  return key ? t(key) : status
}

export function correctionLabelKey(status: string): string {
  if (status === 'pending' || status === 'processing') return 'settings.packs.correction.processing'
  return status === 'completed' ? 'settings.packs.correction.applied' : 'settings.packs.correction.failed'
}

const count = (value: unknown, fallback: number): number => {
  const n = Number(value)
  return value === undefined || value === null || !Number.isFinite(n) ? fallback : n
}

/** The pack a push names, with its status and counts applied; null for a push about another pack. */
export function applyProgress(pack: Pack, push: ProgressPush): Pack | null {
  if (push.pack_id === undefined || String(push.pack_id) !== String(pack.id)) return null
  const translated_keys = count(push.translated_keys, pack.translated_keys)
  const total_keys = count(push.total_keys, pack.total_keys)
  return {
    ...pack,
    status: typeof push.status === 'string' && push.status ? push.status : pack.status,
    translated_keys,
    total_keys,
    progress_percent: packPercent(translated_keys, total_keys),
  }
}
