// The developer agent beside the brief wizard and detail: one conversation on
// the workspace per brief and step, its replies read as an event stream whose
// side events refresh the brief, mark the plan ready and move the wizard.
// Message texts and tokens never reach the log: failures log status alone.
import { defineStore } from 'pinia'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf, listOf } from '@core/http/storeCalls'
import { logApiError } from '@core/logging/logApiError'
import { onSessionEnd } from '@core/session/lifecycle'
import { isAbort, postEventStream } from '../../../stream/postEventStream'
import type { StreamEvent } from '../../../stream/eventStream'
import { useExtensionStudioStore, type BriefId } from '../../stores/extensionStudio'
import { agentBearer, agentStreamHeaders } from '../lib/agentRequestHeaders'

export type AgentId = number | string
export type StreamStatus = 'idle' | 'streaming' | 'complete' | 'error'
export type Navigation = 'next' | 'previous'

export interface DeveloperAgent {
  id: AgentId
  mode?: string
  extension_id?: number | null
  status?: string | null
  [field: string]: unknown
}

export interface AgentMessage {
  id: number | string
  role: 'user' | 'assistant'
  content: string
  mentions: unknown[]
  created_at: string
}

interface Balance {
  balance_usd_cents?: unknown
  balance_local?: unknown
  currency_symbol?: unknown
}

const stepKey = (briefId: BriefId, step: string) => `${briefId}:${step}`

const asText = (value: unknown): string => (typeof value === 'string' ? value : '')

function asMessage(raw: unknown): AgentMessage | null {
  if (!raw || typeof raw !== 'object') return null
  const m = raw as Record<string, unknown>
  return {
    id: (m.id as AgentMessage['id']) ?? `${Date.now()}-${Math.random()}`,
    role: m.role === 'user' ? 'user' : 'assistant',
    content: asText(m.content),
    mentions: listOf(m.mentions),
    created_at: asText(m.created_at) || new Date().toISOString(),
  }
}

// Kept outside the state: a controller is no data to show, and a reset must
// reach the stream that is running.
let stream: AbortController | null = null
// A reset moves this on, so answers of an older conversation are dropped.
let generation = 0
// One creation per key at a time: the status and the brief may change at once.
const creating = new Map<string, Promise<AgentId | null>>()

