// The tab operations the navigation uses, in one place.
import { useTabsStore } from '../stores/tabs'

export interface OpenOptions {
  /** A single click opens a preview tab that the next preview replaces; a double click a normal one. */
  preview?: boolean
}

export function openRecordTab(type: string, resourceId: unknown, data: Record<string, unknown> = {}, options: OpenOptions = {}) {
  return useTabsStore().openTab(type, resourceId, data, options.preview === undefined ? undefined : { preview: options.preview })
}

/** Makes a tab active; null shows the dashboard. */
export function activateTab(tabId: string | number | null): void {
  const tabs = useTabsStore()
  if (tabId === null) tabs.showDashboard()
  else tabs.setActiveTab(tabId)
}

/** Returns a tab's view to its start. */
export function resetTab(tabId: string | number): void {
  useTabsStore().resetTab(tabId)
}

/** Closes a tab, keeping it in the recently closed list. */
export function closeTab(tabId: string | number): void {
  useTabsStore().closeTab(tabId)
}

/**
 * Opens a tab as a normal one; when it is the tab that was active before
 * (`activeBefore`, default the active one now), it returns to its start.
 */
export function openOrReset(
  type: string,
  resourceId: unknown,
  data: Record<string, unknown> = {},
  activeBefore = useTabsStore().activeTabId,
) {
  const tabs = useTabsStore()
  const tab = tabs.openTab(type, resourceId, data, { preview: false })
  if (tab && activeBefore !== null && tab.id === activeBefore) tabs.resetTab(tab.id)
  return tab
}
