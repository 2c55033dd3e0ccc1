import { beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../../core/testing/fakeHost'
import { requestsTo } from '../../core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('../../core/testing/simulatorSuite')
const { signInTo, userOf } = await import('../testing/signedIn')
const { InactivityTimer } = await import('./inactivityTimer')
const { confirmPassword, initialsOf } = await import('./unlock')
const { verifyWithProvider, httpsAddress } = await import('./socialVerify')
const { lockScreen, unlockScreen, restoreLock, isScreenLocked, LOCK_KEY_PREFIX } = await import('../../core/session/screenLock')
const { useTenantStore } = await import('../../core/stores/tenant')
const { useTabsStore } = await import('../stores/tabs')
const { createAppRouter } = await import('../../core/router')
const { installMenuListeners } = await import('../../core/bridge/desktopEvents')
const { createMemoryHistory } = await import('vue-router')

const suite = await simulatorSuite({ clearStorage: true })
const { sim, acme } = suite

function timerWithState() {
  const state = { locked: false, manual: false }
  const hooks = {
    lock: vi.fn((manual: boolean) => Object.assign(state, { locked: true, manual })),
    unlock: vi.fn(() => Object.assign(state, { locked: false, manual: false })),
    isLocked: () => state.locked,
    isManual: () => state.manual,
  }
  return { timer: new InactivityTimer(hooks), state, hooks }
}

describe('the inactivity timer', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    return () => vi.useRealTimers()
  })

  it('locks after the configured minutes without input; any input restarts the count', () => {
    const { timer, state } = timerWithState()
    timer.configure({ enabled: true, minutes: 2 })
    vi.advanceTimersByTime(119_000)
    document.dispatchEvent(new Event('keydown'))
    vi.advanceTimersByTime(119_000)
    expect(state.locked).toBe(false)
    // Scrolling an inner element does not bubble, but still counts.
    const inner = document.createElement('div')
    document.body.appendChild(inner)
    inner.dispatchEvent(new Event('scroll'))
    vi.advanceTimersByTime(119_999)
    expect(state.locked).toBe(false)
    vi.advanceTimersByTime(1)
    expect(state).toEqual({ locked: true, manual: false })
    inner.remove()
    timer.dispose()
  })

  it.each(['mousedown', 'keydown', 'touchstart'])('%s counts as activity', (event) => {
    const { timer, state } = timerWithState()
    timer.configure({ enabled: true, minutes: 1 })
    vi.advanceTimersByTime(50_000)
    document.dispatchEvent(new Event(event))
    vi.advanceTimersByTime(50_000)
    expect(state.locked).toBe(false)
    timer.dispose()
  })

  it('does nothing while disabled; a manual lock comes at once', () => {
    const { timer, state } = timerWithState()
    timer.configure({ enabled: false, minutes: 1 })
    vi.advanceTimersByTime(3_600_000)
    expect(state.locked).toBe(false)
    timer.lockNow()
    expect(state).toEqual({ locked: true, manual: true })
  })

  it('disabling lifts an automatic lock, not a manual one', () => {
    const auto = timerWithState()
    auto.timer.configure({ enabled: true, minutes: 1 })
    vi.advanceTimersByTime(60_000)
    expect(auto.state.locked).toBe(true)
    auto.timer.configure({ enabled: false })
    expect(auto.state.locked).toBe(false)

    const manual = timerWithState()
    manual.timer.configure({ enabled: true, minutes: 1 })
    manual.timer.lockNow()
    manual.timer.configure({ enabled: false })
    expect(manual.state.locked).toBe(true)
  })

  it('a new timeout applies from the next activity; after unlocking the count starts again', () => {
    const { timer, state, hooks } = timerWithState()
    timer.configure({ enabled: true, minutes: 10 })
    timer.configure({ minutes: 1 })
    vi.advanceTimersByTime(60_000)
    expect(state.locked).toBe(true)
    hooks.unlock()
    timer.unlocked()
    vi.advanceTimersByTime(59_000)
    expect(state.locked).toBe(false)
    vi.advanceTimersByTime(1_000)
    expect(state.locked).toBe(true)
    expect(hooks.lock).toHaveBeenCalledTimes(2)
  })
})

