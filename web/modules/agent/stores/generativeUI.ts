// Business stories: the Spotlight dialog's state, the runs and templates of
// the builder, and the open run whose sections arrive over the user's
// channel. Events for any other run are ignored.
import { defineStore } from 'pinia'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { logApiError } from '@core/logging/logApiError'
import { realtimeClient } from '@core/realtime/echo'
import { userTenantChannel } from '@core/realtime/channelNames'
import { onSessionEnd } from '@core/session/lifecycle'
import { useTenantStore } from '@core/stores/tenant'

export type StoryStatus = 'queued' | 'running' | 'done' | 'capped' | 'cancelled' | 'failed'

export interface StoryConfig {
  extension_ids: string[]
  budget_cents: number
  market_analysis: boolean
  date_range: { preset: string; from: string | null; to: string | null }
  projections: { enabled: boolean; horizon: string }
  excluded: Array<{ type: string; extension_id: string | null }>
  guidance?: string
  template_id?: string | number | null
}

export interface StoryRun {
  id: string | number
  status: StoryStatus
  title?: string | null
  created_at?: string
  owner_name?: string | null
  credits_spent_cents?: number
  config?: Partial<StoryConfig>
}

export interface StorySection {
  id: string | number
  type: string
  bundle?: string | null
  extension_id?: string | null
  flow_index?: number
  headline?: string
  narrative_md?: string
  projection_md?: string | null
  sources?: Array<{ title?: string; url?: string }>
  recommendations?: string[]
  results?: Array<{ title?: string; schema?: unknown; data?: unknown; lang?: unknown }>
}

export interface StoryOptions {
  extensions: Record<string, { bundle?: string; icon?: string; prompts?: Array<{ key: string; label: string }> }>
  max_sections: number
  budget: { min: number; max: number }
  balance_cents: number | null
  date_presets: string[]
  projection_horizons: string[]
}

export interface StoryTemplate {
  id: string | number
  name: string
  config: Partial<StoryConfig>
}

interface Budget {
  spent_cents: number
  budget_cents: number
  balance_cents: number | null
}

const FINISHED = new Set(['done', 'capped', 'cancelled', 'failed'])
const sameId = (a: unknown, b: unknown) => a !== null && a !== undefined && b !== null && b !== undefined && String(a) === String(b)
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null)
const body = (answer: { data?: unknown }): Record<string, unknown> => {
  const d = answer.data
  const inner = isObject(d) && isObject(d.data) ? d.data : d
  return isObject(inner) ? inner : {}
}
const arrayOf = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : [])

export function defaultOptions(): StoryOptions {
  return {
    extensions: {},
    max_sections: 12,
    budget: { min: 5, max: 2000 },
    balance_cents: null,
    date_presets: ['today', 'week', 'month', 'year', 'range', 'all'],
    projection_horizons: ['month', 'quarter', 'year'],
  }
}

function optionsOf(raw: Record<string, unknown>): StoryOptions {
  const base = defaultOptions()
  const budget = isObject(raw.budget) ? raw.budget : {}
  return {
    extensions: isObject(raw.extensions) ? (raw.extensions as StoryOptions['extensions']) : {},
    max_sections: num(raw.max_sections) ?? base.max_sections,
    budget: { min: num(budget.min) ?? base.budget.min, max: num(budget.max) ?? base.budget.max },
    balance_cents: num(raw.balance_cents),
    date_presets: arrayOf<string>(raw.date_presets).length ? arrayOf<string>(raw.date_presets) : base.date_presets,
    projection_horizons: arrayOf<string>(raw.projection_horizons).length
      ? arrayOf<string>(raw.projection_horizons)
      : base.projection_horizons,
  }
}

const emptyBudget = (): Budget => ({ spent_cents: 0, budget_cents: 0, balance_cents: null })

// the realtime client the story listener was joined on, kept out of state
let subscribedOn: unknown = null

