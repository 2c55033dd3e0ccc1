// The developer's own extensions, the one open in the studio, the extension
// browser's search, and the platform's library for developers.
import { defineStore } from 'pinia'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf, listOf } from '@core/http/storeCalls'
import { apiErrorMessage } from '@core/http/apiErrors'
import { logApiError } from '@core/logging/logApiError'
import { onSessionEnd } from '@core/session/lifecycle'

export interface DeveloperExtension {
  id: number
  extension_id: string | null
  name: string
  version?: string | null
  status?: string | null
  lifecycle_status?: string | null
  lifecycle_label?: string | null
  description?: string | null
  release_notes?: string | null
  icon?: string | null
  color?: string | null
  manifest?: Record<string, unknown> | null
  data_model?: unknown
  bundle_js?: string | null
  toolkit?: string | null
  credentials_schema?: unknown
  lang_files?: Record<string, unknown> | null
  logo_uploaded_at?: string | null
  updated_at?: string | null
  interacts_with?: string[] | null
  readme?: unknown
  permissions_config?: unknown
  mentions_config?: unknown
  [field: string]: unknown
}

export interface LibraryExtension {
  id: string
  name?: string
  description?: string | null
  icon?: string | null
  color?: string | null
  logo_url?: string | null
  is_system?: boolean
  type?: string | null
  [field: string]: unknown
}

export interface Outcome<T = unknown> {
  success: boolean
  data?: T
  error?: string
}

export const useDeveloperExtensionStore = defineStore('developerExtension', {
  state: () => ({
    extensions: [] as DeveloperExtension[],
    extensionsViewMode: 'active' as 'active' | 'archived',
    currentExtensionId: null as number | null,
    currentExtension: null as DeveloperExtension | null,
    loading: false,
    loadingExtension: false,
    saving: false,
    showBrowser: false,
    browserFilter: 'all',
    browserSearch: '',
    library: [] as LibraryExtension[],
    loadingLibrary: false,
    pendingBuilderSection: null as string | null,
  }),
  getters: {
    currentIndexEntry: (state) => state.extensions.find((e) => e.id === state.currentExtensionId) ?? null,
    hasExtensions: (state) => state.extensions.length > 0,
    draftExtensions: (state) => state.extensions.filter((e) => e.status === 'draft'),
    publishedExtensions: (state) => state.extensions.filter((e) => e.status === 'published'),
    buildingExtensions: (state) => state.extensions.filter((e) => e.status !== 'draft' && e.status !== 'published'),
  },
  actions: {
    async fetchExtensions() {
      this.loading = true
      try {
        const params = this.extensionsViewMode === 'archived' ? { archived: 1 } : undefined
        this.setExtensions(listOf<DeveloperExtension>(dataOf((await api.get('/developer/extensions', { params })).data)))
      } catch (error) {
        logApiError('Failed to fetch developer extensions:', error)
      } finally {
        this.loading = false
      }
    },

    async setExtensionsViewMode(mode: string) {
      const next = mode === 'archived' ? 'archived' : 'active'
      if (next === this.extensionsViewMode) return
      this.extensionsViewMode = next
      await this.fetchExtensions()
    },

    setExtensions(list: DeveloperExtension[]) {
      this.extensions = Array.isArray(list) ? list : []
      this.ensureSelected()
    },

    ensureSelected() {
      const still = this.extensions.find((e) => e.id === this.currentExtensionId)
      const chosen = still ?? this.extensions[0] ?? null
      this.currentExtensionId = chosen?.id ?? null
      if (!chosen) this.currentExtension = null
      else if (this.currentExtension?.id !== chosen.id) this.currentExtension = chosen
    },

    async loadExtension(id: number): Promise<DeveloperExtension | null> {
      this.loadingExtension = true
      try {
        const record = dataOf<DeveloperExtension>((await api.get(apiPath`/developer/extensions/${id}`)).data)
        this.currentExtensionId = record.id ?? id
        this.currentExtension = record
        const at = this.extensions.findIndex((e) => e.id === record.id)
        if (at >= 0) this.extensions[at] = { ...this.extensions[at], ...record }
        return record
      } catch (error) {
        logApiError('Failed to load developer extension:', error)
        return null
      } finally {
        this.loadingExtension = false
      }
    },

    async updateExtension(id: number, payload: Record<string, unknown>): Promise<Outcome<DeveloperExtension>> {
      this.saving = true
      try {
        const body = (payload as { data?: unknown }).data ?? payload
        const record = dataOf<DeveloperExtension>((await api.put(apiPath`/developer/extensions/${id}`, body)).data)
        const at = this.extensions.findIndex((e) => e.id === id)
        if (at >= 0) this.extensions[at] = { ...this.extensions[at], ...record }
        if (this.currentExtension?.id === id) this.currentExtension = { ...this.currentExtension, ...record }
        return { success: true, data: record }
      } catch (error) {
        logApiError('Failed to update developer extension:', error)
        return { success: false, error: apiErrorMessage(error, null, 'Failed to update extension.') }
      } finally {
        this.saving = false
      }
    },

    async fetchLibrary() {
      if (this.library.length > 0 || this.loadingLibrary) return
      this.loadingLibrary = true
      try {
        this.library = listOf<LibraryExtension>(dataOf((await api.get('/developer/extensions-library')).data))
      } catch (error) {
        logApiError('Failed to fetch the extension library:', error)
      } finally {
        this.loadingLibrary = false
      }
    },

    closeBrowser() {
      this.showBrowser = false
      this.browserSearch = ''
      this.browserFilter = 'all'
    },
  },
})

onSessionEnd('developerExtension', () => useDeveloperExtensionStore().$reset())
