// Scheduled agent tasks: the user's schedules, the calendar events of the
// range last shown, and the pushes that keep both current.
import { defineStore } from 'pinia'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf, listOf, reading } from '@core/http/storeCalls'
import { logApiError } from '@core/logging/logApiError'
import { realtimeClient } from '@core/realtime/echo'
import { userTenantChannel } from '@core/realtime/channelNames'
import { onSessionEnd } from '@core/session/lifecycle'
import type { Schedule } from '../lib/scheduleForm'

export type { Schedule } from '../lib/scheduleForm'

export interface ScheduleCalendarEvent {
  id: string | number
  title?: string
  start: string
  end?: string
  extendedProps?: { schedule_id?: string | number; [k: string]: unknown }
  [field: string]: unknown
}

const sameId = (a: unknown, b: unknown) => a !== null && a !== undefined && b !== null && b !== undefined && String(a) === String(b)
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)

function serverMessage(error: unknown): string | null {
  const body = (error as { response?: { data?: { message?: unknown } } })?.response?.data
  return typeof body?.message === 'string' && body.message ? body.message : null
}

// the realtime client the listeners were joined on, kept out of state
let subscribedOn: unknown = null

export const useScheduledTasksStore = defineStore('scheduledTasks', {
  state: () => ({
    schedules: [] as Schedule[],
    calendarEvents: [] as ScheduleCalendarEvent[],
    loading: false,
    error: null as string | null,
    calendarRange: null as { start: string; end: string } | null,
    subscribed: false,
  }),
  getters: {
    enabledSchedules: (state) => state.schedules.filter((s) => s.enabled),
    disabledSchedules: (state) => state.schedules.filter((s) => !s.enabled),
  },
  actions: {
    async fetchSchedules(params: Record<string, unknown> = {}) {
      this.loading = true
      this.error = null
      try {
        const body = (await api.get('/scheduled-tasks', { params })).data
        this.schedules = listOf<Schedule>(dataOf(body))
        return body
      } catch (error) {
        this.error = serverMessage(error) ?? 'Failed to load schedules'
        logApiError('Failed to load schedules:', error)
        throw error
      } finally {
        this.loading = false
      }
    },

    replace(schedule: Schedule | null | undefined, addWhenAbsent = false) {
      if (!isObject(schedule) || schedule.id === undefined) return
      const at = this.schedules.findIndex((s) => sameId(s.id, schedule.id))
      if (at >= 0) this.schedules.splice(at, 1, { ...this.schedules[at], ...schedule })
      else if (addWhenAbsent) this.schedules.unshift(schedule)
    },

    async createSchedule(payload: Record<string, unknown>): Promise<Schedule> {
      const created = dataOf<Schedule>((await api.post('/scheduled-tasks', payload)).data)
      // the push for it may have come first
      if (!this.schedules.some((s) => sameId(s.id, created.id))) this.schedules.unshift(created)
      else this.replace(created)
      return created
    },

    async updateSchedule(id: string | number, payload: Record<string, unknown>): Promise<Schedule> {
      const updated = dataOf<Schedule>((await api.put(apiPath`/scheduled-tasks/${id}`, payload)).data)
      this.replace(updated)
      return updated
    },

    async deleteSchedule(id: string | number): Promise<void> {
      await api.delete(apiPath`/scheduled-tasks/${id}`)
      this.schedules = this.schedules.filter((s) => !sameId(s.id, id))
    },

    async enableSchedule(id: string | number): Promise<Schedule> {
      const s = dataOf<Schedule>((await api.post(apiPath`/scheduled-tasks/${id}/enable`)).data)
      this.replace(s)
      return s
    },

    async disableSchedule(id: string | number): Promise<Schedule> {
      const s = dataOf<Schedule>((await api.post(apiPath`/scheduled-tasks/${id}/disable`)).data)
      this.replace(s)
      return s
    },

    async cancelAllTasks(id: string | number) {
      const body = (await api.post(apiPath`/scheduled-tasks/${id}/cancel-all`)).data
      await this.refreshCalendar()
      return body
    },

    async triggerSchedule(id: string | number) {
      const data = dataOf<{ scheduled_task?: Schedule }>((await api.post(apiPath`/scheduled-tasks/${id}/trigger`)).data)
      this.replace(data?.scheduled_task)
      return data
    },

    async fetchCalendarEvents(start: string, end: string): Promise<ScheduleCalendarEvent[]> {
      this.calendarRange = { start, end }
      const body = await reading('load schedule calendar', () => api.get('/scheduled-tasks/calendar-events', { params: { start, end } }))
      // a later range may have been asked for meanwhile
      if (this.calendarRange?.start === start && this.calendarRange.end === end) this.calendarEvents = listOf(dataOf(body.data))
      return this.calendarEvents
    },

    async refreshCalendar(): Promise<void> {
      if (!this.calendarRange) return
      await this.fetchCalendarEvents(this.calendarRange.start, this.calendarRange.end).catch(() => {})
    },

    async getSchedule(id: string | number) {
      return (await api.get(apiPath`/scheduled-tasks/${id}`)).data
    },

    async getExecutionHistory(id: string | number, params: Record<string, unknown> = {}) {
      return (await api.get(apiPath`/scheduled-tasks/${id}/history`, { params })).data
    },

    handleUpdated(event: unknown) {
      if (!isObject(event) || !isObject(event.scheduled_task)) return
      const schedule = event.scheduled_task as Schedule
      if (event.action === 'created') {
        if (!this.schedules.some((s) => sameId(s.id, schedule.id))) this.schedules.unshift(schedule)
      } else if (event.action === 'deleted') this.schedules = this.schedules.filter((s) => !sameId(s.id, schedule.id))
      else this.replace(schedule)
      void this.refreshCalendar()
    },

    handleRun(event: unknown) {
      if (!isObject(event) || !isObject(event.scheduled_task)) return
      this.replace(event.scheduled_task as Schedule, true)
      void this.refreshCalendar()
    },

    subscribeToEvents(userId: string | number | null | undefined) {
      const echo = realtimeClient()
      if (!echo || userId === null || userId === undefined || (this.subscribed && subscribedOn === echo)) return
      this.subscribed = true
      subscribedOn = echo
      echo
        .private(userTenantChannel(userId))
        .listen('.scheduled_task.updated', (e: unknown) => this.handleUpdated(e))
        .listen('.scheduled_task.triggered', (e: unknown) => this.handleRun(e))
        .listen('.scheduled_task.failed', (e: unknown) => this.handleRun(e))
    },
  },
})

onSessionEnd('scheduledTasks', () => {
  subscribedOn = null
  useScheduledTasksStore().$reset()
})
