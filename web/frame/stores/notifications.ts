// In-app notifications: the loaded list, the unread count, the toast queue
// and the extension studio's build milestones. Server failures leave the
// local state as it was.
import { defineStore } from 'pinia'
import { api } from '../../core/http/api'
import { globalClient } from '../../core/http/globalClient'
import { useTenantStore } from '../../core/stores/tenant'
import { apiPath } from '../../core/http/apiPath'
import { onSessionEnd, SessionOrder } from '../../core/session/lifecycle'

export type NotificationFilter = 'all' | 'unread' | 'urgent'

export interface AppNotification {
  id: string | number
  title?: string | null
  body?: string | null
  type?: 'user' | 'everyone' | 'urgent' | string
  priority?: 'low' | 'normal' | 'high' | 'critical' | string
  read_at?: string | null
  dismissed_at?: string | null
  created_at?: string | null
  created_by?: string | number | null
  ephemeral?: boolean
  source_id?: string | number | null
  action_tab_type?: string | null
  action_resource_id?: string | number | null
  action_label?: string | null
  meta?: Record<string, unknown> | null
  data?: { title?: string; body?: string; priority?: string; milestone?: string; context?: Record<string, unknown> } | null
  icon?: string | null
}

export interface Milestone {
  id: string
  db_id?: string | number
  icon?: string | null
  brief_id?: string | null
  data: NonNullable<AppNotification['data']>
  created_at?: string | null
  read: boolean
}

export const QUEUE_LIMIT = 50
export const PAGE_SIZE = 30

interface NotificationsState {
  notifications: AppNotification[]
  unreadCount: number
  loading: boolean
  hasMore: boolean
  currentPage: number
  filter: NotificationFilter
  toastQueue: AppNotification[]
  recentMilestones: Milestone[]
  bellUnreadCount: number
}

/** Ephemeral notifications live only as toasts. */
export const isEphemeral = (n: Pick<AppNotification, 'id' | 'ephemeral'>): boolean =>
  n.ephemeral === true || String(n.id).startsWith('eph-')

function capped<T>(list: T[]): T[] {
  return list.length > QUEUE_LIMIT ? list.slice(list.length - QUEUE_LIMIT) : list
}

