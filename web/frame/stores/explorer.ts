// The workspace index: the top-level directories the user may see and an
// index of display entries per directory, all from one POST /init, kept
// current from realtime events so the navigation, tree, search and mention
// pickers never poll.
import { defineStore } from 'pinia'
import { isAxiosError, isCancel } from 'axios'
import { api } from '../../core/http/api'
import { apiPath } from '../../core/http/apiPath'
import { describeError } from '../../core/logging/describeError'
import { i18n, mergeLangOverrides } from '../../core/i18n'
import { useTenantStore } from '../../core/stores/tenant'
import { useTasksStore } from '../../modules/tasks/stores/tasks'
import { useExtensionsStore } from '../../modules/extensions/stores/extensions'
import { useAgentStore } from '../../modules/agent/stores/agent'
import { useFilesStore, type FileEvent, type Id } from '../../modules/files/stores/files'
import { realtimeClient } from '../realtime/liveChannel'
import { initEchoRuntime, loadRealtimeLibrary } from '../../core/realtime/echo'
import { useTabsStore } from './tabs'
import {
  DIRECTORY_TYPES,
  HIDDEN_ROOT_DIRECTORIES,
  SUB_ENTITIES,
  clearDirectoryTypes,
  extraDisplayRecord,
  rebuildDirectoryTypes,
  removeDirectoryType,
  setDirectoryType,
  type DirectoryType,
} from './explorer/directoryTypes'
import { displayNameOf, itemIconOf } from './explorer/display'
import { isSubscribed, subscribeToUpdates, unsubscribeFromUpdates } from './explorer/liveChannels'
import { applyFileEvent, type FileChange } from './explorer/fileEvents'
import { openDirectoryTab, openGroupHeaderTab, type MenuItem, type OpenContext } from './explorer/openDirectory'
import { orderStructure } from './explorer/ordering'
import {
  byKey,
  emptyIndex,
  foldersFirst,
  insertEntry,
  removeEntry,
  replaceEntry,
  removeById,
  sameId,
  type EntryOrder,
} from './explorer/sortedIndex'
import * as taskIndex from './explorer/taskIndex'
import type { DirectoryEntry, DisplayEntry, ExplorerIndex, ExplorerItem } from './explorer/types'
import { onSessionEnd, SessionOrder } from '@core/session/lifecycle'
import { onRealtimeConnected, onRealtimeSubscribe } from '@core/realtime/realtimeHooks'
import { DeepLinkOrder, onDeepLinkAction } from '@core/connect/deepLink'

export type { DirectoryEntry, DisplayEntry, ExplorerIndex, ExplorerItem } from './explorer/types'
export { DIRECTORY_TYPES, DIRECTORY_PERMISSION_MAP, HIDDEN_ROOT_DIRECTORIES, MENU_GROUPS } from './explorer/directoryTypes'
export { mapSearchResults } from './explorer/searchResults'

interface InitAnswer {
  structure?: DirectoryEntry[]
  indexes?: Record<string, ExplorerIndex>
  indexed_at?: string
  entity_tab_type_map?: Record<string, string>
  user_preferences?: Record<string, unknown>
  sector_lang_overrides?: Record<string, unknown>
  country_code?: string
  timezone?: string
  credit_balance?: Record<string, unknown>
  account_status?: Record<string, unknown>
  currency_supported?: boolean
  has_tenant_fx_rate?: boolean
  portal_config?: Record<string, unknown>
  tenant_branding?: Record<string, unknown>
  agent_catalog?: unknown
  reverb?: Record<string, unknown>
}

export type ExplorerMode = 'tree' | 'native'

export interface MentionResults {
  contacts: DisplayEntry[]
  tasks: DisplayEntry[]
  documents: DisplayEntry[]
  files: DisplayEntry[]
  [kind: string]: DisplayEntry[]
}

export interface SearchableEntityType {
  key: string
  name: string
  labelKey: string | null
  icon: string
  color: string
}

interface ExplorerState {
  initialized: boolean
  currentPath: string
  items: ExplorerItem[]
  loading: boolean
  searching: boolean
  error: string | null
  permissionDenied: boolean
  selectedFile: ExplorerItem | null
  explorerMode: ExplorerMode
  structure: DirectoryEntry[]
  entityTabTypeMap: Record<string, string>
  indexes: Record<string, ExplorerIndex>
  indexedAt: string | null
  directoryOrder: string[]
  docChildQueue: DisplayEntry[]
  /** File folders (null: the top level) whose listing changed on the server. */
  fileFolderQueue: (Id | null)[]
  userPreferences: Record<string, unknown>
  tenantBranding: Record<string, unknown> | null
}

const initialState = (): ExplorerState => ({
  initialized: false,
  currentPath: '/',
  items: [],
  loading: false,
  searching: false,
  error: null,
  permissionDenied: false,
  selectedFile: null,
  explorerMode: 'tree',
  structure: [],
  entityTabTypeMap: {},
  indexes: {},
  indexedAt: null,
  directoryOrder: [],
  docChildQueue: [],
  fileFolderQueue: [],
  userPreferences: {},
  tenantBranding: null,
})