export const useGenerativeUIStore = defineStore('generativeUI', {
  state: () => ({
    visible: false,
    story: {
      view: null as null | 'builder' | 'canvas',
      options: null as StoryOptions | null,
      runs: [] as StoryRun[],
      templates: [] as StoryTemplate[],
      run: null as StoryRun | null,
      sections: [] as StorySection[],
      removedIds: [] as Array<string | number>,
      budget: emptyBudget(),
      loading: false,
      subscribed: false,
    },
  }),
  actions: {
    open() {
      this.visible = true
    },
    close() {
      this.visible = false
    },

    async openStory(userId?: string | number | null) {
      this.subscribe(userId ?? useTenantStore().user?.id)
      this.story.view = 'builder'
      this.story.loading = true
      try {
        await Promise.all([this.fetchStoryOptions(), this.fetchStoryRuns(), this.fetchStoryTemplates()])
        const newest = this.story.runs[0]
        if (newest) await this.openStoryRun(newest.id)
      } finally {
        this.story.loading = false
      }
    },

    closeStory() {
      this.story.view = null
      this.story.run = null
      this.story.sections = []
      this.story.removedIds = []
      this.story.budget = emptyBudget()
    },

    /** A new story: no run open, the builder shown. */
    newStory() {
      this.story.run = null
      this.story.sections = []
      this.story.removedIds = []
      this.story.budget = emptyBudget()
      this.story.view = 'builder'
    },

    async fetchStoryOptions() {
      try {
        this.story.options = optionsOf(body(await api.get('/generative-ui/story/options')))
      } catch (error) {
        logApiError('Failed to load story options:', error)
        this.story.options ??= defaultOptions()
      }
      return this.story.options
    },

    async fetchStoryRuns() {
      try {
        this.story.runs = arrayOf<StoryRun>(body(await api.get('/generative-ui/story')).runs)
      } catch (error) {
        logApiError('Failed to load stories:', error)
      }
      return this.story.runs
    },

    async fetchStoryTemplates() {
      try {
        this.story.templates = arrayOf<StoryTemplate>(body(await api.get('/generative-ui/story/templates')).templates)
      } catch (error) {
        logApiError('Failed to load story templates:', error)
      }
      return this.story.templates
    },

    async startStory(config: StoryConfig): Promise<StoryRun | null> {
      this.story.loading = true
      try {
        const run = body(await api.post('/generative-ui/story', config)).run as StoryRun | undefined
        if (!isObject(run)) return null
        this.story.run = run
        this.story.sections = []
        this.story.removedIds = []
        this.story.budget = { spent_cents: 0, budget_cents: num(run.config?.budget_cents) ?? config.budget_cents, balance_cents: null }
        this.story.view = 'canvas'
        void this.fetchStoryRuns()
        return run
      } finally {
        this.story.loading = false
      }
    },

    async openStoryRun(id: string | number) {
      this.story.loading = true
      try {
        const answer = body(await api.get(apiPath`/generative-ui/story/${id}`))
        const run = answer.run as StoryRun | undefined
        if (!isObject(run)) return
        this.story.run = run
        this.story.sections = arrayOf<StorySection>(answer.sections)
        this.story.removedIds = []
        this.story.budget = {
          spent_cents: num(run.credits_spent_cents) ?? 0,
          budget_cents: num(run.config?.budget_cents) ?? 0,
          balance_cents: null,
        }
        this.story.view = 'canvas'
      } catch (error) {
        logApiError('Failed to open story:', error)
      } finally {
        this.story.loading = false
      }
    },

    /** Reloads the open run's sections (and the run); an answer for a run no longer open is dropped. */
    async refreshStorySections(withRun = false) {
      const id = this.story.run?.id
      if (id === undefined) return
      try {
        const answer = body(await api.get(apiPath`/generative-ui/story/${id}`))
        if (!sameId(this.story.run?.id, id)) return
        this.story.sections = arrayOf<StorySection>(answer.sections)
        if (withRun && isObject(answer.run)) this.story.run = answer.run as unknown as StoryRun
      } catch (error) {
        logApiError('Failed to load story sections:', error)
      }
    },

    async cancelStory() {
      const id = this.story.run?.id
      if (id === undefined) return
      try {
        const run = body(await api.post(apiPath`/generative-ui/story/${id}/cancel`)).run as StoryRun | undefined
        if (isObject(run) && sameId(this.story.run?.id, id) && this.story.run) this.story.run.status = run.status
      } catch (error) {
        logApiError('Failed to stop story:', error)
      }
    },

    async saveStoryTemplate(name: string): Promise<StoryTemplate | null> {
      const id = this.story.run?.id
      if (id === undefined) return null
      const excluded = this.story.sections
        .filter((s) => this.story.removedIds.some((r) => sameId(r, s.id)))
        .map((s) => ({ type: s.type, extension_id: s.extension_id ?? null }))
      const template = body(await api.post(apiPath`/generative-ui/story/${id}/template`, { name, excluded })).template
      if (isObject(template)) this.story.templates = [...this.story.templates, template as unknown as StoryTemplate]
      return (template as unknown as StoryTemplate) ?? null
    },

    async deleteStoryTemplate(id: string | number) {
      await api.delete(apiPath`/generative-ui/story/templates/${id}`)
      this.story.templates = this.story.templates.filter((t) => !sameId(t.id, id))
    },

    toggleSectionRemoved(id: string | number) {
      const at = this.story.removedIds.findIndex((r) => sameId(r, id))
      if (at >= 0) this.story.removedIds.splice(at, 1)
      else this.story.removedIds.push(id)
    },

    handleStoryEvent(event: unknown) {
      if (!isObject(event) || !this.story.run || !sameId(event.run_id, this.story.run.id)) return
      if (event.type === 'section') void this.refreshStorySections()
      else if (event.type === 'budget') {
        const previous = this.story.budget
        this.story.budget = {
          spent_cents: num(event.spent_cents) ?? previous.spent_cents ?? 0,
          budget_cents: num(event.budget_cents) ?? previous.budget_cents ?? 0,
          balance_cents: num(event.balance_cents),
        }
        void useTenantStore().fetchBalance()
      } else if (event.type === 'status' && typeof event.status === 'string') {
        this.story.run.status = event.status as StoryStatus
        const spent = num(event.spent_cents)
        if (spent !== null) {
          this.story.run.credits_spent_cents = spent
          this.story.budget.spent_cents = spent
        }
        if (FINISHED.has(event.status)) {
          void this.fetchStoryRuns()
          void this.refreshStorySections(true)
        }
      }
    },

    subscribe(userId: string | number | null | undefined) {
      const echo = realtimeClient()
      if (!echo || userId === null || userId === undefined || (this.story.subscribed && subscribedOn === echo)) return
      this.story.subscribed = true
      subscribedOn = echo
      echo.private(userTenantChannel(userId)).listen('.spotlight.story', (e: unknown) => this.handleStoryEvent(e))
    },
  },
})

onSessionEnd('generativeUI', () => {
  subscribedOn = null
  useGenerativeUIStore().$reset()
})
