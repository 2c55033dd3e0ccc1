import { beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../testing/fakeHost'
import { freshToken, requestsTo, type SimWorkspace } from '../testing/simulator'

vi.mock('../page', () => ({ reloadPage: vi.fn() }))

// The bridge must be in place before the page modules load, as in the shell.
// Route changes load their views lazily, which takes a while on a busy run.
const NAVIGATION = { timeout: 10_000 }

new FakeHost().install()
const { useDesktopStore, WINDOW_SIZES } = await import('./desktop')
const { useTenantStore } = await import('./tenant')
const { globalClient } = await import('../http/globalClient')
const { reloadPage } = await import('../page')
const { simulatorSuite } = await import('../testing/simulatorSuite')

const suite = await simulatorSuite({ clearStorage: true })
const { sim, acme, globex } = suite

const record = (ws: SimWorkspace, extra: Record<string, unknown> = {}) => ({
  id: ws.domain,
  domain: ws.domain,
  name: ws.name,
  protocol: 'https',
  addedAt: 1,
  ...extra,
})

function windowCalls() {
  return suite.host.calls.filter((c) => c.cmd.startsWith('plugin:window|'))
}

const resized = (state: keyof typeof WINDOW_SIZES) => [
  { cmd: 'plugin:window|set_min_size', args: WINDOW_SIZES[state].min },
  { cmd: 'plugin:window|set_size', args: WINDOW_SIZES[state].size },
  { cmd: 'plugin:window|center', args: {} },
]

beforeEach(() => {
  vi.mocked(reloadPage).mockClear()
})

describe('boot', () => {
  it('with no store file ends disconnected with the system info', async () => {
    const desktop = useDesktopStore()
    expect(desktop.isBooting).toBe(true)
    await desktop.boot()
    expect(desktop.isBooting).toBe(false)
    expect(desktop.isConnected).toBe(false)
    expect(desktop.workspaces).toEqual([])
    expect(desktop.systemInfo).toMatchObject({ os: 'linux', version: '0.5.65' })
    expect(windowCalls()).toEqual([])
  })

  it('moves an older tokens map into the credential storage and signs in with it', async () => {
    const ada = { token: await freshToken(sim, acme) }
    const gunnar = { token: await freshToken(sim, globex) }
    suite.host.savedFiles.set('workspaces.json', {
      workspaces: [record(acme), record(globex)],
      tokens: { [acme.domain]: ada.token, [globex.domain]: gunnar.token },
      lastActiveWorkspace: acme.domain,
    })
    const desktop = useDesktopStore()
    await desktop.boot()

    const saved = suite.host.savedFiles.get('workspaces.json')!
    expect(saved).not.toHaveProperty('tokens')
    expect(JSON.stringify(saved)).not.toContain(ada.token)
    expect(suite.host.keyring.get(acme.domain)).toBe(ada.token)
    expect(suite.host.keyring.get(globex.domain)).toBe(gunnar.token)
    expect(desktop.activeWorkspace).toMatchObject({ id: acme.domain, token: ada.token })
    expect(windowCalls()).toEqual(resized('large'))
    expect(globalClient.defaults.baseURL).toBe(acme.origin)
    // The other workspace connects from the credential storage alone.
    await desktop.connectWorkspace(globex.domain)
    expect(desktop.activeWorkspace?.token).toBe(gunnar.token)
  })

  it('keeps in the file only the tokens the credential storage refused', async () => {
    const host = new FakeHost({
      credential_set: ({ account, secret }, h) => {
        if (account === globex.domain) throw 'credential_set: keyring locked'
        h.keyring.set(String(account), String(secret))
        return null
      },
    }).install()
    host.savedFiles.set('workspaces.json', {
      workspaces: [record(acme), record(globex)],
      tokens: { [acme.domain]: 'a-token', [globex.domain]: 'g-token' },
    })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await useDesktopStore().boot()
    expect(host.savedFiles.get('workspaces.json')!.tokens).toEqual({ [globex.domain]: 'g-token' })
    expect(host.keyring.get(acme.domain)).toBe('a-token')
  })

  it('disconnects to the compact window when the saved token is dead, keeping workspace and token', async () => {
    suite.host.savedFiles.set('workspaces.json', { workspaces: [record(acme)], lastActiveWorkspace: acme.domain })
    suite.host.keyring.set(acme.domain, 'revoked-token')
    const desktop = useDesktopStore()
    await desktop.boot()
    expect(desktop.isConnected).toBe(false)
    expect(desktop.workspaces.map((w) => w.id)).toEqual([acme.domain])
    expect(suite.host.keyring.get(acme.domain)).toBe('revoked-token')
    const calls = windowCalls()
    expect(calls.slice(-3)).toEqual(resized('compact'))
    expect(calls).not.toContainEqual(resized('large')[1])
    expect((await requestsTo(sim, '/api/auth/desktop-refresh')).map((r) => r.status)).toEqual([401])
  })

  it('reports a last workspace without a token and still lists it', async () => {
    suite.host.savedFiles.set('workspaces.json', { workspaces: [record(acme)], lastActiveWorkspace: acme.domain })
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const desktop = useDesktopStore()
    await desktop.boot()
    expect(desktop.isConnected).toBe(false)
    expect(desktop.isBooting).toBe(false)
    expect(desktop.workspaces).toHaveLength(1)
    expect(error).toHaveBeenCalledWith('Desktop boot error:', 'No auth token found — please reconnect')
  })

  it('does not reconnect a last workspace other than the one the build is locked to', async () => {
    const realFetch = globalThis.fetch
    vi.stubGlobal('fetch', (input: RequestInfo | URL, init?: RequestInit) =>
      String(input) === '/tenant-config.json'
        ? Promise.resolve(new Response(JSON.stringify({ name: 'Other', domain: 'other.test' })))
        : realFetch(input, init),
    )
    suite.host.savedFiles.set('workspaces.json', { workspaces: [record(acme)], lastActiveWorkspace: acme.domain })
    suite.host.keyring.set(acme.domain, 'any-token')
    const desktop = useDesktopStore()
    await desktop.boot()
    vi.unstubAllGlobals()
    expect(desktop.isConnected).toBe(false)
    expect(suite.host.commandNames()).not.toContain('credential_get')
  })
})

describe('workspace list', () => {
  it('adds a workspace with its token in the credential storage only', async () => {
    const desktop = useDesktopStore()
    const ada = { token: await freshToken(sim, acme) }
    await desktop.addWorkspace({ domain: acme.domain.toUpperCase(), token: ada.token, name: null })
    expect(desktop.workspaces).toEqual([
      { id: acme.domain, domain: acme.domain, name: acme.domain, protocol: 'https', addedAt: expect.any(Number) },
    ])
    const saved = suite.host.savedFiles.get('workspaces.json')!
    expect(saved.workspaces).toEqual(desktop.workspaces)
    expect(saved.lastActiveWorkspace).toBe(acme.domain)
    expect(JSON.stringify(saved)).not.toContain(ada.token)
    expect(JSON.stringify(localStorage)).not.toContain(ada.token)
    expect(suite.host.keyring.get(acme.domain)).toBe(ada.token)
    expect(desktop.activeWorkspace?.token).toBe(ada.token)
    expect(windowCalls()).toEqual(resized('large'))
  })

  it('replaces a saved workspace in place with a new time, protocol and token', async () => {
    suite.host.savedFiles.set('workspaces.json', {
      workspaces: [record(acme, { protocol: 'http', name: 'Old' }), record(globex)],
    })
    suite.host.keyring.set(acme.domain, 'old-token')
    const desktop = useDesktopStore()
    await desktop.boot()
    await desktop.addWorkspace({ domain: acme.domain, token: 'new-token', name: 'Acme Test' })
    expect(desktop.workspaces.map((w) => w.id)).toEqual([acme.domain, globex.domain])
    expect(desktop.workspaces[0]).toMatchObject({ name: 'Acme Test', protocol: 'https' })
    expect(desktop.workspaces[0].addedAt).toBeGreaterThan(1)
    expect(suite.host.keyring.get(acme.domain)).toBe('new-token')
  })

  it('refuses to add an address that is no plain host', async () => {
    await expect(useDesktopStore().addWorkspace({ domain: 'evil.test/x@acme', token: 't' })).rejects.toThrow('Not a workspace address')
    expect(suite.host.calls).toEqual([])
  })

  it('fails to connect an unknown workspace or one without a token', async () => {
    suite.host.savedFiles.set('workspaces.json', { workspaces: [record(acme)] })
    const desktop = useDesktopStore()
    await desktop.boot()
    await expect(desktop.connectWorkspace('nowhere.test')).rejects.toThrow('Workspace not found: nowhere.test')
    await expect(desktop.connectWorkspace(acme.domain)).rejects.toThrow('No auth token found — please reconnect')
  })

  it('removes a workspace and its token, disconnecting it when active', async () => {
    const desktop = useDesktopStore()
    await desktop.addWorkspace({ domain: acme.domain, token: 'a-token', name: 'Acme' })
    await desktop.addWorkspace({ domain: globex.domain, token: 'g-token', name: 'Globex' })
    await desktop.removeWorkspace(globex.domain)
    await vi.waitFor(() => expect(desktop.isConnected).toBe(false), NAVIGATION)
    expect(desktop.workspaces.map((w) => w.id)).toEqual([acme.domain])
    expect(suite.host.savedFiles.get('workspaces.json')!.workspaces).toEqual(desktop.workspaces)
    expect(suite.host.keyring.has(globex.domain)).toBe(false)
    expect(suite.host.keyring.has(acme.domain)).toBe(true)
  })

  it('hands a failure to remove a workspace to the caller', async () => {
    const desktop = useDesktopStore()
    await desktop.addWorkspace({ domain: acme.domain, token: 't', name: 'Acme' })
    suite.host.failing.set('credential_delete', 'credential_delete: no secret service')
    await expect(desktop.removeWorkspace(acme.domain)).rejects.toBe('credential_delete: no secret service')
  })
})

describe('connection', () => {
  async function connected() {
    const desktop = useDesktopStore()
    await desktop.addWorkspace({ domain: acme.domain, token: await freshToken(sim, acme), name: acme.name })
    return desktop
  }

  it('validates against the workspace: 2xx is good, an error status is not', async () => {
    const desktop = await connected()
    expect(await desktop.validateConnection()).toBe(true)
    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/user', status: 500, count: 1 })
    expect(await desktop.validateConnection()).toBe(false)
  })

  it('validates after one refresh of an expired token, and the new token replaces the old everywhere', async () => {
    const desktop = await connected()
    const first = desktop.activeWorkspace!.token
    const tenant = useTenantStore()
    tenant.setToken(first)
    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/user', status: 401, count: 1 })
    expect(await desktop.validateConnection()).toBe(true)
    const fresh = desktop.activeWorkspace!.token
    expect(fresh).not.toBe(first)
    expect(suite.host.keyring.get(acme.domain)).toBe(fresh)
    expect(tenant.token).toBe(fresh)
    const users = await requestsTo(sim, '/api/user')
    expect(users.map((r) => r.status)).toEqual([401, 200])
  })

  it('refreshes once for requests that fail together while tokens rotate', async () => {
    const desktop = await connected()
    await sim.control('PUT', '/control/settings', { rotateTokens: true })
    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/user', status: 401, count: 3 })
    const answers = await Promise.all([1, 2, 3].map(() => globalClient.get('/api/user')))
    expect(answers.map((a) => a.status)).toEqual([200, 200, 200])
    expect(await requestsTo(sim, '/api/auth/desktop-refresh')).toHaveLength(1)
    expect(desktop.isConnected).toBe(true)
  })

  it('gives up after 8 s of silence', async () => {
    const desktop = await connected()
    await sim.control('PUT', '/control/network', { mode: 'slow', delayMs: 9500 })
    const started = Date.now()
    expect(await desktop.validateConnection()).toBe(false)
    expect(Date.now() - started).toBeGreaterThanOrEqual(7900)
    expect(Date.now() - started).toBeLessThan(9500)
  }, 15000)

  it('sends the bearer token to the active workspace only', async () => {
    await connected()
    await globalClient.get('/api/user')
    await globalClient.get(`${globex.origin}/api/tenant`)
    const [toAcme] = await requestsTo(sim, '/api/user')
    const [toGlobex] = await requestsTo(sim, '/api/tenant')
    expect(toAcme).toMatchObject({ workspace: acme.slug, bearer: true })
    expect(toGlobex).toMatchObject({ workspace: globex.slug, bearer: false })
  })

  it('starts a fresh page to switch away from a workspace whose session has run', async () => {
    const desktop = await connected()
    await desktop.addWorkspace({ domain: globex.domain, token: 'g-token', name: 'Globex' })
    await desktop.connectWorkspace(acme.domain)
    desktop.beginSession(acme.domain)
    await desktop.connectWorkspace(globex.domain)
    expect(reloadPage).toHaveBeenCalledTimes(1)
    expect(desktop.activeWorkspace?.id).toBe(acme.domain)
    expect(globalClient.defaults.baseURL).toBe(acme.origin)
    expect(suite.host.savedFiles.get('workspaces.json')!.lastActiveWorkspace).toBe(globex.domain)
  })

  it('signs out on the server, forgets the token and the branding, and reloads', async () => {
    const desktop = await connected()
    localStorage.setItem('vask_sector_meta', JSON.stringify({ workspace: acme.domain, meta: { portal: 'tenant' } }))
    localStorage.setItem('wvo-layout-tenant', '{}')
    window.__sector__ = { portal: 'tenant' }
    await desktop.signOut()
    const [logout] = await requestsTo(sim, '/api/logout')
    expect(logout).toMatchObject({ bearer: true, status: 200 })
    expect(suite.host.keyring.has(acme.domain)).toBe(false)
    expect(suite.host.savedFiles.get('workspaces.json')).not.toHaveProperty('lastActiveWorkspace')
    expect(localStorage.getItem('vask_sector_meta')).toBeNull()
    expect(localStorage.getItem('wvo-layout-tenant')).toBeNull()
    expect(window.__sector__).toBeUndefined()
    expect(desktop.isConnected).toBe(false)
    expect(reloadPage).toHaveBeenCalledTimes(1)
  })

  it('forgets the token of a session whose refresh was refused, which disconnected before the sign-out', async () => {
    const desktop = await connected()
    desktop.beginSession(acme.domain)
    await desktop.disconnect()
    await desktop.signOut()
    expect(suite.host.keyring.has(acme.domain)).toBe(false)
    expect(suite.host.savedFiles.get('workspaces.json')).not.toHaveProperty('lastActiveWorkspace')
    expect(reloadPage).toHaveBeenCalledTimes(1)
  })

  it('signs out without an active workspace by clearing the branding and reloading', async () => {
    localStorage.setItem('vask_sector_meta', '{}')
    await useDesktopStore().signOut()
    expect(localStorage.getItem('vask_sector_meta')).toBeNull()
    expect(reloadPage).toHaveBeenCalledTimes(1)
    expect(await requestsTo(sim, '/api/logout')).toEqual([])
  })

  it('keeps only the language in local storage', async () => {
    const desktop = await connected()
    desktop.$patch({ language: 'de-DE' })
    expect(JSON.parse(localStorage.getItem('desktop')!)).toEqual({ language: 'de-DE' })
  })
})
