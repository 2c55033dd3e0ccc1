// Drafts of mail being written; every draft lives on the workspace server.
import { defineStore } from 'pinia'
import { api } from '../../../core/http/api'
import { apiPath } from '../../../core/http/apiPath'

export interface Draft {
  id: string | number
  integration_id?: string | number
  subject?: string
  body?: string
  [field: string]: unknown
}

const listOf = (body: unknown): Draft[] => {
  const data = (body as { data?: unknown } | null)?.data ?? body
  return Array.isArray(data) ? data : []
}

export const useComposeStore = defineStore('compose', {
  state: () => ({
    drafts: [] as Draft[],
    loading: false,
    saving: false,
  }),

  actions: {
    /** The drafts of one inbox; they also become the store's list. */
    async listDrafts(inboxId: string | number): Promise<Draft[]> {
      this.loading = true
      try {
        const answer = await api.get('/inbox/compose/drafts', { params: { integration_id: inboxId } })
        this.drafts = listOf(answer.data)
        return this.drafts
      } finally {
        this.loading = false
      }
    },

    async getDraftCount(inboxId: string | number): Promise<number> {
      const answer = await api.get('/inbox/compose/drafts', { params: { integration_id: inboxId, count_only: 1 } })
      return Number(answer.data?.count) || 0
    },

    async deleteDraft(id: string | number) {
      const answer = await api.delete(apiPath`/inbox/compose/drafts/${id}`)
      this.drafts = this.drafts.filter((d) => String(d.id) !== String(id))
      return answer.data
    },

    setDraftsState(drafts: Draft[]) {
      this.drafts = Array.isArray(drafts) ? drafts : []
    },
  },
})
