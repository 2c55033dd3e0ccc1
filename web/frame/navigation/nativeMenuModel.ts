// The native menu: the workspace's directories as a grouped list with live
// badges, built from the same index as the tree.
import {
  DIRECTORY_PERMISSION_MAP,
  HIDDEN_ROOT_DIRECTORIES,
  MENU_GROUPS,
  type DirectoryType,
  type MenuGroup,
} from '../stores/explorer/directoryTypes'
import type { DirectoryEntry, ExplorerIndex, NativeMenuItem } from '../stores/explorer/types'

export type MenuAction =
  | { kind: 'directory'; directory: DirectoryEntry; item: Record<string, unknown> | null }
  | { kind: 'group'; group: MenuGroup }
  | { kind: 'session'; id: string | number }
  | { kind: 'tab'; type: string; resourceId: string; data: Record<string, unknown> }
  | { kind: 'none' }

export interface MenuEntry {
  key: string
  title: string
  icon: string
  iconColor?: string
  badge?: number | null
  spin?: boolean
  warning?: boolean
  items: MenuEntry[]
  action: MenuAction
  /** The inbox permissions of an inbox entry. */
  inboxId?: string | number
}

export interface BrowserSession {
  id: string | number
  task?: string
  status?: string
}

export interface MenuInput {
  ordered: DirectoryEntry[]
  indexes: Record<string, ExplorerIndex>
  directoryTypes: Record<string, DirectoryType>
  hasComponentAccess(key: string): boolean
  inboxes: { id: string | number; name?: string; email?: string; provider?: string }[]
  isTokenExpired(id: unknown): boolean
  sessions: BrowserSession[]
  t(key: string): string
  te(key: string): boolean
  /** Leaves out agent-browser sessions and flights (the compact menu). */
  compact?: boolean
}

const SESSION_ICONS: Record<string, string> = {
  queued: 'mdi-timer-sand',
  running: 'mdi-loading',
  paused: 'mdi-pause-circle-outline',
  done: 'mdi-check-circle-outline',
  failed: 'mdi-alert-circle-outline',
  cancelled: 'mdi-stop-circle-outline',
}

const INBOX_ICONS: Record<string, string> = { microsoft: 'fab fa-microsoft', google: 'fab fa-google', zoho: '' }

const LIVE_SESSION = ['queued', 'running', 'paused']
const MAX_LISTED = 15

/** A module item's fallback title: the last part of its key split at capitals. */
function fromKey(key: string | undefined): string {
  const last = key?.split('.').pop() ?? ''
  return last.replace(/([a-z])([A-Z])/g, '$1 $2').replace(/^./, (c) => c.toUpperCase())
}

function titleOf(entry: DirectoryEntry, input: MenuInput): string {
  const key = entry.label_key ?? entry.native_menu?.label_key
  if (key && input.te(key)) return input.t(key)
  if (entry.display_name) return entry.display_name
  if (entry.extension_id) {
    const moduleKey = `${entry.extension_id.startsWith('ext_') ? entry.extension_id : `ext_${entry.extension_id}`}.title`
    if (input.te(moduleKey)) return input.t(moduleKey)
    if (key) return fromKey(key)
  }
  return entry.name.charAt(0).toUpperCase() + entry.name.slice(1).replace(/_/g, ' ')
}

function allowed(entry: DirectoryEntry, input: MenuInput): boolean {
  if (HIDDEN_ROOT_DIRECTORIES.includes(entry.name)) return false
  const key = entry.component_key ?? DIRECTORY_PERMISSION_MAP[entry.name]
  return !key || input.hasComponentAccess(key)
}

const countOf = (entry: DirectoryEntry, input: MenuInput) =>
  input.indexes[entry.name]?.count ?? (typeof entry.count === 'number' ? entry.count : null)

