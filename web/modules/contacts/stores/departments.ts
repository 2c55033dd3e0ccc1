// The workspace's departments: the paged list, the department last opened,
// and the changes the department views make. Rows never hold `members`,
// `data` or `activity`.
import { defineStore } from 'pinia'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf, listOf } from '@core/http/storeCalls'
import { logApiError } from '@core/logging/logApiError'
import { onSessionEnd } from '@core/session/lifecycle'
import { useTabsStore } from '@frame/stores/tabs'
import { failureText, initialPagination, paginationOf, sameId, statusOf, withoutKeys, type ListAnswer } from './recordStore'
import type { ActivityEntry } from './contacts'

export interface DepartmentMember {
  user_id: number | string
  id?: number | string
  name?: string
  email?: string
}

export interface DepartmentRow {
  id: string | number
  name?: string
  display_name?: string
  description?: string
  is_active?: boolean
  avatar?: string | null
  avatar_url?: string | null
  members_count?: number
  created_at?: string
  [field: string]: unknown
}

export interface DepartmentRecord extends DepartmentRow {
  data?: Record<string, unknown>
  members?: DepartmentMember[]
  activity?: ActivityEntry[]
}

export class DepartmentLoadError extends Error {
  constructor(
    readonly status: number | null,
    readonly isNotFound: boolean,
  ) {
    super('Failed to load department')
  }
}

export const departmentRow = (record: DepartmentRecord): DepartmentRow =>
  withoutKeys<DepartmentRow>(record, ['members', 'data', 'activity'])

const initialFilters = () => ({ search: '', isActive: true as boolean | null })

