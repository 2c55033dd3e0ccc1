// The contact merge conflict being resolved: the fields on which the merged
// contacts disagree and the value chosen for each. The user chooses in the
// conflict view; an agent can choose too, through its reply stream.
import { defineStore } from 'pinia'
import { isAxiosError } from 'axios'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { logApiError } from '@core/logging/logApiError'
import { onSessionEnd } from '@core/session/lifecycle'
import { useTabsStore } from '@frame/stores/tabs'

export type Choice = 'use_source' | 'use_target'

export interface ConflictField {
  field: string
  severity: string
  description: string
  source_value: unknown
  source_display: unknown
  target_value: unknown
  target_display: unknown
}

export interface MergeConflict {
  id: string | number
  status: 'pending' | 'resolved' | 'cancelled'
  markdown?: string
  source?: Record<string, unknown>
  target?: Record<string, unknown>
  conflicts?: ConflictField[]
  resolutions?: Record<string, Choice>
}

export interface MergeConflictError {
  message: string
  status?: number
  isAlreadyResolved?: boolean
  isNotFound?: boolean
  isPermissionDenied?: boolean
}

export const FIELD_LABELS: Record<string, string> = {
  country: 'Country',
  email: 'Email Address',
  phone: 'Phone Number',
  company: 'Company Name',
  type: 'Contact Type',
}

export const fieldLabel = (field: string): string => (Object.hasOwn(FIELD_LABELS, field) ? FIELD_LABELS[field] : field)

function serverText(error: unknown): string | null {
  if (!isAxiosError(error)) return null
  const body = error.response?.data as { error?: unknown; message?: unknown } | undefined
  if (typeof body?.error === 'string' && body.error) return body.error
  if (typeof body?.error === 'object' && body.error && typeof (body.error as { message?: unknown }).message === 'string') {
    return (body.error as { message: string }).message
  }
  return typeof body?.message === 'string' && body.message ? body.message : null
}

const ENDED = /already been (resolved|cancelled)/

export const useMergeConflictsStore = defineStore('mergeConflicts', {
  state: () => ({
    currentMergeConflict: null as MergeConflict | null,
    loading: false,
    executing: false,
    error: null as string | null,
  }),

  getters: {
    currentMarkdown: (state) => state.currentMergeConflict?.markdown ?? '',
    isPending: (state) => state.currentMergeConflict?.status === 'pending',
    sourceContact: (state) => state.currentMergeConflict?.source ?? null,
    targetContact: (state) => state.currentMergeConflict?.target ?? null,
    conflicts: (state) => state.currentMergeConflict?.conflicts ?? [],
    resolutions: (state): Record<string, Choice> => state.currentMergeConflict?.resolutions ?? {},
  },

  actions: {
    closeConflictTab(id: string | number) {
      useTabsStore().closeTabByResource('merge_conflict', id)
    },

    async fetchMergeConflict(id: string | number): Promise<MergeConflict> {
      this.loading = true
      this.error = null
      try {
        const answer = await api.get(apiPath`/merge-conflicts/${id}`)
        const conflict = (answer.data?.data ?? answer.data) as MergeConflict
        if (conflict.status === 'resolved' || conflict.status === 'cancelled') {
          this.closeConflictTab(id)
          this.currentMergeConflict = null
          const ended: MergeConflictError = {
            message: `This merge conflict has already been ${conflict.status}.`,
            status: 400,
            isAlreadyResolved: true,
          }
          throw ended
        }
        this.currentMergeConflict = conflict
        return conflict
      } catch (error) {
        if ((error as MergeConflictError)?.isAlreadyResolved) throw error
        logApiError('Failed to load merge conflict:', error)
        const status = isAxiosError(error) ? error.response?.status : undefined
        const failure: MergeConflictError = {
          message: serverText(error) ?? 'Failed to load merge conflict',
          status,
          isNotFound: status === 404,
          isPermissionDenied: status === 403,
        }
        this.error = failure.message
        throw failure
      } finally {
        this.loading = false
      }
    },

    async updateResolutions(id: string | number, resolutions: Record<string, Choice>): Promise<MergeConflict> {
      const answer = await api.put(apiPath`/merge-conflicts/${id}`, { resolutions })
      const conflict = (answer.data?.data ?? answer.data) as MergeConflict
      if (this.currentMergeConflict && String(this.currentMergeConflict.id) === String(id)) this.currentMergeConflict = conflict
      return conflict
    },

    async executeMerge(id: string | number, resolutions?: Record<string, Choice>): Promise<Record<string, unknown>> {
      this.executing = true
      this.error = null
      try {
        const answer = await api.post(apiPath`/merge-conflicts/${id}/execute`, resolutions ? { resolutions } : {})
        const result = (answer.data ?? {}) as Record<string, unknown>
        this.closeConflictTab(id)
        const deleted = result.deleted_contact_id
        if ((typeof deleted === 'number' || typeof deleted === 'string') && deleted !== '')
          useTabsStore().closeTabByResource('contact', deleted)
        this.currentMergeConflict = null
        return result
      } catch (error) {
        logApiError('Failed to execute merge:', error)
        this.error = serverText(error) ?? 'Failed to execute merge'
        const status = isAxiosError(error) ? error.response?.status : undefined
        if (ENDED.test(this.error) || status === 400) {
          this.closeConflictTab(id)
          this.currentMergeConflict = null
        }
        throw error
      } finally {
        this.executing = false
      }
    },

    async cancelMerge(id: string | number): Promise<void> {
      await api.post(apiPath`/merge-conflicts/${id}/cancel`)
      this.closeConflictTab(id)
      this.currentMergeConflict = null
    },

    clearCurrentMergeConflict() {
      this.currentMergeConflict = null
      this.error = null
    },

    setResolution(field: string, choice: Choice) {
      const current = this.currentMergeConflict
      if (!current) return
      this.currentMergeConflict = { ...current, resolutions: { ...(current.resolutions ?? {}), [field]: choice } }
    },
  },
})

onSessionEnd('mergeConflicts', () => useMergeConflictsStore().$reset())
