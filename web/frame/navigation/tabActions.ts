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
