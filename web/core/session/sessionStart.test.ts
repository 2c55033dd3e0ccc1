import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, type Router } from 'vue-router'
import { FakeHost } from '../testing/fakeHost'
import { freshToken, requestsTo } from '../testing/simulator'

vi.mock('../page', () => ({ reloadPage: vi.fn() }))

new FakeHost().install()
const { useSessionStart } = await import('./sessionStart')
const { createAppRouter } = await import('../router')
const { useDesktopStore } = await import('../stores/desktop')
const { useTenantStore } = await import('../stores/tenant')
const { SECTOR_META_KEY } = await import('../branding/sectorCache')
const { reloadPage } = await import('../page')
const { simulatorSuite } = await import('../testing/simulatorSuite')

// Plain ws: with TLS the realtime client always dials port 443.
const suite = await simulatorSuite({ simulator: { wsScheme: 'http' }, clearStorage: true })
const { sim, acme } = suite
let router: Router

beforeEach(() => {
  delete window.__sector__
  router = createAppRouter(createMemoryHistory())
  vi.mocked(reloadPage).mockClear()
})

async function connectedSession() {
  const desktop = useDesktopStore()
  await desktop.addWorkspace({ domain: acme.domain, token: await freshToken(sim, acme), name: acme.name })
  await router.push('/')
  suite.host.calls.length = 0
  return useSessionStart(router)
}

describe('session start', () => {
  it('signs in with the workspace token, caches the branding for this workspace and shows the menu bar', async () => {
    const session = await connectedSession()
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    await session.start()
    const tenant = useTenantStore()
    expect(session.ready.value).toBe(true)
    expect(session.failure.value).toBeNull()
    expect(tenant.token).toBe(useDesktopStore().activeWorkspace!.token)
    expect(tenant.user).toMatchObject({ id: acme.users[0].id, name: acme.users[0].name })
    expect(tenant.tenant).toMatchObject({ name: acme.name, sector_meta: { id: 3 } })
    expect(useDesktopStore().sessionWorkspaceId).toBe(acme.domain)
    expect(JSON.parse(localStorage.getItem(SECTOR_META_KEY)!)).toEqual({
      workspace: acme.domain,
      meta: { id: 3, name: 'Trades' },
    })
    expect(window.__sector__).toEqual({ id: 3, name: 'Trades' })
    expect(suite.host.callsOf('set_menu_visible')).toEqual([{ visible: true }])
    for (const path of ['/api/user', '/api/tenant', '/api/init']) {
      expect((await requestsTo(sim, path)).map((r) => [r.status, r.bearer])).toEqual([[200, true]])
    }
  })

  it('replaces branding cached for another workspace', async () => {
    localStorage.setItem(SECTOR_META_KEY, JSON.stringify({ workspace: 'other.test', meta: { portal: 'network', id: 9 } }))
    window.__sector__ = { portal: 'network', id: 9 }
    const session = await connectedSession()
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    await session.start()
    expect(window.__sector__).toEqual({ id: 3, name: 'Trades' })
    expect(JSON.parse(localStorage.getItem(SECTOR_META_KEY)!).meta).not.toHaveProperty('portal')
  })

  it('still signs in without realtime settings when POST /api/init fails', async () => {
    const session = await connectedSession()
    await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/init', status: 500 })
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    await session.start()
    expect(session.ready.value).toBe(true)
    expect(warn).toHaveBeenCalledWith('No reverb config from /api/init — WebSockets disabled')
  })

  it('shows the retry state when the user cannot be loaded, and retries', async () => {
    const session = await connectedSession()
    await sim.control('POST', '/control/faults', {
      method: 'GET',
      path: '/api/user',
      status: 503,
      body: { message: 'Down for maintenance' },
      count: 1,
    })
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    await session.start()
    expect(session.ready.value).toBe(false)
    expect(error).toHaveBeenCalledWith('Failed to init tenant workspace:', '503: Down for maintenance')
    expect(suite.host.callsOf('set_menu_visible')).toEqual([])
    await session.start()
    expect(session.failure.value).toBeNull()
    expect(session.ready.value).toBe(true)
  })

  it('fails without a token in the active workspace', async () => {
    const session = useSessionStart(router)
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    await session.start()
    expect(error).toHaveBeenCalledWith(
      'Failed to init tenant workspace:',
      'No token in active workspace (id=undefined, domain=undefined) → (no baseURL)',
    )
  })

  it('ends the session on the connect screen, token deleted, when the sign-in is dropped', async () => {
    const session = await connectedSession()
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    await session.start()
    suite.host.calls.length = 0
    useTenantStore().logout()
    await vi.waitFor(
      () => {
        expect(reloadPage).toHaveBeenCalledTimes(1)
        expect(router.currentRoute.value.name).toBe('connect')
      },
      { timeout: 10_000 },
    )
    expect(session.ready.value).toBe(false)
    expect(suite.host.keyring.has(acme.domain)).toBe(false)
    expect(suite.host.callsOf('set_menu_visible')).toEqual([{ visible: false }])
    expect((await requestsTo(sim, '/api/logout')).map((r) => r.bearer)).toEqual([true])
  })
})
