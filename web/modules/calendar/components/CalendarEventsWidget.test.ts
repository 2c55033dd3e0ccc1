// The upcoming-events widget against the simulator: the next events with
// their time in the workspace's zone, a location cut at 30 characters, and a
// click opening the event's tab.
import { afterEach, describe, expect, it } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mountView, until } = await import('@core/testing/mountView')
const { api } = await import('@core/http/api')
const { requestsTo } = await import('@core/testing/simulator')
const { useTabsStore } = await import('@frame/stores/tabs')
const { default: CalendarEventsWidget } = await import('./CalendarEventsWidget.vue')

const suite = await simulatorSuite({ signIn: true })
let view: Awaited<ReturnType<typeof mountView>> | null = null
afterEach(() => {
  view?.unmount()
  view = null
})

const widget = { id: 'w-events', type: 'calendar_events', colSpan: 4, rowSpan: 1, visible: true }

describe('the upcoming-events widget', () => {
  it('asks for the next five, shows times in the workspace zone and opens the event', async () => {
    const [calendar] = (await api.get('/calendars')).data.data as { id: string }[]
    const start = new Date(Date.now() + 2 * 86_400_000)
    start.setUTCHours(14, 30, 0, 0)
    const created = (
      await api.post('/calendar-events', {
        title: 'Quarterly review',
        start_at: start.toISOString(),
        end_at: new Date(start.getTime() + 3_600_000).toISOString(),
        all_day: false,
        calendar_id: calendar.id,
        location: 'Board room on the fourth floor, east wing',
      })
    ).data.data as { id: string }
    view = await mountView(CalendarEventsWidget, { widget }, { pinia: suite.pinia })
    await until(() => view!.find(`events-widget-${created.id}`), 'the event row')

    const [asked] = (await requestsTo(suite.sim, '/api/calendar-events')).filter((r) => r.method === 'GET')
    expect(asked.query).toContain('range=upcoming')
    expect(asked.query).toContain('limit=5')
    const row = view.find(`events-widget-${created.id}`)!
    // Europe/London is an hour ahead of UTC only in summer; the widget follows the workspace, not the machine.
    const expected = new Intl.DateTimeFormat('en-US', { hour: '2-digit', minute: '2-digit', timeZone: 'Europe/London' }).format(start)
    expect(row.querySelector('[data-testid="events-widget-time"]')!.textContent).toBe(expected)
    expect(row.textContent).toContain('Board room on the fourth floor...')

    row.click()
    const tabs = useTabsStore(suite.pinia)
    await until(() => tabs.activeTab?.type === 'calendar_event', 'the event tab')
    expect([tabs.activeTab!.resource_id, tabs.activeTab!.data]).toEqual([
      created.id,
      { id: created.id, name: 'Quarterly review', calendarId: calendar.id },
    ])
  })

  it('says All Day in place of the time of an all-day event, and keeps the time of one beside it', async () => {
    const [calendar] = (await api.get('/calendars')).data.data as { id: string }[]
    const day = new Date(Date.now() + 3 * 86_400_000)
    day.setUTCHours(0, 0, 0, 0)
    const make = async (title: string, allDay: boolean, start: Date, end: Date) =>
      (
        await api.post('/calendar-events', {
          title,
          start_at: start.toISOString(),
          end_at: end.toISOString(),
          all_day: allDay,
          calendar_id: calendar.id,
        })
      ).data.data as { id: string }
    const offsite = await make('Team offsite', true, day, new Date(day.getTime() + 86_399_000))
    const timedStart = new Date(day.getTime() + 9 * 3_600_000)
    const standup = await make('Standup', false, timedStart, new Date(timedStart.getTime() + 900_000))
    view = await mountView(CalendarEventsWidget, { widget }, { pinia: suite.pinia })
    await until(() => view!.find(`events-widget-${standup.id}`), 'both rows')

    const timeOf = (id: string) => view!.find(`events-widget-${id}`)!.querySelector('[data-testid="events-widget-time"]')!.textContent
    expect(timeOf(offsite.id)).toBe('All Day')
    const expected = new Intl.DateTimeFormat('en-US', { hour: '2-digit', minute: '2-digit', timeZone: 'Europe/London' }).format(timedStart)
    expect(timeOf(standup.id)).toBe(expected)
  })
})
