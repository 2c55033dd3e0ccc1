// The session panel's store: the tool catalogue and plan, the session list,
// the open session with its realtime updates, the controls, the history and
// the dock of minimised sessions. The driver state of the loop is separate
// (driverState) so that a running loop outlives the panel.
import { defineStore } from 'pinia'
import { api } from '@core/http/api'
import { coalescedReload } from '@core/http/coalescedReload'
import { apiPath } from '@core/http/apiPath'
import { isDesktop } from '@core/bridge/native'
import { logApiError } from '@core/logging/logApiError'
import { onSessionEnd } from '@core/session/lifecycle'
import { driver, releaseDrivenSession, sameSession } from './driverState'
import type { StepRecord } from './labels'

export type SessionStatus = 'queued' | 'running' | 'paused' | 'done' | 'failed' | 'cancelled'

export interface BrowserSession {
  id: string | number
  task?: string
  status?: SessionStatus | string
  env?: 'desktop' | 'web' | string
  step_log?: StepRecord[]
  assets?: Array<{ type?: string; id?: string | number; label?: string }>
  cost_usd_cents?: number
  cost_local?: { formatted?: string } | null
  current_url?: string
  summary?: string
  blocked?: boolean
  tab_id?: string | null
  [field: string]: unknown
}

export interface CatalogueTool {
  key: string
  icon?: string
  needs_desktop?: boolean
  default_on?: boolean
}

export interface SessionEvent {
  session_id: string | number
  kind: 'step' | 'asset' | 'url' | 'status' | 'cost' | string
  data: Record<string, unknown>
}

export interface DockEntry {
  id: string | number
  task: string
  status: string
  embed: boolean
}

export const HIDDEN_TOOLS = ['web_search', 'web_read', 'browser_drive']
export const PLAN_DEBOUNCE_MS = 700
export const MIN_TASK = 5
export const ACTIVE_STATUSES = ['queued', 'running', 'paused']
/** Reloads for sessions nobody here knows come at most this often. */
export const UNKNOWN_RELOAD_MS = 2000

const ID = /^[A-Za-z0-9_-]{1,64}$/
/** Ids go into request paths: only plain ones are sent. */
export const validId = (id: unknown): id is string | number =>
  (typeof id === 'number' && Number.isInteger(id) && id >= 0) || (typeof id === 'string' && ID.test(id))

const isActive = (s: { status?: string } | null | undefined) => !!s && ACTIVE_STATUSES.includes(String(s.status))

/** The tools switched on by default for this page. */
export function defaultTools(catalogue: CatalogueTool[], desktop: boolean): string[] {
  return catalogue
    .filter((tool) => {
      if (tool.key === 'browser_drive') return desktop
      if (tool.key === 'web_search' || tool.key === 'web_read') return !desktop
      return tool.needs_desktop && desktop ? true : !!tool.default_on
    })
    .map((t) => t.key)
}

export const visibleTools = (catalogue: CatalogueTool[], desktop: boolean): CatalogueTool[] =>
  catalogue.filter((t) => !HIDDEN_TOOLS.includes(t.key) && (desktop || !t.needs_desktop))

/** A realtime event applied to a session record, in place. */
export function applyEvent(session: BrowserSession, event: SessionEvent): void {
  const data = event.data ?? {}
  switch (event.kind) {
    case 'step': {
      const log = session.step_log ?? (session.step_log = [])
      const step = data as StepRecord
      // A step the fetched record holds already came in by event too.
      if (!log.some((s) => s.t === step.t && s.code === step.code && s.label === step.label)) log.push(step)
      break
    }
    case 'asset': {
      const assets = session.assets ?? (session.assets = [])
      if (!assets.some((a) => a.type === data.type && sameSession(a.id, data.id)))
        assets.push(data as { type?: string; id?: string | number; label?: string })
      break
    }
    case 'url':
      if (typeof data.current_url === 'string') session.current_url = data.current_url
      break
    case 'status':
      if (typeof data.status === 'string') session.status = data.status
      if (typeof data.summary === 'string') session.summary = data.summary
      break
    case 'cost':
      if (typeof data.cost_usd_cents === 'number') session.cost_usd_cents = data.cost_usd_cents
      if (data.cost_local && typeof data.cost_local === 'object') session.cost_local = data.cost_local as { formatted?: string }
      break
  }
}

let planTimer: ReturnType<typeof setTimeout> | null = null
let planNumber = 0
// Events for the open session that arrive while its record is being fetched.
let buffered: SessionEvent[] | null = null
// Every member's sessions reach the tenant channel: reloads for unknown ones are coalesced.
const reloadForUnknown = coalescedReload(() => useBrowserSessionsStore().loadSessions(), UNKNOWN_RELOAD_MS)

