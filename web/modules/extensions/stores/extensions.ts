// The workspace's installed modules and the library they come from: which
// modules the workspace has, with their names, icons and makers.
import { defineStore } from 'pinia'
import { api } from '../../../core/http/api'
import { describeError } from '../../../core/logging/describeError'
import { isAxiosError } from 'axios'
import { useExplorerStore } from '../../../frame/stores/explorer'
import { useTabsStore } from '../../../frame/stores/tabs'
import { useAgentStore } from '@modules/agent/stores/agent'
import { apiPath } from '@core/http/apiPath'
import { onSessionEnd } from '@core/session/lifecycle'
import { listenPrivate, realtimeClient } from '@core/realtime/echo'

export interface LibraryRecord {
  id: string
  name?: string
  title?: string
  description?: string
  icon?: string | null
  color?: string | null
  logo?: string | null
  app_name?: string
  developer_name?: string
  is_system?: boolean
  entities?: { id: string; [field: string]: unknown }[] | string | null
  [field: string]: unknown
}

export interface InstalledRecord {
  extension_id: string
  library?: LibraryRecord
  [field: string]: unknown
}

export interface InstalledWithMeta extends InstalledRecord {
  name: string
  title: string
  description: string
  icon: string
  color: string
  logo: string | null
  app_name: string
  is_system: boolean
  updating: boolean
}

const serverMessage = (error: unknown, fallback: string) =>
  (isAxiosError(error) && typeof error.response?.data?.error?.message === 'string' && error.response.data.error.message) || fallback

// Server records are merged key by key: a parsed "__proto__" must not reach a prototype.
const UNSAFE_KEYS = new Set(['__proto__', 'constructor', 'prototype'])
function mergeOwn(target: Record<string, unknown>, source: Record<string, unknown>): void {
  for (const key of Object.keys(source)) if (!UNSAFE_KEYS.has(key)) target[key] = source[key]
}

export type Outcome<T = undefined> = { success: true; data?: T } | { success: false; error: string }

export interface PromptAction {
  id: string
  icon?: string | null
  label_key?: string | null
  is_overridden?: boolean
  current_prompt?: string
}

export interface PromptChange {
  action_id: string
  is_revert?: boolean
  changed_by_name?: string
  changed_at?: string
  old_prompt?: string
}

export interface ActionPrompts {
  allow_prompt_change?: boolean
  folder_actions?: PromptAction[]
  item_actions?: PromptAction[]
  /** Every action's changes, oldest first. */
  history?: PromptChange[]
}

/**
 * A settings call whose failure is answered, not thrown, and leaves the
 * store's `error` alone. Callers build their path inside `run`, so an id that
 * is no path segment is answered like any refusal.
 */
async function answered<T>(what: string, fallback: string, run: () => Promise<T>): Promise<Outcome<T>> {
  try {
    return { success: true, data: await run() }
  } catch (error) {
    console.error(`Failed to ${what}:`, describeError(error))
    return { success: false, error: serverMessage(error, fallback) }
  }
}

const settled = <T>(outcome: Outcome<T>): Outcome => (outcome.success ? { success: true } : outcome)

function entityDefs(record: LibraryRecord | undefined): { id: string; [field: string]: unknown }[] {
  let entities = record?.entities
  if (typeof entities === 'string') {
    try {
      entities = JSON.parse(entities)
    } catch {
      return []
    }
  }
  return Array.isArray(entities) ? entities.filter((e) => e && typeof e.id === 'string') : []
}

