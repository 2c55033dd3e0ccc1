// The studio's briefs and navigation. Brief paths hang off the context's base
// (the developer portal's or the workspace's builder); the studio workspace
// sets the context while it exists.
import { defineStore } from 'pinia'
import { isAxiosError } from 'axios'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf, listOf } from '@core/http/storeCalls'
import { apiErrorMessage } from '@core/http/apiErrors'
import { logApiError } from '@core/logging/logApiError'
import { listenPrivate } from '@core/realtime/echo'
import { onSessionEnd } from '@core/session/lifecycle'
import { STUDIO_CONTEXTS, type StudioContextName } from './studioContext'
import { useDeveloperExtensionStore, type LibraryExtension } from './developerExtension'
import { useDevTabsStore } from './devTabs'
import { useDeveloperAuthStore } from './developerAuth'

export const STUDIO_MODE_KEY = 'dev-studio-mode'

export type StudioView = 'dashboard' | 'wizard' | 'detail' | 'revenue' | 'connect' | 'library-capabilities'
export type BriefId = number | string

export interface BriefSummary {
  id: BriefId
  developer_extension_id?: number | null
  name: string
  description?: string | null
  build_mode?: string | null
  status: string
  status_label?: string | null
  status_description?: string | null
  status_reason?: string | null
  budget_max?: number | null
  budget_approved?: number | null
  cursor_pr_url?: string | null
  created_at?: string | null
  updated_at?: string | null
  [field: string]: unknown
}

export interface Outcome<T = unknown> {
  success: boolean
  data?: T
  error?: string
  message?: string
  outage?: boolean
}

export interface BundleUpload {
  briefId: BriefId
  filename: string
}

type StudioMode = 'basic' | 'advanced'

function readMode(): StudioMode {
  const saved = typeof localStorage === 'undefined' ? null : localStorage.getItem(STUDIO_MODE_KEY)
  return saved === 'advanced' ? 'advanced' : 'basic'
}

const LOCAL_FIELDS = ['name', 'description', 'status', 'status_label', 'budget_approved', 'cursor_pr_url', 'updated_at'] as const
const STATUS_FIELDS = ['status', 'status_label', 'status_description', 'status_reason', 'updated_at'] as const
const NOT_ACTIVE = ['drafting', 'deployed', 'rejected']

let hearing: { userId: string | number; stop: () => void } | null = null
let uploadTimers: ReturnType<typeof setTimeout>[] = []

const failure = (error: unknown, fallback: string): Outcome => ({ success: false, error: apiErrorMessage(error, null, fallback) })

