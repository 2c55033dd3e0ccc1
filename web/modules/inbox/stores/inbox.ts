// The mail inboxes connected to the workspace, filled by the frame and kept
// current from the inbox channel, with a per-inbox cache of the last page of
// messages shown.
import { defineStore } from 'pinia'
import { toRaw } from 'vue'
import { api } from '../../../core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf, listOf } from '@core/http/storeCalls'
import { describeError } from '../../../core/logging/describeError'
import { useTabsStore } from '../../../frame/stores/tabs'
import { onDeepLinkAction } from '@core/connect/deepLink'
import { onSessionEnd } from '@core/session/lifecycle'

export interface InboxUser {
  id: string | number
  name?: string
  email?: string
  avatar?: string | null
}

export interface Inbox {
  id: string | number
  provider?: string
  email?: string
  name?: string
  is_incomplete?: boolean
  unread?: number
  unread_count?: number
  permissions?: unknown[]
  permissions_count?: number
  permissions_locked?: boolean
  [field: string]: unknown
}

export interface CachedMessages {
  messages: Record<string, unknown>[]
  folderId: string | null
  page: number
  pageTokens: Record<number, string>
  search: string
  pagination: Record<string, unknown> | null
  updatedAt: number
}

interface InboxState {
  inboxes: Inbox[]
  loading: boolean
  users: InboxUser[]
  defaultInboxId: string | number | null
  messageCache: Record<string, CachedMessages>
  tokenExpiredMap: Record<string, true>
}

const SUMMARY_FIELDS = ['id', 'from', 'subject', 'bodyPreview', 'receivedDateTime', 'date', 'isRead', 'hasAttachments', 'folderId']

const sameId = (a: unknown, b: unknown) => String(a) === String(b)