function subItems(entry: DirectoryEntry, input: MenuInput): { items: MenuEntry[]; promoted: MenuEntry[]; badge?: number } {
  const sub = entry.native_menu?.sub_items
  const dir: MenuAction = { kind: 'directory', directory: entry, item: null }
  if (sub === 'dynamic_browser_sessions') {
    if (input.compact) return { items: [], promoted: [] }
    const sessions = input.sessions.slice(0, MAX_LISTED).map((s): MenuEntry => ({
      key: `session-${s.id}`,
      title: s.task || String(s.id),
      icon: SESSION_ICONS[String(s.status)] ?? 'mdi-web',
      spin: s.status === 'running',
      items: [],
      action: { kind: 'session', id: s.id },
    }))
    return { items: sessions, promoted: [], badge: input.sessions.filter((s) => LIVE_SESSION.includes(String(s.status))).length }
  }
  if (sub === 'dynamic' && entry.name === 'inbox') {
    return {
      items: input.inboxes.map((inbox): MenuEntry => ({
        key: `inbox-${inbox.id}`,
        title: String(inbox.email || inbox.name || inbox.id),
        icon: inbox.provider !== undefined && inbox.provider in INBOX_ICONS ? INBOX_ICONS[inbox.provider] : 'fal fa-envelope',
        warning: input.isTokenExpired(inbox.id),
        items: [],
        inboxId: inbox.id,
        action: {
          kind: 'directory',
          directory: entry,
          item: { inboxId: inbox.id, name: inbox.name, email: inbox.email, provider: inbox.provider },
        },
      })),
      promoted: [],
    }
  }
  if (sub === 'dynamic_files') {
    const folders = (input.indexes.files?.items ?? []).filter(
      (f) => (f.type === 'folder' || f.is_folder === true) && (f.parent_id === null || f.parent_id === undefined),
    )
    return {
      items: folders.map((f): MenuEntry => ({
        key: `folder-${f.id}`,
        title: String(f.display_name ?? f.name ?? f.id),
        icon: 'mdi-folder-outline',
        items: [],
        action: {
          kind: 'tab',
          type: 'file_dropper',
          resourceId: String(f.id),
          data: { id: f.id, name: f.display_name ?? f.name, displayName: f.display_name ?? f.name, folder_id: f.id },
        },
      })),
      promoted: [],
    }
  }
  if (entry.name === 'flights_and_stays' && !input.compact) {
    return {
      items: (input.indexes.flights_and_stays?.items ?? []).slice(0, MAX_LISTED).map((f): MenuEntry => ({
        key: `flight-${f.id}`,
        title: String(f.display_name ?? f.name ?? f.id),
        icon: 'mdi-airplane-takeoff',
        items: [],
        action: { kind: 'tab', type: 'flight_offer', resourceId: String(f.id), data: { id: f.id, name: f.display_name ?? f.name } },
      })),
      promoted: [],
    }
  }
  if (!Array.isArray(sub)) return { items: [], promoted: [] }
  const items: MenuEntry[] = []
  const promoted: MenuEntry[] = []
  for (const item of sub as NativeMenuItem[]) {
    const id = String(item.id ?? item.tab_type ?? '')
    if (!id) continue
    const key = typeof item.label_key === 'string' ? item.label_key : undefined
    const entryOf: MenuEntry = {
      key: `${entry.name}-sub-${id}`,
      title:
        key && input.te(key)
          ? input.t(key)
          : input.te(`ext_${id}.title`)
            ? input.t(`ext_${id}.title`)
            : String(item.name ?? fromKey(key) ?? id),
      icon: String(item.icon ?? 'mdi-circle-small'),
      items: [],
      action: item.tab_type ? { kind: 'directory', directory: entry, item } : dir,
    }
    ;(item.promote_to_sibling ? promoted : items).push(entryOf)
  }
  return { items, promoted }
}

function directoryEntry(entry: DirectoryEntry, input: MenuInput): { entry: MenuEntry; promoted: MenuEntry[] } {
  const look = input.directoryTypes[entry.name]
  const { items, promoted, badge } = subItems(entry, input)
  return {
    entry: {
      key: entry.name,
      title: titleOf(entry, input),
      icon: look?.icon ?? entry.icon ?? 'mdi-folder',
      iconColor: look?.color ?? entry.color ?? undefined,
      badge: badge ?? countOf(entry, input),
      items,
      action: { kind: 'directory', directory: entry, item: null },
    },
    promoted,
  }
}

export function buildNativeMenu(input: MenuInput): MenuEntry[] {
  const entries = input.ordered.filter((e) => allowed(e, input))
  const names = new Set(entries.map((e) => e.name))
  const groupOf = new Map<string, MenuGroup>()
  for (const group of MENU_GROUPS) {
    for (const v of group.virtualChildren ?? []) if (names.has(v.source)) groupOf.set(v.source, group)
    for (const child of group.children) if (names.has(child) && !groupOf.has(child)) groupOf.set(child, group)
  }
  const top: MenuEntry[] = []
  const groups = new Map<string, MenuEntry>()
  for (const entry of entries) {
    const group = groupOf.get(entry.name)
    const { entry: item, promoted } = directoryEntry(entry, input)
    if (!group) {
      top.push(item, ...promoted)
      continue
    }
    let header = groups.get(group.id)
    if (!header) {
      header = {
        key: `group-${group.id}`,
        title: input.te(group.labelKey) ? input.t(group.labelKey) : group.id,
        icon: group.icon,
        items: [],
        action: group.tab_type ? { kind: 'group', group } : { kind: 'none' },
      }
      groups.set(group.id, header)
      top.push(header)
    }
    const virtuals = (group.virtualChildren ?? []).filter((v) => v.source === entry.name)
    if (virtuals.length) {
      for (const v of virtuals) {
        header.items.push({
          key: `virtual-${v.name}`,
          title: input.te(v.labelKey) ? input.t(v.labelKey) : v.name,
          icon: v.icon,
          badge: input.indexes[v.name]?.count ?? 0,
          items: [],
          action: { kind: 'tab', type: v.tab_type, resourceId: v.tab_resource_id, data: { ...v.tab_data, name_key: v.labelKey } },
        })
      }
    } else {
      header.items.push(
        {
          ...item,
          action: {
            kind: 'directory',
            directory: { ...entry, tab_type: entry.native_menu?.tab_type ?? entry.tab_type ?? `native_${entry.name}` },
            item: null,
          },
        },
        ...promoted,
      )
    }
  }
  // groups keep their members in the group's own order
  for (const [id, header] of groups) {
    const group = MENU_GROUPS.find((g) => g.id === id)!
    const rank = (key: string) => {
      const name = key.replace(/^virtual-/, '')
      const at = group.children.indexOf(name)
      return at < 0 ? group.children.length : at
    }
    header.items.sort((a, b) => rank(a.key) - rank(b.key))
  }
  return top.filter((e) => !e.key.startsWith('group-') || e.items.length > 0)
}
