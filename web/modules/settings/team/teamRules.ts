// What the team and groups sections decide without the server: which row
// actions a member's row offers, and how the group editor's catalogues are
// searched, grouped and bulk-selected.

export interface Member {
  id: string | number
  name: string
  email: string
  role?: string | null
  is_super_admin?: boolean
  permission_group_id?: string | number | null
  has_platform_access?: boolean
  has_god_mode?: boolean
  is_master_user?: boolean
}

export interface RowActions {
  access: boolean
  edit: boolean
  remove: boolean
}

const NONE: RowActions = { access: false, edit: false, remove: false }

/**
 * The owner's row has no actions; a super-administrator's only for the owner.
 * No one withdraws their own access or removes themselves.
 */
export function rowActions(member: Member, me: { id: unknown; isMasterUser: boolean }): RowActions {
  if (member.is_master_user) return NONE
  if (member.is_super_admin && !me.isMasterUser) return NONE
  const own = String(member.id) === String(me.id)
  return { access: !own, edit: true, remove: !own }
}

export interface Permission {
  key: string
  label: string
  method?: string
}

export interface CatalogueGroup {
  group: string
  label: string
  permissions: Permission[]
}

export interface Component {
  key: string
  label: string
  source?: string | null
}

export const CORE = 'Core'

const has = (value: unknown, needle: string) => typeof value === 'string' && value.toLowerCase().includes(needle)

/** The catalogue a search keeps: a permission by key, label or its group's name; a group with any kept. */
export function searchCatalogue(groups: readonly CatalogueGroup[], search: string): CatalogueGroup[] {
  const needle = search.trim().toLowerCase()
  if (!needle) return groups as CatalogueGroup[]
  const out: CatalogueGroup[] = []
  for (const group of groups) {
    const named = has(group.label, needle) || has(group.group, needle)
    const permissions = named ? group.permissions : group.permissions.filter((p) => has(p.key, needle) || has(p.label, needle))
    if (permissions.length) out.push({ ...group, permissions })
  }
  return out
}

export interface SourceGroup {
  source: string
  components: Component[]
}

/** Components by source: "Core" (no source) first, then the sources alphabetically; a search by key, label or source. */
export function componentSources(components: readonly Component[], search = ''): SourceGroup[] {
  const needle = search.trim().toLowerCase()
  const bySource = new Map<string, Component[]>()
  for (const c of components) {
    const source = typeof c.source === 'string' && c.source !== '' ? c.source : CORE
    if (needle && !has(c.key, needle) && !has(c.label, needle) && !has(source, needle)) continue
    const list = bySource.get(source) ?? []
    list.push(c)
    bySource.set(source, list)
  }
  return [...bySource.entries()]
    .sort(([a], [b]) => (a === CORE ? -1 : b === CORE ? 1 : a.localeCompare(b)))
    .map(([source, list]) => ({ source, components: list }))
}

/** One line of the group editor's list: every line is the same height, so only those in view are drawn. */
export type EditorRow =
  | { kind: 'routes' }
  | { kind: 'group'; group: CatalogueGroup; open: boolean }
  | { kind: 'permission'; permission: Permission }
  | { kind: 'components' }
  | { kind: 'source'; source: SourceGroup }
  | { kind: 'component'; component: Component }

/**
 * The editor's catalogues as one list: each shown group, its permissions
 * under it while it is open (every group is open during a search), then
 * the components by source. A group line carries the whole group, so its
 * count and select-all cover what the search hides too.
 */
export function editorRows(
  catalogue: readonly CatalogueGroup[],
  components: readonly Component[],
  search: string,
  opened: ReadonlySet<string>,
): EditorRow[] {
  const searching = search.trim() !== ''
  const whole = new Map(catalogue.map((g) => [g.group, g]))
  const rows: EditorRow[] = [{ kind: 'routes' }]
  for (const shown of searchCatalogue(catalogue, search)) {
    const open = searching || opened.has(shown.group)
    rows.push({ kind: 'group', group: whole.get(shown.group) ?? shown, open })
    if (open) for (const permission of shown.permissions) rows.push({ kind: 'permission', permission })
  }
  rows.push({ kind: 'components' })
  for (const source of componentSources(components, search)) {
    rows.push({ kind: 'source', source })
    for (const component of source.components) rows.push({ kind: 'component', component })
  }
  return rows
}

/** Adds or removes keys, keeping every other choice (also those a search hides). */
export function withKeys(selected: readonly string[], keys: readonly string[], on: boolean): string[] {
  if (on) return [...new Set([...selected, ...keys])]
  const drop = new Set(keys)
  return selected.filter((k) => !drop.has(k))
}

export const countIn = (selected: readonly string[], keys: readonly string[]): number => {
  const chosen = new Set(selected)
  return keys.reduce((n, k) => n + (chosen.has(k) ? 1 : 0), 0)
}

/** The server's refusal text of an invitation: `error.message`, else `message`. */
export function refusalOf(error: unknown): string | null {
  const data = (error as { response?: { data?: { error?: { message?: unknown }; message?: unknown } } } | null)?.response?.data
  const text = data?.error?.message ?? data?.message
  return typeof text === 'string' && text !== '' ? text : null
}
