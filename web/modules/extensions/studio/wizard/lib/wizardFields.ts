// The brief wizard's answers: their defaults, how a loaded brief fills them,
// how a refresh of the same brief merges into answers being typed, and the
// payload a save sends.
export type Audience = 'internal' | 'external' | 'both'
export type PageType = 'data_table' | 'cards' | 'custom'
export type PricingModel = 'per_record' | 'per_user' | 'flat_monthly'

export interface WizardEntity {
  name: string
  icon: string
  show_in_explorer: boolean
  show_in_nav: boolean
  default_layout: PageType | null
  default_layout_desc: string
}

export interface WizardFields {
  attachments: unknown[]
  what_it_does: string
  audience: Audience | null
  needs_external_api: boolean
  external_api_name: string
  has_api_credentials: boolean
  needs_data_storage: boolean
  data_description: string
  byod_provider: string | null
  ecosystem_extensions: string[]
  needs_messaging: boolean
  messaging_channels: string[]
  messaging_purposes: Record<string, string>
  show_in_sidebar: boolean
  sidebar_icon: string
  show_in_native_menu: boolean
  default_page_type: PageType | null
  default_page_description: string
  command_palette: boolean
  entities: WizardEntity[]
  visibility: 'private' | 'public'
  install_strategy: string | null
  monetize: boolean
  pricing_model: PricingModel | null
  price_amount: number | null
}

export type FieldKey = keyof WizardFields

export const BYOD_PROVIDERS = ['airtable', 'supabase', 'google_sheets', 'mongodb', 'amazon_rds', 'firebase', 'custom_api', 'other'] as const
export const AUDIENCES: readonly Audience[] = ['internal', 'external', 'both']
export const PAGE_TYPES: readonly PageType[] = ['data_table', 'cards', 'custom']
export const PRICING_MODELS: readonly PricingModel[] = ['per_record', 'per_user', 'flat_monthly']

export const defaultFields = (): WizardFields => ({
  attachments: [],
  what_it_does: '',
  audience: null,
  needs_external_api: false,
  external_api_name: '',
  has_api_credentials: false,
  needs_data_storage: false,
  data_description: '',
  byod_provider: null,
  ecosystem_extensions: [],
  needs_messaging: false,
  messaging_channels: [],
  messaging_purposes: {},
  show_in_sidebar: true,
  sidebar_icon: '',
  show_in_native_menu: true,
  default_page_type: null,
  default_page_description: '',
  command_palette: false,
  entities: [],
  visibility: 'private',
  install_strategy: null,
  monetize: false,
  pricing_model: null,
  price_amount: null,
})

export const FIELD_KEYS = Object.keys(defaultFields()) as FieldKey[]

export const newEntity = (name = ''): WizardEntity => ({
  name,
  icon: 'mdi-folder',
  show_in_explorer: true,
  show_in_nav: true,
  default_layout: null,
  default_layout_desc: '',
})

// Answers are plain JSON, and often reactive proxies, which structuredClone refuses.
export const cloneJson = <T>(value: T): T => (value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T))

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)

/** The brief record's parts the wizard reads. */
export interface LoadedBrief {
  name?: unknown
  description?: unknown
  brief?: unknown
  attachments?: unknown
  ecosystem_extensions?: unknown
  install_strategy?: unknown
}

/** The answers a brief record holds, on top of the defaults, and which of them the record set. */
export function fieldsFromBrief(record: LoadedBrief): { fields: WizardFields; given: Set<FieldKey> } {
  const fields = defaultFields()
  const given = new Set<FieldKey>()
  const saved = isObject(record.brief) ? record.brief : {}
  const target = fields as unknown as Record<string, unknown>
  for (const key of FIELD_KEYS) {
    if (!(key in saved) || saved[key] === undefined) continue
    const value = saved[key]
    const fallback = target[key]
    // A value of another kind than the default is a broken record; the default stays.
    const sameKind =
      value === null ||
      fallback === null ||
      (Array.isArray(fallback) ? Array.isArray(value) : isObject(fallback) ? isObject(value) : typeof value === typeof fallback)
    if (!sameKind) continue
    target[key] = cloneJson(value)
    given.add(key)
  }
  if (fields.what_it_does === '' && typeof record.description === 'string') fields.what_it_does = record.description
  if (Array.isArray(record.ecosystem_extensions)) {
    fields.ecosystem_extensions = record.ecosystem_extensions.filter((e): e is string => typeof e === 'string')
    given.add('ecosystem_extensions')
  }
  if (Array.isArray(record.attachments)) {
    fields.attachments = cloneJson(record.attachments)
    given.add('attachments')
  }
  if (typeof record.install_strategy === 'string') {
    fields.install_strategy = record.install_strategy
    given.add('install_strategy')
  }
  return { fields, given }
}

export const nameOf = (record: LoadedBrief): string => (typeof record.name === 'string' ? record.name : '')

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b)

/**
 * A refresh of the brief being edited: answers changed since the last load or
 * save (`base`) stay as typed; the others take the server's values.
 */
export function mergeRefresh(local: WizardFields, base: WizardFields, server: WizardFields): { fields: WizardFields; base: WizardFields } {
  const fields = cloneJson(local) as unknown as Record<string, unknown>
  const nextBase = cloneJson(base) as unknown as Record<string, unknown>
  const l = local as unknown as Record<string, unknown>
  const b = base as unknown as Record<string, unknown>
  const s = server as unknown as Record<string, unknown>
  for (const key of FIELD_KEYS) {
    if (!same(l[key], b[key])) continue
    fields[key] = cloneJson(s[key])
    nextBase[key] = cloneJson(s[key])
  }
  return { fields: fields as unknown as WizardFields, base: nextBase as unknown as WizardFields }
}

export interface DataLayer {
  type: 'byod' | 'vask_managed'
  provider: string | null
  description: string
}

export interface WizardPayload {
  name?: string
  brief: WizardFields
  ecosystem_extensions: string[]
  install_strategy: string | null
  data_layer: DataLayer | null
}

export function savePayload(name: string, fields: WizardFields): WizardPayload {
  const trimmed = name.trim()
  const brief = cloneJson(fields)
  return {
    ...(trimmed ? { name: trimmed } : {}),
    brief,
    ecosystem_extensions: [...fields.ecosystem_extensions],
    install_strategy: fields.install_strategy ?? null,
    data_layer: fields.needs_data_storage
      ? {
          type: fields.byod_provider ? 'byod' : 'vask_managed',
          provider: fields.byod_provider,
          description: fields.data_description,
        }
      : null,
  }
}
