import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { isAxiosError } from 'axios'
import { FakeHost } from '../testing/fakeHost'
import { requestsTo } from '../testing/simulator'

vi.mock('../page', () => ({ reloadPage: vi.fn() }))

new FakeHost().install()
const { api } = await import('./api')
const { globalClient } = await import('./globalClient')
const { FLOOD_GUARD_EVENT } = await import('./floodGuard')
const { signInTo } = await import('../testing/session')
const { simulatorSuite } = await import('../testing/simulatorSuite')

const { sim, acme } = await simulatorSuite({ signIn: true })
let trips: CustomEvent[]
const onTrip = (e: Event) => trips.push(e as CustomEvent)

beforeEach(() => {
  trips = []
  window.addEventListener(FLOOD_GUARD_EVENT, onTrip)
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})

afterEach(() => {
  window.removeEventListener(FLOOD_GUARD_EVENT, onTrip)
  vi.useRealTimers()
})

// Each test uses its own endpoints: the guard's records live for the page.
let serial = 0
const endpoint = () => `/flood-${++serial}`

/** The outcome of one call: the HTTP status, "guarded" when refused, or "network". */
async function outcome(request: Promise<unknown>): Promise<number | 'guarded' | 'network'> {
  try {
    await request
    return 200
  } catch (error) {
    if (!isAxiosError(error)) throw error
    if (error.isFloodGuarded) return 'guarded'
    return error.response?.status ?? 'network'
  }
}

async function failTimes(n: number, call: () => Promise<unknown>): Promise<void> {
  for (let i = 0; i < n; i++) expect(await outcome(call())).not.toBe('guarded')
}

describe('tripping', () => {
  it('eight failures of one endpoint, whatever their query, trip it and the ninth is refused without a request', async () => {
    const path = endpoint()
    for (let i = 0; i < 8; i++) expect(await outcome(api.get(`${path}?page=${i}`))).toBe(404)
    const refused = await api.get(`${path}?page=9`).catch((e) => e)
    expect(refused.isFloodGuarded).toBe(true)
    expect(refused.message).toBe(`Request blocked by client flood guard: "GET ${path}" kept failing and is paused for 10s.`)
    expect(await requestsTo(sim, `/api${path}`)).toHaveLength(8)
    expect(trips.map((e) => e.detail)).toEqual([{ endpoint: `GET ${path}`, cooldownMs: 10_000, trip: 1 }])
    expect(console.warn).toHaveBeenCalledWith(
      `[flood-guard] "GET ${path}" failed 8+ times in 10s — blocking it client-side for 10s (trip #1). ` +
        'A component is re-firing a failing request in a loop; fix the caller.',
    )
  })

  it('names a signing link without its token', async () => {
    const token = `secret-token-${++serial}`
    await failTimes(8, () => api.get(`/signing/${token}`))
    const warned = vi.mocked(console.warn).mock.calls.flat().join(' ')
    expect(warned).toContain('[flood-guard] "GET /signing/…" failed')
    expect(warned).not.toContain(token)
  })

  it('counts methods and clients apart', async () => {
    const path = endpoint()
    await failTimes(8, () => api.get(path))
    expect(await outcome(api.get(path))).toBe('guarded')
    expect(await outcome(api.post(path))).toBe(404)
    // The global client names the same endpoint with its full path.
    expect(await outcome(globalClient.get(`/api${path}`))).toBe(404)
  })

  it('never counts a 401, and counts a failure without an answer', async () => {
    await sim.control('POST', '/control/faults', { path: '/api/unauthorised', status: 401 })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    for (let i = 0; i < 9; i++) expect(await outcome(api.get('/unauthorised'))).toBe(401)
    await signInTo(sim, acme)

    const path = endpoint()
    await sim.control('PUT', '/control/network', { mode: 'unreachable', workspace: acme.slug })
    for (let i = 0; i < 8; i++) expect(await outcome(api.get(path))).toBe('network')
    expect(await outcome(api.get(path))).toBe('guarded')
  })

  it('does not count its own refusals', async () => {
    const path = endpoint()
    await failTimes(8, () => api.get(path))
    for (let i = 0; i < 20; i++) expect(await outcome(api.get(path))).toBe('guarded')
    vi.setSystemTime(Date.now() + 10_001)
    // Open again after one pause, not a longer one.
    expect(await outcome(api.get(path))).toBe(404)
    expect(trips).toHaveLength(1)
  })
})

describe('pauses', () => {
  it('double at each trip up to two minutes', async () => {
    const path = endpoint()
    const pauses: number[] = []
    for (let trip = 1; trip <= 6; trip++) {
      await failTimes(8, () => api.get(path))
      const pause = trips[trips.length - 1].detail.cooldownMs
      pauses.push(pause)
      vi.setSystemTime(Date.now() + pause - 1000)
      expect(await outcome(api.get(path))).toBe('guarded')
      vi.setSystemTime(Date.now() + 1001)
    }
    expect(pauses).toEqual([10_000, 20_000, 40_000, 80_000, 120_000, 120_000])
  })

  it.each([
    [
      'a success of the endpoint',
      async (path: string) => {
        await sim.control('POST', '/control/faults', { path: `/api${path}`, status: 200, body: {}, count: 1 })
        expect(await outcome(api.get(path))).toBe(200)
      },
    ],
    [
      'five quiet minutes',
      async () => {
        vi.setSystemTime(Date.now() + 300_001)
      },
    ],
  ])('start afresh after %s', async (_what, between) => {
    const path = endpoint()
    await failTimes(8, () => api.get(path))
    vi.setSystemTime(Date.now() + 10_001)
    await failTimes(8, () => api.get(path))
    expect(trips.map((e) => e.detail.cooldownMs)).toEqual([10_000, 20_000])
    vi.setSystemTime(Date.now() + 20_001)
    await between(path)
    await failTimes(8, () => api.get(path))
    expect(trips.map((e) => e.detail.cooldownMs)).toEqual([10_000, 20_000, 10_000])
  })
})
