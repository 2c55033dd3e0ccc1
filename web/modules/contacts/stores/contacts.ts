// The workspace's contacts: the paged list with its filters, the record last
// opened, and every change the contact views make. List rows never hold the
// heavy parts of a record (`data`, `key_contacts`, `activity`).
import { defineStore } from 'pinia'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { latestOnly, STALE } from '@core/http/latestOnly'
import { dataOf, listOf } from '@core/http/storeCalls'
import { logApiError } from '@core/logging/logApiError'
import { onSessionEnd } from '@core/session/lifecycle'
import { useTabsStore } from '@frame/stores/tabs'
import { failureText, initialPagination, paginationOf, sameId, statusOf, withoutKeys, type ListAnswer } from './recordStore'

export interface KeyContact {
  name?: string
  role?: string
  email?: string
  phone?: string
  country?: { code?: string; name?: string; dial_code?: string } | null
  billing_roles?: string[]
  [field: string]: unknown
}

export interface ActivityEntry {
  date?: string
  user?: string
  action?: string
}

export interface SharedUser {
  id: number | string
  name?: string
  email?: string
}

/** A list row: a contact without its heavy parts. */
export interface ContactRow {
  id: string | number
  name?: string
  company?: string
  display_name?: string
  email?: string | null
  phone?: string | null
  created_at?: string
  is_active?: boolean
  is_customer?: boolean
  is_supplier?: boolean
  customer_account_number?: string | null
  supplier_account_number?: string | null
  logo?: string | null
  logo_url?: string | null
  accounting?: { id?: unknown; provider?: string } | null
  is_shared_with_everyone?: boolean
  shared_with?: SharedUser[]
  can_edit_share?: boolean
  [field: string]: unknown
}

export interface ContactRecord extends ContactRow {
  data?: Record<string, unknown>
  key_contacts?: KeyContact[]
  activity?: ActivityEntry[]
}

export interface ContactVersion {
  id: number | string
  created_at?: string
  change_summary?: string | null
  user?: { name?: string } | null
}

export interface ContactFilters {
  search: string
  isActive: boolean | null
  accountingProvider: string | null
}

export class ContactLoadError extends Error {
  constructor(
    readonly status: number | null,
    readonly isNotFound: boolean,
    readonly isPermissionDenied: boolean,
  ) {
    super('Failed to load contact')
  }
}

export interface ListOptions {
  /** A column key, with "-" in front for descending. */
  sort?: string | null
  type?: 'customer' | 'supplier' | null
}

// Paging and sorting quickly must never leave an older page on screen.
const listPage = latestOnly(
  async (signal, params: Record<string, unknown>) => (await api.get('/contacts', { params, signal })).data as ListAnswer,
)

const initialFilters = (): ContactFilters => ({ search: '', isActive: true, accountingProvider: null })

/** A list row: the record without its heavy parts. */
export const toRow = (record: ContactRecord): ContactRow => withoutKeys<ContactRow>(record, ['data', 'key_contacts', 'activity'])

