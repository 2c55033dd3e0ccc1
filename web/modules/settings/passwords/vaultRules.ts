// What the credentials section decides without the server: which fields are
// secrets, what a row shows and offers to copy, which rows a search keeps, who
// manages a vault and whom a vault may be shared with.

export interface Vault {
  id: string | number
  name: string
  description?: string | null
  visibility: 'private' | 'shared'
  is_owner?: boolean
  role?: string | null
}

export interface RecordType {
  type: string
  icon?: string | null
  fields: string[]
}

export interface Entry {
  id: string | number
  record_type: string
  label: string
  hostname?: string | null
  fields: Record<string, string>
}

export interface Person {
  id: string | number
  name?: string | null
  email?: string | null
}

export const SENSITIVE_KEYS: readonly string[] = [
  'password',
  'note',
  'notes',
  'ssh_key',
  'seed_phrase',
  'cvv',
  'number',
  'api_key',
  'secret',
  'ssn',
  'pin',
  'passport_number',
  'license_number',
  'account_number',
  'sort_code',
  'key',
]

export const isSensitive = (key: string): boolean => SENSITIVE_KEYS.includes(key)

export const DEFAULT_TYPE_ICON = 'mdi-key-outline'

const COPY_KEYS = ['username', 'email', 'password', 'api_key'] as const
const SUBTITLE_KEYS = ['username', 'email', 'name', 'title'] as const

const filled = (value: unknown): value is string => typeof value === 'string' && value !== ''

/** The copy buttons a row offers: those of username, e-mail, password and API key the entry holds. */
export function copyKeysOf(entry: Entry): string[] {
  return COPY_KEYS.filter((key) => filled(entry.fields?.[key]))
}

/** The row's second line: the hostname, else the first of username, e-mail, name and title. */
export function subtitleOf(entry: Entry): string {
  if (filled(entry.hostname)) return entry.hostname
  const key = SUBTITLE_KEYS.find((k) => filled(entry.fields?.[k]))
  return key ? entry.fields[key] : ''
}

/** The entries a search (label or hostname, any case) and a type filter (null for all) keep. */
export function filterEntries(entries: readonly Entry[], search: string, type: string | null): Entry[] {
  const needle = search.trim().toLowerCase()
  return entries.filter(
    (e) =>
      (!type || e.record_type === type) &&
      (!needle || e.label.toLowerCase().includes(needle) || (e.hostname ?? '').toLowerCase().includes(needle)),
  )
}

/** The owner and a member with role "admin" open a vault's settings. */
export const canManage = (vault: Vault | null | undefined): boolean => !!vault && (vault.is_owner === true || vault.role === 'admin')

/** The people a vault can be shared with: never the current user. */
export function candidatesOf(users: readonly Person[], currentUserId: unknown): Person[] {
  return users.filter((u) => String(u.id) !== String(currentUserId))
}

/** The team answer: `users`, or the answer itself when it is a list. */
export function usersOf(body: unknown): Person[] {
  const list = Array.isArray(body) ? body : (body as { users?: unknown } | null)?.users
  return Array.isArray(list) ? (list as Person[]) : []
}

const LOCALE = /^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$/

/** A locale that may go into a request path; anything else reads as null. */
export const pathLocale = (locale: unknown): string | null => (typeof locale === 'string' && LOCALE.test(locale) ? locale : null)

/** An empty field per key of the type, keeping what the entry already holds. */
export function fieldsFor(type: RecordType | undefined, current: Record<string, string> = {}): Record<string, string> {
  const out: Record<string, string> = {}
  for (const key of type?.fields ?? []) out[key] = typeof current[key] === 'string' ? current[key] : ''
  return out
}
