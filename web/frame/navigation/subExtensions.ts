// The business modules of the operations directory when a workspace runs
// several: which one is active, which tabs belong to it, and the module
// rail's own state.
import { defineStore } from 'pinia'
import { onSessionEnd } from '../../core/session/lifecycle'
import { useExplorerStore } from '../stores/explorer'
import { useTabsStore, type Tab } from '../stores/tabs'
import type { DirectoryEntry, SubExtensionEntry } from '../stores/explorer/types'
import { activateTab, resetTab } from './tabActions'

export const RAIL_EXPANDED_KEY = 'vask.extRail.expanded'

export interface ModuleOverview {
  tabType: string
  indexKey: string | undefined
  labelKey: string | undefined
  icon: string | undefined
  fallback: string | undefined
}

export interface ModuleRecord {
  id: string
  labelKey: string | undefined
  fallback: string
  icon: string
  iconColor: string
  logoUrl: string | null
  overview: ModuleOverview | null
  entries: SubExtensionEntry[]
  tabTypes: string[]
  indexKeys: string[]
}

function readExpanded(): boolean {
  try {
    return localStorage.getItem(RAIL_EXPANDED_KEY) === '1'
  } catch {
    return false
  }
}

/** One record per module, in order of first appearance, the priority module first. */
export function moduleRecords(
  entries: SubExtensionEntry[],
  priorityId: string | null,
  entityTabTypeMap: Record<string, string>,
): ModuleRecord[] {
  const byId = new Map<string, SubExtensionEntry[]>()
  for (const entry of entries) {
    if (!entry?.extension_id) continue
    if (!byId.has(entry.extension_id)) byId.set(entry.extension_id, [])
    byId.get(entry.extension_id)!.push(entry)
  }
  const records = [...byId].map(([id, list]): ModuleRecord => {
    const first = list[0]
    const withList = list.find((e) => e.native_tab_type)
    const tabTypes = new Set<string>()
    for (const e of list) {
      if (e.native_tab_type) tabTypes.add(e.native_tab_type)
      if (e.item_tab_type) tabTypes.add(e.item_tab_type)
      for (const sub of e.native_sub_items ?? []) if (sub.tab_type) tabTypes.add(sub.tab_type)
      const mapped = e.index_key ? entityTabTypeMap[e.index_key] : undefined
      if (mapped) tabTypes.add(mapped)
    }
    return {
      id,
      labelKey: first.parent_label_key,
      fallback: first.parent_fallback || id,
      icon: first.parent_icon || 'mdi-puzzle-outline',
      iconColor: first.parent_icon_color || 'primary',
      logoUrl: first.parent_rail_logo_url || first.parent_logo_url || first.logo_url || null,
      overview: withList
        ? {
            tabType: withList.native_tab_type!,
            indexKey: withList.index_key,
            labelKey: withList.label_key,
            icon: withList.icon,
            fallback: withList.fallback,
          }
        : null,
      entries: list,
      tabTypes: [...tabTypes],
      indexKeys: list.map((e) => e.index_key).filter((k): k is string => Boolean(k)),
    }
  })
  const at = priorityId ? records.findIndex((r) => r.id === priorityId) : -1
  if (at > 0) records.unshift(...records.splice(at, 1))
  return records
}