export const useInboxStore = defineStore('inbox', {
  state: (): InboxState => ({
    inboxes: [],
    loading: false,
    users: [],
    defaultInboxId: null,
    messageCache: {},
    tokenExpiredMap: {},
  }),

  getters: {
    getInboxById: (state) => (id: unknown) => state.inboxes.find((i) => sameId(i.id, id)) ?? null,
    filteredInboxes: (state) => state.inboxes,
    hasInboxes: (state) => state.inboxes.length > 0,
    getCachedMessages: (state) => (id: unknown) => state.messageCache[String(id)] ?? null,
    isTokenExpired: (state) => (id: unknown) => state.tokenExpiredMap[String(id)] === true,
    /** Unread mail over every inbox, as the live events report it. */
    totalUnread: (state) => state.inboxes.reduce((sum, i) => sum + (Number(i.unread ?? i.unread_count) || 0), 0),
  },

  actions: {
    async loadInboxes(): Promise<Inbox[]> {
      this.loading = true
      try {
        const answer = await api.get('/inbox/inboxes')
        const body = answer.data
        this.inboxes = Array.isArray(body) ? body : Array.isArray(body?.data) ? body.data : []
        void this.refreshAllTokens()
        void this.loadDefaultInbox()
        return this.inboxes
      } catch (error) {
        console.error('Failed to load inboxes:', describeError(error))
        throw error
      } finally {
        this.loading = false
      }
    },

    async loadDefaultInbox() {
      try {
        const answer = await api.get('/user/preferences')
        this.defaultInboxId = answer.data?.data?.default_inbox_id ?? null
      } catch {
        // keeps the previous choice
      }
    },

    /** Sets the choice at once; a refused save puts the old one back. */
    async setDefaultInbox(id: string | number | null) {
      const before = this.defaultInboxId
      this.defaultInboxId = id
      try {
        await api.put('/user/preferences', { default_inbox_id: id })
      } catch (error) {
        this.defaultInboxId = before
        throw error
      }
    },

    async installInbox(payload: { data: Record<string, unknown> }) {
      return (await api.post('/inbox/inboxes/install', payload.data)).data
    },

    async disconnectInbox(id: string | number) {
      await api.delete(apiPath`/inbox/inboxes/${id}`)
      this.removeInbox(id)
      return true
    },

    async loadUsers(id: string | number): Promise<InboxUser[]> {
      this.users = listOf<InboxUser>(dataOf((await api.get(apiPath`/inbox/inboxes/${id}/users`)).data))
      return this.users
    },

    async getReconnectUrl(id: string | number) {
      return (await api.get(apiPath`/inbox/inboxes/${id}/reconnect`)).data
    },

    async updatePermissions(id: string | number, payload: { data: { denied_user_ids: unknown[] } }) {
      const answer = (await api.put(apiPath`/inbox/inboxes/${id}/permissions`, payload.data)).data
      const inbox = this.getInboxById(id)
      if (inbox && Array.isArray(answer?.permissions)) {
        inbox.permissions = answer.permissions
        inbox.permissions_count = answer.permissions.length
      }
      return answer
    },

    async togglePermissionsLock(id: string | number) {
      const answer = (await api.post(apiPath`/inbox/inboxes/${id}/permissions/toggle-lock`)).data
      const inbox = this.getInboxById(id)
      if (inbox && typeof answer?.permissions_locked === 'boolean') inbox.permissions_locked = answer.permissions_locked
      return answer
    },

    /** Direct sending; lists travel as JSON fields of the multipart body. */
    async sendEmail(payload: { data: Record<string, unknown> }) {
      const form = new FormData()
      for (const [key, value] of Object.entries(payload.data)) {
        if (value === undefined || value === null) continue
        form.append(key, typeof value === 'object' ? JSON.stringify(value) : String(value))
      }
      return (await api.post('/inbox/compose/send', form)).data
    },

    async refreshAllTokens() {
      try {
        await api.post('/inbox/inboxes/refresh-tokens')
      } catch {
        // the server refreshes again on its own schedule
      }
    },

    setInboxesState(inboxes: Inbox[]) {
      this.inboxes = Array.isArray(inboxes) ? inboxes : []
    },

    /** Merges an inbox into its entry, or appends it. */
    addInbox(inbox: Inbox | null | undefined) {
      if (!inbox || inbox.id === undefined || inbox.id === null) return
      const known = this.inboxes.find((i) => sameId(i.id, inbox.id))
      if (!known) {
        this.inboxes.push(inbox)
        return
      }
      // the id as listed stays: realtime payloads may carry it as text
      const { id: _id, ...fields } = inbox
      Object.assign(known, fields)
    },

    /** Removes the inbox with its cached mail and closes the tabs that belong to it. */
    removeInbox(id: unknown) {
      this.inboxes = this.inboxes.filter((i) => !sameId(i.id, id))
      this.clearMessageCache(id)
      const tabs = useTabsStore()
      const related = tabs.tabs.filter(
        (t) =>
          ((t.type === 'inbox' || t.type === 'inbox_permissions') && sameId(t.resource_id, id)) ||
          ((t.type === 'compose' || t.type === 'email') && sameId(t.data?.inboxId, id)),
      )
      for (const tab of related) tabs.closeTab(tab.id, { skipRecentlyClosed: true })
    },

    setUnread(id: unknown, unread: unknown) {
      const inbox = this.inboxes.find((i) => sameId(i.id, id))
      const count = Number(unread)
      if (inbox && Number.isFinite(count)) inbox.unread = count
    },

    cacheMessages(id: unknown, page: Omit<CachedMessages, 'updatedAt'>) {
      this.messageCache[String(id)] = {
        ...page,
        // the view hands reactive rows, which cannot be cloned as they are
        messages: toRaw(page.messages).map((row) => {
          const m = toRaw(row)
          return Object.fromEntries(SUMMARY_FIELDS.filter((f) => f in m).map((f) => [f, structuredClone(toRaw(m[f]))]))
        }),
        pageTokens: { ...page.pageTokens },
        pagination: page.pagination ? structuredClone(toRaw(page.pagination)) : null,
        updatedAt: Date.now(),
      }
    },

    clearMessageCache(id: unknown) {
      delete this.messageCache[String(id)]
    },

    markTokenExpired(id: unknown) {
      this.tokenExpiredMap[String(id)] = true
    },

    clearTokenExpired(id: unknown) {
      delete this.tokenExpiredMap[String(id)]
    },
  },
})

onSessionEnd('inbox', () => useInboxStore().$reset())

// A finished mail or calendar connection brings new inboxes.
onDeepLinkAction('oauth-complete', 'inbox', async ({ context }) => {
  if (context === 'inbox' || context === 'calendar') await useInboxStore().loadInboxes()
})