const ACCOUNTING_INDEX_OF: Record<string, string> = {
  sales_invoice: 'accounting_invoices',
  sales_credit_note: 'accounting_credit_notes',
  purchase_invoice: 'accounting_purchase_invoices',
  purchase_credit_note: 'accounting_purchase_credit_notes',
}

const EMPTY_MENTIONS = (): MentionResults => ({ contacts: [], tasks: [], documents: [], files: [] })

const COUNT_DEBOUNCE_MS = 800
const SUBSCRIBE_DELAY_MS = 3000

// One load at a time; concurrent callers share it.
let loadingInit: Promise<void> | null = null
// Counts ended sessions: an index answer that arrives after its session ended belongs to nobody.
let ended = 0
let mentionRequest: AbortController | null = null
const countTimers = new Map<string, ReturnType<typeof setTimeout>>()
let subscribeTimer: ReturnType<typeof setTimeout> | null = null

const isPermissionDenied = (error: unknown) => isAxiosError(error) && error.response?.status === 403

const firstSegment = (path: string) => path.split('/').filter(Boolean)[0] ?? null

function withPages(index: ExplorerIndex, perPage?: number): void {
  if (!index.paginated) return
  index.currentPage = 1
  index.lastPage = Math.max(1, Math.ceil((Number(index.count) || 0) / (perPage || 1)))
}

/** An index entry as the explorer lists it inside its directory. */
function asFile(directory: string, entry: DisplayEntry): ExplorerItem {
  return {
    ...entry,
    name: String(entry.display_name ?? entry.name ?? entry.id),
    type: 'file',
    extension: 'md',
    path: `/${directory}/${entry.id}`,
  }
}

function asDocumentItem(entry: DisplayEntry): ExplorerItem {
  return entry.type === 'folder'
    ? { ...entry, name: String(entry.display_name ?? entry.name ?? entry.id), type: 'directory', path: `/documents/${entry.id}` }
    : asFile('documents', entry)
}

function rootItem(entry: DirectoryEntry, look: DirectoryType | undefined): ExplorerItem {
  return {
    name: entry.name,
    type: 'directory',
    path: entry.path ?? `/${entry.name}`,
    icon: entry.icon ?? look?.icon,
    color: entry.color ?? look?.color,
    count: entry.count ?? null,
    actions: look?.actions ?? [],
    label_key: entry.label_key ?? null,
    display_name: entry.display_name ?? null,
    logo_url: entry.logo_url ?? null,
    extension_id: entry.extension_id ?? null,
    sub_extensions: entry.sub_extensions ?? [],
    priority_sub_extension: entry.priority_sub_extension ?? null,
    native_menu: entry.native_menu ?? null,
  }
}

const numberOrNull = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null)

function calendarEntry(calendar: Record<string, unknown>): DisplayEntry {
  const name = typeof calendar.name === 'string' && calendar.name ? calendar.name : null
  return {
    id: calendar.id as string | number,
    display_name: name ?? 'Calendar',
    sort_key: name?.toLowerCase() ?? 'calendar',
    provider: (calendar.provider as string) ?? 'internal',
    color: (calendar.color as string) ?? '#4285F4',
  }
}

function calendarEventEntry(event: Record<string, unknown>): DisplayEntry {
  return {
    id: event.id as string | number,
    display_name: typeof event.title === 'string' && event.title ? event.title : 'Event',
    start_at: event.start_at,
    end_at: event.end_at,
    all_day: event.all_day,
    calendar_id: event.calendar_id,
    location: event.location,
    status: (event.status as string) ?? 'confirmed',
    type: 'calendar_event',
  }
}

