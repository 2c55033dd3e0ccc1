import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { AxiosError } from 'axios'
import { FakeHost } from '../testing/fakeHost'
import { requestsTo } from '../testing/simulator'

vi.mock('../page', () => ({ reloadPage: vi.fn() }))

new FakeHost().install()
const { api } = await import('./api')
const { globalClient, REFRESH_PATH } = await import('./globalClient')
const { useDesktopStore } = await import('../stores/desktop')
const { useTenantStore } = await import('../stores/tenant')
const { signInTo } = await import('../testing/session')
const { simulatorSuite } = await import('../testing/simulatorSuite')

const suite = await simulatorSuite()
const { sim, acme } = suite

beforeEach(async () => {
  // The server kills a token once it has been refreshed.
  await sim.control('PUT', '/control/settings', { rotateTokens: true })
})

const fault = (rule: Record<string, unknown>) => sim.control('POST', '/control/faults', rule)
const expired = (method: string, path: string) => fault({ method, path, status: 401, body: { message: 'Unauthenticated.' }, count: 1 })
const refreshes = async () => (await requestsTo(sim, REFRESH_PATH)).map((r) => r.status)

describe('a refused token', () => {
  it('is refreshed once for three requests refused together, and all three are answered', async () => {
    const first = await signInTo(sim, acme)
    await expired('GET', '/api/user')
    await expired('GET', '/api/tenant')
    await expired('POST', '/api/init')
    const answers = await Promise.all([globalClient.get('/api/user'), globalClient.get('/api/tenant'), globalClient.post('/api/init')])
    expect(answers.map((a) => a.status)).toEqual([200, 200, 200])
    expect(await refreshes()).toEqual([200])

    const desktop = useDesktopStore()
    const tenant = useTenantStore()
    const token = desktop.activeWorkspace?.token
    expect(token).not.toBe(first)
    expect([tenant.token, suite.host.keyring.get(acme.domain)]).toEqual([token, token])
    expect(desktop.isConnected).toBe(true)
    expect(tenant.isAuthorised).toBe(true)
    // Both clients carry the new token from now on.
    await api.get('/user/preferences')
    expect((await requestsTo(sim, '/api/user/preferences')).map((r) => r.status)).toEqual([200])
  })

  it('that was already replaced is sent again with the new token, without a second refresh', async () => {
    await signInTo(sim, acme)
    await sim.control('DELETE', '/control/requests')
    await expired('GET', '/api/user')
    // Held on arrival, so it is judged after the refresh has killed its token.
    await fault({ method: 'GET', path: '/api/tenant', delayMs: 400, count: 1 })
    const late = globalClient.get('/api/tenant')
    await new Promise((resolve) => setTimeout(resolve, 50))
    const early = globalClient.get('/api/user')
    expect((await Promise.all([early, late])).map((a) => a.status)).toEqual([200, 200])
    expect(await refreshes()).toEqual([200])
    expect((await requestsTo(sim, '/api/tenant')).map((r) => r.status)).toEqual([401, 200])
  })

  it('is retried once only: a second refusal reaches the caller', async () => {
    await signInTo(sim, acme)
    await fault({ method: 'GET', path: '/api/user', status: 401, count: 2 })
    const error = (await globalClient.get('/api/user').catch((e) => e)) as AxiosError
    expect(error.response?.status).toBe(401)
    expect(await refreshes()).toEqual([200])
    expect(useDesktopStore().isConnected).toBe(true)
  })

  it('ends the session when the refresh fails, and the caller sees the first refusal', async () => {
    await signInTo(sim, acme)
    await expired('GET', '/api/user')
    await fault({ method: 'POST', path: REFRESH_PATH, status: 401, count: 1 })
    const error = (await globalClient.get('/api/user').catch((e) => e)) as AxiosError
    expect(error.response).toMatchObject({ status: 401, data: { message: 'Unauthenticated.' } })
    expect(error.config?.url).toBe('/api/user')
    expect(await refreshes()).toEqual([401])
    expect(useDesktopStore().isConnected).toBe(false)
    expect(useTenantStore().isAuthorised).toBe(false)
    // Nothing more goes to the workspace on behalf of the dead session.
    await globalClient.get('/api/user').catch(() => null)
    expect(await refreshes()).toEqual([401])
  })

  it('on api is not refreshed: it ends the sign-in', async () => {
    await signInTo(sim, acme)
    await expired('GET', '/api/tabs')
    await api.get('/tabs').catch(() => null)
    expect(await refreshes()).toEqual([])
    expect(useTenantStore().isAuthorised).toBe(false)
  })
})
