import { beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../testing/fakeHost'
import type { SimWorkspace } from '../testing/simulator'

vi.mock('../page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { initEchoRuntime, realtimeState, loadRealtimeLibrary } = await import('./echo')
await loadRealtimeLibrary()
const { holdPrivate } = await import('./holdPrivate')
const { runSessionEndHooks } = await import('../session/lifecycle')
const { signInTo } = await import('../testing/session')
const { simulatorSuite } = await import('../testing/simulatorSuite')

// Plain ws: with TLS the client always dials port 443.
const { sim, acme } = await simulatorSuite({ simulator: { wsScheme: 'http' } })

const reverbOf = (ws: SimWorkspace) => (ws as unknown as { reverb: Record<string, unknown> }).reverb
const push = (channel: string, event: string, data?: unknown) =>
  sim.control('POST', '/control/events', { channel, event, data }) as Promise<{ delivered: number }>
const joined = async () => ((await sim.control('GET', `/control/sockets/${window.Echo!.socketId()}`)) as { channels: string[] }).channels

beforeEach(async () => {
  runSessionEndHooks()
  await signInTo(sim, acme)
  initEchoRuntime(reverbOf(acme))
  await vi.waitFor(() => expect(realtimeState.value).toBe('connected'), { timeout: 5000 })
})

describe('held channels', () => {
  it('a record channel stays joined while one of two holders is left, and the last release leaves it', async () => {
    const contactView = holdPrivate('contact.5')
    const callDialog = holdPrivate('contact.5')
    const inView = vi.fn()
    const inDialog = vi.fn()
    contactView.listen('.contact.updated', inView)
    callDialog.listen('.contact.updated', inDialog)
    await vi.waitFor(async () => expect(await joined()).toContain('private-contact.5'))

    contactView.release()
    contactView.release() // a second release of the same hold counts once
    await push('private-contact.5', 'contact.updated', { n: 1 })
    await vi.waitFor(() => expect(inDialog).toHaveBeenCalledWith({ n: 1 }))
    expect(await joined()).toContain('private-contact.5')
    expect(inView).not.toHaveBeenCalled()

    callDialog.release()
    await vi.waitFor(async () => expect(await joined()).not.toContain('private-contact.5'))
    expect((await push('private-contact.5', 'contact.updated', { n: 2 })).delivered).toBe(0)
  })

  it('removing one view’s handler on a shared tenant channel leaves the other view’s handler receiving pushes', async () => {
    const channel = 'tenant.acme_db.dialer-calls'
    const dialerTab = holdPrivate(channel)
    const callCentre = holdPrivate(channel)
    const inTab = vi.fn()
    const inCentre = vi.fn()
    dialerTab.listen('.dialer.call.event', inTab)
    const stopCentre = callCentre.listen('.dialer.call.event', inCentre)
    await vi.waitFor(async () => expect(await joined()).toContain(`private-${channel}`))
    await push(`private-${channel}`, 'dialer.call.event', { n: 1 })
    await vi.waitFor(() => expect(inCentre).toHaveBeenCalledTimes(1))

    stopCentre()
    callCentre.release()
    await push(`private-${channel}`, 'dialer.call.event', { n: 2 })
    await vi.waitFor(() => expect(inTab).toHaveBeenCalledTimes(2))
    expect(inCentre.mock.calls).toEqual([[{ n: 1 }]])

    // even its last holder does not leave a tenant channel
    dialerTab.release()
    expect((await push(`private-${channel}`, 'dialer.call.event', { n: 3 })).delivered).toBe(1)
    expect(await joined()).toContain(`private-${channel}`)
    expect(inTab).toHaveBeenCalledTimes(2)
  })

  it('a hold from before a session end does not count against the next session’s holders', async () => {
    const old = holdPrivate('contact.4')
    old.listen('.contact.updated', () => {})
    runSessionEndHooks()
    const fresh = holdPrivate('contact.4')
    const heard = vi.fn()
    fresh.listen('.contact.updated', heard)
    old.release()
    await vi.waitFor(async () => expect(await joined()).toContain('private-contact.4'))
    await push('private-contact.4', 'contact.updated', { n: 1 })
    await vi.waitFor(() => expect(heard).toHaveBeenCalledWith({ n: 1 }))
  })
})
