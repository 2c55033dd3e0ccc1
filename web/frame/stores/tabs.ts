// The open tabs of the work area. Identity of a tab is its type and resource
// id, the id always compared as text; at most one tab exists per pair. The
// list lives on the workspace server, so the same tabs come back at the next
// sign-in on any machine; nothing is kept in the page's storage.
import { defineStore } from 'pinia'
import { computed, ref, toRaw } from 'vue'
import { api } from '../../core/http/api'
import { isPermissionDenied, logApiError } from '../../core/logging/logApiError'
import { useAgentStore } from '../../modules/agent/stores/agent'
import { echo, tenantChannel } from '../realtime'
import { closedTabTitle } from './closedTabTitle'
import { tabTypesOfModules, type ModuleDirectory } from './moduleTabTypes'
import { onSessionEnd, SessionOrder } from '@core/session/lifecycle'
import { DeepLinkOrder, onDeepLinkAction } from '@core/connect/deepLink'
import { onDesktopEvent } from '@core/bridge/desktopEvents'

export { TAB_TYPES } from './tabTypes'

export interface TabHalo {
  color: string
  until: number
}

export interface Tab {
  id: string | number
  type: string
  resource_id: string
  order: number
  is_active: boolean
  is_preview: boolean
  state: Record<string, unknown> | null
  data: Record<string, unknown> | null
  /** Key of the panel shown for this tab: kept when a "new" record gets its id, changed when the tab shows another record. */
  panelKey: string
  isNew?: boolean
  needsRefresh?: boolean
  isModified?: boolean
  halo?: TabHalo
  reset_token?: number
  label?: string
}

export interface OpenTabRequest {
  type: string
  resourceId?: unknown
  resource_id?: unknown
  data?: Record<string, unknown> | null
  preview?: boolean
}

export interface RecentlyClosedTab {
  type: string
  resource_id: string
  data: Record<string, unknown>
  displayTitle: string
}

type TabId = string | number
type TabData = Record<string, unknown>

interface ServerTab {
  id: TabId
  type: string
  resource_id: unknown
  order?: number
  is_active?: boolean
  is_preview?: boolean
  state?: Record<string, unknown> | null
}

export const SYNC_DELAY_MS = 1000
export const RECENTLY_CLOSED_LIMIT = 20

// Tabs kept in this page only: help pages, and signing views whose resource id
// is a signer's token, which must never sit in the server's tab list.
const PAGE_ONLY_TYPES = ['help', 'signature_signing']

let lastStamp = 0
let panelSerial = 0

/** "tab-" and the time in ms; two tabs made within one millisecond still get their own ids. */
function newTabId(): string {
  lastStamp = Math.max(Date.now(), lastStamp + 1)
  return `tab-${lastStamp}`
}

const newPanelKey = () => `panel-${++panelSerial}`

// What a tab is drawn under for its whole life: its id changes when the
// server answers the first sync, and redrawing then would drop a drag or a
// click in progress.
const drawKeys = new WeakMap<Tab, string>()
let drawSerial = 0
export function tabDrawKey(tab: Tab): string {
  const raw = toRaw(tab)
  let key = drawKeys.get(raw)
  if (key === undefined) drawKeys.set(raw, (key = `chip-${++drawSerial}`))
  return key
}

function renumber(tabs: Tab[]): void {
  tabs.forEach((tab, index) => {
    tab.order = index
  })
}

function requestOf(
  typeOrRequest: string | OpenTabRequest,
  resourceId?: unknown,
  data?: TabData | null,
  options?: { preview?: boolean },
): OpenTabRequest {
  const request = typeof typeOrRequest === 'string' ? { type: typeOrRequest, resourceId, data, preview: options?.preview } : typeOrRequest
  return withSectionNonce(request)
}

let lastSectionNonce = 0

