// The mail inboxes connected to the workspace.
import { defineStore } from 'pinia'
import { api } from '../../../core/http/api'
import { describeError } from '../../../core/logging/describeError'

export interface Inbox {
  id: string | number
  provider?: string
  email?: string
  name?: string
  [field: string]: unknown
}

export const useInboxStore = defineStore('inbox', {
  state: () => ({
    inboxes: [] as Inbox[],
    loading: false,
  }),

  actions: {
    async loadInboxes(): Promise<Inbox[]> {
      this.loading = true
      try {
        const answer = await api.get('/inbox/inboxes')
        const body = answer.data
        this.inboxes = Array.isArray(body) ? body : Array.isArray(body?.data) ? body.data : []
        return this.inboxes
      } catch (error) {
        console.error('Failed to load inboxes:', describeError(error))
        throw error
      } finally {
        this.loading = false
      }
    },
  },
})
