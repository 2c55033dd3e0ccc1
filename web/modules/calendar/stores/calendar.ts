// The signed-in user's calendars and the loaded calendar events, with every
// request the calendar views make of them.
import { defineStore } from 'pinia'
import { api, getPreferences, updatePreferences } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { describeError } from '@core/logging/describeError'
import { onSessionEnd } from '@core/session/lifecycle'
import { DEFAULT_COLOR, type CalendarEvent, type CalendarRecord, type Recipient } from '../calendarRules'

export interface EventRange {
  /** "YYYY-MM-DD" */
  from: string
  to: string
}

const dataOf = <T>(body: unknown): T => ((body as { data?: T } | null)?.data ?? body) as T
const listOf = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : [])

export const useCalendarStore = defineStore('calendars', {
  state: () => ({
    calendars: [] as CalendarRecord[],
    events: [] as CalendarEvent[],
    loadingCalendars: false,
    loadingEvents: false,
  }),

  getters: {
    defaultCalendar: (state): CalendarRecord | null => state.calendars.find((c) => c.is_default) ?? state.calendars[0] ?? null,
    /** The latest synchronisation of any calendar. */
    lastSyncedAt: (state): string | null =>
      state.calendars.reduce<string | null>((latest, c) => {
        const at = c.last_synced_at ?? null
        return at && (!latest || Date.parse(at) > Date.parse(latest)) ? at : latest
      }, null),
  },

  actions: {
    async fetchCalendars(): Promise<CalendarRecord[]> {
      this.loadingCalendars = true
      try {
        this.calendars = listOf<CalendarRecord>(dataOf((await api.get('/calendars')).data))
      } catch (error) {
        console.error('Failed to fetch calendars:', describeError(error))
      } finally {
        this.loadingCalendars = false
      }
      return this.calendars
    },

    /** The calendars, with the default "Personal" one made on first use. */
    async loadCalendarsWithDefault(): Promise<CalendarRecord[]> {
      await this.fetchCalendars()
      if (this.calendars.length > 0) return this.calendars
      try {
        const made = dataOf<CalendarRecord>(
          (await api.post('/calendars', { name: 'Personal', color: DEFAULT_COLOR, is_default: true })).data,
        )
        if (made?.id !== undefined) this.calendars = [made]
      } catch (error) {
        console.error('Failed to create default calendar:', describeError(error))
      }
      return this.calendars
    },

    async createCalendar(name: string, color: string): Promise<CalendarRecord | null> {
      const trimmed = name.trim()
      if (!trimmed) return null
      const made = dataOf<CalendarRecord>((await api.post('/calendars', { name: trimmed, color })).data)
      await this.fetchCalendars()
      return made
    },

    async updateCalendar(id: string | number, name: string, color: string): Promise<void> {
      await api.put(apiPath`/calendars/${id}`, { name: name.trim(), color })
      await this.fetchCalendars()
    },

    async deleteCalendar(id: string | number): Promise<void> {
      await api.delete(apiPath`/calendars/${id}`)
      await this.fetchCalendars()
    },

    /** The ids of the calendars the user hid; null when the preference could not be read. */
    async hiddenCalendarIds(): Promise<string[] | null> {
      try {
        const prefs = await getPreferences()
        return listOf<unknown>(prefs?.hidden_calendar_ids).map(String)
      } catch (error) {
        console.error('Failed to read hidden calendars:', describeError(error))
        return null
      }
    },

    async saveHiddenCalendarIds(ids: string[]): Promise<void> {
      try {
        await updatePreferences({ hidden_calendar_ids: ids })
      } catch (error) {
        console.error('Failed to persist hidden calendars:', describeError(error))
      }
    },

    /** Events of the range, or with no range every event the server gives. */
    async fetchEvents(range?: EventRange | null): Promise<CalendarEvent[]> {
      this.loadingEvents = true
      try {
        const params = range ? { date_from: range.from, date_to: range.to } : {}
        this.events = listOf<CalendarEvent>(dataOf((await api.get('/calendar-events', { params })).data))
      } catch (error) {
        console.error('Failed to fetch events:', describeError(error))
      } finally {
        this.loadingEvents = false
      }
      return this.events
    },

    async fetchEvent(id: string | number): Promise<CalendarEvent | null> {
      try {
        return dataOf<CalendarEvent>((await api.get(apiPath`/calendar-events/${id}`)).data)
      } catch (error) {
        console.error('Failed to fetch event:', describeError(error))
        return null
      }
    },

    async saveEvent(body: Record<string, unknown>, id?: string | number | null): Promise<CalendarEvent> {
      const answer =
        id !== undefined && id !== null ? await api.put(apiPath`/calendar-events/${id}`, body) : await api.post('/calendar-events', body)
      return dataOf<CalendarEvent>(answer.data)
    },

    async deleteEvent(id: string | number): Promise<void> {
      await api.delete(apiPath`/calendar-events/${id}`)
      this.events = this.events.filter((e) => String(e.id) !== String(id))
    },

    /** A drag or a resize: only the times. */
    async moveEvent(id: string | number, times: { start_at: string | null; end_at: string | null; all_day?: boolean }): Promise<void> {
      await api.put(apiPath`/calendar-events/${id}`, times)
    },

    /** The user's reply; the answer is merged into the event and returned. */
    async respond(event: CalendarEvent, response: 'accepted' | 'declined' | 'tentative'): Promise<CalendarEvent | null> {
      if (event.id === undefined) return null
      try {
        const merged = {
          ...event,
          ...dataOf<CalendarEvent>((await api.post(apiPath`/calendar-events/${event.id}/respond`, { response })).data),
        }
        this.events = this.events.map((e) => (String(e.id) === String(event.id) ? { ...e, ...merged } : e))
        return merged
      } catch (error) {
        console.error('Failed to respond to event:', describeError(error))
        return null
      }
    },

    async searchRecipients(q: string): Promise<Recipient[]> {
      try {
        const body = (await api.get('/users/search-recipients', { params: { q, limit: 20 } })).data
        return listOf<Recipient>(Array.isArray(body) ? body : body?.data)
      } catch (error) {
        console.error('Failed to search recipients:', describeError(error))
        return []
      }
    },
  },
})

onSessionEnd('calendars', () => useCalendarStore().$reset())
