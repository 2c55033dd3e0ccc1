// The app layout's navigation drawer as data: which open tabs are shortcuts,
// the modules' list views, the inbox icons and the version line.
import type { Tab } from '../stores/tabs'
import type { ModuleRecord } from './subExtensions'

// Tabs the drawer already has an item of its own for.
export const NOT_SHORTCUTS: ReadonlySet<string> = new Set([
  'inbox',
  'contacts',
  'native_contacts',
  'settings',
  'native_dialer',
  'native_personal_assistant',
])

/** Open tabs listed as shortcuts: those without their own item, of the active module or of none. */
export function shortcutTabs(tabs: readonly Tab[], isVisible: (tab: Tab) => boolean): Tab[] {
  return tabs.filter((tab) => !NOT_SHORTCUTS.has(tab.type) && isVisible(tab))
}

export function inboxIcon(provider: unknown): string {
  if (provider === 'google') return 'mdi-google'
  if (provider === 'microsoft') return 'mdi-microsoft'
  return 'mdi-email-outline'
}

export interface TabTarget {
  type: string
  resourceId: string
  data: Record<string, unknown>
}

export interface OperationsItem {
  key: string
  labelKey: string | undefined
  fallback: string
  icon: string
  target: TabTarget
  subItems: OperationsItem[]
}

/** Each module's list views with their sub-items; with several modules only the active one's. */
export function operationsItems(modules: readonly ModuleRecord[], activeId: string | null): OperationsItem[] {
  const shown = modules.length > 1 ? modules.filter((m) => m.id === activeId) : modules
  return shown.flatMap((module) =>
    module.entries
      .filter((entry) => entry.native_tab_type)
      .map((entry) => ({
        key: `${module.id}:${entry.index_key ?? entry.native_tab_type}`,
        labelKey: entry.label_key,
        fallback: entry.fallback || entry.index_key || module.fallback,
        icon: entry.icon || module.icon,
        target: {
          type: entry.native_tab_type!,
          resourceId: 'list',
          data: { name_key: entry.label_key, entity: entry.index_key, extension_id: module.id, icon: entry.icon },
        },
        subItems: (entry.native_sub_items ?? [])
          .filter((sub) => sub.tab_type)
          .map((sub) => ({
            key: `${module.id}:${entry.index_key}:${sub.id}`,
            labelKey: sub.label_key,
            fallback: sub.fallback || sub.id,
            icon: sub.icon || 'mdi-circle-small',
            target: {
              type: sub.tab_type!,
              resourceId: sub.tab_resource_id || 'list',
              data: { name_key: sub.label_key, extension_id: module.id, icon: sub.icon },
            },
            subItems: [],
          })),
      })),
  )
}

export interface VersionFacts {
  isDesktopApp: boolean
  version: string
  desktopVersion?: string | null
  apiVersion?: string | null
}

export type VersionLine =
  | { key: 'appNav.version'; version: string }
  | { key: 'appNav.versionWithApi'; version: string; api: string }
  | { key: null; version: string }

/** In the desktop window "Version" and the desktop build with the server's; elsewhere the page's build alone. */
export function versionLine(facts: VersionFacts): VersionLine {
  if (!facts.isDesktopApp) return { key: null, version: facts.version }
  const version = facts.desktopVersion || facts.version
  return facts.apiVersion ? { key: 'appNav.versionWithApi', version, api: facts.apiVersion } : { key: 'appNav.version', version }
}