// Opening a tab at the section it already asked for leaves `initialSection`
// unchanged once merged; a fresh nonce beside it lets the panel apply it again
// after the user has moved to another section.
function withSectionNonce(request: OpenTabRequest): OpenTabRequest {
  const section = request.data?.initialSection
  if (typeof section !== 'string' || section === '' || request.data?.initialSectionAt !== undefined) return request
  lastSectionNonce = Math.max(Date.now(), lastSectionNonce + 1)
  return { ...request, data: { ...request.data, initialSectionAt: lastSectionNonce } }
}

export const useTabsStore = defineStore('tabs', () => {
  const tabs = ref<Tab[]>([])
  const activeTabId = ref<TabId | null>(null)
  const loading = ref(false)
  const error = ref<string | null>(null)
  const permissionDenied = ref(false)
  const previewNextOpen = ref(false)
  const pendingSync = ref(false)
  const syncTimeout = ref<ReturnType<typeof setTimeout> | null>(null)
  const recentlyClosedTabs = ref<RecentlyClosedTab[]>([])

  let deletionsSubscribed = false
  const haloTimers = new Map<string, ReturnType<typeof setTimeout>>()

  const activeTab = computed(() => tabs.value.find((t) => t.id === activeTabId.value) ?? null)
  const orderedTabs = computed(() => tabs.value)
  const tabCount = computed(() => tabs.value.length)
  const isAvailable = computed(() => !permissionDenied.value)
  const previewTab = computed(() => tabs.value.find((t) => t.is_preview) ?? null)

  function getTab(type: string, resourceId: unknown): Tab | null {
    const id = String(resourceId)
    return tabs.value.find((t) => t.type === type && t.resource_id === id) ?? null
  }

  function hasTab(type: string, resourceId: unknown): boolean {
    return getTab(type, resourceId) !== null
  }

  // A tab opened here takes the server's id once a sync answers; callers that
  // kept the id it was opened with must still reach it.
  const formerIds = new Map<TabId, TabId>()
  const currentId = (id: TabId): TabId => formerIds.get(id) ?? id
  const byId = (id: TabId) => {
    const current = currentId(id)
    return tabs.value.find((t) => t.id === current) ?? null
  }

  function markActive(id: TabId | null): void {
    activeTabId.value = id
    for (const tab of tabs.value) tab.is_active = tab.id === id
  }

  function cancelTimer(): void {
    if (syncTimeout.value !== null) clearTimeout(syncTimeout.value)
    syncTimeout.value = null
  }

  // Counts changes, so a sync only clears what it actually sent.
  let changeCount = 0

  function schedulSync(): void {
    if (permissionDenied.value) return
    changeCount++
    pendingSync.value = true
    cancelTimer()
    syncTimeout.value = setTimeout(() => {
      syncTimeout.value = null
      void syncTabs()
    }, SYNC_DELAY_MS)
  }

  /** Sends the list now, even when nothing was pending: an emptied list must reach the server. */
  function syncNow(): Promise<void> {
    if (permissionDenied.value) return Promise.resolve()
    cancelTimer()
    changeCount++
    pendingSync.value = true
    return syncTabs()
  }

  async function syncTabs(): Promise<void> {
    if (!pendingSync.value || permissionDenied.value) return
    // A list sent before the saved one arrived would drop the saved tabs on the server; the load syncs when it ends.
    if (loading.value) return
    const round = changeCount
    const body = {
      tabs: tabs.value
        .filter((t) => !PAGE_ONLY_TYPES.includes(t.type))
        .map((t) => ({
          ...(t.isNew ? {} : { id: t.id }),
          type: t.type,
          resource_id: String(t.resource_id),
          order: t.order,
          is_active: t.is_active,
          is_preview: t.is_preview,
          state: t.state ?? null,
        })),
    }
    try {
      const answer = await api.post<{ tabs?: ServerTab[] }>('/tabs/sync', body)
      for (const saved of answer.data?.tabs ?? []) {
        const local = getTab(saved.type, saved.resource_id)
        if (!local) continue
        if (saved.id !== undefined && saved.id !== local.id) {
          const wasActive = activeTabId.value === local.id
          for (const [former, now] of formerIds) if (now === local.id) formerIds.set(former, saved.id)
          formerIds.set(local.id, saved.id)
          local.id = saved.id
          if (wasActive) activeTabId.value = saved.id
        }
        delete local.isNew
      }
      // A change made while this list was on its way still has to be sent.
      if (changeCount === round) pendingSync.value = false
    } catch (failure) {
      logApiError('Failed to sync tabs:', failure)
      if (isPermissionDenied(failure)) {
        permissionDenied.value = true
        pendingSync.value = false
      }
    }
  }

  async function fetchTabs(): Promise<void> {
    if (tabs.value.length > 0 && !loading.value) {
      if (pendingSync.value) await syncNow()
      return
    }
    loading.value = true
    error.value = null
    permissionDenied.value = false
    try {
      const answer = await api.get<{ data?: ServerTab[] }>('/tabs')
      const records = Array.isArray(answer.data?.data) ? answer.data.data : []
      // Tabs the user opened while the list was on its way stay in front, and stay active.
      const openedMeanwhile = tabs.value.filter((t) => t.isNew)
      const openedHere = (r: ServerTab) => openedMeanwhile.some((t) => t.type === r.type && t.resource_id === String(r.resource_id))
      const restored: Tab[] = records
        .filter((r) => !openedHere(r))
        .map((r, index) => ({
          id: r.id,
          type: r.type,
          resource_id: String(r.resource_id),
          order: typeof r.order === 'number' ? r.order : index,
          is_active: r.is_active === true,
          is_preview: r.is_preview ?? false,
          state: r.state ?? null,
          data: null,
          panelKey: newPanelKey(),
        }))
      tabs.value = [...openedMeanwhile, ...restored]
      if (openedMeanwhile.length > 0) renumber(tabs.value)
      const active = openedMeanwhile.find((t) => t.id === activeTabId.value) ?? tabs.value.find((t) => t.is_active) ?? tabs.value[0] ?? null
      markActive(active?.id ?? null)
      if (echo()) subscribeToEntityDeletions()
      if (openedMeanwhile.length > 0) schedulSync()
    } catch (failure) {
      logApiError('Failed to fetch tabs:', failure)
      if (isPermissionDenied(failure)) permissionDenied.value = true
      else error.value = 'Failed to load tabs'
    } finally {
      loading.value = false
    }
  }

  function openPreview(request: OpenTabRequest, resourceId: string): Tab {
    const existing = getTab(request.type, resourceId)
    if (existing) {
      existing.data = { ...(existing.data ?? {}), ...(request.data ?? {}) }
      if (activeTabId.value !== existing.id) {
        markActive(existing.id)
        schedulSync()
      }
      return existing
    }
    const reused = previewTab.value
    if (reused) {
      reused.type = request.type
      reused.resource_id = resourceId
      reused.data = request.data ?? null
      reused.state = null
      reused.panelKey = newPanelKey()
      delete reused.needsRefresh
      delete reused.isModified
      markActive(reused.id)
      schedulSync()
      return reused
    }
    const tab: Tab = {
      id: newTabId(),
      type: request.type,
      resource_id: resourceId,
      order: tabs.value.length,
      is_active: false,
      is_preview: true,
      state: null,
      data: request.data ?? null,
      panelKey: newPanelKey(),
      isNew: true,
    }
    tabs.value.push(tab)
    renumber(tabs.value)
    markActive(tab.id)
    schedulSync()
    return tabs.value[tabs.value.length - 1]
  }

  /**
   * Opens or focuses the tab for (type, resource id). Takes positional
   * arguments or one request object; returns the active tab, or null while
   * the tab list is refused.
   */
  function openTab(
    typeOrRequest: string | OpenTabRequest,
    resourceId?: unknown,
    data?: TabData | null,
    options?: { preview?: boolean },
  ): Tab | null {
    const request = requestOf(typeOrRequest, resourceId, data, options)
    if (permissionDenied.value) {
      console.warn('Tabs: Cannot open tab - permission denied')
      return null
    }
    const id = String(request.resourceId ?? request.resource_id)
    let preview = request.preview === true
    if (request.preview === undefined) {
      preview = previewNextOpen.value || (activeTab.value?.is_preview === true && !hasTab(request.type, id))
    }
    previewNextOpen.value = false
    if (preview) return openPreview(request, id)

    const existing = getTab(request.type, id)
    if (existing) {
      existing.data = { ...(existing.data ?? {}), ...(request.data ?? {}) }
      const changed = existing.is_preview || activeTabId.value !== existing.id
      existing.is_preview = false
      markActive(existing.id)
      if (changed) schedulSync()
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
      panelKey: newPanelKey(),
      isNew: true,
    }
    tabs.value.unshift(tab)
    renumber(tabs.value)
    markActive(tab.id)
    schedulSync()
    return tabs.value[0]
  }

  function promotePreviewTab(tabId?: TabId): void {
    const tab = tabId === undefined ? previewTab.value : byId(tabId)
    if (!tab || !tab.is_preview) return
    tab.is_preview = false
    schedulSync()
  }

  /** A tab opened for an unsaved record ("new") takes the saved record's id; its panel stays. */
  function promoteNewTab(tabId: TabId, newResourceId: unknown, data: TabData = {}): void {
    const tab = byId(tabId)
    if (!tab || newResourceId === null || newResourceId === undefined) return
    const id = String(newResourceId)
    if (id === '' || id === tab.resource_id) return
    tab.resource_id = id
    tab.data = { ...(tab.data ?? {}), ...data, isNew: false }
    schedulSync()
  }

  function remember(tab: Tab): void {
    if (tab.type === 'signature_signing') return // its id is a signing token
    const entry: RecentlyClosedTab = {
      type: tab.type,
      resource_id: tab.resource_id,
      data: { ...(tab.data ?? {}) },
      displayTitle: closedTabTitle(tab),
    }
    const rest = recentlyClosedTabs.value.filter((e) => !(e.type === entry.type && e.resource_id === entry.resource_id))
    recentlyClosedTabs.value = [entry, ...rest].slice(0, RECENTLY_CLOSED_LIMIT)
  }

  function closeTab(tabId: TabId, options: { skipRecentlyClosed?: boolean } = {}): void {
    const current = currentId(tabId)
    const index = tabs.value.findIndex((t) => t.id === current)
    if (index < 0) return
    const [tab] = tabs.value.splice(index, 1)
    try {
      void Promise.resolve(useAgentStore().cleanupTab(tab.id)).catch((failure) =>
        logApiError('Failed to cleanup agent on tab close:', failure),
      )
    } catch (failure) {
      logApiError('Failed to cleanup agent on tab close:', failure)
    }
    if (!options.skipRecentlyClosed) remember(tab)
    if (activeTabId.value === tab.id) {
      markActive(tabs.value[Math.max(0, index - 1)]?.id ?? null)
    }
    renumber(tabs.value)
    if (tabs.value.length === 0) void syncNow()
    else schedulSync()
  }

  function reopenClosedTab(entry: RecentlyClosedTab): Tab | null {
    recentlyClosedTabs.value = recentlyClosedTabs.value.filter((e) => !(e.type === entry.type && e.resource_id === entry.resource_id))
    return openTab(entry.type, entry.resource_id, { ...entry.data })
  }

  function closeTabByResource(type: string, resourceId: unknown): void {
    const tab = getTab(type, resourceId)
    if (!tab) return
    console.log(`Tabs: Auto-closing tab for deleted ${type}:`, String(resourceId))
    closeTab(tab.id, { skipRecentlyClosed: true })
  }

  function closeTabsByExtension(extensionId: string, moduleKeys: string[] = [], directories: ModuleDirectory[] = []): void {
    const types = tabTypesOfModules(extensionId, moduleKeys, directories)
    const doomed = tabs.value.filter((t) => (t.type === 'extension' && t.resource_id === String(extensionId)) || types.has(t.type))
    for (const tab of doomed) closeTab(tab.id, { skipRecentlyClosed: true })
    if (doomed.length > 0) console.log(`Tabs: Closed ${doomed.length} tab(s) for uninstalled extension ${extensionId}`)
  }

  function closeTaskFileTabsForTask(taskId: unknown): void {
    const id = String(taskId)
    const files = tabs.value.filter((t) => t.type === 'task_file' && (String(t.data?.taskId) === id || String(t.data?.task_id) === id))
    const task = getTab('task', id)
    if (task && files.some((t) => t.id === activeTabId.value)) setActiveTab(task.id)
    for (const tab of files) closeTab(tab.id)
  }

  function closeAllTabs(): void {
    tabs.value = []
    markActive(null)
    void syncNow()
  }

  function closeOtherTabs(tabId: TabId): void {
    const keep = byId(tabId)
    if (!keep) return
    tabs.value = [keep]
    renumber(tabs.value)
    markActive(keep.id)
    schedulSync()
  }

  function resetTab(tabId: TabId): void {
    const tab = byId(tabId)
    if (tab) tab.reset_token = (tab.reset_token ?? 0) + 1
  }

  function setActiveTab(tabId: TabId): void {
    const tab = byId(tabId)
    if (!tab || activeTabId.value === tab.id) return
    markActive(tab.id)
    schedulSync()
  }

  function showDashboard(): void {
    if (activeTabId.value === null) return
    markActive(null)
    schedulSync()
  }

  function updateTabData(tabId: TabId, data: TabData | null): void {
    const tab = byId(tabId)
    if (tab) tab.data = data
  }

  function updateTabState(tabId: TabId, partial: Record<string, unknown>): void {
    const tab = byId(tabId)
    if (!tab) return
    tab.state = { ...(tab.state ?? {}), ...partial }
    schedulSync()
  }

  function reorderTabs(from: number, to: number): void {
    const list = tabs.value
    if (from < 0 || from >= list.length || to < 0 || to >= list.length || from === to) return
    const [moved] = list.splice(from, 1)
    moved.is_preview = false
    list.splice(to, 0, moved)
    renumber(list)
    schedulSync()
  }

  function markTabNeedsRefresh(type: string, resourceId: unknown): void {
    const tab = getTab(type, resourceId)
    if (tab) tab.needsRefresh = true
  }

  function clearTabNeedsRefresh(type: string, resourceId: unknown): void {
    const tab = getTab(type, resourceId)
    if (tab) tab.needsRefresh = false
  }

  function flashTabHalo(type: string, resourceId: unknown, color = 'green', duration = 1600): void {
    const tab = getTab(type, resourceId)
    if (!tab) return
    const key = `${type}\u0000${String(resourceId)}`
    const running = haloTimers.get(key)
    if (running !== undefined) clearTimeout(running)
    const until = Date.now() + duration
    tab.halo = { color, until }
    haloTimers.set(
      key,
      setTimeout(() => {
        haloTimers.delete(key)
        const current = getTab(type, resourceId)
        if (current?.halo?.until === until) delete current.halo
      }, duration),
    )
  }

  function subscribeToEntityDeletions(): void {
    if (deletionsSubscribed) return
    const client = echo()
    if (!client) {
      console.warn('Tabs: Echo not available, cannot subscribe to deletions')
      return
    }
    deletionsSubscribed = true
    client.private(tenantChannel('contacts')).listen('.contact.deleted', (e: { id?: unknown }) => {
      if (e?.id !== undefined) closeTabByResource('contact', e.id)
    })
    client.private(tenantChannel('tasks')).listen('.task.deleted', (e: { id?: unknown }) => {
      if (e?.id !== undefined) closeTabByResource('task', e.id)
    })
    client.private(tenantChannel('accounting')).listen('.invoice.changed', (e: { action?: string; id?: unknown }) => {
      if (e?.action === 'deleted' && e.id !== undefined) closeTabByResource('invoice', e.id)
    })
    client
      .private(tenantChannel('extension.ext_accounting'))
      .listen('.extension.data.deleted', (e: { table?: string; record_id?: unknown; record?: { quote_id?: unknown } }) => {
        if (e?.table !== 'ext_accounting_quotes') return
        const id = e.record_id ?? e.record?.quote_id
        if (id !== undefined && id !== null) closeTabByResource('quote', id)
      })
  }

  function clearError(): void {
    error.value = null
  }

  function $reset(): void {
    cancelTimer()
    for (const timer of haloTimers.values()) clearTimeout(timer)
    haloTimers.clear()
    formerIds.clear()
    deletionsSubscribed = false
    tabs.value = []
    activeTabId.value = null
    loading.value = false
    error.value = null
    permissionDenied.value = false
    previewNextOpen.value = false
    pendingSync.value = false
    recentlyClosedTabs.value = []
  }

  return {
    tabs,
    activeTabId,
    loading,
    error,
    permissionDenied,
    previewNextOpen,
    pendingSync,
    syncTimeout,
    recentlyClosedTabs,
    activeTab,
    orderedTabs,
    tabCount,
    isAvailable,
    previewTab,
    getTab,
    /** The tab opened as an id, also once a sync has given it the server's id. */
    tabById: byId,
    hasTab,
    fetchTabs,
    openTab,
    promotePreviewTab,
    promoteNewTab,
    closeTab,
    reopenClosedTab,
    closeTabByResource,
    closeTabsByExtension,
    closeTaskFileTabsForTask,
    closeAllTabs,
    closeOtherTabs,
    resetTab,
    setActiveTab,
    showDashboard,
    updateTabData,
    updateTabState,
    reorderTabs,
    schedulSync,
    syncTabs,
    markTabNeedsRefresh,
    clearTabNeedsRefresh,
    flashTabHalo,
    subscribeToEntityDeletions,
    clearError,
    $reset,
  }
})

