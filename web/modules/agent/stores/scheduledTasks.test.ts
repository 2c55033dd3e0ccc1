import { describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { signInTo } = await import('@core/testing/session')
const { requestsTo } = await import('@core/testing/simulator')
const { initEchoRuntime, realtimeState, loadRealtimeLibrary } = await import('@core/realtime/echo')
await loadRealtimeLibrary()
const { useScheduledTasksStore } = await import('./scheduledTasks')

const { sim, acme } = await simulatorSuite({ simulator: { wsScheme: 'http' }, clearStorage: true })
const grace = () => acme.users.find((u) => u.email === 'grace@acme.test')!
const channel = () => `private-tenant.acme_db.user.${grace().id}`
const push = (event: string, data: unknown) => sim.control('POST', '/control/events', { channel: channel(), event, data })

async function signedIn() {
  await signInTo(sim, acme, grace())
  vi.spyOn(console, 'error').mockImplementation(() => {})
  return useScheduledTasksStore()
}

async function listening() {
  const store = await signedIn()
  initEchoRuntime((acme as unknown as { reverb: Record<string, unknown> }).reverb)
  await vi.waitFor(() => expect(realtimeState.value).toBe('connected'))
  store.subscribeToEvents(grace().id)
  await vi.waitFor(async () => {
    const socket = (await sim.control('GET', `/control/sockets/${window.Echo!.socketId()}`)) as { channels: string[] }
    expect(socket.channels).toContain(channel())
  })
  await store.fetchSchedules()
  return store
}

const range = () => ({ start: new Date().toISOString(), end: new Date(Date.now() + 7 * 86_400_000).toISOString() })

describe('loading', () => {
  it('lists the schedules and splits them by state', async () => {
    const store = await signedIn()
    await store.fetchSchedules()
    expect(store.schedules.map((s) => s.id)).toEqual(['sch-1', 'sch-2'])
    expect([store.enabledSchedules.map((s) => s.id), store.disabledSchedules.map((s) => s.id)]).toEqual([['sch-1'], ['sch-2']])
  })

  it('keeps the failure in error and passes it on', async () => {
    const store = await signedIn()
    await sim.control('POST', '/control/faults', { path: '/api/scheduled-tasks', status: 500, body: {} })
    await expect(store.fetchSchedules()).rejects.toBeTruthy()
    expect(store.error).toBe('Failed to load schedules')
  })

  it('remembers the calendar range and reloads it', async () => {
    const store = await signedIn()
    const { start, end } = range()
    const events = await store.fetchCalendarEvents(start, end)
    expect(events.length).toBeGreaterThan(0)
    expect(events.every((e) => e.extendedProps?.schedule_id === 'sch-1')).toBe(true)
    await store.refreshCalendar()
    const asked = await requestsTo(sim, '/api/scheduled-tasks/calendar-events')
    expect(asked).toHaveLength(2)
    expect(asked[1].query).toBe(asked[0].query)
  })
})

describe('changes', () => {
  it('puts a new schedule first, replaces changed ones and drops deleted ones', async () => {
    const store = await signedIn()
    await store.fetchSchedules()
    const created = await store.createSchedule({
      name: 'Evening',
      template_task_id: 'tpl-s1',
      schedule: { frequency: 'once', start_at: '2030-01-01T18:00:00', timezone: 'UTC' },
      execution: { max_budget_usd: 1 },
    })
    expect(store.schedules[0].id).toBe(created.id)
    await store.enableSchedule('sch-2')
    expect(store.schedules.find((s) => s.id === 'sch-2')?.enabled).toBe(true)
    const run = await store.triggerSchedule('sch-1')
    expect(store.schedules.find((s) => s.id === 'sch-1')?.stats?.total_runs).toBe(run?.scheduled_task?.stats?.total_runs)
    await store.deleteSchedule(created.id)
    expect(store.schedules.map((s) => s.id)).toEqual(['sch-1', 'sch-2'])
  })

  it('passes on the server refusing a budget', async () => {
    const store = await signedIn()
    const refused = store.createSchedule({
      name: 'Big',
      template_task_id: 'tpl-s1',
      schedule: { frequency: 'daily', start_at: '2030-01-01T18:00:00', timezone: 'UTC' },
      execution: { max_budget_usd: 150 },
    })
    await expect(refused).rejects.toMatchObject({ response: { status: 422, data: { message: 'Budget cannot exceed $100.00' } } })
  })
})

describe('pushes', () => {
  it('a "created" for a listed schedule adds nothing; other actions merge or remove', async () => {
    const store = await listening()
    await push('.scheduled_task.updated', { action: 'created', scheduled_task: { id: 'sch-1', name: 'Morning digest' } })
    await push('.scheduled_task.updated', { action: 'created', scheduled_task: { id: 'sch-9', name: 'From phone', enabled: true } })
    await vi.waitFor(() => expect(store.schedules.map((s) => s.id)).toEqual(['sch-9', 'sch-1', 'sch-2']))
    await push('.scheduled_task.updated', { action: 'renamed', scheduled_task: { id: 'sch-2', name: 'Renamed' } })
    await vi.waitFor(() => expect(store.schedules.find((s) => s.id === 'sch-2')).toMatchObject({ name: 'Renamed', enabled: false }))
    await push('.scheduled_task.updated', { action: 'deleted', scheduled_task: { id: 'sch-9' } })
    await vi.waitFor(() => expect(store.schedules.map((s) => s.id)).toEqual(['sch-1', 'sch-2']))
  })

  it('a run or a failure merges into the listed schedule or adds it, then reloads the calendar', async () => {
    const store = await listening()
    const { start, end } = range()
    await store.fetchCalendarEvents(start, end)
    await push('.scheduled_task.failed', { scheduled_task: { id: 'sch-1', last_error: 'Out of credit' } })
    await push('.scheduled_task.triggered', { scheduled_task: { id: 'sch-7', name: 'Elsewhere', enabled: true } })
    await vi.waitFor(() => expect(store.schedules.map((s) => s.id)).toEqual(['sch-7', 'sch-1', 'sch-2']))
    expect(store.schedules[1]).toMatchObject({ name: 'Morning digest', last_error: 'Out of credit' })
    await vi.waitFor(async () => expect((await requestsTo(sim, '/api/scheduled-tasks/calendar-events')).length).toBe(3))
  })

  it('joins the channel once however often asked', async () => {
    const store = await listening()
    store.subscribeToEvents(grace().id)
    await push('.scheduled_task.updated', { action: 'created', scheduled_task: { id: 'sch-9', name: 'Once only' } })
    await vi.waitFor(() => expect(store.schedules[0].id).toBe('sch-9'))
    expect(store.schedules.filter((s) => s.id === 'sch-9')).toHaveLength(1)
  })
})