describe('the lock flag', () => {
  it('survives a fresh page for the same workspace until unlocked', async () => {
    await signInTo(sim, acme)
    lockScreen(true)
    expect(Object.keys(localStorage).filter((k) => k.startsWith(LOCK_KEY_PREFIX))).toEqual([`${LOCK_KEY_PREFIX}${acme.domain}`])
    useTenantStore().prepareForNewSession()
    expect(useTenantStore().screenLocked).toBe(false)
    expect(isScreenLocked()).toBe(true)
    expect(restoreLock()).toEqual({ manual: true })
    expect(useTenantStore().screenLocked).toBe(true)
    unlockScreen()
    expect(isScreenLocked()).toBe(false)
    expect(restoreLock()).toBeNull()
  })
})

describe('while locked', () => {
  it('the terminal and local files stay closed, also right after a reload, before the lock screen mounts', async () => {
    await signInTo(sim, acme)
    const router = createAppRouter(createMemoryHistory())
    await router.push('/')
    lockScreen(false)
    // A reload starts with the store's flag down; the stored lock still holds.
    useTenantStore().$patch({ screenLocked: false })
    for (const path of ['/terminal', '/files']) {
      await router.push(path)
      expect(router.currentRoute.value.path).toBe('/')
    }
    unlockScreen()
    await router.push('/terminal')
    expect(router.currentRoute.value.path).toBe('/terminal')
  })

  it.each([
    ['menu:open-settings', '"billing"'],
    ['menu:top-up', '""'],
    ['menu:new-chat', '""'],
  ])('the menu choice %s does nothing', async (event, payload) => {
    await signInTo(sim, acme)
    const router = createAppRouter(createMemoryHistory())
    await installMenuListeners(router)
    lockScreen(true)
    suite.host.emit(event, payload)
    await new Promise((r) => setTimeout(r, 20))
    expect(useTabsStore().tabs).toEqual([])
    expect(useTenantStore().showRechargeModal).toBe(false)
    unlockScreen()
    suite.host.emit('menu:open-settings', '"billing"')
    await vi.waitFor(() => expect(useTabsStore().tabs.map((tab) => tab.type)).toEqual(['settings']))
  })
})

describe('unlocking', () => {
  it.each([
    ['the right password', true, null, 'ok'],
    ['a wrong password', false, null, 'wrong'],
    ['an expired session', true, 401, 'expired'],
    ['a server failure', true, 503, 'unavailable'],
  ] as const)('%s gives %s', async (_label, right, fault, result) => {
    await signInTo(sim, acme)
    if (fault) await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/auth/confirm-password', status: fault, count: 1 })
    expect(await confirmPassword(right ? acme.users[0].password : 'nope')).toBe(result)
  })

  it.each([
    ['Ada Lovelace King', 'a@x', 'AL'],
    ['  grace  ', 'g@x', 'G'],
    ['', 'carl@acme.test', 'C'],
    [null, null, ''],
  ])('initials of %j / %j are %j', (name, email, initials) => expect(initialsOf(name, email)).toBe(initials))
})

describe('social verification', () => {
  it('opens the https address in the system browser inside the desktop window', async () => {
    await signInTo(sim, acme, userOf(acme, 'grace@acme.test'))
    expect(await verifyWithProvider('google')).toBe(true)
    const [opened] = suite.host.callsOf('plugin:shell|open')
    expect(httpsAddress(opened.path)).toMatch(/\/auth\/social\/google\/callback/)
  })

  it('refuses an unknown provider without asking the server, and a non-https answer', async () => {
    await signInTo(sim, acme, userOf(acme, 'grace@acme.test'))
    expect(await verifyWithProvider('../user' as never)).toBe(false)
    expect(await requestsTo(sim, '/api/auth/social/../user/redirect')).toEqual([])
    await sim.control('POST', '/control/faults', {
      path: '/api/auth/social/x/redirect',
      status: 200,
      body: { redirect_url: 'vask://connect?token=1' },
    })
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    expect(await verifyWithProvider('x')).toBe(false)
    expect(suite.host.callsOf('plugin:shell|open')).toEqual([])
  })
})