export const useSubExtensionsStore = defineStore('subExtensions', {
  state: () => ({
    chosenId: null as string | null,
    railExpanded: readExpanded(),
    lastTabBySub: {} as Record<string, string | number>,
    searchOpen: false,
  }),

  getters: {
    operationsDir: (): DirectoryEntry | null => useExplorerStore().structure.find((d) => d.name === 'operations') ?? null,
    priorityId(): string | null {
      const dir = this.operationsDir
      return (dir?.priority_sub_extension ?? dir?.priorityId ?? null) || null
    },
    subExtensions(): ModuleRecord[] {
      return moduleRecords(this.operationsDir?.sub_extensions ?? [], this.priorityId, useExplorerStore().entityTabTypeMap)
    },
    isMulti(): boolean {
      return this.subExtensions.length > 1
    },
    activeId(): string | null {
      const modules = this.subExtensions
      if (modules.length === 0) return null
      if (this.chosenId && modules.some((m) => m.id === this.chosenId)) return this.chosenId
      if (this.priorityId && modules.some((m) => m.id === this.priorityId)) return this.priorityId
      return modules[0].id
    },
    active(): ModuleRecord | null {
      return this.subExtensions.find((m) => m.id === this.activeId) ?? null
    },
    ownerOf(): (tab: Tab | null | undefined) => string | null {
      return (tab) => {
        if (!tab) return null
        const modules = this.subExtensions
        const named = (id: unknown) => (typeof id === 'string' && modules.some((m) => m.id === id) ? id : null)
        return (
          named(tab.data?.extension_id) ??
          (tab.type === 'extension' ? named(tab.resource_id) : null) ??
          modules.find((m) => m.tabTypes.includes(tab.type))?.id ??
          null
        )
      }
    },
    isTabVisible(): (tab: Tab) => boolean {
      return (tab) => {
        if (!this.isMulti) return true
        const owner = this.ownerOf(tab)
        return owner === null || owner === this.activeId
      }
    },
    tabsOwnedBy(): (id: string) => Tab[] {
      return (id) => useTabsStore().tabs.filter((t) => this.ownerOf(t) === id)
    },
  },

  actions: {
    setRailExpanded(expanded: boolean) {
      this.railExpanded = expanded
      try {
        localStorage.setItem(RAIL_EXPANDED_KEY, expanded ? '1' : '0')
      } catch {
        // kept for this page only
      }
    },

    toggleRail() {
      this.setRailExpanded(!this.railExpanded)
    },

    setActive(id: string, { focus = true }: { focus?: boolean } = {}) {
      const target = this.subExtensions.find((m) => m.id === id)
      if (!target) return
      const tabs = useTabsStore()
      const previous = this.activeId
      const wasActive = previous === id
      const current = tabs.activeTab
      if (previous && !wasActive && current && this.ownerOf(current) === previous) this.lastTabBySub[previous] = current.id
      this.chosenId = id
      if (!focus) return
      if (wasActive) return this.openOverview(id)
      const remembered = this.lastTabBySub[id]
      const open = remembered !== undefined ? tabs.tabs.find((t) => t.id === remembered) : undefined
      const next = open ?? this.tabsOwnedBy(id)[0]
      if (next) activateTab(next.id)
      else this.openOverview(id)
    },

    openOverview(id: string) {
      const overview = this.subExtensions.find((m) => m.id === id)?.overview
      if (!overview) return
      const tabs = useTabsStore()
      const before = tabs.activeTab
      const tab = tabs.openTab(overview.tabType, 'list', {
        name_key: overview.labelKey,
        entity: overview.indexKey,
        extension_id: id,
        icon: overview.icon,
      })
      if (tab && before && before.id === tab.id) resetTab(tab.id)
    },

    focusTab(tabId: string | number) {
      const tab = useTabsStore().tabs.find((t) => t.id === tabId)
      if (!tab) return
      const owner = this.ownerOf(tab)
      if (owner && owner !== this.activeId) this.setActive(owner, { focus: false })
      activateTab(tab.id)
      this.closeSearch()
    },

    /** Keeps the active tab among the visible ones: the active module's first tab, else any visible one, else none. */
    reconcileActiveTab() {
      const tabs = useTabsStore()
      const current = tabs.activeTab
      if (!current || this.isTabVisible(current)) return
      const next = (this.activeId ? this.tabsOwnedBy(this.activeId)[0] : undefined) ?? tabs.tabs.find((t) => this.isTabVisible(t))
      activateTab(next ? next.id : null)
    },

    openSearch() {
      this.searchOpen = true
    },

    closeSearch() {
      this.searchOpen = false
    },
  },
})

// The chosen module and its last tabs are the user's; the rail's width is the page's.
onSessionEnd('subExtensions', () =>
  useSubExtensionsStore().$patch((state) => {
    state.chosenId = null
    state.lastTabBySub = {}
    state.searchOpen = false
  }),
)
