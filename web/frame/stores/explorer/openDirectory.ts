// Which tab a directory, one of its menu items or a menu group opens.
import type { DirectoryType } from './directoryTypes'
import type { DirectoryEntry } from './types'

export interface TabOpener {
  openTab(type: string, resourceId: unknown, data?: Record<string, unknown> | null): unknown
}

export interface OpenContext {
  tabs: TabOpener
  hasComponentAccess(key: string): boolean
  t(key: string): string
  /** The display record of the directory, when it has one. */
  displayRecord: DirectoryType | null
}

/** An item of a directory's menu (an inbox, a module view) or the directory itself. */
export interface MenuItem {
  name?: string
  inboxId?: string | number
  provider?: string
  email?: string
  label_key?: string
  labelKey?: string
  tab_type?: string
  tab_resource_id?: string
  tab_data?: Record<string, unknown>
  icon?: string
  [field: string]: unknown
}

export function openDirectoryTab(item: MenuItem | null, directory: DirectoryEntry, ctx: OpenContext): void {
  const look = ctx.displayRecord
  const color = look?.color ?? directory.color ?? undefined
  const icon = directory.icon ?? look?.icon

  if (item && item.inboxId !== undefined && item.inboxId !== null) {
    ctx.tabs.openTab('inbox', String(item.inboxId), {
      id: item.inboxId,
      name: item.name,
      displayName: item.email || item.name,
      provider: item.provider,
      email: item.email,
    })
    return
  }

  if (item && item.tab_type) {
    ctx.tabs.openTab(item.tab_type, item.tab_resource_id ?? 'list', {
      ...(item.tab_data ?? {}),
      name_key: item.label_key ?? item.labelKey ?? directory.label_key ?? undefined,
      icon: item.icon ?? icon,
      color,
    })
    return
  }

  if (directory.name === 'inbox') {
    if (ctx.hasComponentAccess('component.settings')) {
      ctx.tabs.openTab('settings', 'settings', { name: ctx.t('settings.title'), initialSection: 'inbox' })
    }
    return
  }

  openListTab(directory, ctx)
}

function openListTab(directory: DirectoryEntry, ctx: OpenContext, tabType?: string): void {
  const look = ctx.displayRecord
  const data: Record<string, unknown> = {
    name_key: directory.label_key || `${directory.name}.title`,
    entity: directory.name,
    icon: directory.icon ?? look?.icon,
    logo_url: directory.logo_url ?? null,
    color: look?.color ?? directory.color,
    ...(directory.tab_data ?? {}),
  }
  if (directory.extension_id) {
    data.extensionId = directory.extension_id
    data.name = directory.display_name || directory.name
  }
  ctx.tabs.openTab(tabType ?? directory.tab_type ?? `native_${directory.name}`, directory.tab_resource_id ?? 'list', data)
}

/** A menu group header opens its own list view; the inbox never does. */
export function openGroupHeaderTab(
  group: { id: string; tab_type?: string; tab_resource_id?: string; tab_data?: Record<string, unknown>; labelKey?: string; icon?: string },
  ctx: OpenContext,
): void {
  if (!group.tab_type || group.id === 'inbox') return
  ctx.tabs.openTab(group.tab_type, group.tab_resource_id ?? 'list', {
    name_key: group.labelKey,
    icon: group.icon,
    ...(group.tab_data ?? {}),
  })
}