export const useDeveloperAgentStore = defineStore('developerAgent', {
  state: () => ({
    agents: [] as DeveloperAgent[],
    currentAgentId: null as AgentId | null,
    messages: [] as AgentMessage[],
    mode: 'agent',
    streamStatus: 'idle' as StreamStatus,
    creditBalance: null as number | null,
    creditBalanceLocal: null as number | null,
    creditCurrencySymbol: '$',
    stepAgents: {} as Record<string, AgentId>,
    currentStepContext: null as string | null,
    pendingNavigation: null as Navigation | null,
  }),
  getters: {
    currentAgent: (state): DeveloperAgent | null => state.agents.find((a) => a.id === state.currentAgentId) ?? null,
    activeAgents: (state): DeveloperAgent[] => state.agents.filter((a) => a.status !== 'archived'),
    archivedAgents: (state): DeveloperAgent[] => state.agents.filter((a) => a.status === 'archived'),
    hasCredits: (state): boolean => state.creditBalance === null || state.creditBalance > 0,
  },
  actions: {
    applyBalance(balance: Balance) {
      if (typeof balance.balance_usd_cents === 'number') this.creditBalance = balance.balance_usd_cents
      if (typeof balance.balance_local === 'number') this.creditBalanceLocal = balance.balance_local
      if (typeof balance.currency_symbol === 'string' && balance.currency_symbol) this.creditCurrencySymbol = balance.currency_symbol
    },

    async fetchCreditBalance() {
      try {
        this.applyBalance(dataOf<Balance>((await api.get('/developer/credit-balance')).data) ?? {})
      } catch (error) {
        logApiError('Failed to fetch developer credit balance:', error)
      }
    },

    async createAgent(extensionId: number): Promise<DeveloperAgent | null> {
      const at = generation
      try {
        const agent = dataOf<DeveloperAgent>((await api.post('/developer/agents', { mode: this.mode, extension_id: extensionId })).data)
        if (!agent || agent.id === undefined || agent.id === null) return null
        if (at !== generation) return agent
        this.agents.unshift(agent)
        this.currentAgentId = agent.id
        this.messages = []
        return agent
      } catch (error) {
        logApiError('Failed to create developer agent:', error)
        return null
      }
    },

    async selectAgent(id: AgentId) {
      const at = generation
      this.currentAgentId = id
      this.messages = []
      try {
        const data = dataOf<{ messages?: unknown }>((await api.get(apiPath`/developer/agents/${id}`)).data)
        if (at !== generation || this.currentAgentId !== id) return
        this.messages = listOf(data?.messages)
          .map(asMessage)
          .filter((m): m is AgentMessage => m !== null)
      } catch (error) {
        logApiError('Failed to load developer agent:', error)
      }
    },

    async initStepAgent(
      extensionId: number | null | undefined,
      briefId: BriefId | null | undefined,
      step: string | null | undefined,
      firstMessage?: string,
    ) {
      if (extensionId === null || extensionId === undefined || briefId === null || briefId === undefined || !step) return
      const key = stepKey(briefId, step)
      this.currentStepContext = step
      const known = this.stepAgents[key]
      if (known !== undefined) {
        if (known !== this.currentAgentId) await this.selectAgent(known)
        return
      }
      const pending = creating.get(key)
      if (pending) {
        await pending
        return
      }
      const at = generation
      const made = this.createAgent(extensionId).then((agent) => {
        if (!agent) return null
        this.stepAgents[key] = agent.id
        return agent.id
      })
      creating.set(key, made)
      try {
        const id = await made
        if (id !== null && firstMessage && at === generation && this.currentAgentId === id) await this.sendMessage(firstMessage)
      } finally {
        creating.delete(key)
      }
    },

    async sendMessage(content: string, mentions: unknown[] = []) {
      const agentId = this.currentAgentId
      if (agentId === null || !this.hasCredits) return
      stream?.abort()
      const controller = new AbortController()
      stream = controller
      const sent: AgentMessage = { id: Date.now(), role: 'user', content, mentions, created_at: new Date().toISOString() }
      this.messages.push(sent)
      this.streamStatus = 'streaming'
      const studio = useExtensionStudioStore()
      let reply: AgentMessage | null = null
      let failed = false
      // A refresh the stream asked for lands before a later event touches the same brief.
      let refreshing: Promise<unknown> = Promise.resolve()
      const onEvent = ({ event, data }: StreamEvent) => {
        if (!data || typeof data !== 'object') return
        const d = data as Record<string, unknown>
        switch (event) {
          case 'brief_updated':
            if (typeof d.brief_id === 'number' || typeof d.brief_id === 'string') {
              const id = d.brief_id
              refreshing = refreshing.then(() => studio.fetchBrief(id))
            }
            return
          case 'step_navigate':
            if (d.direction === 'next' || d.direction === 'previous') this.pendingNavigation = d.direction
            return
          case 'readiness': {
            const ready = d.ready === true
            const missing = listOf(d.missing)
            refreshing = refreshing.then(() => {
              if (controller.signal.aborted || !studio.currentBrief) return
              const plan = (studio.currentBrief.plan_user as Record<string, unknown> | null | undefined) ?? {}
              studio.currentBrief = { ...studio.currentBrief, plan_user: { ...plan, pm_ready: ready, pm_missing: missing } }
            })
            return
          }
          case 'balance':
            this.applyBalance(d)
            return
          case 'error':
            failed = true
            if (reply) reply.content = asText(d.message)
            this.streamStatus = 'error'
            return
          default:
            if (event === null && reply && typeof d.text === 'string') reply.content += d.text
        }
      }
      try {
        const answer = await postEventStream(
          apiPath`/developer/agents/${agentId}/messages`,
          { content, mentions, step_context: this.currentStepContext },
          {
            signal: controller.signal,
            bearer: agentBearer(),
            headers: agentStreamHeaders(),
            credentials: 'same-origin',
            onOpen: () => {
              this.messages.push({ id: Date.now() + 1, role: 'assistant', content: '', mentions: [], created_at: new Date().toISOString() })
              // The reactive copy, so appends show as they come.
              reply = this.messages[this.messages.length - 1]
            },
            onEvent,
          },
        )
        if (!answer.ok) {
          if (answer.status === 402) this.creditBalance = 0
          this.messages = this.messages.filter((m) => m.id !== sent.id)
          this.streamStatus = 'error'
          console.error('Failed to send developer agent message:', answer.status)
          return
        }
        await refreshing
        if (stream !== controller) return
        if (!failed) this.streamStatus = 'complete'
        await this.fetchCreditBalance()
      } catch (error) {
        if (isAbort(error)) return
        this.streamStatus = 'error'
        logApiError('Failed to send developer agent message:', error)
      } finally {
        if (stream === controller) stream = null
      }
    },

    /** Ends the running reply; its view has gone. */
    stopStream() {
      stream?.abort()
      stream = null
      if (this.streamStatus === 'streaming') this.streamStatus = 'idle'
    },

    takeNavigation(): Navigation | null {
      const direction = this.pendingNavigation
      this.pendingNavigation = null
      return direction
    },

    /** Another brief: no conversation is current until its view starts one. */
    resetAgent() {
      generation += 1
      this.stopStream()
      this.currentAgentId = null
      this.messages = []
      this.currentStepContext = null
      this.pendingNavigation = null
      this.streamStatus = 'idle'
    },
  },
})

// resetAgent first: it ends the running reply and drops answers still on their way.
onSessionEnd('developerAgent', () => {
  const agent = useDeveloperAgentStore()
  agent.resetAgent()
  agent.$reset()
})
