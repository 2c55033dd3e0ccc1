// The goals the frame counts, against the simulator: how many there are and
// how many wait for the user, a failed load that keeps them, and the user's
// channel refetching once per update however often the store starts.
import { describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { signInTo } = await import('@core/testing/session')
const { requestsTo } = await import('@core/testing/simulator')
const { initEchoRuntime, realtimeState, loadRealtimeLibrary } = await import('@core/realtime/echo')
await loadRealtimeLibrary()
const { usePersonalAssistantStore } = await import('./personalAssistant')

const { sim, acme } = await simulatorSuite({ simulator: { wsScheme: 'http' }, clearStorage: true })
const grace = () => acme.users.find((u) => u.email === 'grace@acme.test')!
const channel = () => `private-tenant.acme_db.user.${grace().id}`

async function signedIn() {
  await signInTo(sim, acme, grace())
  vi.spyOn(console, 'error').mockImplementation(() => {})
  return usePersonalAssistantStore()
}

describe('the personal assistant counts', () => {
  it('count the goals and those waiting for an answer, and keep them when a reload fails', async () => {
    const store = await signedIn()
    await store.fetch()
    expect(store.loaded).toBe(true)
    const goals = store.goals.length
    expect(goals).toBeGreaterThan(1)
    expect(store.activeCount).toBe(goals)
    expect(store.inSetup).toBe(store.goals.filter((g) => g.pending_question).length)
    expect(store.inSetup).toBeGreaterThan(0)
    expect(store.inSetup).toBeLessThan(goals)

    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/personal-assistant', status: 500, body: {}, count: 1 })
    await store.fetch()
    expect(store.activeCount).toBe(goals)
  })

  it('refetch once per update on the user channel, however often they start', async () => {
    const store = await signedIn()
    initEchoRuntime((acme as unknown as { reverb: Record<string, unknown> }).reverb)
    await vi.waitFor(() => expect(realtimeState.value).toBe('connected'))
    await store.init()
    await store.init()
    await vi.waitFor(async () => {
      const socket = (await sim.control('GET', `/control/sockets/${window.Echo!.socketId()}`)) as { channels: string[] }
      expect(socket.channels).toContain(channel())
    })
    const before = (await requestsTo(sim, '/api/personal-assistant')).length
    await sim.control('POST', '/control/events', { channel: channel(), event: 'pa.goal.updated', data: { goal: { id: 2 } } })
    await vi.waitFor(async () => expect((await requestsTo(sim, '/api/personal-assistant')).length).toBe(before + 1))
    // a second listener would have asked again by the time a second update is heard
    await sim.control('POST', '/control/events', { channel: channel(), event: 'pa.goal.updated', data: { goal: { id: 1 } } })
    await vi.waitFor(async () => expect((await requestsTo(sim, '/api/personal-assistant')).length).toBeGreaterThanOrEqual(before + 2))
    await new Promise((r) => setTimeout(r, 200))
    expect((await requestsTo(sim, '/api/personal-assistant')).length).toBe(before + 2)
  })
})
