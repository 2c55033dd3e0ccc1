// The workspace index: the top-level directories the user may see and an
// index of display entries per directory, all from one POST /init.
import { defineStore } from 'pinia'
import { isAxiosError } from 'axios'
import { api } from '../../core/http/api'
import { describeError } from '../../core/logging/describeError'

export interface DirectoryEntry {
  name: string
  [field: string]: unknown
}

interface ExplorerState {
  initialized: boolean
  loading: boolean
  error: string | null
  permissionDenied: boolean
  structure: DirectoryEntry[]
  indexes: Record<string, unknown>
  indexedAt: string | null
  entityTabTypeMap: Record<string, string>
}

interface InitAnswer {
  structure?: DirectoryEntry[]
  indexes?: Record<string, unknown>
  indexed_at?: string
  entity_tab_type_map?: Record<string, string>
}

function applyInit(store: ExplorerState, answer: InitAnswer): void {
  store.structure = Array.isArray(answer.structure) ? answer.structure : []
  store.indexes = answer.indexes && typeof answer.indexes === 'object' ? answer.indexes : {}
  store.indexedAt = answer.indexed_at ?? null
  store.entityTabTypeMap = answer.entity_tab_type_map ?? {}
}

// One load at a time; concurrent callers share it.
let loadingInit: Promise<void> | null = null

export const useExplorerStore = defineStore('explorer', {
  state: (): ExplorerState => ({
    initialized: false,
    loading: false,
    error: null,
    permissionDenied: false,
    structure: [],
    indexes: {},
    indexedAt: null,
    entityTabTypeMap: {},
  }),

  actions: {
    initialize(): Promise<void> {
      if (this.initialized) return Promise.resolve()
      if (loadingInit) return loadingInit
      this.loading = true
      loadingInit = api
        .post<InitAnswer>('/init')
        .then((answer) => {
          applyInit(this, answer.data ?? {})
          this.initialized = true
        })
        .catch((error) => {
          console.error('Failed to initialize explorer:', describeError(error))
          if (isAxiosError(error) && error.response?.status === 403) this.permissionDenied = true
          else this.error = 'Failed to initialize file explorer'
        })
        .finally(() => {
          this.loading = false
          loadingInit = null
        })
      return loadingInit
    },

    async refreshAllIndexes() {
      const answer = await api.post<InitAnswer>('/init')
      applyInit(this, answer.data ?? {})
    },
  },
})
