// The chat's agent state as far as the frame touches it: which agent is
// current, the context mentions the chat sends, and the per-tab bindings a
// closed tab releases on the server.
import { defineStore } from 'pinia'
import { api } from '../../../core/http/api'
import { logApiError } from '../../../core/logging/logApiError'

export interface ContextMention {
  type: string
  id: string | number
  [field: string]: unknown
}

export const useAgentStore = defineStore('agent', {
  state: () => ({
    currentAgentId: null as string | number | null,
    messages: [] as unknown[],
    contextMentions: [] as ContextMention[],
    tabAgents: {} as Record<string, string | number>,
  }),

  actions: {
    selectAgent(agentId: string | number | null) {
      if (agentId === this.currentAgentId) return
      this.currentAgentId = agentId
      this.messages = []
    },

    clearContextMentions() {
      if (this.contextMentions.length > 0) this.contextMentions = []
    },

    async cleanupTab(tabId: string | number) {
      const key = String(tabId)
      const agent = this.tabAgents[key]
      delete this.tabAgents[key]
      if (agent !== undefined && agent === this.currentAgentId) {
        this.currentAgentId = null
        this.messages = []
        this.contextMentions = []
      }
      try {
        await api.post('/agents/cleanup-tab', { tab_id: tabId })
      } catch (error) {
        logApiError('Agent: tab clean-up failed:', error, 'warn')
      }
    },
  },
})
