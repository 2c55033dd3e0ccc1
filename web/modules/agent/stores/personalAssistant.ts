// The personal assistant's goals as the frame counts them: how many there
// are and how many wait for the user, kept current by the user's channel.
import { defineStore } from 'pinia'
import { api } from '@core/http/api'
import { realtimeClient } from '@core/realtime/echo'
import { userTenantChannel } from '@core/realtime/channelNames'
import { onSessionEnd } from '@core/session/lifecycle'
import { useTenantStore } from '@core/stores/tenant'

export interface GoalEntry {
  id: number | string
  title: string
  stage: string
  status: string
  pending_question: { text?: string; code?: string } | null
  is_scheduled?: boolean
  cadence?: string | null
  next_run_at?: string | null
  last_outcome?: string | null
  channels?: Record<string, boolean> | string[]
  primitive_mix?: string[]
  tracked_count?: number
  [field: string]: unknown
}

// the realtime client the listener was joined on, kept out of state
let subscribedOn: unknown = null

export const usePersonalAssistantStore = defineStore('personalAssistant', {
  state: () => ({
    goals: [] as GoalEntry[],
    loaded: false,
  }),
  getters: {
    activeCount: (state) => state.goals.length,
    inSetup: (state) => state.goals.filter((g) => g.pending_question).length,
  },
  actions: {
    async fetch() {
      try {
        const answer = await api.get('/personal-assistant')
        this.goals = Array.isArray(answer.data?.data) ? answer.data.data : []
        this.loaded = true
      } catch {
        // the counts are a help; the view shows its own errors
      }
    },
    subscribe() {
      const echo = realtimeClient()
      const user = useTenantStore().user?.id
      if (!echo || user === undefined || user === null || subscribedOn === echo) return
      subscribedOn = echo
      echo.private(userTenantChannel(user)).listen('.pa.goal.updated', () => void this.fetch())
    },
    async init() {
      await this.fetch()
      this.subscribe()
    },
  },
})

onSessionEnd('personalAssistant', () => {
  subscribedOn = null
  usePersonalAssistantStore().$reset()
})
