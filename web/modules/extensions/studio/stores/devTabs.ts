// The studio's own tab strip, apart from the frame's tabs. Saved under
// "dev-tabs"; what is read back is checked, since any page script of this
// origin could have written it.
import { defineStore } from 'pinia'
import { onSessionEnd } from '@core/session/lifecycle'

export const DEV_TABS_KEY = 'dev-tabs'

export const DEV_TAB_TYPES = [
  'dashboard',
  'deployed',
  'revenue',
  'connect',
  'settings',
  'brief',
  'extension',
  'file',
  'library',
  'library-capabilities',
  'wizard',
  'detail',
] as const

export type DevTabType = (typeof DEV_TAB_TYPES)[number]

export interface DevTab {
  id: string
  type: string
  resource_id: string | null
  title: string
  icon: string | null
  color: string | null
  is_pinned: boolean
  state: Record<string, unknown> | null
}

export interface OpenTab {
  type: string
  resource_id?: string | number | null
  title?: string | null
  icon?: string | null
  color?: string | null
  state?: Record<string, unknown> | null
}

export const devTabId = (type: string, resourceId?: string | number | null): string =>
  resourceId === null || resourceId === undefined || resourceId === '' ? type : `${type}:${resourceId}`

const optionalText = (v: unknown): v is string | null | undefined => v === null || v === undefined || typeof v === 'string'
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)

/** A saved tab as the strip holds it, or null when it is not one. */
function savedTab(value: unknown): DevTab | null {
  if (!isObject(value)) return null
  const { type, resource_id: resource, title, icon, color, is_pinned: pinned, state } = value
  if (typeof type !== 'string' || !(DEV_TAB_TYPES as readonly string[]).includes(type)) return null
  if (!optionalText(resource) || !optionalText(title) || !optionalText(icon) || !optionalText(color)) return null
  return {
    id: devTabId(type, resource),
    type,
    resource_id: resource ?? null,
    title: title ?? type,
    icon: icon ?? null,
    color: color ?? null,
    is_pinned: pinned === true,
    state: isObject(state) ? state : null,
  }
}

export const useDevTabsStore = defineStore('devTabs', {
  state: () => ({
    tabs: [] as DevTab[],
    activeTabId: null as string | null,
  }),
  getters: {
    activeTab: (state): DevTab | null => state.tabs.find((t) => t.id === state.activeTabId) ?? null,
    orderedTabs: (state): DevTab[] => [...state.tabs.filter((t) => t.is_pinned), ...state.tabs.filter((t) => !t.is_pinned)],
    tabCount: (state) => state.tabs.length,
    hasTab:
      (state) =>
      (type: string, resourceId: string | number | null = null) =>
        state.tabs.some((t) => t.type === type && (resourceId === null || t.resource_id === String(resourceId))),
    getTab:
      (state) =>
      (type: string, resourceId: string | number | null = null) =>
        state.tabs.find((t) => t.type === type && (resourceId === null || t.resource_id === String(resourceId))) ?? null,
  },
  actions: {
    openTab(tab: OpenTab): DevTab | null {
      if (!tab?.type) return null
      const resource = tab.resource_id === null || tab.resource_id === undefined ? null : String(tab.resource_id)
      const id = devTabId(tab.type, resource)
      let found = this.tabs.find((t) => t.id === id)
      if (found) {
        if (tab.title) found.title = tab.title
        if (tab.state !== undefined) found.state = tab.state ?? null
      } else {
        found = {
          id,
          type: tab.type,
          resource_id: resource,
          title: tab.title || tab.type,
          icon: tab.icon ?? null,
          color: tab.color ?? null,
          is_pinned: false,
          state: tab.state ?? null,
        }
        this.tabs.push(found)
      }
      this.activeTabId = id
      this.persist()
      return found
    },

    closeTab(id: string) {
      const at = this.tabs.findIndex((t) => t.id === id)
      if (at < 0 || this.tabs[at].is_pinned) return
      this.tabs.splice(at, 1)
      if (this.activeTabId === id) this.activeTabId = (this.tabs[at] ?? this.tabs[at - 1])?.id ?? null
      this.persist()
    },

    activateTab(id: string) {
      if (!this.tabs.some((t) => t.id === id)) return
      this.activeTabId = id
      this.persist()
    },

    pinTab(id: string) {
      const tab = this.tabs.find((t) => t.id === id)
      if (!tab) return
      tab.is_pinned = true
      this.persist()
    },

    unpinTab(id: string) {
      const tab = this.tabs.find((t) => t.id === id)
      if (!tab) return
      tab.is_pinned = false
      this.persist()
    },

    moveTab(id: string, index: number) {
      const from = this.tabs.findIndex((t) => t.id === id)
      if (from < 0) return
      const [tab] = this.tabs.splice(from, 1)
      this.tabs.splice(Math.max(0, Math.min(index, this.tabs.length)), 0, tab)
      this.persist()
    },

    closeAllTabs() {
      this.tabs = this.tabs.filter((t) => t.is_pinned)
      this.activeTabId = this.tabs[0]?.id ?? null
      this.persist()
    },

    closeOtherTabs() {
      this.tabs = this.tabs.filter((t) => t.is_pinned || t.id === this.activeTabId)
      this.persist()
    },

    restoreFromStorage() {
      const raw = localStorage.getItem(DEV_TABS_KEY)
      if (raw === null) return
      try {
        const saved = JSON.parse(raw) as unknown
        if (!isObject(saved) || !Array.isArray(saved.tabs)) throw new Error('not a tab list')
        const seen = new Set<string>()
        const tabs = saved.tabs.map(savedTab).filter((t): t is DevTab => t !== null && !seen.has(t.id) && Boolean(seen.add(t.id)))
        this.tabs = tabs
        this.activeTabId = tabs.some((t) => t.id === saved.activeTabId) ? (saved.activeTabId as string) : (tabs[0]?.id ?? null)
      } catch {
        localStorage.removeItem(DEV_TABS_KEY)
      }
    },

    persist() {
      localStorage.setItem(DEV_TABS_KEY, JSON.stringify({ tabs: this.tabs, activeTabId: this.activeTabId }))
    },
  },
})

// Only the strip in memory goes: the saved one is read again when the studio opens.
onSessionEnd('devTabs', () => useDevTabsStore().$reset())
