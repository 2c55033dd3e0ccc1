// The support tickets' unseen count, which the settings and the frame show.
import { defineStore } from 'pinia'
import { api } from '@core/http/api'
import { dataOf } from '@core/http/storeCalls'
import { logApiError } from '@core/logging/logApiError'
import { onSessionEnd } from '@core/session/lifecycle'

export const useSupportTicketsStore = defineStore('supportTickets', {
  state: () => ({ unseenCount: 0 }),
  actions: {
    async fetchUnseenCount(): Promise<number> {
      try {
        const data = dataOf<{ unseen_count?: unknown; count?: unknown }>((await api.get('/support-tickets/unseen-count')).data)
        const n = Number(data?.unseen_count ?? data?.count)
        this.unseenCount = Number.isInteger(n) && n >= 0 ? n : 0
      } catch (error) {
        logApiError('Failed to load the unseen ticket count:', error)
      }
      return this.unseenCount
    },
  },
})

onSessionEnd('supportTickets', () => useSupportTicketsStore().$reset())
