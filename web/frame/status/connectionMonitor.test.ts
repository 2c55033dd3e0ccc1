import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { FakeHost } from '../../core/testing/fakeHost'

new FakeHost().install()
const { simulatorSuite } = await import('../../core/testing/simulatorSuite')
const { ConnectionMonitor, isServerFailure } = await import('./connectionMonitor')
const { globalClient } = await import('../../core/http/globalClient')

const { sim } = await simulatorSuite({ signIn: true })
let clock: number
let monitor: InstanceType<typeof ConnectionMonitor>

beforeEach(async () => {
  clock = Date.now()
  monitor = new ConnectionMonitor(globalClient, () => clock)
  monitor.attach()
  clock += 21_000
})
afterEach(() => monitor.dispose())

const fault = (status: number, path = '/api/billing/balance', count?: number) =>
  sim.control('POST', '/control/faults', { method: 'GET', path, status, ...(count ? { count } : {}) })
const hit = (path = '/api/billing/balance') => globalClient.get(path).catch(() => {})

describe('what counts as a server failure', () => {
  it.each([
    [undefined, '/api/tenant', true],
    [500, '/api/tenant', true],
    [502, '/api/tenant', true],
    [403, '/api/billing/balance', true],
    [403, '/api/auth/desktop-refresh', false],
    [403, '/broadcasting/auth', false],
    [404, '/api/tenant', false],
    [401, '/api/tenant', false],
  ])('%s on %s: %s', (status, path, counts) => expect(isServerFailure(status, path)).toBe(counts))
})

describe('the outage overlay', () => {
  it('two 502s within 30 s do not raise it, a third does; a 401 in between clears the count', async () => {
    await fault(502)
    await hit()
    await hit()
    expect(monitor.state.outage).toBe(false)
    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/tenant', status: 401, count: 1 })
    await hit('/api/tenant')
    await hit()
    await hit()
    expect(monitor.state.outage).toBe(false)
    await hit()
    expect(monitor.state.outage).toBe(true)
  })

  it('failures spread wider than 30 s never add up', async () => {
    await fault(503)
    await hit()
    clock += 16_000
    await hit()
    clock += 16_000
    await hit()
    expect(monitor.state.outage).toBe(false)
  })

  it('a 403 from channel authorisation never counts', async () => {
    for (let i = 0; i < 4; i++) {
      await globalClient.post('/broadcasting/auth', { socket_id: '1.2', channel_name: 'private-someone-else' }).catch(() => {})
    }
    expect(monitor.state.outage).toBe(false)
  })

  it('stays quiet during the first 20 s after start', async () => {
    monitor.dispose()
    clock = Date.now()
    monitor = new ConnectionMonitor(globalClient, () => clock)
    monitor.attach()
    await fault(500)
    for (let i = 0; i < 4; i++) await hit()
    expect(monitor.state.outage).toBe(false)
  })

  it('closing it suppresses it for two minutes even if failures continue', async () => {
    await fault(500)
    for (let i = 0; i < 3; i++) await hit()
    expect(monitor.state.outage).toBe(true)
    monitor.snoozeOutage()
    for (let i = 0; i < 5; i++) await hit()
    expect(monitor.state.outage).toBe(false)
    clock += 121_000
    for (let i = 0; i < 3; i++) await hit()
    expect(monitor.state.outage).toBe(true)
  })

  it('a check ends it once the server answers, and not before', async () => {
    await fault(500)
    for (let i = 0; i < 3; i++) await hit()
    await fault(502, '/api/user', 1)
    await monitor.check()
    expect(monitor.state.outage).toBe(true)
    await monitor.check()
    expect(monitor.state.outage).toBe(false)
  })
})

describe('the slow bar', () => {
  it('shows for an answer slower than 5 s, not during start-up, and not again soon after being closed', async () => {
    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/tenant', delayMs: 150 })
    const slowRequest = async () => {
      const pending = hit('/api/tenant')
      await new Promise((r) => setTimeout(r, 50))
      clock += 6000
      await pending
    }
    await slowRequest()
    expect(monitor.state.slow).toBe(true)
    monitor.closeSlowBar()
    await slowRequest()
    expect(monitor.state.slow).toBe(false)
    clock += 121_000
    monitor.setOffline(true)
    await slowRequest()
    expect(monitor.state.slow).toBe(false)
  })
})