export const useContactsStore = defineStore('contacts', {
  state: () => ({
    contacts: [] as ContactRow[],
    currentContact: null as ContactRecord | null,
    loading: false,
    saving: false,
    error: null as string | null,
    filters: initialFilters(),
    pagination: initialPagination(),
  }),

  getters: {
    filteredContacts: (state): ContactRow[] => state.contacts,
    hasActiveFilters: (state): boolean =>
      state.filters.search !== '' || state.filters.accountingProvider !== null || state.filters.isActive !== true,
    currentContactData: (state): Record<string, unknown> => state.currentContact?.data ?? {},
    currentKeyContacts: (state): KeyContact[] => state.currentContact?.key_contacts ?? [],
    currentActivity: (state): ActivityEntry[] => state.currentContact?.activity ?? [],
    isLinkedToAccounting: (state): boolean => Boolean(state.currentContact?.accounting?.id),
  },

  actions: {
    /** One page of the list; the list tab adds its sort and its customer or supplier type. Only the latest call applies. */
    async fetchContacts(page = 1, { sort, type }: ListOptions = {}): Promise<void> {
      this.loading = true
      this.error = null
      const params: Record<string, unknown> = { page, per_page: this.pagination.perPage }
      if (this.filters.search) params.search = this.filters.search
      if (this.filters.isActive !== null) params['filter[is_active]'] = this.filters.isActive
      if (this.filters.accountingProvider) params['filter[accounting_provider]'] = this.filters.accountingProvider
      if (type) params['filter[type]'] = type
      if (sort) params.sort = sort
      try {
        const answer = await listPage(params)
        if (answer === STALE) return
        this.contacts = listOf<ContactRecord>(answer?.data).map(toRow)
        this.pagination = paginationOf(answer, page, this.pagination, this.contacts.length)
        this.loading = false
      } catch (error) {
        logApiError('Failed to fetch contacts:', error)
        this.error = 'Failed to load contacts'
        this.loading = false
      }
    },

    async fetchContact(id: string | number): Promise<ContactRecord> {
      this.loading = true
      this.error = null
      try {
        const answer = await api.get(apiPath`/contacts/${id}`)
        this.currentContact = dataOf<ContactRecord>(answer.data)
        return this.currentContact
      } catch (error) {
        this.error = 'Failed to load contact'
        const status = statusOf(error)
        throw new ContactLoadError(status, status === 404, status === 403)
      } finally {
        this.loading = false
      }
    },

    /** Creates the record and puts it first in the list, without opening anything. */
    async createContactRecord(payload: Record<string, unknown>): Promise<ContactRecord> {
      this.saving = true
      this.error = null
      try {
        const record = dataOf<ContactRecord>((await api.post('/contacts', payload)).data)
        this.contacts.unshift(toRow(record))
        this.pagination.total += 1
        return record
      } catch (error) {
        logApiError('Failed to create contact:', error)
        this.error = failureText(error, 'Failed to create contact')
        throw error
      } finally {
        this.saving = false
      }
    },

    async createContact(payload: Record<string, unknown>): Promise<ContactRecord> {
      const record = await this.createContactRecord(payload)
      useTabsStore().openTab('contact', record.id, { ...record })
      return record
    },

    async updateContact(id: string | number, payload: Record<string, unknown>): Promise<ContactRecord> {
      this.saving = true
      this.error = null
      try {
        const record = dataOf<ContactRecord>((await api.put(apiPath`/contacts/${id}`, payload)).data)
        this.mergeRecord(id, record)
        const tabs = useTabsStore()
        const tab = tabs.getTab('contact', id)
        if (tab) tabs.updateTabData(tab.id, { ...tab.data, ...record })
        return record
      } catch (error) {
        logApiError('Failed to update contact:', error)
        this.error = failureText(error, 'Failed to update contact')
        throw error
      } finally {
        this.saving = false
      }
    },

    async deleteContact(id: string | number): Promise<boolean> {
      this.error = null
      try {
        await api.delete(apiPath`/contacts/${id}`)
      } catch (error) {
        logApiError('Failed to delete contact:', error)
        this.error = 'Failed to delete contact'
        return false
      }
      const row = this.contacts.find((c) => sameId(c.id, id))
      if (row) row.is_active = false
      if (this.currentContact && sameId(this.currentContact.id, id)) this.currentContact.is_active = false
      useTabsStore().closeTabByResource('contact', id)
      return true
    },

    async fetchHistory(id: string | number): Promise<ContactVersion[]> {
      try {
        return listOf<ContactVersion>(dataOf((await api.get(apiPath`/contacts/${id}/history`)).data))
      } catch (error) {
        logApiError('Failed to fetch contact history:', error)
        return []
      }
    },

    fetchContactHistory(id: string | number): Promise<ContactVersion[]> {
      return this.fetchHistory(id)
    },

    async restoreFromHistory(id: string | number, historyId: string | number): Promise<ContactRecord | null> {
      this.error = null
      try {
        const record = dataOf<ContactRecord>((await api.post(apiPath`/contacts/${id}/restore`, { history_id: historyId })).data)
        this.currentContact = record
        return record
      } catch (error) {
        logApiError('Failed to restore contact:', error)
        this.error = 'Failed to restore from history'
        return null
      }
    },

    restoreContactVersion(id: string | number, historyId: string | number): Promise<ContactRecord | null> {
      return this.restoreFromHistory(id, historyId)
    },

    /** Focuses the contact's open tab, else fetches the record and opens a tab with it. */
    async openContact(id: string | number) {
      const tabs = useTabsStore()
      const open = tabs.getTab('contact', id)
      if (open) {
        tabs.setActiveTab(open.id)
        return open
      }
      const record = await this.fetchContact(id)
      return tabs.openTab('contact', id, { ...record })
    },

    setSearch(search: string): Promise<void> {
      this.filters.search = search.trim()
      return this.fetchContacts(1)
    },

    setActiveFilter(isActive: boolean | null): Promise<void> {
      this.filters.isActive = isActive
      return this.fetchContacts(1)
    },

    setAccountingFilter(provider: string | null): Promise<void> {
      this.filters.accountingProvider = provider || null
      return this.fetchContacts(1)
    },

    clearFilters(): Promise<void> {
      this.filters = initialFilters()
      return this.fetchContacts(1)
    },

    /** A record pushed by the server: merged into its row and into the current contact. */
    handleContactUpdate(id: string | number, record: Partial<ContactRecord>): void {
      this.mergeRecord(id, record)
    },

    async shareContact(id: string | number, payload: { share_with_everyone: boolean; user_ids: Array<string | number> }) {
      const sharing = dataOf<Partial<ContactRecord>>((await api.post(apiPath`/contacts/${id}/share`, payload)).data)
      if (this.currentContact && sameId(this.currentContact.id, id)) Object.assign(this.currentContact, sharing)
      return sharing
    },

    async fetchShareableUsers(search = ''): Promise<SharedUser[]> {
      const params = search ? { search } : undefined
      return listOf<SharedUser>(dataOf((await api.get('/contacts/shareable-users', { params })).data))
    },

    /** Uploads the contact's logo, or removes it when `file` is null; the server checks type and size. */
    async setLogo(id: string | number, file: File | null): Promise<Pick<ContactRecord, 'logo' | 'logo_url'>> {
      let answer: Pick<ContactRecord, 'logo' | 'logo_url'> | null
      if (file) {
        const form = new FormData()
        form.append('logo', file)
        answer = dataOf((await api.post(apiPath`/contacts/${id}/logo`, form)).data)
      } else {
        answer = dataOf((await api.delete(apiPath`/contacts/${id}/logo`)).data)
      }
      const logo = { logo: answer?.logo ?? null, logo_url: answer?.logo_url ?? null }
      this.mergeRecord(id, logo)
      const tabs = useTabsStore()
      const tab = tabs.getTab('contact', id)
      if (tab) tabs.updateTabData(tab.id, { ...tab.data, ...logo })
      return logo
    },

    mergeRecord(id: string | number, record: Partial<ContactRecord>): void {
      const index = this.contacts.findIndex((c) => sameId(c.id, id))
      if (index >= 0) this.contacts[index] = { ...this.contacts[index], ...toRow(record as ContactRecord) }
      if (this.currentContact && sameId(this.currentContact.id, id)) this.currentContact = { ...this.currentContact, ...record }
    },
  },
})

onSessionEnd('contacts', () => useContactsStore().$reset())
