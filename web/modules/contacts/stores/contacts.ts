// The workspace's contacts as the frame opens them: one record fetched in
// full and shown in its tab.
import { defineStore } from 'pinia'
import { isAxiosError } from 'axios'
import { api } from '../../../core/http/api'
import { apiPath } from '../../../core/http/apiPath'
import { useTabsStore } from '../../../frame/stores/tabs'

export interface ContactRecord {
  id: string | number
  name?: string
  company?: string
  display_name?: string
  [field: string]: unknown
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

export const useContactsStore = defineStore('contacts', {
  state: () => ({
    currentContact: null as ContactRecord | null,
    loading: false,
    error: null as string | null,
  }),

  actions: {
    async fetchContact(id: string | number): Promise<ContactRecord> {
      this.loading = true
      this.error = null
      try {
        const answer = await api.get(apiPath`/contacts/${id}`)
        this.currentContact = (answer.data?.data ?? answer.data) as ContactRecord
        return this.currentContact
      } catch (error) {
        this.error = 'Failed to load contact'
        const status = isAxiosError(error) ? (error.response?.status ?? null) : null
        throw new ContactLoadError(status, status === 404, status === 403)
      } finally {
        this.loading = false
      }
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
  },
})
