// Progress chips: one follows each message sent to an agent until its reply
// ends. The agent store creates and updates them; the frame shows them.
// Stored so a reload keeps the recent ones, for this workspace and user only.
import { defineStore } from 'pinia'
import { onSessionEnd, onSessionStart } from '@core/session/lifecycle'
import { describeError } from '@core/logging/describeError'
import { currentScope, readScoped, writeScoped } from './scopedStorage'

export const NOTIFICATIONS_KEY = 'vask_agent_notifications'
export const AUTO_DISMISS_MS = 4000
const DONE_MAX_AGE_MS = 10 * 60_000
const ACTIVE_MAX_AGE_MS = 5 * 60_000

export const NOTIFICATION_STATUS = Object.freeze({
  queued: { icon: 'mdi-clock-outline', color: 'grey' },
  working: { icon: 'mdi-cog', color: 'amber' },
  done: { icon: 'mdi-check-circle', color: 'green' },
  awaiting: { icon: 'mdi-hand-back-right', color: 'warning' },
  failed: { icon: 'mdi-alert-circle', color: 'error' },
})

export type NotificationStatus = keyof typeof NOTIFICATION_STATUS

export interface AgentNotification {
  id: string
  agentId: string | number
  status: NotificationStatus
  icon: string
  color: string
  display_text: string
  detail: string | null
  created_at: string
  updated_at: string
}

const timers = new Map<string, ReturnType<typeof setTimeout>>()

function statusConfig(status: string) {
  return Object.hasOwn(NOTIFICATION_STATUS, status) ? NOTIFICATION_STATUS[status as NotificationStatus] : NOTIFICATION_STATUS.queued
}

function age(n: AgentNotification, now: number): number {
  const at = Date.parse(n.updated_at || n.created_at)
  return Number.isFinite(at) ? now - at : Infinity
}

function stillFresh(n: AgentNotification, now: number): boolean {
  if (n.status === 'done') return age(n, now) <= DONE_MAX_AGE_MS
  if (n.status === 'queued' || n.status === 'working') return age(n, now) <= ACTIVE_MAX_AGE_MS
  return true
}

const isNotification = (value: unknown): value is AgentNotification =>
  typeof value === 'object' &&
  value !== null &&
  typeof (value as AgentNotification).id === 'string' &&
  typeof (value as AgentNotification).status === 'string'

export const useAgentNotificationsStore = defineStore('agentNotifications', {
  state: () => ({
    notifications: [] as AgentNotification[],
  }),

  getters: {
    getNotifications: (state) => state.notifications,
    failedCount: (state) => state.notifications.filter((n) => n.status === 'failed').length,
    activeCount: (state) => state.notifications.filter((n) => n.status === 'queued' || n.status === 'working').length,
    hasNotifications: (state) => state.notifications.length > 0,
    getByAgentId: (state) => (agentId: string | number) => state.notifications.filter((n) => String(n.agentId) === String(agentId)),
    getStatusConfig: () => statusConfig,
  },

  actions: {
    loadNotifications() {
      try {
        const stored = readScoped<unknown>(NOTIFICATIONS_KEY, currentScope())
        const now = Date.now()
        this.notifications = (Array.isArray(stored) ? stored : []).filter(isNotification).filter((n) => stillFresh(n, now))
        if (stored !== null) this.saveNotifications()
      } catch (error) {
        console.error('Error loading agent notifications from localStorage:', describeError(error))
        this.notifications = []
      }
    },

    saveNotifications() {
      try {
        writeScoped(NOTIFICATIONS_KEY, currentScope(), this.notifications)
      } catch (error) {
        console.error('Error saving agent notifications to localStorage:', describeError(error))
      }
    },

    addNotification({ id, agentId, display_text }: { id: string; agentId: string | number; display_text?: string }) {
      if (this.notifications.some((n) => n.id === id)) return
      const now = new Date().toISOString()
      const look = statusConfig('queued')
      this.notifications.push({
        id,
        agentId,
        status: 'queued',
        ...look,
        display_text: display_text || 'Processing...',
        detail: null,
        created_at: now,
        updated_at: now,
      })
      this.saveNotifications()
    },

    updateStatus(id: string, status: NotificationStatus, detail: string | null = null) {
      const found = this.notifications.find((n) => n.id === id)
      if (!found) return
      Object.assign(found, { status, ...statusConfig(status), updated_at: new Date().toISOString() })
      if (detail !== null) found.detail = detail
      this.saveNotifications()
      if (status === 'done') this.startAutoDismiss(id)
    },

    updateDetail(id: string, detail: string) {
      const found = this.notifications.find((n) => n.id === id)
      if (!found) return
      found.detail = detail
      found.updated_at = new Date().toISOString()
    },

    removeNotification(id: string) {
      this.cancelAutoDismiss(id)
      const before = this.notifications.length
      this.notifications = this.notifications.filter((n) => n.id !== id)
      if (this.notifications.length !== before) this.saveNotifications()
    },

    removeByAgentId(agentId: string | number) {
      for (const n of this.getByAgentId(agentId)) this.removeNotification(n.id)
    },

    dismissDoneForAgent(agentId: string | number) {
      for (const n of this.getByAgentId(agentId)) if (n.status === 'done') this.removeNotification(n.id)
    },

    startAutoDismiss(id: string) {
      this.cancelAutoDismiss(id)
      timers.set(
        id,
        setTimeout(() => {
          timers.delete(id)
          this.removeNotification(id)
        }, AUTO_DISMISS_MS),
      )
    },

    cancelAutoDismiss(id: string) {
      const timer = timers.get(id)
      if (timer !== undefined) clearTimeout(timer)
      timers.delete(id)
    },

    clearAll() {
      for (const timer of timers.values()) clearTimeout(timer)
      timers.clear()
      this.notifications = []
    },

    $reset() {
      this.clearAll()
    },
  },
})

onSessionStart('agentNotifications', () => useAgentNotificationsStore().loadNotifications())
onSessionEnd('agentNotifications', () => useAgentNotificationsStore().$reset())