export const useBrowserSessionsStore = defineStore('browserSessions', {
  state: () => ({
    /** The page runs in the desktop shell (fixed at load; a field so it can be read in one place). */
    desktop: isDesktop,
    catalogue: [] as CatalogueTool[],
    catalogueLoaded: false,
    enabled: [] as string[],
    sessions: [] as BrowserSession[],
    listLoading: true,
    open: null as BrowserSession | null,
    dialogOpen: false,
    plan: null as { summary: string; tools: string[] } | null,
    planning: false,
    starting: false,
    downloadNotice: false,
    /** A refusal or end shown to the user (a text key and its values). */
    notice: null as { key: string; values?: Record<string, unknown> } | null,
    history: { open: false, page: 1, lastPage: 1, rows: [] as BrowserSession[], loading: false },
    dock: [] as DockEntry[],
  }),
  getters: {
    visible: (state) => visibleTools(state.catalogue, state.desktop),
    needsDesktop: (state) => state.catalogue.some((t) => t.needs_desktop && state.enabled.includes(t.key)),
    /** The open session is the one this page drives. */
    embedded: (state) => state.desktop && state.dialogOpen && !!state.open && sameSession(driver.drivenSessionId, state.open.id),
  },
  actions: {
    async loadCatalogue() {
      try {
        const rows = (await api.get('/agent-browser/tool-catalogue')).data?.data
        this.catalogue = Array.isArray(rows) ? rows.filter((t): t is CatalogueTool => !!t && typeof t.key === 'string') : []
        this.enabled = defaultTools(this.catalogue, this.desktop)
        this.catalogueLoaded = true
      } catch (error) {
        logApiError('[AgentBrowser] catalogue load failed', error)
      }
    },

    async loadSessions() {
      try {
        const rows = (await api.get('/agent-browser/sessions')).data?.data
        this.sessions = Array.isArray(rows) ? rows : []
      } catch (error) {
        logApiError('[AgentBrowser] sessions load failed', error)
      } finally {
        this.listLoading = false
      }
    },

    /** Plans the task 700 ms after the last change; an older answer never overrides a newer one. */
    schedulePlan(task: string) {
      if (planTimer) clearTimeout(planTimer)
      planTimer = null
      const text = task.trim()
      if (text.length < MIN_TASK) {
        this.plan = null
        planNumber++
        this.planning = false
        return
      }
      planTimer = setTimeout(() => void this.requestPlan(text), PLAN_DEBOUNCE_MS)
    },

    async requestPlan(task: string) {
      const number = ++planNumber
      this.planning = true
      try {
        const answer = (await api.post('/agent-browser/plan', { task })).data ?? {}
        if (number !== planNumber) return
        if (!answer.success) return
        const tools: string[] = Array.isArray(answer.tools) ? answer.tools : []
        this.plan = { summary: typeof answer.summary === 'string' && answer.summary ? answer.summary : '', tools }
        const visible = this.visible.map((t) => t.key)
        this.enabled = [...this.enabled.filter((k) => !visible.includes(k)), ...visible.filter((k) => tools.includes(k))]
      } catch (error) {
        if (number !== planNumber) return
        logApiError('[AgentBrowser] plan failed', error, 'warn')
        this.plan = { summary: '', tools: [] }
      } finally {
        if (number === planNumber) this.planning = false
      }
    },

    toggleTool(key: string, on: boolean) {
      this.enabled = on ? [...new Set([...this.enabled, key])] : this.enabled.filter((k) => k !== key)
    },

    /**
     * Creates a session; resolves the id of a session this page must drive,
     * or null. Refused while a loop runs (one at a time).
     */
    async start(task: string): Promise<string | number | null> {
      const text = task.trim()
      if (!text || this.starting || !this.catalogueLoaded) return null
      const needsDesktop = this.needsDesktop
      if (needsDesktop && !this.desktop) {
        this.downloadNotice = true
        return null
      }
      if (this.desktop && needsDesktop && driver.loopRunning) {
        this.notice = { key: 'ext_browser_tab.alreadyRunning' }
        return null
      }
      this.starting = true
      try {
        const answer = (
          await api.post('/agent-browser/sessions', { task: text, enabled_tools: [...this.enabled], env: this.desktop ? 'desktop' : 'web' })
        ).data
        if (!answer?.success || !answer.data) return null
        const session = answer.data as BrowserSession
        this.plan = null
        void this.loadSessions()
        await this.openSession(session)
        if (this.desktop && needsDesktop && validId(session.id)) {
          Object.assign(driver, {
            userInControl: false,
            pausedForHuman: false,
            browserTabs: [],
            activeBrowserTab: '0',
            handoverReason: null,
          })
          return session.id
        }
        return null
      } catch (error) {
        logApiError('[AgentBrowser] start failed', error)
        return null
      } finally {
        this.starting = false
      }
    },

    /** Opens a session in the dialog; events that arrive while its record loads are applied after it. */
    async openSession(target: BrowserSession | string | number) {
      const id = typeof target === 'object' ? target.id : target
      if (!validId(id)) return
      const known = typeof target === 'object' ? target : this.sessions.find((s) => sameSession(s.id, id))
      this.open = known ? { ...known } : { id }
      this.dialogOpen = true
      buffered = []
      try {
        const answer = (await api.get(apiPath`/agent-browser/sessions/${id}`)).data
        if (answer?.success && answer.data && this.open && sameSession(this.open.id, id)) {
          const fresh = answer.data as BrowserSession
          for (const event of buffered ?? []) applyEvent(fresh, event)
          this.open = fresh
        }
      } catch (error) {
        logApiError('[AgentBrowser] session load failed', error, 'warn')
      } finally {
        buffered = null
      }
    },

    closeDialog() {
      this.dialogOpen = false
    },

    /** One realtime event of the tenant's channel. */
    receive(event: SessionEvent) {
      if (!event || typeof event !== 'object' || !validId(event.session_id)) return
      const row = this.sessions.find((s) => sameSession(s.id, event.session_id))
      if (row) applyEvent(row, event)
      if (event.kind === 'status') {
        const chip = this.dock.find((d) => sameSession(d.id, event.session_id))
        if (chip && typeof event.data?.status === 'string') chip.status = event.data.status
      }
      const isOpen = this.open && sameSession(this.open.id, event.session_id)
      if (isOpen) {
        if (buffered) buffered.push(event)
        applyEvent(this.open!, event)
        if (event.kind === 'status' && typeof event.data?.tab_id === 'string' && !this.open!.tab_id) this.open!.tab_id = event.data.tab_id
      }
      // Only a status change of a session nobody here knows is worth a reload.
      if (!row && !isOpen && event.kind === 'status') reloadForUnknown()
    },

    async control(action: 'pause' | 'resume') {
      const open = this.open
      if (!open || !validId(open.id)) return
      if (action === 'pause') {
        if (sameSession(driver.drivenSessionId, open.id)) driver.pausedForHuman = true
        open.status = 'paused'
      } else {
        if (sameSession(driver.drivenSessionId, open.id)) driver.pausedForHuman = false
        open.status = 'running'
      }
      try {
        const answer = (await api.post(apiPath`/agent-browser/sessions/${open.id}/control`, { action })).data
        if (answer?.success && answer.data && typeof answer.data === 'object' && this.open && sameSession(this.open.id, open.id))
          Object.assign(this.open, answer.data)
      } catch (error) {
        logApiError('[AgentBrowser] control failed', error)
      }
      void this.loadSessions()
    },

    /** A confirmed stop: the session is cancelled and its record kept, from a row as from the dialog. */
    async cancel(session: BrowserSession) {
      if (!validId(session.id)) return
      if (sameSession(driver.drivenSessionId, session.id)) releaseDrivenSession()
      try {
        await api.post(apiPath`/agent-browser/sessions/${session.id}/control`, { action: 'cancel' })
        for (const s of [this.open, this.sessions.find((r) => sameSession(r.id, session.id))])
          if (s && sameSession(s.id, session.id)) s.status = 'cancelled'
      } catch (error) {
        logApiError('[AgentBrowser] cancel failed', error)
      }
      void this.loadSessions()
    },

    async loadHistory(page = 1) {
      this.history.loading = true
      try {
        const answer = (await api.get('/agent-browser/history', { params: { page } })).data ?? {}
        this.history.rows = Array.isArray(answer.data) ? answer.data : []
        this.history.page = Number(answer.page) || page
        this.history.lastPage = Number(answer.last_page) || 1
      } catch (error) {
        logApiError('[AgentBrowser] history load failed', error)
        this.history.rows = []
      } finally {
        this.history.loading = false
      }
    },

    /** Puts a session in the dock once. */
    toDock(session: BrowserSession) {
      if (this.dock.some((d) => sameSession(d.id, session.id))) return
      this.dock.push({
        id: session.id,
        task: String(session.task ?? ''),
        status: String(session.status ?? ''),
        embed: sameSession(driver.drivenSessionId, session.id),
      })
    },

    removeFromDock(id: string | number) {
      this.dock = this.dock.filter((d) => !sameSession(d.id, id))
    },
  },
})

export const isActiveSession = isActive

onSessionEnd('browserSessions', () => {
  if (planTimer) clearTimeout(planTimer)
  useBrowserSessionsStore().$reset()
})
