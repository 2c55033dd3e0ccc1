// One entry of the page's history per tab, so the web view's back and forward
// move between tabs. The key is merged into the state the router keeps there:
// replacing that state would break back and forward between routes.
import { nextTick, watch, type WatchStopHandle } from 'vue'
import type { TabsStore } from './stores/tabs'

export interface TabKey {
  type: string
  resource_id: string
}

export const keyOf = (tab: { type: string; resource_id: unknown } | null): TabKey | null =>
  tab ? { type: tab.type, resource_id: String(tab.resource_id) } : null

export function sameKey(a: TabKey | null | undefined, b: TabKey | null | undefined): boolean {
  if (!a || !b) return !a && !b
  return a.type === b.type && String(a.resource_id) === String(b.resource_id)
}

const stateOf = (): Record<string, unknown> =>
  typeof history.state === 'object' && history.state !== null ? (history.state as Record<string, unknown>) : {}

export function replaceTabKey(key: TabKey | null): void {
  history.replaceState({ ...stateOf(), vaskTabKey: key }, '')
}

/**
 * Starts following the active tab. Until `settle` is called, changes replace
 * the current entry (the tab list restored at start is no step of its own).
 */
export function followTabHistory(tabs: TabsStore) {
  let applying = false
  let settled = false

  replaceTabKey(keyOf(tabs.activeTab))

  const stop: WatchStopHandle = watch(
    () => tabs.activeTabId,
    () => {
      if (applying) return
      const key = keyOf(tabs.activeTab)
      const current = stateOf().vaskTabKey as TabKey | null | undefined
      if (!settled) return replaceTabKey(key)
      if (current !== undefined && sameKey(current, key)) return
      history.pushState({ ...stateOf(), vaskTabKey: key }, '')
    },
    { flush: 'sync' },
  )

  function onPop(event: PopStateEvent): void {
    const state = event.state as Record<string, unknown> | null
    if (!state || !('vaskTabKey' in state)) return
    const key = state.vaskTabKey as TabKey | null
    applying = true
    const tab = key ? tabs.getTab(key.type, key.resource_id) : null
    if (tab) tabs.setActiveTab(tab.id)
    else tabs.showDashboard()
    void nextTick(() => {
      applying = false
    })
  }
  window.addEventListener('popstate', onPop)

  return {
    settle() {
      settled = true
    },
    dispose() {
      stop()
      window.removeEventListener('popstate', onPop)
    },
  }
}