export const useExtensionStudioStore = defineStore('extensionStudio', {
  state: () => ({
    briefs: [] as BriefSummary[],
    briefsViewMode: 'active' as 'active' | 'archived',
    currentBriefId: null as BriefId | null,
    currentBrief: null as BriefSummary | null,
    loading: false,
    loadingBrief: false,
    saving: false,
    activeView: null as StudioView | null,
    dashboardFilter: 'all' as 'all' | 'deployed',
    studioMode: readMode() as StudioMode,
    studioBasePath: STUDIO_CONTEXTS.developer.studioBasePath,
    mcpBasePath: STUDIO_CONTEXTS.developer.mcpBasePath,
    builderContext: STUDIO_CONTEXTS.developer.builderContext as StudioContextName,
    messagingChannels: [] as unknown[],
    messagingChannelsLoaded: false,
    libraryCapsExt: null as LibraryExtension | null,
    libraryCapsTools: [] as unknown[],
    libraryCapsLoading: false,
    bundleUploading: null as (BundleUpload & { startedAt: number }) | null,
    bundleUploadResult: null as (BundleUpload & { verdict: string; at: number }) | null,
    databasesOpenRequest: 0,
    databasesOpenAddNew: false,
  }),
  getters: {
    isAdvancedMode: (state) => state.studioMode === 'advanced',
    currentIndexEntry: (state) => state.briefs.find((b) => b.id === state.currentBriefId) ?? null,
    draftBriefs: (state) => state.briefs.filter((b) => b.status === 'drafting'),
    activeBriefs: (state) => state.briefs.filter((b) => !NOT_ACTIVE.includes(b.status)),
    deployedBriefs: (state) => state.briefs.filter((b) => b.status === 'deployed'),
    rejectedBriefs: (state) => state.briefs.filter((b) => b.status === 'rejected'),
    isStudioActive: (state) => state.activeView !== null,
    briefForExtension: (state) => (extensionId: number | null | undefined) =>
      extensionId === null || extensionId === undefined
        ? null
        : (state.briefs.find((b) => b.developer_extension_id === extensionId) ?? null),
  },
  actions: {
    setContext(name: StudioContextName, studioBase?: string, mcpBase?: string) {
      const context = STUDIO_CONTEXTS[name]
      this.builderContext = context.builderContext
      this.studioBasePath = studioBase ?? context.studioBasePath
      this.mcpBasePath = mcpBase ?? context.mcpBasePath
    },

    resetContext() {
      this.setContext('developer')
    },

    briefPath(id?: BriefId, tail = ''): string {
      return id === undefined ? this.studioBasePath + tail : this.studioBasePath + apiPath`/${id}` + tail
    },

    async fetchBriefs() {
      this.loading = true
      try {
        const params = this.briefsViewMode === 'archived' ? { archived: 1 } : undefined
        this.briefs = listOf<BriefSummary>(dataOf((await api.get(this.studioBasePath, { params })).data))
      } catch (error) {
        logApiError('Failed to fetch studio briefs:', error)
      } finally {
        this.loading = false
      }
    },

    async setBriefsViewMode(mode: string) {
      const next = mode === 'archived' ? 'archived' : 'active'
      if (next === this.briefsViewMode) return
      this.briefsViewMode = next
      await this.fetchBriefs()
    },

    async restoreBrief(id: BriefId): Promise<boolean> {
      try {
        await api.post(this.briefPath(id, '/restore'))
        await this.fetchBriefs()
        return true
      } catch (error) {
        logApiError('Failed to restore brief:', error)
        return false
      }
    },

    async fetchMessagingChannels() {
      if (this.messagingChannelsLoaded) return
      try {
        this.messagingChannels = listOf(dataOf((await api.get(this.briefPath(undefined, '/messaging-channels'))).data))
        this.messagingChannelsLoaded = true
      } catch (error) {
        logApiError('Failed to fetch messaging channels:', error)
      }
    },

    async loadBrief(id: BriefId) {
      this.loadingBrief = true
      try {
        const brief = dataOf<BriefSummary>((await api.get(this.briefPath(id))).data)
        this.currentBriefId = brief.id ?? id
        this.currentBrief = brief
        const extensions = useDeveloperExtensionStore()
        const extId = brief.developer_extension_id
        if (typeof extId === 'number' && extensions.currentExtensionId !== extId) await extensions.loadExtension(extId)
        return brief
      } catch (error) {
        logApiError('Failed to load brief:', error)
        return null
      } finally {
        this.loadingBrief = false
      }
    },

    async fetchBrief(id: BriefId) {
      try {
        const brief = dataOf<BriefSummary>((await api.get(this.briefPath(id))).data)
        if (this.currentBriefId === id) this.currentBrief = brief
        const at = this.briefs.findIndex((b) => b.id === id)
        if (at >= 0) this.briefs[at] = { ...this.briefs[at], ...brief }
        else this.briefs.unshift(brief)
        return brief
      } catch (error) {
        logApiError('Failed to fetch brief:', error)
        return null
      }
    },

    /** The answer's fields into the listed summary, and the full record when it is the current brief. */
    localUpdate(id: BriefId, body: unknown) {
      const data = dataOf<BriefSummary | null>(body)
      if (!data || typeof data !== 'object') return
      const at = this.briefs.findIndex((b) => b.id === id)
      if (at >= 0) {
        const summary = { ...this.briefs[at] }
        for (const key of LOCAL_FIELDS) if (key in data) (summary as Record<string, unknown>)[key] = data[key]
        this.briefs[at] = summary
      }
      if (this.currentBriefId === id) this.currentBrief = data
    },

    async briefAction(id: BriefId, tail: string, fallback: string, payload?: unknown): Promise<Outcome> {
      this.saving = true
      try {
        const body = (await api.post(this.briefPath(id, tail), payload)).data
        this.localUpdate(id, body)
        return { success: true, data: dataOf(body), message: typeof body?.message === 'string' ? body.message : undefined }
      } catch (error) {
        return failure(error, fallback)
      } finally {
        this.saving = false
      }
    },

    async createBrief(payload: Record<string, unknown>): Promise<Outcome<BriefSummary>> {
      this.saving = true
      try {
        const body = (payload as { data?: unknown }).data ?? payload
        const brief = dataOf<BriefSummary>((await api.post(this.studioBasePath, body)).data)
        const summary = { ...brief, status_label: brief.status_label ?? 'Drafting' }
        this.briefs.unshift(summary)
        this.currentBriefId = brief.id
        this.currentBrief = brief
        const extId = (brief as { extension_id?: unknown }).extension_id ?? brief.developer_extension_id
        if (typeof extId === 'number') {
          const extensions = useDeveloperExtensionStore()
          if (!extensions.extensions.some((e) => e.id === extId)) await extensions.fetchExtensions()
          await extensions.loadExtension(extId)
        }
        return { success: true, data: brief }
      } catch (error) {
        return failure(error, 'Failed to create brief.') as Outcome<BriefSummary>
      } finally {
        this.saving = false
      }
    },

    async updateBrief(id: BriefId, payload: Record<string, unknown>): Promise<Outcome> {
      this.saving = true
      try {
        const data = dataOf<BriefSummary>((await api.put(this.briefPath(id), payload)).data)
        const at = this.briefs.findIndex((b) => b.id === id)
        if (at >= 0) {
          const summary = { ...this.briefs[at] }
          for (const key of ['name', 'description', 'status', 'updated_at'] as const)
            if (data && key in data) (summary as Record<string, unknown>)[key] = data[key]
          this.briefs[at] = summary
        }
        return { success: true, data }
      } catch (error) {
        return failure(error, 'Failed to update brief.')
      } finally {
        this.saving = false
      }
    },

    async deleteBrief(id: BriefId): Promise<Outcome> {
      try {
        await api.delete(this.briefPath(id))
        this.briefs = this.briefs.filter((b) => b.id !== id)
        if (this.currentBriefId === id) {
          this.currentBriefId = null
          this.currentBrief = null
          this.openDashboard()
        }
        return { success: true }
      } catch (error) {
        return failure(error, 'Failed to delete brief.')
      }
    },

    submitBrief(id: BriefId) {
      return this.briefAction(id, '/submit', 'Failed to submit brief.')
    },
    sendPlanFeedback(id: BriefId, feedback: string) {
      return this.briefAction(id, '/feedback', 'Failed to submit revision.', { feedback })
    },
    approvePlan(id: BriefId) {
      return this.briefAction(id, '/approve-plan', 'Failed to approve plan.')
    },
    async retryBuild(id: BriefId): Promise<Outcome> {
      this.saving = true
      try {
        const body = (await api.post(this.briefPath(id, '/retry-build'))).data
        this.localUpdate(id, body)
        return { success: true, data: dataOf(body) }
      } catch (error) {
        const data = isAxiosError(error) ? (error.response?.data as { data?: unknown } | undefined)?.data : undefined
        return {
          ...failure(error, 'Failed to retry build.'),
          ...(data !== undefined ? { data } : {}),
          ...(isAxiosError(error) && error.response?.status === 503 ? { outage: true } : {}),
        }
      } finally {
        this.saving = false
      }
    },
    reviseBrief(id: BriefId) {
      return this.briefAction(id, '/revise', 'Failed to revise brief.')
    },
    cancelBrief(id: BriefId) {
      return this.briefAction(id, '/cancel', 'Failed to cancel brief.')
    },

    async checkName(name: string) {
      try {
        return (await api.post(this.briefPath(undefined, '/check-name'), { name })).data
      } catch {
        return { available: false, extension_id: null }
      }
    },

    async uploadAttachments(id: BriefId, files: File[]): Promise<Outcome> {
      const form = new FormData()
      for (const file of files) form.append('files[]', file)
      try {
        const attachments = dataOf<unknown>((await api.post(this.briefPath(id, '/attachments'), form)).data)
        if (this.currentBrief && this.currentBriefId === id) this.currentBrief = { ...this.currentBrief, attachments }
        return { success: true, data: attachments }
      } catch (error) {
        return failure(error, 'Upload failed.')
      }
    },

    async deleteAttachment(id: BriefId, attachmentId: number | string): Promise<Outcome> {
      try {
        const attachments = dataOf<unknown>((await api.delete(this.briefPath(id, apiPath`/attachments/${attachmentId}`))).data)
        if (this.currentBrief && this.currentBriefId === id) this.currentBrief = { ...this.currentBrief, attachments }
        return { success: true, data: attachments }
      } catch (error) {
        return failure(error, 'Delete failed.')
      }
    },

    subscribeToBriefs() {
      const userId = useDeveloperAuthStore().user?.id
      if (userId === undefined || userId === null) return
      if (hearing?.userId === userId) return
      hearing?.stop()
      const stop = listenPrivate(`developer-briefs.${userId}`, '.brief.status.changed', (event) => {
        const id = event.id as BriefId | undefined
        if (id === undefined || id === null) return
        const at = this.briefs.findIndex((b) => b.id === id)
        if (at < 0) return void this.fetchBriefs()
        const summary = { ...this.briefs[at] }
        for (const key of STATUS_FIELDS) if (key in event) (summary as Record<string, unknown>)[key] = event[key]
        this.briefs[at] = summary
      })
      hearing = { userId, stop }
    },

    unsubscribeFromBriefs() {
      hearing?.stop()
      hearing = null
    },

    clearBrief() {
      this.currentBriefId = null
      this.currentBrief = null
    },

    openDashboard(filter: 'all' | 'deployed' = 'all') {
      this.clearBrief()
      this.activeView = 'dashboard'
      this.dashboardFilter = filter
      const extensions = useDeveloperExtensionStore()
      extensions.currentExtensionId = null
      extensions.currentExtension = null
      useDevTabsStore().openTab(
        filter === 'deployed'
          ? { type: 'deployed', title: 'Deployed Extensions', icon: 'mdi-rocket-launch-outline' }
          : { type: 'dashboard', title: 'Extension Briefs', icon: 'mdi-lightbulb-outline' },
      )
    },
    openBriefs() {
      this.openDashboard('all')
    },
    openDeployed() {
      this.openDashboard('deployed')
    },
    openDefaultView() {
      if (this.briefs.length === 0 && !useDeveloperExtensionStore().hasExtensions) this.openConnect()
      else this.openDashboard()
    },

    async openWizard(id?: BriefId | null) {
      if (id === undefined || id === null) return this.openConnect()
      this.activeView = 'wizard'
      const listed = this.briefs.find((b) => b.id === id)
      useDevTabsStore().openTab({ type: 'wizard', resource_id: id, title: listed?.name || 'New Extension Brief', icon: 'mdi-pencil-ruler' })
      await this.loadBrief(id)
    },

    async openDetail(id: BriefId) {
      const listed = this.briefs.find((b) => b.id === id)
      if (listed?.status === 'drafting') return this.openWizard(id)
      this.activeView = 'detail'
      if (this.currentBriefId === id) await this.fetchBrief(id)
      else await this.loadBrief(id)
    },

    openRevenue() {
      this.clearBrief()
      this.activeView = 'revenue'
      useDevTabsStore().openTab({ type: 'revenue', title: 'Revenue Dashboard', icon: 'mdi-chart-line' })
    },
    openConnect() {
      this.clearBrief()
      this.activeView = 'connect'
      useDevTabsStore().openTab({ type: 'connect', title: 'devConnect.navTitle', icon: 'mdi-power-plug-outline' })
    },
    openSettings() {
      this.clearBrief()
      useDevTabsStore().openTab({ type: 'settings', resource_id: 'general', title: 'General', icon: 'mdi-cog-outline' })
    },

    async openLibraryCapabilities(ext: LibraryExtension) {
      this.clearBrief()
      this.activeView = 'library-capabilities'
      this.libraryCapsExt = ext
      this.libraryCapsTools = []
      useDevTabsStore().openTab({
        type: 'library-capabilities',
        resource_id: ext.id,
        title: ext.name || ext.id,
        icon: ext.icon || 'mdi-puzzle-outline',
        color: ext.color ?? null,
      })
      this.libraryCapsLoading = true
      try {
        this.libraryCapsTools = listOf(dataOf((await api.get(apiPath`/developer/library/${ext.id}/mcp-tools`)).data))
      } catch (error) {
        logApiError('Failed to load library tools:', error)
        this.libraryCapsTools = []
      } finally {
        this.libraryCapsLoading = false
      }
    },

    async openBriefForExtension(extensionId: number) {
      const brief = this.briefForExtension(extensionId)
      if (!brief) return this.openConnect()
      if (brief.status === 'drafting') return this.openWizard(brief.id)
      return this.openDetail(brief.id)
    },

    closeStudio() {
      this.activeView = null
      this.clearBrief()
    },

    async setStudioMode(mode: string) {
      const next: StudioMode = mode === 'advanced' ? 'advanced' : 'basic'
      const changed = next !== this.studioMode
      this.studioMode = next
      localStorage.setItem(STUDIO_MODE_KEY, next)
      const current = useDeveloperExtensionStore().currentExtensionId
      if (!changed || current === null) return
      if (next === 'basic') await this.openBriefForExtension(current)
      else this.closeStudio()
    },

    openDatabasesPanel(addNew = false) {
      this.databasesOpenAddNew = addNew
      this.databasesOpenRequest += 1
    },

    /** Whether the last request asked for the add form; answered once, so a later mount opens the plain list. */
    takeDatabasesAddNew(): boolean {
      const addNew = this.databasesOpenAddNew
      this.databasesOpenAddNew = false
      return addNew
    },

    beginBundleUpload(briefId: BriefId, filename: string) {
      this.bundleUploading = { briefId, filename, startedAt: Date.now() }
      this.bundleUploadResult = null
    },

    endBundleUpload(result: BundleUpload & { verdict: string }) {
      const at = Date.now()
      this.bundleUploadResult = { ...result, at }
      uploadTimers.push(
        setTimeout(() => {
          if (this.bundleUploading?.briefId === result.briefId) this.bundleUploading = null
        }, 700),
        setTimeout(() => {
          if (this.bundleUploadResult && Date.now() - this.bundleUploadResult.at >= 2_400) this.bundleUploadResult = null
        }, 2_500),
      )
    },

    clearBundleUploadResult() {
      this.bundleUploadResult = null
      for (const timer of uploadTimers) clearTimeout(timer)
      uploadTimers = []
    },
  },
})

// The next user of the page must not see the last one's briefs or hear their
// status channel; the saved mode and tabs stay in storage for the next open.
onSessionEnd('extensionStudio', () => {
  const studio = useExtensionStudioStore()
  studio.unsubscribeFromBriefs()
  studio.clearBundleUploadResult()
  studio.$reset()
})
