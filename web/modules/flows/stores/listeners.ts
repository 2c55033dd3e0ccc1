// The page's client of the workspace's listeners: the records, their runs and
// the catalogues the editor offers, with the realtime handlers that keep the
// open listener and run current.
import { defineStore } from 'pinia'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { changing, dataOf, listOf, reading } from '@core/http/storeCalls'
import { onSessionEnd } from '@core/session/lifecycle'
import { isObject } from '../flowDocument'

export type Id = string | number

export type ListenerStatus = 'draft' | 'active' | 'paused' | 'disabled' | 'archived'
export type RunStatus = 'pending' | 'running' | 'completed' | 'failed' | 'cancelled' | 'timed_out'
export type NodeStatus = 'pending' | 'started' | 'running' | 'completed' | 'failed' | 'skipped'

export interface Listener {
  id: Id
  name: string
  description?: string | null
  status?: ListenerStatus
  trigger_type?: string | null
  trigger_config?: Record<string, unknown> | null
  flow_schema?: unknown
  meta?: { budget_preset?: string; allowed_extensions?: string[]; approved_tools?: string[]; [key: string]: unknown } | null
  webhook_url?: string | null
  budget_info?: { is_unlimited?: boolean; remaining_usd?: number | null } | null
  last_run_status?: string | null
  last_triggered_at?: string | null
  total_runs?: number
  [field: string]: unknown
}

export interface NodeState {
  status?: NodeStatus | string
  output_preview?: unknown
  cost_usd_cents?: number | null
  duration_ms?: number | null
  [field: string]: unknown
}

export interface RunLog {
  node_id: string
  status?: string
  error_message?: string | null
  output_data?: unknown
  duration_ms?: number | null
  cost_usd_cents?: number | null
  created_at?: string | null
}

export interface ListenerRun {
  id: Id
  status?: RunStatus | string
  is_test_run?: boolean
  triggered_by_name?: string | null
  created_at?: string | null
  started_at?: string | null
  completed_at?: string | null
  cost_usd_cents?: number | null
  error_message?: string | null
  logs?: RunLog[]
  node_states?: Record<string, NodeState>
  [field: string]: unknown
}

export interface AvailableRoute {
  name: string
  uri?: string
  group?: string
  methods?: string[]
  description_key?: string
}

export interface ToolInfo {
  name: string
  description?: string
  parameters?: Record<string, unknown>
}

export interface AvailableActions {
  tools: { bundle: string; description?: string; tools: ToolInfo[] }[]
  task_templates: { id: Id; name: string }[]
  teams: { id: Id; name: string; lead_name?: string }[]
}

export interface DesignAnswer {
  listener?: Listener
  flow_schema?: unknown
  [field: string]: unknown
}

const emptyActions = (): AvailableActions => ({ tools: [], task_templates: [], teams: [] })

const same = (a: unknown, b: unknown) => a !== null && a !== undefined && b !== null && b !== undefined && String(a) === String(b)

const UNSAFE_KEYS = new Set(['__proto__', 'constructor', 'prototype'])

/** A record's own keys over the target's, never reaching a prototype. */
export function mergeOwn<T extends object>(target: T, source: unknown): T {
  if (!isObject(source)) return target
  for (const key of Object.keys(source)) {
    if (!UNSAFE_KEYS.has(key)) (target as Record<string, unknown>)[key] = source[key]
  }
  return target
}

/** The answer's record when it is one, else null: a bare `{}` or a list is no listener. */
const recordOf = <T extends { id: Id }>(body: unknown): T | null => {
  const value = dataOf<unknown>(body)
  return isObject(value) && value.id !== undefined && value.id !== null ? (value as T) : null
}

// One request for the catalogue of actions per page, however many editors ask.
let actionsInFlight: Promise<AvailableActions> | null = null

