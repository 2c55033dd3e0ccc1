// Guided help: walkthroughs stop by stop, narrated by the server's AI, and a
// chat that answers questions and may move the user around the workspace.
import { defineStore } from 'pinia'
import { isAxiosError } from 'axios'
import { api } from '../../core/http/api'
import { describeError } from '../../core/logging/describeError'
import { useTenantStore } from '../../core/stores/tenant'
import { parseStops, type TourStop } from '../help/walkthroughScript'
import { actionTarget, navigateTo, type ChatAction } from '../help/guidedNavigation'
import { apiPath } from '../../core/http/apiPath'
import { onSessionEnd, SessionOrder } from '../../core/session/lifecycle'

export interface Walkthrough {
  id: string
  name: string
  featured?: boolean
}

export interface ChatTurn {
  role: 'user' | 'assistant'
  content: string
}

export interface Tour {
  id: string
  name: string
  stops: TourStop[]
  index: number
}

/** Turns sent as history with a new message. */
export const HISTORY_TURNS = 11

interface HelpBuddyState {
  initialized: boolean
  visible: boolean
  autoAppeared: boolean
  walkthroughs: Walkthrough[]
  dismissDialog: boolean
  tour: Tour | null
  loadingTour: boolean
  messages: ChatTurn[]
  sending: boolean
  outOfCredits: boolean
  chatError: string | null
}

const isPaymentRequired = (error: unknown) => isAxiosError(error) && error.response?.status === 402

async function script(id: string): Promise<string> {
  const answer = await api.get(apiPath`/help-buddy/walkthrough/${id}`)
  return typeof answer.data?.script === 'string' ? answer.data.script : ''
}

export const useHelpBuddyStore = defineStore('helpBuddy', {
  state: (): HelpBuddyState => ({
    initialized: false,
    visible: false,
    autoAppeared: false,
    walkthroughs: [],
    dismissDialog: false,
    tour: null,
    loadingTour: false,
    messages: [],
    sending: false,
    outOfCredits: false,
    chatError: null,
  }),

  getters: {
    currentStop: (state): TourStop | null => state.tour?.stops[state.tour.index] ?? null,
    stopCount: (state): number => state.tour?.stops.length ?? 0,
  },

  actions: {
    async init() {
      if (this.initialized) return
      this.initialized = true
      try {
        const answer = await api.get('/help-buddy/state')
        this.walkthroughs = Array.isArray(answer.data?.walkthroughs) ? answer.data.walkthroughs : []
        if (answer.data?.show) {
          this.visible = true
          this.autoAppeared = true
        }
      } catch (error) {
        console.error('Help buddy state failed:', describeError(error))
      }
    },

    open() {
      this.visible = true
      this.autoAppeared = false
    },

    /** A panel that appeared by itself asks how long to stay away; one the user opened just closes. */
    requestClose() {
      if (this.autoAppeared) {
        this.dismissDialog = true
        return
      }
      this.visible = false
      this.endTour()
    },

    async dismiss(mode: 'next_login' | 'never') {
      this.dismissDialog = false
      this.visible = false
      this.autoAppeared = false
      this.endTour()
      try {
        await api.post('/help-buddy/dismiss', { mode })
      } catch (error) {
        console.error('Help buddy dismiss failed:', describeError(error))
      }
    },

    parseStops(text: string): TourStop[] {
      return parseStops(text)
    },

    async startTour(id: string, name: string) {
      this.loadingTour = true
      this.visible = true
      try {
        const scripts = id === 'core' ? [await script('core')] : [await script('core'), await script(id)]
        const stops = scripts.flatMap((text) => parseStops(text))
        if (stops.length === 0) return
        this.tour = { id, name, stops, index: 0 }
        this.goToStop(0)
      } catch (error) {
        console.error('Help buddy tour failed:', describeError(error))
      } finally {
        this.loadingTour = false
      }
    },

    endTour() {
      this.tour = null
    },

    next() {
      if (!this.tour) return
      if (this.tour.index >= this.tour.stops.length - 1) this.endTour()
      else this.goToStop(this.tour.index + 1)
    },

    back() {
      if (this.tour && this.tour.index > 0) this.goToStop(this.tour.index - 1)
    },

    goToStop(index: number) {
      if (!this.tour || index < 0 || index >= this.tour.stops.length) return
      this.tour.index = index
      const stop = this.tour.stops[index]
      if (stop.target) this.navigate(stop.target)
      void this.narrateStop(stop)
    },

    async narrateStop(stop: TourStop) {
      if (stop.narration || stop.narrating || this.outOfCredits || !this.tour) return
      const walkthrough = this.tour.id
      stop.narrating = true
      try {
        const answer = await api.post('/help-buddy/narrate', {
          stop_title: stop.title,
          stop_text: stop.text,
          locale: useTenantStore().currentLanguage || 'en-GB',
          walkthrough,
        })
        if (typeof answer.data?.narration === 'string' && this.tour?.stops.includes(stop)) stop.narration = answer.data.narration
      } catch (error) {
        if (isPaymentRequired(error)) this.outOfCredits = true
      } finally {
        stop.narrating = false
      }
    },

    async send(text: string) {
      const message = text.trim()
      if (!message || this.sending) return
      const history = this.messages.slice(-HISTORY_TURNS)
      this.messages.push({ role: 'user', content: message })
      this.sending = true
      this.chatError = null
      try {
        const context = this.tour ? { walkthrough: this.tour.id, stop: this.currentStop?.title ?? null } : undefined
        const answer = await api.post('/help-buddy/chat', { message, history, ...(context ? { context } : {}) })
        const actions: ChatAction[] = Array.isArray(answer.data?.actions) ? answer.data.actions : []
        for (const action of actions) this.executeAction(action)
        if (typeof answer.data?.reply === 'string') this.messages.push({ role: 'assistant', content: answer.data.reply })
      } catch (error) {
        if (isPaymentRequired(error)) {
          this.outOfCredits = true
          this.chatError = 'helpBuddy.outOfCredits'
        } else {
          this.chatError = 'helpBuddy.sendFailed'
        }
      } finally {
        this.sending = false
      }
    },

    /** Runs one of the accepted action kinds; anything else is ignored. */
    executeAction(action: ChatAction): boolean {
      const target = actionTarget(action)
      return target !== null && this.navigate(target)
    },

    navigate(target: string): boolean {
      return navigateTo(target)
    },
  },
})

// Another workspace has other walkthroughs, and the next user neither the last one's chat nor its spent credits.
onSessionEnd('help buddy', () => useHelpBuddyStore().$reset(), SessionOrder.frame)