export const useExplorerStore = defineStore('explorer', {
  state: initialState,

  getters: {
    currentDirectoryType(state): DirectoryType | null {
      const name = firstSegment(state.currentPath)
      return name ? (DIRECTORY_TYPES[name] ?? null) : null
    },
    breadcrumbs(state): { name: string; path: string }[] {
      const crumbs = [{ name: 'Home', path: '/' }]
      let path = ''
      for (const part of state.currentPath.split('/').filter(Boolean)) {
        path += `/${part}`
        crumbs.push({ name: part, path })
      }
      return crumbs
    },
    isRoot: (state) => state.currentPath === '/' || state.currentPath === '',
    currentIndex(state): ExplorerIndex | null {
      const name = firstSegment(state.currentPath)
      return name ? (state.indexes[name] ?? null) : null
    },
    hasIndex: (state) => (name: string) => Array.isArray(state.indexes[name]?.items),
    getIndexItems:
      (state) =>
      (name: string): DisplayEntry[] =>
        state.indexes[name]?.items ?? [],
    isServerIndexed: (state) => Object.values(state.indexes).some((index) => index?.paginated === true),
    getHiddenDirectoryConfig: (state) => (name: string) => {
      const entry = state.structure.find((d) => d.name === name)
      return entry ? { ...entry, ...(DIRECTORY_TYPES[name] ?? {}) } : null
    },
    isDirectoryActive: (state) => (name: string) => state.structure.some((d) => d.name === name),
    searchableEntityTypes(state): SearchableEntityType[] {
      const CORE = ['contacts', 'tasks', 'departments', 'team']
      const types: SearchableEntityType[] = []
      for (const entry of state.structure) {
        const look = DIRECTORY_TYPES[entry.name]
        if (!look || !(CORE.includes(entry.name) || entry.indexed === true)) continue
        types.push({
          key: entry.name,
          name: entry.display_name || entry.name,
          labelKey: look.labelKey,
          icon: look.itemIcon,
          color: look.color,
        })
      }
      for (const [key, sub] of Object.entries(SUB_ENTITIES)) {
        if (types.some((t) => t.key === key) || !state.structure.some((d) => d.name === sub.parent)) continue
        const look = DIRECTORY_TYPES[key] ?? extraDisplayRecord(key)
        types.push({ key, name: key, labelKey: sub.labelKey, icon: look?.itemIcon ?? 'mdi-file', color: look?.color ?? 'primary' })
      }
      return types
    },
    getDisplayName: () => (item: ExplorerItem) => displayNameOf(item),
    getItemIcon(): (item: ExplorerItem) => string {
      return (item) => itemIconOf(item, this.currentDirectoryType?.itemIcon ?? null)
    },
    orderedStructure: (state) => orderStructure(state.structure, state.directoryOrder),
  },

  actions: {
    initialize(): Promise<void> {
      if (this.initialized) return Promise.resolve()
      if (loadingInit) return loadingInit
      this.loading = true
      // The realtime library comes alongside, for a client the answer may start.
      const library = loadRealtimeLibrary().catch(() => {})
      loadingInit = api
        .post<InitAnswer>('/init')
        .then(async (answer) => {
          await library
          this.applyInit(answer.data ?? {})
        })
        .catch((error) => {
          console.error('Failed to initialize explorer:', describeError(error))
          if (isPermissionDenied(error)) this.permissionDenied = true
          else this.error = 'Failed to initialize file explorer'
        })
        .finally(() => {
          this.loading = false
          loadingInit = null
        })
      return loadingInit
    },

    applyIndexAnswer(answer: InitAnswer) {
      this.structure = Array.isArray(answer.structure) ? answer.structure : []
      this.indexes = answer.indexes && typeof answer.indexes === 'object' ? answer.indexes : {}
      this.indexedAt = answer.indexed_at ?? null
      this.entityTabTypeMap = answer.entity_tab_type_map ?? {}
      rebuildDirectoryTypes(this.structure)
      for (const index of Object.values(this.indexes)) {
        if (index) withPages(index, index.per_page || index.loaded)
      }
      if (this.indexes.tasks) taskIndex.normaliseArchived(this.indexes.tasks)
    },

    applyInit(answer: InitAnswer) {
      this.applyIndexAnswer(answer)
      const prefs = answer.user_preferences ?? {}
      this.userPreferences = { ...prefs }
      if (prefs.explorer_mode === 'tree' || prefs.explorer_mode === 'native') this.explorerMode = prefs.explorer_mode
      if (Array.isArray(prefs.explorer_order)) this.directoryOrder = prefs.explorer_order.filter((n): n is string => typeof n === 'string')
      const overrides = answer.sector_lang_overrides
      if (overrides && typeof overrides === 'object' && Object.keys(overrides).length > 0) mergeLangOverrides(overrides)
      this.initialized = true
      this.tenantBranding = answer.tenant_branding ?? null
      this.handOverSessionFacts(answer)
      useAgentStore().setRouterCatalog(answer.agent_catalog)
      useTasksStore().initFromIndex(this.indexes.tasks ?? { items: [], templates: [], count: 0 })
      if (!realtimeClient() && answer.reverb && typeof answer.reverb === 'object') {
        console.log('[Echo] No build-time config — initializing from /init reverb config')
        initEchoRuntime(answer.reverb)
      } else this.startLiveUpdates()
    },

    /** Facts of the session that other stores keep. */
    handOverSessionFacts(answer: InitAnswer) {
      const tenant = useTenantStore()
      if (typeof answer.country_code === 'string') tenant.countryCode = answer.country_code
      if (answer.timezone !== undefined) tenant.setTimezone(answer.timezone ?? null)
      if (answer.credit_balance !== undefined) tenant.setCreditBalance((answer.credit_balance ?? null) as never)
      if (answer.account_status !== undefined) tenant.setAccountStatus((answer.account_status ?? null) as never)
      if (typeof answer.currency_supported === 'boolean') tenant.currencySupported = answer.currency_supported
      if (typeof answer.has_tenant_fx_rate === 'boolean') tenant.hasTenantFxRate = answer.has_tenant_fx_rate
      if (answer.portal_config !== undefined) tenant.setPortalConfig(answer.portal_config ?? null)
    },

    startLiveUpdates() {
      if (!realtimeClient()) return
      if (subscribeTimer) clearTimeout(subscribeTimer)
      subscribeTimer = setTimeout(() => {
        subscribeTimer = null
        this.subscribeToUpdates()
      }, SUBSCRIBE_DELAY_MS)
    },

    async fetchContents(path = '/') {
      this.currentPath = path
      const segments = path.split('/').filter(Boolean)
      if (segments.length === 0) {
        this.refreshRootItems()
        return
      }
      const [name] = segments
      if (segments.length === 1) {
        const index = this.indexes[name]
        if (index?.items?.length) {
          this.items = index.items.map((entry) => asFile(name, entry))
          return
        }
        if (index || this.structure.some((d) => d.name === name)) {
          console.warn(`Explorer: Blocked S3 fallback for indexed directory '${name}' — using empty list`)
          this.items = []
          return
        }
      }
      this.loading = true
      try {
        const answer = await api.get('/explorer', { params: { path } })
        this.items = Array.isArray(answer.data?.items) ? answer.data.items : []
        this.currentPath = typeof answer.data?.path === 'string' ? answer.data.path : path
      } catch (error) {
        console.error('Failed to fetch directory contents:', describeError(error))
        if (isPermissionDenied(error)) this.permissionDenied = true
        else this.error = 'Failed to load directory contents'
        this.items = []
      } finally {
        this.loading = false
      }
    },

    navigateTo(path: string) {
      return this.fetchContents(path)
    },

    navigateUp() {
      if (this.isRoot) return Promise.resolve()
      const parts = this.currentPath.split('/').filter(Boolean)
      parts.pop()
      return this.fetchContents(`/${parts.join('/')}`)
    },

    setDirectoryOrder(names: string[]) {
      this.directoryOrder = [...names]
    },

    refreshRootItems() {
      if (!this.isRoot) return
      this.items = this.structure.filter((d) => !HIDDEN_ROOT_DIRECTORIES.includes(d.name)).map((d) => rootItem(d, DIRECTORY_TYPES[d.name]))
    },

    /** Copies an index's count to its directory and top-level item, and redraws it when shown. */
    syncIndex(name: string) {
      const index = this.indexes[name]
      if (!index) return
      this.setDirectoryCount(name, index.count)
      if (this.currentPath !== `/${name}`) return
      this.items = name === 'documents' ? index.items.map(asDocumentItem) : index.items.map((e) => asFile(name, e))
    },

    setDirectoryCount(name: string, count: number) {
      const entry = this.structure.find((d) => d.name === name)
      if (entry) entry.count = count
      if (this.isRoot) {
        const item = this.items.find((i) => i.name === name && i.type === 'directory')
        if (item) item.count = count
      }
    },

    indexOf(name: string): ExplorerIndex {
      return (this.indexes[name] ??= emptyIndex())
    },

    async refreshIndex(name: string) {
      try {
        const asked = ended
        const answer = await api.get(apiPath`/init/refresh/${name}`)
        const data = answer.data?.data as ExplorerIndex | null | undefined
        if (!data || asked !== ended) return
        const previous = this.indexes[name]
        if (data.paginated) withPages(data, data.per_page)
        if (name === 'tasks') taskIndex.normaliseArchived(data, previous)
        this.indexes[name] = data
        this.syncIndex(name)
        if (name === 'tasks') useTasksStore().initFromIndex(data)
      } catch (error) {
        console.error(`Failed to refresh index for ${name}:`, describeError(error))
      }
    },

    async refreshAllIndexes() {
      try {
        const asked = ended
        const answer = await api.post<InitAnswer>('/init')
        if (asked !== ended) return
        this.applyIndexAnswer(answer.data ?? {})
        this.refreshRootItems()
      } catch (error) {
        console.error('Failed to refresh indexes:', describeError(error))
      }
    },

    async fetchIndexPage(name: string, page = 1): Promise<boolean> {
      const index = this.indexes[name]
      const lastPage = Math.max(1, index?.lastPage ?? 1)
      const target = Math.min(Math.max(1, Math.floor(page) || 1), lastPage)
      try {
        const asked = ended
        const answer = await api.get(apiPath`/init/index/${name}`, { params: { page: target, per_page: index?.per_page ?? 50 } })
        const data = answer.data?.data
        if (!data || asked !== ended) return false
        const current = this.indexOf(name)
        current.items = Array.isArray(data.items) ? data.items : []
        current.count = Number(data.count) || 0
        current.currentPage = Number(data.page) || target
        current.lastPage = Math.max(1, Number(data.last_page) || 1)
        this.syncIndex(name)
        return true
      } catch (error) {
        console.error(`Failed to fetch index page for ${name}:`, describeError(error))
        return false
      }
    },

    async searchContacts(text: string, options: { filters?: Record<string, unknown>; includeInactive?: boolean } = {}) {
      const query = (text ?? '').trim()
      const filters = Object.entries(options.filters ?? {}).filter(([, v]) => v !== null && v !== undefined && v !== '')
      if (query.length < 2 && filters.length === 0) return []
      const params: Record<string, unknown> = { limit: 50 }
      if (query.length >= 2) params.q = query
      if (options.includeInactive) params.include_inactive = 1
      for (const [key, value] of filters) params[`filters[${key}]`] = value
      this.searching = true
      try {
        const answer = await api.get('/contacts/search', { params })
        return Array.isArray(answer.data?.data) ? (answer.data.data as DisplayEntry[]) : []
      } catch (error) {
        console.error('Failed to search contacts:', describeError(error))
        return []
      } finally {
        this.searching = false
      }
    },

    async searchDocuments(text: string, options: { includeInactive?: boolean } = {}) {
      const query = (text ?? '').trim()
      if (query.length < 2) return []
      this.searching = true
      try {
        const answer = await api.get('/documents/search', {
          params: { q: query, limit: 50, ...(options.includeInactive ? { include_inactive: 1 } : {}) },
        })
        return Array.isArray(answer.data?.data) ? (answer.data.data as DisplayEntry[]) : []
      } catch (error) {
        console.error('Failed to search documents:', describeError(error))
        return []
      } finally {
        this.searching = false
      }
    },

    /** The chat's mention search; a newer search aborts this one, which then answers null. */
    async searchMentions(text: string, limit = 15, filters: Record<string, Record<string, unknown>> = {}): Promise<MentionResults | null> {
      mentionRequest?.abort()
      const request = new AbortController()
      mentionRequest = request
      const params: Record<string, unknown> = { limit }
      const query = text ?? ''
      if (query.length >= 1) params.q = query
      for (const [group, fields] of Object.entries(filters ?? {})) {
        for (const [key, value] of Object.entries(fields ?? {})) {
          if (value !== null && value !== undefined && value !== '') params[`filters[${group}][${key}]`] = value
        }
      }
      try {
        const answer = await api.get('/init/mention-search', { params, signal: request.signal })
        const data = answer.data?.data
        return data && typeof data === 'object' ? (data as MentionResults) : EMPTY_MENTIONS()
      } catch (error) {
        if (isCancel(error) || request.signal.aborted) return null
        console.warn('Explorer: mention search failed', describeError(error))
        return EMPTY_MENTIONS()
      } finally {
        if (mentionRequest === request) mentionRequest = null
      }
    },

    async readFile(path: string) {
      return (await api.get('/explorer/file', { params: { path } })).data
    },

    async writeFile(path: string, content: string) {
      return (await api.post('/explorer/file', { path, content })).data
    },

    async deleteFile(path: string) {
      return (await api.delete('/explorer/file', { params: { path } })).data
    },

    subscribeToUpdates(): boolean {
      return subscribeToUpdates(this)
    },

    /** Stops the live updates, also those still waiting to start. */
    unsubscribeFromUpdates() {
      if (subscribeTimer) clearTimeout(subscribeTimer)
      subscribeTimer = null
      unsubscribeFromUpdates()
    },

    isSubscribed() {
      return isSubscribed()
    },

    /** One change of a plain index, with its count and visible list following. */
    merge(name: string, change: 'insert' | 'update' | 'remove', value: DisplayEntry | unknown, order: EntryOrder = byKey): void {
      const index = this.indexOf(name)
      if (change === 'remove') {
        if (!removeEntry(index, value).change) return
      } else {
        const entry = value as DisplayEntry
        if (entry.is_active === false) return this.merge(name, 'remove', entry.id, order)
        if (change === 'insert') insertEntry(index, entry, order)
        else replaceEntry(index, entry, order)
      }
      this.syncIndex(name)
    },

    /** Inserts unless the id is listed already. */
    insertOnce(name: string, entry: DisplayEntry) {
      if (this.indexes[name]?.items.some((e) => sameId(e.id, entry.id))) return
      this.merge(name, 'insert', entry)
    },

    placeInVirtual(name: 'customers' | 'suppliers', entry: DisplayEntry, belongs: boolean) {
      if (!belongs) {
        if (this.indexes[name]) this.merge(name, 'remove', entry.id)
        return
      }
      this.merge(name, this.indexes[name]?.items.some((e) => sameId(e.id, entry.id)) ? 'update' : 'insert', entry)
    },

    afterContactChange(entry: DisplayEntry) {
      const active = entry.is_active !== false
      this.placeInVirtual('customers', entry, active && entry.is_customer === true)
      this.placeInVirtual('suppliers', entry, active && entry.is_supplier === true)
    },

    insertContact(entry: DisplayEntry) {
      this.merge('contacts', 'insert', entry)
      this.afterContactChange(entry)
    },
    updateContact(entry: DisplayEntry) {
      this.merge('contacts', 'update', entry)
      this.afterContactChange(entry)
    },
    removeContact(id: unknown) {
      this.merge('contacts', 'remove', id)
      for (const name of ['customers', 'suppliers']) if (this.indexes[name]) this.merge(name, 'remove', id)
    },

    insertDocument(entry: DisplayEntry) {
      if (entry.is_active !== false && entry.parent_id !== null && entry.parent_id !== undefined) this.docChildQueue.push(entry)
      this.merge('documents', 'insert', entry, foldersFirst)
    },
    updateDocument(entry: DisplayEntry) {
      this.merge('documents', 'update', entry, foldersFirst)
    },
    removeDocument(id: unknown) {
      this.merge('documents', 'remove', id, foldersFirst)
    },
    drainDocChildQueue(): DisplayEntry[] {
      return this.docChildQueue.splice(0)
    },

    fileChanged(change: FileChange, payload: Record<string, unknown>) {
      this.fileFolderQueue.push(...applyFileEvent(change, payload as FileEvent, useFilesStore()))
    },
    drainFileFolderQueue(): (Id | null)[] {
      return this.fileFolderQueue.splice(0)
    },

    insertDepartment(entry: DisplayEntry) {
      this.insertOnce('departments', entry)
    },
    updateDepartment(entry: DisplayEntry) {
      this.merge('departments', 'update', entry)
    },
    removeDepartment(id: unknown) {
      this.merge('departments', 'remove', id)
    },
    insertUser(entry: DisplayEntry) {
      this.insertOnce('users', entry)
    },
    updateUser(entry: DisplayEntry) {
      this.merge('users', 'update', entry)
    },
    insertGroupAccount(entry: DisplayEntry) {
      this.insertOnce('group_accounts', entry)
    },
    updateGroupAccount(entry: DisplayEntry) {
      this.merge('group_accounts', 'update', entry)
    },
    removeGroupAccount(id: unknown) {
      this.merge('group_accounts', 'remove', id)
    },
    insertDeal(entry: DisplayEntry) {
      this.merge('deals', 'insert', entry)
    },
    updateDeal(entry: DisplayEntry) {
      this.merge('deals', 'update', entry)
    },
    removeDeal(id: unknown) {
      this.merge('deals', 'remove', id)
    },
    insertCandidate(entry: DisplayEntry) {
      this.merge('hr', 'insert', entry)
    },
    updateCandidate(entry: DisplayEntry) {
      this.merge('hr', 'update', entry)
    },
    removeCandidate(id: unknown) {
      this.merge('hr', 'remove', id)
    },
    insertTodoList(entry: DisplayEntry) {
      this.insertOnce('todo_lists', entry)
    },
    updateTodoList(entry: DisplayEntry) {
      this.merge('todo_lists', 'update', entry)
    },
    removeTodoList(id: unknown) {
      this.merge('todo_lists', 'remove', id)
    },
    insertMcpServer(entry: DisplayEntry) {
      this.merge('mcp_servers', 'insert', entry)
    },
    updateMcpServer(entry: DisplayEntry) {
      this.merge('mcp_servers', 'update', entry)
    },
    removeMcpServer(id: unknown) {
      this.merge('mcp_servers', 'remove', id)
    },

    /** Blog posts: the newest first; a known post moves to the front. */
    insertBlogPost(entry: DisplayEntry) {
      const index = this.indexOf('blog')
      removeById(index.items, entry.id)
      index.items.unshift(entry)
      index.count = index.items.length
      this.syncIndex('blog')
    },
    updateBlogPost(entry: DisplayEntry) {
      this.insertBlogPost(entry)
    },
    removeBlogPost(id: unknown) {
      const index = this.indexOf('blog')
      removeById(index.items, id)
      index.count = index.items.length
      this.syncIndex('blog')
    },

    insertTask(entry: DisplayEntry) {
      taskIndex.insertTask(this.indexOf('tasks'), entry)
      this.syncIndex('tasks')
    },
    updateTask(entry: DisplayEntry) {
      taskIndex.updateTask(this.indexOf('tasks'), entry)
      this.syncIndex('tasks')
    },
    removeTask(id: unknown) {
      taskIndex.removeTask(this.indexOf('tasks'), id)
      this.syncIndex('tasks')
    },
    insertTaskTemplate(entry: DisplayEntry) {
      taskIndex.putTemplate(this.indexOf('tasks'), entry)
    },
    removeTaskTemplate(id: unknown) {
      taskIndex.removeTemplate(this.indexOf('tasks'), id)
    },
    addTaskFile(taskId: unknown, file: { id: string | number }) {
      taskIndex.addTaskFile(this.indexOf('tasks'), taskId, file)
    },
    addArchivedTask(entry: DisplayEntry) {
      taskIndex.addArchivedTask(this.indexOf('tasks'), entry)
    },

    /** A saved travel item: first in its directory, replacing an older copy. */
    insertTravelEntity(directory: string, entry: DisplayEntry) {
      const index = this.indexOf(directory)
      const known = removeById(index.items, entry.id) !== null
      index.items.unshift(entry)
      index.count = index.paginated ? (Number(index.count) || 0) + (known ? 0 : 1) : index.items.length
      for (const dir of this.structure) {
        if (dir.name === directory) dir.count = index.count
        const child = dir.children?.find((c) => c.name === directory)
        if (child) child.count = index.count
      }
      this.setDirectoryCount(directory, index.count)
      if (this.currentPath === `/${directory}`) {
        const look = DIRECTORY_TYPES[directory]
        removeById(this.items as unknown as DisplayEntry[], entry.id)
        this.items.unshift({
          ...asFile(directory, entry),
          display_name: String(entry.name ?? entry.display_name ?? ''),
          icon: look?.itemIcon ?? 'mdi-file',
          color: look ? look.color : 'grey',
        })
      }
    },

    insertCalendar(calendar: Record<string, unknown>) {
      if (calendar?.id === undefined) return
      const index = this.indexOf('calendars')
      const entry = calendarEntry(calendar)
      const at = index.items.findIndex((e) => sameId(e.id, entry.id))
      if (at >= 0) index.items.splice(at, 1, entry)
      else index.items.push(entry)
      index.count = index.items.length
      this.syncIndex('calendars')
    },
    removeCalendar(id: unknown) {
      this.merge('calendars', 'remove', id)
    },
    insertCalendarEvent(event: Record<string, unknown>): void {
      if (event?.id === undefined || event.status === 'cancelled') return
      const index = this.indexOf('calendar_events')
      if (index.items.some((e) => sameId(e.id, event.id))) return this.updateCalendarEvent(event)
      index.items.push(calendarEventEntry(event))
      index.count = index.items.length
    },
    updateCalendarEvent(event: Record<string, unknown>): void {
      if (event?.id === undefined) return
      const known = this.indexes.calendar_events?.items.find((e) => sameId(e.id, event.id))
      if (!known) return this.insertCalendarEvent(event)
      const changes: Record<string, unknown> = {}
      if (typeof event.title === 'string') changes.display_name = event.title
      for (const field of ['start_at', 'end_at', 'all_day', 'location', 'status']) if (field in event) changes[field] = event[field]
      Object.assign(known, changes)
    },
    removeCalendarEvent(id: unknown) {
      const index = this.indexes.calendar_events
      if (!index || !removeById(index.items, id)) return
      index.count = index.items.length
    },

    queueExtensionCountRefresh(moduleId: string) {
      if (!this.initialized) return
      const pending = countTimers.get(moduleId)
      if (pending) clearTimeout(pending)
      countTimers.set(
        moduleId,
        setTimeout(() => {
          countTimers.delete(moduleId)
          void this.refreshExtensionCounts(moduleId)
        }, COUNT_DEBOUNCE_MS),
      )
    },

    async refreshExtensionCounts(moduleId: string) {
      try {
        const answer = await api.get(apiPath`/init/extension-counts/${moduleId}`)
        const counts = answer.data?.data ?? {}
        for (const [name, count] of Object.entries(counts)) {
          const value = numberOrNull(count)
          if (value === null) continue
          const entry = this.structure.find((d) => d.name === name && d.extension_id === moduleId)
          if (entry) entry.count = value
          const item =
            this.items.find((i) => i.name === name && i.extension_id === moduleId) ??
            this.items.find((i) => i.name === name && !i.extension_id)
          if (item) item.count = value
        }
      } catch (error) {
        const status = isAxiosError(error) ? error.response?.status : undefined
        console.warn(`Explorer: nav-count refresh failed for ${moduleId}:`, status ?? describeError(error))
      }
    },

    async refreshAccountingIndexes(event: Record<string, unknown>) {
      const names = [ACCOUNTING_INDEX_OF[String(event?.type)], 'accounting_drafts'].filter((n): n is string => Boolean(n))
      for (const name of names) {
        if (!this.indexes[name]) continue
        try {
          const answer = await api.get('/directory', { params: { directory: name, per_page: 50, offset: 0 } })
          const data = answer.data?.data ?? {}
          const items = Array.isArray(data.items) ? data.items : []
          const count = numberOrNull(data.total) ?? items.length
          this.indexes[name] = {
            ...this.indexes[name],
            items,
            count,
            paginated: count > items.length,
            indexed_at: new Date().toISOString(),
          }
          const child = this.structure.find((d) => d.name === 'accounting')?.children?.find((c) => c.name === name)
          if (child) child.count = count
          this.syncIndex(name)
        } catch (error) {
          console.warn(`Explorer: Failed to refresh ${name}:`, describeError(error))
        }
      }
      const total = Object.entries(this.indexes)
        .filter(([name]) => name.startsWith('accounting_'))
        .reduce((sum, [, index]) => sum + (Number(index.count) || 0), 0)
      this.setDirectoryCount('accounting', total)
    },

    addDirectoriesByExtension(defs: Record<string, unknown>[], moduleId: string) {
      const added: string[] = []
      for (const def of Array.isArray(defs) ? defs : []) {
        const name = typeof def?.id === 'string' ? def.id : null
        if (!name || this.structure.some((d) => d.name === name)) continue
        const menu = (def.native_menu ?? null) as DirectoryEntry['native_menu']
        const entry: DirectoryEntry = {
          name,
          path: `/${name}`,
          icon: def.icon as string | undefined,
          item_icon: def.item_icon as string | undefined,
          color: def.color as string | undefined,
          native_menu: menu,
          explorer_actions: def.explorer_actions as string[] | undefined,
          explorer_item_actions: def.explorer_item_actions as string[] | undefined,
          label_key: menu?.label_key ?? `${moduleId}.title`,
          extension_id: moduleId,
          count: 0,
        }
        this.structure.push(entry)
        setDirectoryType(entry)
        this.indexes[name] = emptyIndex()
        added.push(name)
      }
      this.refreshRootItems()
      for (const name of added) void this.refreshIndex(name)
    },

    /** Takes a module's directories out; names of core directories are never touched. */
    removeDirectoriesByExtension(moduleId: string, names?: string[]) {
      const leaving = this.structure.filter((d) => d.extension_id === moduleId && (!names || names.includes(d.name))).map((d) => d.name)
      if (leaving.length === 0) return
      this.structure = this.structure.filter((d) => !leaving.includes(d.name))
      for (const name of leaving) {
        delete this.indexes[name]
        removeDirectoryType(name)
      }
      const inside = firstSegment(this.currentPath)
      if (inside && leaving.includes(inside)) this.currentPath = '/'
      this.refreshRootItems()
    },

    /** An administrator changed the workspace's modules: close what went, load the index afresh. */
    async handleExtensionsChanged(removed: string[]) {
      console.log('Explorer: Extensions changed by network admin:', removed)
      const extensions = useExtensionsStore()
      const tabs = useTabsStore()
      try {
        for (const moduleId of removed) {
          const entries = this.structure.filter((d) => d.extension_id === moduleId)
          const names = [...new Set([...extensions.getExtensionEntities(moduleId), ...entries.map((d) => d.name)])]
          tabs.closeTabsByExtension(moduleId, names, entries as never)
        }
      } catch (error) {
        console.warn('Explorer: Failed to close tabs for removed extensions:', describeError(error))
      }
      this.initialized = false
      await this.initialize()
      await this.fetchContents('/')
      await extensions.fetchInstalled()
    },

    openDirectoryTab(
      item: MenuItem | null,
      directory: DirectoryEntry,
      ctx: Omit<OpenContext, 'displayRecord' | 'tabs' | 't'> & Partial<OpenContext>,
    ) {
      openDirectoryTab(item, directory, {
        tabs: ctx.tabs ?? useTabsStore(),
        t: ctx.t ?? ((key: string) => i18n.global.t(key)),
        hasComponentAccess: ctx.hasComponentAccess,
        displayRecord: DIRECTORY_TYPES[directory.name] ?? null,
      })
    },

    openGroupHeaderTab(
      group: Parameters<typeof openGroupHeaderTab>[0],
      ctx: Omit<OpenContext, 'displayRecord' | 'tabs' | 't'> & Partial<OpenContext>,
    ) {
      openGroupHeaderTab(group, {
        tabs: ctx.tabs ?? useTabsStore(),
        t: ctx.t ?? ((key: string) => i18n.global.t(key)),
        hasComponentAccess: ctx.hasComponentAccess,
        displayRecord: null,
      })
    },

    async setExplorerMode(mode: ExplorerMode) {
      if (mode !== 'tree' && mode !== 'native') return
      this.explorerMode = mode
      try {
        await api.put('/user/preferences', { explorer_mode: mode })
      } catch (error) {
        console.error('Failed to save explorer mode:', describeError(error))
      }
    },

    toggleExplorerMode() {
      return this.setExplorerMode(this.explorerMode === 'tree' ? 'native' : 'tree')
    },

    /** Sign-out and a new session: nothing of the old index stays. */
    $reset() {
      this.unsubscribeFromUpdates()
      mentionRequest?.abort()
      mentionRequest = null
      for (const timer of countTimers.values()) clearTimeout(timer)
      countTimers.clear()
      loadingInit = null
      clearDirectoryTypes()
      this.$patch((state) => Object.assign(state, initialState()))
    },
  },
})

export type ExplorerStore = ReturnType<typeof useExplorerStore>

onSessionEnd(
  'explorer',
  () => {
    ended++
    useExplorerStore().$reset()
  },
  SessionOrder.explorer,
)

// A reconnected client joins the index channels of a loaded index; a new
// token joins them in any case.
onRealtimeConnected('explorer', () => {
  const explorer = useExplorerStore()
  if (explorer.initialized) explorer.subscribeToUpdates()
})
onRealtimeSubscribe('explorer', () => useExplorerStore().subscribeToUpdates())

onDeepLinkAction(
  'oauth-complete',
  'explorer',
  async () => {
    const explorer = useExplorerStore()
    if (explorer.initialized) await explorer.refreshAllIndexes()
  },
  DeepLinkOrder.explorer,
)
