// Drafts of mail being written; every draft lives on the workspace server.
import { defineStore } from 'pinia'
import { api } from '../../../core/http/api'
import { apiPath } from '../../../core/http/apiPath'
import { dataOf } from '@core/http/storeCalls'
import { onSessionEnd } from '@core/session/lifecycle'

export interface DraftAttachment {
  id: string | number
  name: string
  mime_type?: string
  size?: number
  s3_path?: string
}

export interface Draft {
  id: string | number
  integration_id?: string | number
  subject?: string
  body?: string
  to?: unknown[]
  cc?: unknown[]
  bcc?: unknown[]
  attachments?: DraftAttachment[]
  [field: string]: unknown
}

const attachmentsOf = (body: unknown): DraftAttachment[] => {
  const list = (body as { attachments?: unknown } | null)?.attachments
  return Array.isArray(list) ? list : []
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

    async createDraft(payload: { data: Record<string, unknown> }): Promise<Draft> {
      this.saving = true
      try {
        return dataOf<Draft>((await api.post('/inbox/compose/drafts', payload.data)).data)
      } finally {
        this.saving = false
      }
    },

    async updateDraft(id: string | number, payload: { data: Record<string, unknown> }): Promise<Draft> {
      this.saving = true
      try {
        return dataOf<Draft>((await api.put(apiPath`/inbox/compose/drafts/${id}`, payload.data)).data)
      } finally {
        this.saving = false
      }
    },

    async getDraft(id: string | number): Promise<Draft> {
      return dataOf<Draft>((await api.get(apiPath`/inbox/compose/drafts/${id}`)).data)
    },

    async sendDraft(id: string | number) {
      const answer = await api.post(apiPath`/inbox/compose/drafts/${id}/send`)
      this.drafts = this.drafts.filter((d) => String(d.id) !== String(id))
      return answer.data
    },

    async uploadAttachment(draftId: string | number, file: File): Promise<DraftAttachment[]> {
      const form = new FormData()
      form.append('file', file, file.name)
      return attachmentsOf((await api.post(apiPath`/inbox/compose/drafts/${draftId}/attachments`, form)).data)
    },

    async attachTenantFile(draftId: string | number, fileId: string | number): Promise<DraftAttachment[]> {
      return attachmentsOf((await api.post(apiPath`/inbox/compose/drafts/${draftId}/attachments/file`, { file_id: fileId })).data)
    },

    async removeAttachment(draftId: string | number, attachmentId: string | number): Promise<DraftAttachment[]> {
      return attachmentsOf((await api.delete(apiPath`/inbox/compose/drafts/${draftId}/attachments/${attachmentId}`)).data)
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

onSessionEnd('compose', () => useComposeStore().$reset())