export const useDepartmentsStore = defineStore('departments', {
  state: () => ({
    departments: [] as DepartmentRow[],
    currentDepartment: null as DepartmentRecord | null,
    loading: false,
    saving: false,
    error: null as string | null,
    filters: initialFilters(),
    pagination: initialPagination(),
  }),

  getters: {
    filteredDepartments: (state): DepartmentRow[] => state.departments,
    hasActiveFilters: (state): boolean => state.filters.search !== '' || state.filters.isActive !== true,
    currentDepartmentData: (state): Record<string, unknown> => state.currentDepartment?.data ?? {},
    currentMembers: (state): DepartmentMember[] => state.currentDepartment?.members ?? [],
    currentActivity: (state): ActivityEntry[] => state.currentDepartment?.activity ?? [],
  },

  actions: {
    async fetchDepartments(page = 1): Promise<void> {
      this.loading = true
      this.error = null
      const params: Record<string, unknown> = { page, per_page: this.pagination.perPage }
      if (this.filters.search) params.search = this.filters.search
      if (this.filters.isActive !== null) params['filter[is_active]'] = this.filters.isActive
      try {
        const answer = (await api.get('/departments', { params })).data as ListAnswer
        this.departments = listOf<DepartmentRecord>(answer?.data).map(departmentRow)
        this.pagination = paginationOf(answer, page, this.pagination, this.departments.length)
      } catch (error) {
        logApiError('Failed to fetch departments:', error)
        this.error = 'Failed to load departments'
      } finally {
        this.loading = false
      }
    },

    async fetchDepartment(id: string | number): Promise<DepartmentRecord> {
      this.loading = true
      this.error = null
      try {
        this.currentDepartment = dataOf<DepartmentRecord>((await api.get(apiPath`/departments/${id}`)).data)
        return this.currentDepartment
      } catch (error) {
        this.error = 'Failed to load department'
        const status = statusOf(error)
        throw new DepartmentLoadError(status, status === 404)
      } finally {
        this.loading = false
      }
    },

    /** Runs a change that answers the whole department, with `saving` set and the failure text kept. */
    async changing(what: string, fallback: string, run: () => Promise<unknown>): Promise<DepartmentRecord> {
      this.saving = true
      this.error = null
      try {
        return dataOf<DepartmentRecord>(await run())
      } catch (error) {
        logApiError(`Failed to ${what}:`, error)
        this.error = failureText(error, fallback)
        throw error
      } finally {
        this.saving = false
      }
    },

    async createDepartmentRecord(payload: Record<string, unknown>): Promise<DepartmentRecord> {
      const record = await this.changing(
        'create department',
        'Failed to create department',
        async () => (await api.post('/departments', payload)).data,
      )
      this.departments.unshift(departmentRow(record))
      this.pagination.total += 1
      return record
    },

    async createDepartment(payload: Record<string, unknown>): Promise<DepartmentRecord> {
      const record = await this.createDepartmentRecord(payload)
      useTabsStore().openTab('department', record.id, { ...record })
      return record
    },

    async updateDepartment(id: string | number, payload: Record<string, unknown>): Promise<DepartmentRecord> {
      const record = await this.changing(
        'update department',
        'Failed to update department',
        async () => (await api.put(apiPath`/departments/${id}`, payload)).data,
      )
      this.takeWhole(id, record)
      const tabs = useTabsStore()
      const tab = tabs.getTab('department', id)
      if (tab) tabs.updateTabData(tab.id, { ...tab.data, ...record })
      return record
    },

    async deleteDepartment(id: string | number): Promise<boolean> {
      this.error = null
      try {
        await api.delete(apiPath`/departments/${id}`)
      } catch (error) {
        logApiError('Failed to delete department:', error)
        this.error = 'Failed to delete department'
        return false
      }
      const row = this.departments.find((d) => sameId(d.id, id))
      if (row) row.is_active = false
      if (this.currentDepartment && sameId(this.currentDepartment.id, id)) this.currentDepartment.is_active = false
      useTabsStore().closeTabByResource('department', id)
      return true
    },

    async addMember(id: string | number, userId: string | number): Promise<DepartmentRecord> {
      const record = await this.changing(
        'add member',
        'Failed to add member',
        async () => (await api.post(apiPath`/departments/${id}/members`, { user_id: userId })).data,
      )
      this.takeWhole(id, record)
      return record
    },

    async removeMember(id: string | number, userId: string | number): Promise<DepartmentRecord> {
      const record = await this.changing(
        'remove member',
        'Failed to remove member',
        async () => (await api.delete(apiPath`/departments/${id}/members/${userId}`)).data,
      )
      this.takeWhole(id, record)
      return record
    },

    /** Uploads or removes the picture; the answer's {avatar, avatar_url} joins the department. */
    async setAvatar(id: string | number, file: File | null): Promise<Pick<DepartmentRecord, 'avatar' | 'avatar_url'>> {
      let answer: Pick<DepartmentRecord, 'avatar' | 'avatar_url'>
      if (file) {
        const form = new FormData()
        form.append('avatar', file)
        answer = dataOf((await api.post(apiPath`/departments/${id}/avatar`, form)).data)
      } else {
        answer = dataOf((await api.delete(apiPath`/departments/${id}/avatar`)).data)
      }
      const picture = { avatar: answer?.avatar ?? null, avatar_url: answer?.avatar_url ?? null }
      if (this.currentDepartment && sameId(this.currentDepartment.id, id)) Object.assign(this.currentDepartment, picture)
      return picture
    },

    /** Focuses the department's open tab, else fetches it and opens a tab with it. */
    async openDepartment(id: string | number) {
      const tabs = useTabsStore()
      const open = tabs.getTab('department', id)
      if (open) {
        tabs.setActiveTab(open.id)
        return open
      }
      const record = await this.fetchDepartment(id)
      return tabs.openTab('department', id, { ...record })
    },

    setSearch(search: string): Promise<void> {
      this.filters.search = search.trim()
      return this.fetchDepartments(1)
    },

    clearFilters(): Promise<void> {
      this.filters = initialFilters()
      return this.fetchDepartments(1)
    },

    /** A pushed department: merged into its row and into the current department. */
    handleDepartmentUpdate(id: string | number, record: Partial<DepartmentRecord>): void {
      const index = this.departments.findIndex((d) => sameId(d.id, id))
      if (index >= 0) this.departments[index] = { ...this.departments[index], ...departmentRow(record as DepartmentRecord) }
      if (this.currentDepartment && sameId(this.currentDepartment.id, id)) this.currentDepartment = { ...this.currentDepartment, ...record }
    },

    clearError(): void {
      this.error = null
    },

    /** A whole department from the server: it replaces the current one and merges into its row. */
    takeWhole(id: string | number, record: DepartmentRecord): void {
      const index = this.departments.findIndex((d) => sameId(d.id, id))
      if (index >= 0) this.departments[index] = { ...this.departments[index], ...departmentRow(record) }
      if (this.currentDepartment && sameId(this.currentDepartment.id, id)) this.currentDepartment = record
    },
  },
})

onSessionEnd('departments', () => useDepartmentsStore().$reset())
