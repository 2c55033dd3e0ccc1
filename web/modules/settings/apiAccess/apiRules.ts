// What the API access section decides without the server: scope groups and
// their search, the pages of a list, the archive of revoked keys per
// workspace and user, addresses the server will call, and money typed in.

export interface Scope {
  key: string
  description?: string | null
}

export interface ScopeGroup {
  label: string
  scopes: Scope[]
}

const resourceOf = (key: string) => key.split(':')[0]

/** "time_entries" → "Time entries", "agent-tasks" → "Agent tasks". */
export function groupLabel(resource: string): string {
  const spaced = resource.replace(/[-_]/g, ' ')
  return spaced.charAt(0).toUpperCase() + spaced.slice(1)
}

/** Scopes grouped by resource, groups sorted by label. */
export function scopeGroups(scopes: readonly Scope[]): ScopeGroup[] {
  const groups = new Map<string, ScopeGroup>()
  for (const scope of scopes) {
    if (typeof scope?.key !== 'string' || scope.key === '') continue
    const label = groupLabel(resourceOf(scope.key))
    const group = groups.get(label) ?? { label, scopes: [] }
    group.scopes.push(scope)
    groups.set(label, group)
  }
  return [...groups.values()].sort((a, b) => a.label.localeCompare(b.label))
}

/** The groups a search keeps: a matching group label keeps its whole group, else the matching scopes. */
export function searchGroups(groups: readonly ScopeGroup[], search: string): ScopeGroup[] {
  const needle = search.trim().toLowerCase()
  if (!needle) return [...groups]
  const out: ScopeGroup[] = []
  for (const group of groups) {
    if (group.label.toLowerCase().includes(needle)) {
      out.push(group)
      continue
    }
    const scopes = group.scopes.filter((s) => s.key.toLowerCase().includes(needle) || (s.description ?? '').toLowerCase().includes(needle))
    if (scopes.length) out.push({ label: group.label, scopes })
  }
  return out
}

export const PAGE_SIZE = 10

export const pageCount = (total: number, size = PAGE_SIZE): number => Math.max(1, Math.ceil(total / size))

/** Page `page` (from 1) of the list, the last one when `page` is past it. */
export function pageOf<T>(list: readonly T[], page: number, size = PAGE_SIZE): T[] {
  const last = pageCount(list.length, size)
  const current = Math.min(Math.max(1, Math.floor(page) || 1), last)
  return list.slice((current - 1) * size, current * size)
}

/** Archived keys belong to one workspace and one user on this machine. */
export const archiveKeyOf = (workspace: unknown, user: unknown): string =>
  `vask-archived-api-keys:${String(workspace ?? '')}:${String(user ?? '')}`

export function readArchive(storage: Pick<Storage, 'getItem'>, key: string): Array<string | number> {
  try {
    const parsed = JSON.parse(storage.getItem(key) ?? '[]')
    return Array.isArray(parsed) ? parsed.filter((id) => typeof id === 'string' || typeof id === 'number') : []
  } catch {
    return []
  }
}

export function writeArchive(storage: Pick<Storage, 'setItem'>, key: string, ids: ReadonlyArray<string | number>): void {
  storage.setItem(key, JSON.stringify([...new Set(ids)]))
}

/** A label made from the name, not from the token: "vask_" and its first four letters. */
export const tokenPreview = (name: unknown): string =>
  `vask_${String(name ?? '')
    .slice(0, 4)
    .toLowerCase()}••••`

/** Addresses the server will call: absolute https only. */
export function isHttpsAddress(value: unknown): boolean {
  if (typeof value !== 'string' || value.trim() !== value || value === '') return false
  try {
    const url = new URL(value)
    return url.protocol === 'https:' && url.hostname !== ''
  } catch {
    return false
  }
}

/**
 * Typed dollars as whole cents, without binary rounding ("1.005" is 101):
 * null for an empty field, NaN for anything that is not an amount.
 */
export function centsOf(typed: unknown): number | null {
  const text = String(typed ?? '').trim()
  if (text === '') return null
  const match = /^(\d+)(?:[.,](\d*))?$/.exec(text)
  if (!match) return Number.NaN
  const fraction = (match[2] ?? '').padEnd(3, '0')
  const cents = Number(match[1]) * 100 + Number(fraction.slice(0, 2))
  return cents + (Number(fraction[2]) >= 5 ? 1 : 0)
}

export const STATUS_COLOURS: Record<string, string> = { active: 'success', revoked: 'error', budget_exceeded: 'warning' }

/** Spent against the cap as a percentage, capped at 100. */
export function budgetPercent(spent: unknown, cap: unknown): number {
  const s = Number(spent)
  const c = Number(cap)
  if (!Number.isFinite(s) || !Number.isFinite(c) || c <= 0) return 0
  return Math.min(100, (s / c) * 100)
}

/** The gateway's endpoint on the workspace's own origin. */
export const agentEndpoint = (origin: string): string => `${origin.replace(/\/+$/, '')}/api/agent`

export function exampleRequest(origin: string): string {
  return [
    `curl -X POST ${agentEndpoint(origin)} \\`,
    '  -H "Authorization: Bearer YOUR_TOKEN" \\',
    '  -H "X-Api-Key: YOUR_API_KEY" \\',
    '  -H "Content-Type: application/json" \\',
    `  -d '{"prompt": "List my contacts"}'`,
  ].join('\n')
}