export const useExtensionsStore = defineStore('extensions', {
  state: () => ({
    library: [] as LibraryRecord[],
    installed: [] as InstalledRecord[],
    loadingLibrary: false,
    loadingInstalled: false,
    /** The installed list has been read once this session. */
    installedFetched: false,
    installingId: null as string | null,
    updatingIds: [] as string[],
    error: null as string | null,
    // Set when a module update ends; the frame shows it as a toast.
    updateToast: null as { color?: string; icon?: string; message: string } | null,
    // Whether the library channel is heard; part of the state so that a reset
    // lets the next session listen again after a sign-out left every channel.
    libraryChannelHeard: false,
  }),

  getters: {
    installedIds: (state) => state.installed.map((r) => r.extension_id),
    browseExtensions(state): LibraryRecord[] {
      const ids = new Set(state.installed.map((r) => r.extension_id))
      return state.library.filter((r) => !ids.has(r.id))
    },
    installedWithMeta: (state): InstalledWithMeta[] =>
      state.installed.map((record) => {
        const meta = record.library ?? state.library.find((l) => l.id === record.extension_id)
        const name = meta?.name || record.extension_id
        return {
          ...meta,
          ...record,
          name,
          title: meta?.title || meta?.name || record.extension_id,
          description: meta?.description ?? '',
          icon: meta?.icon || 'mdi-puzzle-outline',
          color: meta?.color || '#666',
          logo: meta?.logo ?? null,
          app_name: meta?.app_name || meta?.developer_name || '',
          is_system: meta?.is_system ?? false,
          updating: state.updatingIds.includes(record.extension_id),
        }
      }),
  },

  actions: {
    async fetchLibrary(sector?: string) {
      this.loadingLibrary = true
      try {
        const answer = await api.get('/extensions-library', { params: sector ? { sector } : {} })
        this.library = Array.isArray(answer.data?.data) ? answer.data.data : []
      } catch (error) {
        console.error('Failed to load extensions library:', describeError(error))
        this.error = serverMessage(error, 'Failed to load extensions library.')
      } finally {
        this.loadingLibrary = false
      }
    },

    async fetchInstalled() {
      this.loadingInstalled = true
      try {
        const answer = await api.get('/installed-extensions')
        this.installed = Array.isArray(answer.data?.data) ? answer.data.data : []
        this.installedFetched = true
      } catch (error) {
        console.error('Failed to load installed extensions:', describeError(error))
        this.error = serverMessage(error, 'Failed to load installed extensions.')
      } finally {
        this.loadingInstalled = false
      }
    },

    getExtensionEntityDefs(extensionId: string) {
      return entityDefs(this.library.find((l) => l.id === extensionId))
    },

    getExtensionEntities(extensionId: string): string[] {
      return this.getExtensionEntityDefs(extensionId).map((e) => e.id)
    },

    handleLibraryUpdate(record: LibraryRecord | null | undefined) {
      if (!record?.id) return
      const known = this.library.find((l) => l.id === record.id)
      if (known) mergeOwn(known, record)
      else {
        const added = { id: record.id } as LibraryRecord
        mergeOwn(added, record)
        this.library.push(added)
      }
    },

    /** What every install does after the server has installed: the list, the explorer, the agents. */
    async afterInstall(extensionId: string) {
      const defs = this.getExtensionEntityDefs(extensionId)
      await this.fetchInstalled()
      if (defs.length > 0) {
        const explorer = useExplorerStore()
        explorer.addDirectoriesByExtension(defs, extensionId)
        explorer.initialized = false
        await explorer.initialize()
        await explorer.fetchContents('/')
      }
      await useAgentStore().refreshRouterCatalog()
    },

    /** Installs a module and brings the explorer's directories and the agents' catalogue in line with it. */
    async install(
      extensionId: string,
      configOverrides: Record<string, unknown> = {},
    ): Promise<{ success: true; data: unknown } | { success: false; error: string }> {
      this.installingId = extensionId
      this.error = null
      try {
        const body: Record<string, unknown> = { extension_id: extensionId }
        if (Object.keys(configOverrides).length > 0) body.config_overrides = configOverrides
        const answer = await api.post('/installed-extensions', body)
        await this.afterInstall(extensionId)
        return { success: true, data: answer.data?.data ?? answer.data }
      } catch (error) {
        console.error('Failed to install extension:', describeError(error))
        const message = serverMessage(error, 'Failed to install extension.')
        this.error = message
        return { success: false, error: message }
      } finally {
        this.installingId = null
      }
    },

    /** Installs from a developer's code, with the same follow-ups as any install. */
    async installByCode(code: string): Promise<{ success: true; extensionId: string } | { success: false; error: string }> {
      this.error = null
      try {
        const answer = await api.post('/installed-extensions/by-code', { code: code.trim() })
        const body = answer.data?.data ?? answer.data
        const extensionId = body?.extension_id
        if (typeof extensionId !== 'string') throw new Error('The answer names no extension')
        this.installingId = extensionId
        await this.afterInstall(extensionId)
        return { success: true, extensionId }
      } catch (error) {
        console.error('Failed to install extension by code:', describeError(error))
        const message = serverMessage(error, 'Failed to install extension. Please try again.')
        this.error = message
        return { success: false, error: message }
      } finally {
        this.installingId = null
      }
    },

    /** Removes a module, closes its tabs and takes its directories out of the explorer. */
    async uninstall(extensionId: string): Promise<{ success: true } | { success: false; error: string }> {
      this.error = null
      const explorer = useExplorerStore()
      const entries = explorer.structure.filter((d) => d.extension_id === extensionId)
      const names = [...new Set([...this.getExtensionEntities(extensionId), ...entries.map((d) => d.name)])]
      try {
        await api.delete(apiPath`/installed-extensions/${extensionId}`)
        useTabsStore().closeTabsByExtension(extensionId, names, entries as never)
        await this.fetchInstalled()
        explorer.removeDirectoriesByExtension(extensionId, names)
        await useAgentStore().refreshRouterCatalog()
        return { success: true }
      } catch (error) {
        console.error('Failed to uninstall extension:', describeError(error))
        const message = serverMessage(error, 'Failed to uninstall extension.')
        this.error = message
        return { success: false, error: message }
      }
    },

    async saveCredentials(extensionId: string, credentials: Record<string, string>): Promise<Outcome> {
      const path = () => apiPath`/installed-extensions/${extensionId}/credentials`
      return settled(await answered('save credentials', 'Failed to save credentials.', () => api.post(path(), { credentials })))
    },

    async saveUserCredentials(extensionId: string, credentials: Record<string, string>): Promise<Outcome> {
      const path = () => apiPath`/installed-extensions/${extensionId}/user-credentials`
      return settled(await answered('save user credentials', 'Failed to save user credentials.', () => api.post(path(), { credentials })))
    },

    async deleteUserCredentials(extensionId: string): Promise<Outcome> {
      const path = () => apiPath`/installed-extensions/${extensionId}/user-credentials`
      return settled(await answered('delete user credentials', 'Failed to delete user credentials.', () => api.delete(path())))
    },

    async getWhitelist(extensionId: string): Promise<{ whitelist: string[]; connected: boolean; [field: string]: unknown }> {
      try {
        return (await api.get(apiPath`/installed-extensions/${extensionId}/whitelist`)).data
      } catch (error) {
        console.error('Failed to load whitelist:', describeError(error))
        return { whitelist: [], connected: false }
      }
    },

    async updateWhitelist(extensionId: string, whitelist: string[]): Promise<Outcome> {
      const path = () => apiPath`/installed-extensions/${extensionId}/whitelist`
      return settled(await answered('update whitelist', 'Failed to update whitelist.', () => api.put(path(), { whitelist })))
    },

    async getActionPrompts(extensionId: string): Promise<Outcome<ActionPrompts>> {
      const path = () => apiPath`/installed-extensions/${extensionId}/action-prompts`
      return answered('load action prompts', 'Failed to load action prompts.', async () => (await api.get(path())).data?.data)
    },

    async updateActionPrompt(extensionId: string, actionId: string, level: string, prompt: string): Promise<Outcome<ActionPrompts>> {
      const path = () => apiPath`/installed-extensions/${extensionId}/action-prompts`
      const body = { action_id: actionId, action_level: level, prompt }
      return answered('update prompt', 'Failed to update prompt.', async () => (await api.put(path(), body)).data?.data)
    },

    async revertActionPrompt(extensionId: string, actionId: string, historyIndex: number): Promise<Outcome<ActionPrompts>> {
      const path = () => apiPath`/installed-extensions/${extensionId}/action-prompts/revert`
      const body = { action_id: actionId, history_index: historyIndex }
      return answered('revert prompt', 'Failed to revert prompt.', async () => (await api.post(path(), body)).data?.data)
    },

    /** Hears the library's deployments once per session, when a realtime client runs. */
    subscribeToLibraryUpdates() {
      if (this.libraryChannelHeard || !realtimeClient()) return
      this.libraryChannelHeard = true
      listenPrivate('extensions-library', '.extension.deployed', (record) => this.handleLibraryUpdate(record as LibraryRecord))
    },

    async init() {
      await Promise.all([this.fetchLibrary(), this.fetchInstalled()])
      this.subscribeToLibraryUpdates()
    },
  },
})

onSessionEnd('extensions', () => useExtensionsStore().$reset())
