// The tab operations the navigation uses, in one place.
import { useTabsStore } from '../stores/tabs'

export interface OpenOptions {
  /** A single click opens a preview tab that the next preview replaces; a double click a normal one. */
  preview?: boolean
}

export function openRecordTab(type: string, resourceId: unknown, data: Record<string, unknown> = {}, options: OpenOptions = {}) {
  const tabs = useTabsStore()
  const tab = tabs.openTab(type, resourceId, data)
  if (tab && options.preview !== undefined) tab.is_preview = options.preview
  return tab
}

/** Makes a tab active; null shows the dashboard. */
export function activateTab(tabId: string | number | null): void {
  const tabs = useTabsStore()
  if (tabId === null) {
    tabs.$patch({ activeTabId: null })
    for (const tab of tabs.tabs) tab.is_active = false
    return
  }
  tabs.setActiveTab(tabId)
}

/** Returns a tab's view to its start. */
export function resetTab(tabId: string | number): void {
  const tab = useTabsStore().tabs.find((t) => t.id === tabId)
  if (tab) Object.assign(tab, { reset_token: (Number((tab as { reset_token?: number }).reset_token) || 0) + 1 })
}

/** Closes a tab, keeping it in the recently closed list. */
export function closeTab(tabId: string | number): void {
  const tabs = useTabsStore() as unknown as { closeTab?: (id: string | number) => void }
  tabs.closeTab?.(tabId)
}