export const useListenersStore = defineStore('listeners', {
  state: () => ({
    listeners: [] as Listener[],
    loading: false,
    saving: false,
    currentListener: null as Listener | null,
    currentRun: null as ListenerRun | null,
    runNodeStates: {} as Record<string, NodeState>,
    runs: [] as ListenerRun[],
    runsLoading: false,
    budgetPresets: [] as unknown[],
    availableTriggers: [] as unknown[],
    availableNodes: [] as unknown[],
    designingFlow: false,
    availableRoutes: [] as AvailableRoute[],
    availableRoutesLoading: false,
    availableActions: emptyActions(),
    availableActionsLoading: false,
    availableActionsLoaded: false,
  }),

  getters: {
    activeListeners: (state): Listener[] => state.listeners.filter((l) => l.status === 'active'),
    draftListeners: (state): Listener[] => state.listeners.filter((l) => l.status === 'draft'),
    toolSchemaMap: (state): Record<string, ToolInfo> => {
      const map: Record<string, ToolInfo> = Object.create(null)
      for (const bundle of state.availableActions.tools ?? []) for (const tool of bundle.tools ?? []) map[tool.name] = tool
      return map
    },
    routeByName: (state): Record<string, AvailableRoute> => {
      const map: Record<string, AvailableRoute> = Object.create(null)
      for (const route of state.availableRoutes) map[route.name] = route
      return map
    },
  },

  actions: {
    /** Puts a record in place of its list entry and of the current listener when it is that one. */
    replaceListener(listener: Listener | null): Listener | null {
      if (!listener) return null
      const index = this.listeners.findIndex((l) => same(l.id, listener.id))
      if (index >= 0) this.listeners[index] = listener
      if (same(this.currentListener?.id, listener.id)) this.currentListener = listener
      return listener
    },

    async fetchListeners(params: Record<string, unknown> = {}): Promise<Listener[]> {
      this.loading = true
      try {
        this.listeners = listOf<Listener>(dataOf((await reading('fetch listeners', () => api.get('/listeners', { params }))).data))
        return this.listeners
      } finally {
        this.loading = false
      }
    },

    async fetchListener(id: Id): Promise<Listener | null> {
      const answer = await reading('fetch listener', () => api.get(apiPath`/listeners/${id}`))
      this.currentListener = recordOf<Listener>(answer.data)
      return this.currentListener
    },

    async createListener(body: Record<string, unknown>): Promise<Listener | null> {
      const listener = recordOf<Listener>((await changing(this, 'create listener', () => api.post('/listeners', body))).data)
      if (listener) this.listeners.unshift(listener)
      return listener
    },

    async updateListener(id: Id, body: Record<string, unknown>): Promise<Listener | null> {
      const answer = await changing(this, 'update listener', () => api.put(apiPath`/listeners/${id}`, body))
      return this.replaceListener(recordOf<Listener>(answer.data))
    },

    async deleteListener(id: Id): Promise<void> {
      await changing(this, 'delete listener', () => api.delete(apiPath`/listeners/${id}`))
      this.listeners = this.listeners.filter((l) => !same(l.id, id))
      if (same(this.currentListener?.id, id)) this.currentListener = null
    },

    async changeStatus(id: Id, action: 'activate' | 'pause' | 'disable'): Promise<Listener | null> {
      const answer = await changing(this, `${action} listener`, () => api.post(apiPath`/listeners/${id}/${action}`))
      return this.replaceListener(recordOf<Listener>(answer.data))
    },
    activateListener(id: Id) {
      return this.changeStatus(id, 'activate')
    },
    pauseListener(id: Id) {
      return this.changeStatus(id, 'pause')
    },
    disableListener(id: Id) {
      return this.changeStatus(id, 'disable')
    },

    async triggerListener(id: Id, payload: Record<string, unknown> = {}): Promise<ListenerRun | null> {
      const answer = await changing(this, 'trigger listener', () => api.post(apiPath`/listeners/${id}/trigger`, { payload }))
      return recordOf<ListenerRun>(answer.data)
    },

    async testRunListener(id: Id, payload: Record<string, unknown> = {}): Promise<ListenerRun | null> {
      const answer = await changing(this, 'test-run listener', () => api.post(apiPath`/listeners/${id}/test-run`, { payload }))
      return recordOf<ListenerRun>(answer.data)
    },

    async fetchValidation(id: Id): Promise<{ issues: { severity: string; message: string }[] }> {
      const body = dataOf<{ issues?: unknown }>(
        (await reading('validate listener', () => api.get(apiPath`/listeners/${id}/validate`))).data,
      )
      return { issues: listOf(body?.issues) }
    },

    async fetchAuditLogs(id: Id, params: Record<string, unknown> = { limit: 50 }): Promise<unknown[]> {
      const answer = await reading('fetch audit logs', () => api.get(apiPath`/listeners/${id}/audit-logs`, { params }))
      return listOf(dataOf(answer.data))
    },

    async fetchAnalytics(id: Id): Promise<Record<string, unknown> | null> {
      const body = dataOf<unknown>((await reading('fetch analytics', () => api.get(apiPath`/listeners/${id}/analytics`))).data)
      return isObject(body) ? body : null
    },

    async duplicateListener(id: Id): Promise<Listener | null> {
      const copy = recordOf<Listener>(
        (await changing(this, 'duplicate listener', () => api.post(apiPath`/listeners/${id}/duplicate`))).data,
      )
      if (copy) this.listeners.unshift(copy)
      return copy
    },

    async designFlow(id: Id, prompt: string): Promise<DesignAnswer> {
      this.designingFlow = true
      try {
        const answer = await reading('design flow', () => api.post(apiPath`/listeners/${id}/design-flow`, { prompt }))
        const body = dataOf<unknown>(answer.data)
        const result: DesignAnswer = isObject(body) ? body : {}
        const listener = isObject(result.listener) && result.listener.id !== undefined ? result.listener : null
        if (listener) {
          this.replaceListener(listener)
          this.currentListener = listener
        }
        return result
      } finally {
        this.designingFlow = false
      }
    },

    async fetchAvailableRoutes(): Promise<AvailableRoute[]> {
      this.availableRoutesLoading = true
      try {
        const answer = await reading('fetch available routes', () => api.get('/listeners/available-routes'))
        this.availableRoutes = listOf<AvailableRoute>(dataOf(answer.data))
        return this.availableRoutes
      } finally {
        this.availableRoutesLoading = false
      }
    },

    async fetchAvailableActions(): Promise<AvailableActions> {
      if (this.availableActionsLoaded) return this.availableActions
      if (actionsInFlight) return actionsInFlight
      this.availableActionsLoading = true
      actionsInFlight = (async () => {
        try {
          const body = dataOf<Partial<AvailableActions> | null>(
            (await reading('fetch available actions', () => api.get('/listeners/available-actions'))).data,
          )
          this.availableActions = {
            tools: listOf(body?.tools),
            task_templates: listOf(body?.task_templates),
            teams: listOf(body?.teams),
          }
          this.availableActionsLoaded = true
          return this.availableActions
        } finally {
          this.availableActionsLoading = false
          actionsInFlight = null
        }
      })()
      return actionsInFlight
    },

    async fetchRuns(id: Id, params: Record<string, unknown> = {}): Promise<ListenerRun[]> {
      this.runsLoading = true
      try {
        const answer = await reading('fetch runs', () => api.get(apiPath`/listeners/${id}/runs`, { params }))
        this.runs = listOf<ListenerRun>(dataOf(answer.data))
        return this.runs
      } finally {
        this.runsLoading = false
      }
    },

    async fetchRun(id: Id, runId: Id): Promise<ListenerRun | null> {
      const run = recordOf<ListenerRun>((await reading('fetch run', () => api.get(apiPath`/listeners/${id}/runs/${runId}`))).data)
      this.currentRun = run
      this.runNodeStates = isObject(run?.node_states) ? { ...run.node_states } : {}
      return run
    },

    async cancelRun(id: Id, runId: Id): Promise<void> {
      await changing(this, 'cancel run', () => api.post(apiPath`/listeners/${id}/runs/${runId}/cancel`))
      if (this.currentRun && same(this.currentRun.id, runId)) this.currentRun = { ...this.currentRun, status: 'cancelled' }
    },

    async fetchList(path: string, what: string): Promise<unknown[]> {
      return listOf(dataOf((await reading(what, () => api.get(path))).data))
    },
    async fetchBudgetPresets() {
      return (this.budgetPresets = await this.fetchList('/listeners/budget-presets', 'fetch budget presets'))
    },
    async fetchAvailableTriggers() {
      return (this.availableTriggers = await this.fetchList('/listeners/available-triggers', 'fetch available triggers'))
    },
    async fetchAvailableNodes() {
      return (this.availableNodes = await this.fetchList('/listeners/available-nodes', 'fetch available nodes'))
    },

    handleListenerUpdated(event: Record<string, unknown>): void {
      const listener = isObject(event.listener) ? event.listener : null
      const entry = isObject(event.display_entry) ? event.display_entry : listener
      const id = entry?.id ?? listener?.id
      if (entry) {
        const index = this.listeners.findIndex((l) => same(l.id, id))
        if (index >= 0) this.listeners[index] = mergeOwn({ ...this.listeners[index] }, entry)
      }
      if (listener && this.currentListener && same(this.currentListener.id, listener.id)) {
        this.currentListener = mergeOwn({ ...this.currentListener }, listener)
      }
      const designed = (listener && 'flow_schema' in listener) || 'flow_schema' in event
      if (designed && this.designingFlow) this.designingFlow = false
    },

    handleRunUpdated(event: Record<string, unknown>): void {
      const run = isObject(event.run) ? event.run : null
      if (run) {
        const index = this.runs.findIndex((r) => same(r.id, run.id))
        if (index >= 0) this.runs[index] = mergeOwn({ ...this.runs[index] }, run)
        if (this.currentRun && (run.id === undefined || same(this.currentRun.id, run.id))) {
          this.currentRun = mergeOwn({ ...this.currentRun }, run)
        }
      }
      if (isObject(event.node_states)) this.runNodeStates = mergeOwn({}, event.node_states) as Record<string, NodeState>
    },

    handleNodeUpdated(event: Record<string, unknown>): void {
      const nodeId = event.node_id
      if ((typeof nodeId !== 'string' && typeof nodeId !== 'number') || UNSAFE_KEYS.has(String(nodeId))) return
      const key = String(nodeId)
      const previous = Object.prototype.hasOwnProperty.call(this.runNodeStates, key) ? this.runNodeStates[key] : {}
      const next: NodeState = { ...previous }
      if (event.node_status !== undefined) next.status = event.node_status as string
      for (const field of ['output_preview', 'cost_usd_cents', 'duration_ms'] as const) {
        if (event[field] !== undefined) next[field] = event[field] as never
      }
      this.runNodeStates = { ...this.runNodeStates, [key]: next }
    },
  },
})

onSessionEnd('listeners', () => {
  actionsInFlight = null
  useListenersStore().$reset()
})
