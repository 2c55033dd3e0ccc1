// The side panel's search: field filters per entity, kinds the user leaves
// out, and the results shown after the matching modules.
import type { SearchResult } from '../stores/explorer/searchResults'

export const FILTER_ENTITIES = ['contacts', 'departments', 'group_accounts', 'users'] as const
export type FilterEntity = (typeof FILTER_ENTITIES)[number]

export interface FilterField {
  key: string
  type: string
  locked?: boolean
}

export type FilterSchemas = Partial<Record<FilterEntity, FilterField[]>>
export type FilterValues = Partial<Record<FilterEntity, Record<string, unknown>>>

const CONTACT_FIELDS = [
  'phone',
  'mobile',
  'country_code',
  'country',
  'company',
  'name',
  'first_name',
  'last_name',
  'job_title',
  'address',
  'vat_number',
  'building_number',
  'building_name',
  'street_name',
  'locality',
  'town_city',
  'county',
  'postcode',
  'website',
  'linkedin',
  'is_customer',
  'is_supplier',
]

/** The text key labelling a filter field, or null to show the field key itself. */
export function filterLabelKey(field: string): string | null {
  if (field === 'email') return 'common.email'
  if (field === 'description') return 'departments.description'
  return CONTACT_FIELDS.includes(field) ? `contacts.${field}` : null
}

/** The unlocked fields of each entity, from the server's schemas. */
export function schemasOf(answer: unknown): FilterSchemas {
  const body = (answer as { data?: unknown } | null)?.data ?? answer
  const schemas: FilterSchemas = {}
  for (const entity of FILTER_ENTITIES) {
    const fields = (body as Record<string, { fields?: unknown }> | null)?.[entity]?.fields
    if (!Array.isArray(fields)) continue
    schemas[entity] = fields.filter((f): f is FilterField => typeof f?.key === 'string' && f.locked !== true)
  }
  return schemas
}

const hasValue = (v: unknown) => v !== null && v !== undefined && v !== '' && v !== false

/** Only the filters that hold a value. */
export function activeFilters(values: FilterValues): Record<string, Record<string, unknown>> {
  const active: Record<string, Record<string, unknown>> = {}
  for (const [entity, fields] of Object.entries(values)) {
    const kept = Object.fromEntries(Object.entries(fields ?? {}).filter(([, v]) => hasValue(v)))
    if (Object.keys(kept).length) active[entity] = kept
  }
  return active
}

export function activeFilterCount(values: FilterValues, entity: FilterEntity): number {
  return Object.values(values[entity] ?? {}).filter(hasValue).length
}

/** Whether a search runs: two characters, or any filter value. */
export function shouldSearch(text: string, values: FilterValues): boolean {
  return text.trim().length >= 2 || Object.keys(activeFilters(values)).length > 0
}

export interface ModuleHit {
  extension_id: string
  title: string
  description: string
}

export function matchingModules(text: string, modules: ModuleHit[]): ModuleHit[] {
  const needle = text.trim().toLowerCase()
  if (!needle) return []
  return modules.filter((m) => [m.title, m.description, m.extension_id].some((v) => v.toLowerCase().includes(needle)))
}

export const INTEGRATIONS_KIND = 'extensions'

export interface NarrowOptions {
  excluded: string[]
  matchCase: boolean
  wholeWord: boolean
}

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')

/** Results without the excluded kinds, and, with match case or whole word, only titles that match so. */
export function narrowResults(results: SearchResult[], text: string, options: NarrowOptions): SearchResult[] {
  const needle = text.trim()
  const pattern =
    needle && (options.matchCase || options.wholeWord)
      ? new RegExp(options.wholeWord ? `\\b${escape(needle)}\\b` : escape(needle), options.matchCase ? '' : 'i')
      : null
  return results.filter((r) => {
    if (options.excluded.includes(r._directory)) return false
    if (!pattern) return true
    return pattern.test(String(r.display_name ?? r.name ?? r.title ?? ''))
  })
}