export type TabsStore = ReturnType<typeof useTabsStore>

onSessionEnd('tabs', () => useTabsStore().$reset(), SessionOrder.tabs)

/** Tab types whose panels reload after an outside connection of each context finished. */
const OAUTH_REFRESHED_TABS: Record<string, (type: string) => boolean> = {
  inbox: (type) => type === 'inbox_settings' || type === 'inbox' || type === 'settings',
  calendar: (type) => type === 'inbox_settings' || type === 'inbox' || type === 'settings',
  accounting: (type) => type === 'settings',
  ecommerce: (type) => type.startsWith('ecommerce'),
  slack: (type) => type === 'native_slack' || type === 'slack_channel',
  billing: (type) => type === 'settings',
}

onDeepLinkAction(
  'oauth-complete',
  'tabs',
  ({ context }) => {
    const refreshed = OAUTH_REFRESHED_TABS[context]
    if (!refreshed) return
    const tabs = useTabsStore()
    for (const tab of tabs.tabs.filter((t) => refreshed(t.type))) tabs.markTabNeedsRefresh(tab.type, tab.resource_id)
  },
  DeepLinkOrder.tabs,
)

onDesktopEvent('menu:open-settings', async (router, section) => {
  try {
    await router.push('/').catch(() => {})
    useTabsStore().openTab('settings', 'settings', { initialSection: section || 'general' })
  } catch (error) {
    console.error('open settings', error)
  }
})