export const useNotificationsStore = defineStore('notifications', {
  state: (): NotificationsState => ({
    notifications: [],
    unreadCount: 0,
    loading: false,
    hasMore: true,
    currentPage: 1,
    filter: 'all',
    toastQueue: [],
    recentMilestones: [],
    bellUnreadCount: 0,
  }),

  getters: {
    unreadNotifications: (state) => state.notifications.filter((n) => !n.read_at),
    urgentNotifications: (state) => state.notifications.filter((n) => n.type === 'urgent' && !n.read_at),
  },

  actions: {
    async fetchUnreadCount() {
      try {
        const answer = await api.get('/notifications/unread-count')
        this.unreadCount = Number(answer.data?.unread_count) || 0
      } catch {
        // the badge keeps its last count
      }
    },

    async fetchNotifications(reset = false) {
      if (this.loading) return
      if (reset) {
        this.notifications = []
        this.currentPage = 1
        this.hasMore = true
      }
      if (!this.hasMore) return
      this.loading = true
      const params: Record<string, unknown> = { page: this.currentPage, per_page: PAGE_SIZE }
      if (this.filter === 'unread') params.unread_only = true
      if (this.filter === 'urgent') params.type = 'urgent'
      try {
        const answer = await api.get('/notifications', { params })
        const records: AppNotification[] = Array.isArray(answer.data?.data) ? answer.data.data : []
        const known = new Set(this.notifications.map((n) => String(n.id)))
        for (const record of records) if (!known.has(String(record.id))) this.notifications.push(record)
        const meta = answer.data?.meta ?? {}
        if (meta.unread_count !== undefined) this.unreadCount = Number(meta.unread_count) || 0
        this.hasMore = this.currentPage < (Number(meta.last_page) || 1)
        this.currentPage += 1
      } catch {
        // the list stays as it was
      } finally {
        this.loading = false
      }
    },

    async setFilter(filter: NotificationFilter) {
      this.filter = filter
      await this.fetchNotifications(true)
    },

    async markRead(id: string | number) {
      if (isEphemeral({ id })) return
      try {
        await api.put(apiPath`/notifications/${id}`, { action: 'mark_read' })
      } catch {
        return
      }
      const record = this.notifications.find((n) => String(n.id) === String(id))
      if (record && !record.read_at) {
        record.read_at = new Date().toISOString()
        this.unreadCount = Math.max(0, this.unreadCount - 1)
      }
    },

    async markAllRead() {
      try {
        await api.post('/notifications/mark-all-read')
      } catch {
        return
      }
      const now = new Date().toISOString()
      for (const n of this.notifications) n.read_at ??= now
      this.unreadCount = 0
    },

    async dismiss(id: string | number) {
      if (isEphemeral({ id })) {
        this.consumeToast(id)
        return
      }
      try {
        await api.put(apiPath`/notifications/${id}`, { action: 'dismiss' })
      } catch {
        return
      }
      const at = this.notifications.findIndex((n) => String(n.id) === String(id))
      if (at >= 0) {
        const [removed] = this.notifications.splice(at, 1)
        if (!removed.read_at) this.unreadCount = Math.max(0, this.unreadCount - 1)
      }
      this.consumeToast(id)
    },

    pushNotification(notification: AppNotification) {
      if (!notification || notification.id === undefined || notification.id === null) return
      const me = useTenantStore().user?.id
      if (notification.meta?.exclude_creator && me !== undefined && String(notification.created_by) === String(me)) return

      if (isEphemeral(notification)) {
        if (!this.toastQueue.some((t) => String(t.id) === String(notification.id))) {
          this.toastQueue = capped([...this.toastQueue, notification])
        }
        if (notification.data?.milestone) {
          this.recentMilestones = [
            {
              id: String(notification.id),
              icon: notification.icon,
              data: notification.data,
              created_at: notification.created_at,
              read: false,
            },
            ...this.recentMilestones,
          ].slice(0, QUEUE_LIMIT)
          this.recountBell()
        }
        return
      }

      const known = this.notifications.find((n) => String(n.id) === String(notification.id))
      if (known) {
        Object.assign(known, notification)
        return
      }
      this.notifications.unshift(notification)
      if (!notification.read_at) this.unreadCount += 1
      if (!notification.read_at && !notification.dismissed_at) this.toastQueue = capped([...this.toastQueue, notification])
    },

    consumeToast(id: string | number) {
      this.toastQueue = this.toastQueue.filter((t) => String(t.id) !== String(id))
    },

    recountBell() {
      this.bellUnreadCount = this.recentMilestones.filter((m) => !m.read).length
    },

    async fetchDeveloperNotifications() {
      try {
        const answer = await globalClient.get('/api/developer/notifications')
        const records: Record<string, unknown>[] = Array.isArray(answer.data?.data) ? answer.data.data : []
        this.recentMilestones = records.map((r) => {
          const data = (r.data ?? {}) as Record<string, unknown>
          return {
            id: `db-${r.id}`,
            db_id: r.id as string | number,
            icon: (r.icon as string) ?? null,
            brief_id: (r.brief_id as string) ?? null,
            data: {
              title: (data.title ?? r.title) as string,
              body: (data.body ?? r.body) as string,
              priority: (data.priority ?? r.priority) as string,
              milestone: r.milestone_type as string,
              context: { brief_id: r.brief_id, extension_id: r.extension_id },
            },
            created_at: (r.created_at as string) ?? null,
            read: Boolean(r.read_at),
          }
        })
        this.bellUnreadCount = Number(answer.data?.unread_count) || 0
      } catch {
        // the milestone list stays as it was
      }
    },

    async markBellAllRead() {
      if (this.recentMilestones.some((m) => m.db_id !== undefined)) {
        try {
          await globalClient.post('/api/developer/notifications/mark-all-read')
        } catch {
          return
        }
      }
      this.applyBellMarkedAllRead()
    },

    async markBellOneRead(id: string) {
      const milestone = this.recentMilestones.find((m) => m.id === id)
      if (!milestone) return
      if (milestone.db_id !== undefined) {
        try {
          await globalClient.put(apiPath`/api/developer/notifications/${milestone.db_id}`, { action: 'mark_read' })
        } catch {
          return
        }
      }
      milestone.read = true
      this.recountBell()
    },

    async clearRecentMilestones() {
      if (this.recentMilestones.some((m) => m.db_id !== undefined)) {
        try {
          await globalClient.post('/api/developer/notifications/dismiss-all')
        } catch {
          return
        }
      }
      this.applyBellDismissedAll()
    },

    applyBellMarkedRead(dbId: string | number) {
      const milestone = this.recentMilestones.find((m) => String(m.db_id) === String(dbId))
      if (milestone) milestone.read = true
      this.recountBell()
    },

    applyBellDismissed(dbId: string | number) {
      this.recentMilestones = this.recentMilestones.filter((m) => String(m.db_id) !== String(dbId))
      this.recountBell()
    },

    applyBellMarkedAllRead() {
      for (const m of this.recentMilestones) m.read = true
      this.bellUnreadCount = 0
    },

    applyBellDismissedAll() {
      this.recentMilestones = []
      this.bellUnreadCount = 0
    },
  },
})

// Another user's list, count and toasts must not greet the next one.
onSessionEnd('notifications', () => useNotificationsStore().$reset(), SessionOrder.frame)
