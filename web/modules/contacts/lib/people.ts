// Pure rules of the people lists: the operations modules and the tab each
// opens, the team search, and the tab ids of mails written to a person.

export interface OperationsModule {
  extensionId: string
  nameKey: string
  fallback: string
  entity: string
  icon: string
  color: string | null
}

interface SubExtension {
  extension_id?: unknown
  index_key?: unknown
  label_key?: unknown
  fallback?: unknown
  icon?: unknown
  parent_label_key?: unknown
  parent_fallback?: unknown
  parent_icon?: unknown
  parent_icon_color?: unknown
}

interface LibraryEntry {
  id?: unknown
  extension_id?: unknown
  name?: unknown
  title?: unknown
  icon?: unknown
  color?: unknown
  entities?: unknown
}

const str = (value: unknown): string => (typeof value === 'string' ? value : '')
const DEFAULT_ICON = 'mdi-briefcase-outline'

/** The modules of the explorer's operations directory, one per module id, in its order. */
export function modulesFromDirectory(subExtensions: unknown): OperationsModule[] {
  const seen = new Set<string>()
  const out: OperationsModule[] = []
  for (const raw of Array.isArray(subExtensions) ? (subExtensions as SubExtension[]) : []) {
    const id = str(raw?.extension_id)
    if (!id || seen.has(id)) continue
    seen.add(id)
    out.push({
      extensionId: id,
      nameKey: str(raw.parent_label_key) || `${id}.title`,
      fallback: str(raw.parent_fallback) || str(raw.fallback) || id.replace(/^ext_/, ''),
      entity: str(raw.index_key),
      icon: str(raw.parent_icon) || str(raw.icon) || DEFAULT_ICON,
      color: str(raw.parent_icon_color) || null,
    })
  }
  return out
}

// Some servers send the entity list as JSON text.
function firstEntity(entities: unknown): string {
  let list = entities
  if (typeof list === 'string') {
    try {
      list = JSON.parse(list)
    } catch {
      return ''
    }
  }
  return Array.isArray(list) ? str((list[0] as { id?: unknown } | undefined)?.id) : ''
}

/** The installed modules as the extensions library lists them. */
export function modulesFromLibrary(entries: unknown): OperationsModule[] {
  const seen = new Set<string>()
  const out: OperationsModule[] = []
  for (const raw of Array.isArray(entries) ? (entries as LibraryEntry[]) : []) {
    const id = str(raw?.extension_id) || str(raw?.id)
    if (!id || seen.has(id)) continue
    seen.add(id)
    out.push({
      extensionId: id,
      nameKey: `${id}.title`,
      fallback: str(raw.title) || str(raw.name) || id.replace(/^ext_/, ''),
      entity: firstEntity(raw.entities),
      icon: str(raw.icon) || DEFAULT_ICON,
      color: str(raw.color) || null,
    })
  }
  return out
}

/** A module's list tab: "native_" and its id without "ext_"; the travel planner opens its overview. */
export function operationsTabType(extensionId: string): string {
  const key = extensionId.replace(/^ext_/, '')
  return key === 'travel_planner' ? 'native_travel_dashboard' : `native_${key}`
}

export interface TeamMember {
  id: number | string
  name?: string | null
  email?: string | null
  phone?: string | null
  mobile?: string | null
  role?: string | null
  permission_group_name?: string | null
  avatar?: string | null
  created_at?: string | null
}

/** Members whose name, e-mail or permission group holds the text, any case. */
export function searchTeam(members: TeamMember[], text: string): TeamMember[] {
  const wanted = text.trim().toLowerCase()
  if (!wanted) return members
  return members.filter((m) =>
    [m.name, m.email, m.permission_group_name].some((field) => typeof field === 'string' && field.toLowerCase().includes(wanted)),
  )
}

export interface UserSchemaField {
  key: string
  type: string
  label: string
  default?: unknown
  locked?: boolean
}
export interface UserDataField {
  key: string
  type: string
  label: string
  value: unknown
}

// Kept in a user's data for billing and profile sections; never shown as fields.
const HIDDEN_USER_KEYS = new Set(['auto_recharge', 'recharge_amount', 'recharge_threshold', 'sections'])

/** The schema's fields that may be offered: unlocked, keyed, not hidden. */
export function offeredSchema(answer: unknown): UserSchemaField[] {
  const fields = Array.isArray(answer) ? answer : (answer as { fields?: unknown } | null)?.fields
  if (!Array.isArray(fields)) return []
  return fields
    .filter((f): f is Record<string, unknown> => f !== null && typeof f === 'object' && typeof f.key === 'string' && f.key !== '')
    .filter((f) => f.locked !== true && !HIDDEN_USER_KEYS.has(f.key as string))
    .map((f) => ({ key: f.key as string, type: str(f.type) || 'text', label: str(f.label) || (f.key as string), default: f.default }))
}

/** The schema's fields first, then every other key of the data as text. */
export function userDataFields(schema: UserSchemaField[], data: Record<string, unknown> | null | undefined): UserDataField[] {
  const values = data ?? {}
  const known = new Set(schema.map((f) => f.key))
  const rest = Object.keys(values).filter((k) => !known.has(k) && !HIDDEN_USER_KEYS.has(k))
  return [
    ...schema.map((f) => ({ key: f.key, type: f.type, label: f.label, value: values[f.key] ?? null })),
    ...rest.map((key) => ({ key, type: 'text', label: key, value: values[key] })),
  ]
}

/** A new user's data: checkboxes start false, everything else empty. */
export function schemaDefaults(schema: UserSchemaField[]): Record<string, unknown> {
  return Object.fromEntries(schema.map((f) => [f.key, f.type === 'checkbox' ? f.default === true : ((f.default as string) ?? '')]))
}

/** How a value reads in the profile: JSON for anything that is not plain. */
export function shownValue(value: unknown): string {
  if (value === null || value === undefined) return ''
  if (typeof value === 'object') return JSON.stringify(value)
  return String(value)
}
