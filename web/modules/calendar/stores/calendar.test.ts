import { beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { signInTo } = await import('@core/testing/session')
const { useCalendarStore } = await import('./calendar')
const { useVideoMeetingsStore, meetingErrorCode, providerOfTab } = await import('./videoMeetings')

const { sim, acme, globex } = await simulatorSuite()

const fault = (method: string, path: string, status: number) => sim.control('POST', '/control/faults', { method, path, status, count: 1 })

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

describe('calendars', () => {
  it('a user with none gets "Personal" once; a refused creation leaves the list empty', async () => {
    await signInTo(sim, globex, globex.users[1])
    const store = useCalendarStore()
    await fault('POST', '/api/calendars', 500)
    expect(await store.loadCalendarsWithDefault()).toEqual([])
    expect(console.error).toHaveBeenCalledWith('Failed to create default calendar:', expect.anything())
    const made = await store.loadCalendarsWithDefault()
    expect(made).toMatchObject([{ name: 'Personal', color: '#4285F4', is_default: true }])
    await store.loadCalendarsWithDefault()
    expect((await requestsTo(sim, '/api/calendars')).filter((r) => r.method === 'POST' && r.status === 200)).toHaveLength(1)
    expect(store.defaultCalendar?.name).toBe('Personal')
    expect(await store.createCalendar('   ', '#0B8043')).toBeNull()
    await store.createCalendar(' Trips ', '#0B8043')
    expect(store.calendars.map((c) => c.name)).toEqual(['Personal', 'Trips'])
  })

  it('the latest synchronisation of any calendar is the sync time; a failed load keeps the list', async () => {
    await signInTo(sim, acme, acme.users[1])
    const store = useCalendarStore()
    await store.fetchCalendars()
    expect(store.lastSyncedAt).toBe(store.calendars.find((c) => c.id === 'cal-g3')?.last_synced_at)
    await fault('GET', '/api/calendars', 500)
    await store.fetchCalendars()
    expect(store.calendars).toHaveLength(3)
    expect(console.error).toHaveBeenCalledWith('Failed to fetch calendars:', expect.anything())
  })

  it('hidden calendars: a failed read answers null, a failed write is only logged', async () => {
    await signInTo(sim, acme, acme.users[1])
    const store = useCalendarStore()
    await store.saveHiddenCalendarIds(['cal-g2'])
    expect(await store.hiddenCalendarIds()).toEqual(['cal-g2'])
    await fault('GET', '/api/user/preferences', 500)
    expect(await store.hiddenCalendarIds()).toBeNull()
    await fault('PUT', '/api/user/preferences', 500)
    await expect(store.saveHiddenCalendarIds([])).resolves.toBeUndefined()
    expect(console.error).toHaveBeenCalledWith('Failed to persist hidden calendars:', expect.anything())
    await store.saveHiddenCalendarIds([])
  })
})

describe('events', () => {
  it('a failed load keeps the events; a reply merges the answer, a failed one is logged', async () => {
    await signInTo(sim, acme, acme.users[1])
    const store = useCalendarStore()
    await store.fetchEvents()
    expect(store.events).toHaveLength(7)
    await fault('GET', '/api/calendar-events', 500)
    await store.fetchEvents({ from: '2020-01-01', to: '2020-01-31' })
    expect(store.events).toHaveLength(7)
    expect(console.error).toHaveBeenCalledWith('Failed to fetch events:', expect.anything())

    const board = store.events.find((e) => e.id === 'ev-6')!
    const merged = await store.respond(board, 'tentative')
    expect(merged?.attendees?.find((a) => a.user_id === 12)?.status).toBe('tentative')
    expect(store.events.find((e) => e.id === 'ev-6')?.attendees?.find((a) => a.user_id === 12)?.status).toBe('tentative')
    expect(
      await store.respond(
        store.events.find((e) => e.id === 'ev-2')!,
        'accepted',
      ),
    ).toBeNull()
    expect(console.error).toHaveBeenCalledWith('Failed to respond to event:', expect.anything())
    expect(await store.fetchEvent('nope')).toBeNull()
    expect(console.error).toHaveBeenCalledWith('Failed to fetch event:', expect.anything())
  })

  it('finds people from the answer body or its data', async () => {
    await signInTo(sim, acme, acme.users[1])
    const found = await useCalendarStore().searchRecipients('grace')
    expect(found.map((p) => p.email)).toEqual(['grace@acme.test'])
    expect((await requestsTo(sim, '/api/users/search-recipients'))[0].query).toBe('?q=grace&limit=20')
  })
})

describe('video meetings', () => {
  it('a failed status keeps the last one and marks the failure; refusals carry their code', async () => {
    await signInTo(sim, acme, acme.users[1])
    const meetings = useVideoMeetingsStore()
    await meetings.loadStatus()
    expect(meetings.status.zoom).toMatchObject({ installed: true, configured: true, connected: false })
    await fault('GET', '/api/video-meetings/status', 500)
    expect(await meetings.loadStatus()).toBe(false)
    expect([meetings.failed, meetings.status.zoom?.configured]).toEqual([true, true])
    const refused = await meetings.createLink('teams', { topic: 'x', start_at: null, end_at: null }).catch((e) => e)
    expect(meetingErrorCode(refused)).toBe('not_configured')
    expect(await meetings.connectAddress('zoom', '/calendar')).toMatch(/\/__provider\/meetings\/zoom\?state=/)
    expect((await requestsTo(sim, '/api/video-meetings/zoom/connect'))[0].query).toBe('?return_url=%2Fcalendar')
  })

  it.each([
    [{ type: 'native_teams', data: { provider: 'google_meet' } }, 'google_meet'],
    [{ type: 'native_teams' }, 'teams'],
    [{ type: 'video' }, 'zoom'],
    [undefined, 'zoom'],
  ])('the panel of %j is for %s', (tab, provider) => {
    expect(providerOfTab(tab)).toBe(provider)
  })
})
