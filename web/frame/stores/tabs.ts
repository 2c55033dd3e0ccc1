// The open tabs of the work area. Identity of a tab is its type and resource
// id, the id always compared as text; at most one tab exists per pair.
import { defineStore } from 'pinia'

export interface Tab {
  id: string | number
  type: string
  resource_id: string
  order: number
  is_active: boolean
  is_preview: boolean
  state: Record<string, unknown> | null
  data: Record<string, unknown> | null
  isNew?: boolean
  needsRefresh?: boolean
}

export interface OpenTabRequest {
  type: string
  resourceId?: unknown
  resource_id?: unknown
  data?: Record<string, unknown> | null
  preview?: boolean
}

interface TabsState {
  tabs: Tab[]
  activeTabId: string | number | null
  permissionDenied: boolean
}

let lastStamp = 0

/** "tab-" and the time in ms; two tabs made within one millisecond still get their own ids. */
function newTabId(): string {
  lastStamp = Math.max(Date.now(), lastStamp + 1)
  return `tab-${lastStamp}`
}

function renumber(tabs: Tab[]): void {
  tabs.forEach((tab, index) => {
    tab.order = index
  })
}

export const useTabsStore = defineStore('tabs', {
  state: (): TabsState => ({
    tabs: [],
    activeTabId: null,
    permissionDenied: false,
  }),

  getters: {
    activeTab: (state): Tab | null => state.tabs.find((t) => t.id === state.activeTabId) ?? null,
    getTab:
      (state) =>
      (type: string, resourceId: unknown): Tab | null =>
        state.tabs.find((t) => t.type === type && t.resource_id === String(resourceId)) ?? null,
    hasTab() {
      return (type: string, resourceId: unknown): boolean => this.getTab(type, resourceId) !== null
    },
  },

  actions: {
    /**
     * Opens or focuses the tab for (type, resource id). Takes positional
     * arguments or one request object; returns the active tab, or null while
     * the tab list is refused.
     */
    openTab(typeOrRequest: string | OpenTabRequest, resourceId?: unknown, data?: Record<string, unknown> | null): Tab | null {
      const request: OpenTabRequest =
        typeof typeOrRequest === 'string' ? { type: typeOrRequest, resourceId, data } : typeOrRequest
      if (this.permissionDenied) {
        console.warn('Tabs: Cannot open tab - permission denied')
        return null
      }
      const id = String(request.resourceId ?? request.resource_id)
      const existing = this.getTab(request.type, id)
      if (existing) {
        existing.data = { ...(existing.data ?? {}), ...(request.data ?? {}) }
        existing.is_preview = false
        this.setActiveTab(existing.id)
        return existing
      }
      const tab: Tab = {
        id: newTabId(),
        type: request.type,
        resource_id: id,
        order: 0,
        is_active: false,
        is_preview: false,
        state: null,
        data: request.data ?? null,
        isNew: true,
      }
      this.tabs.unshift(tab)
      renumber(this.tabs)
      this.setActiveTab(tab.id)
      return this.tabs[0]
    },

    setActiveTab(id: string | number) {
      this.activeTabId = id
      for (const tab of this.tabs) tab.is_active = tab.id === id
    },

    markTabNeedsRefresh(type: string, resourceId: unknown) {
      const tab = this.getTab(type, resourceId)
      if (tab) tab.needsRefresh = true
    },

    clearTabNeedsRefresh(type: string, resourceId: unknown) {
      const tab = this.getTab(type, resourceId)
      if (tab) tab.needsRefresh = false
    },
  },
})
