import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { AxiosError } from 'axios'
import { FakeHost } from '../testing/fakeHost'
import { requestsTo } from '../testing/simulator'

vi.mock('../page', () => ({ reloadPage: vi.fn() }))

new FakeHost().install()
const { api, getPreferences, updatePreferences, TOPUP_REQUIRED_EVENT } = await import('./api')
const { globalClient } = await import('./globalClient')
const { useTenantStore } = await import('../stores/tenant')
const { simulatorSuite } = await import('../testing/simulatorSuite')

const { sim, globex } = await simulatorSuite({ clearStorage: true, signIn: true })

beforeEach(async () => {
  await sim.control('DELETE', '/control/requests')
})

const fault = (rule: Record<string, unknown>) => sim.control('POST', '/control/faults', rule)
const failure = (request: Promise<unknown>) =>
  request.then(
    () => {
      throw new Error('expected a failure')
    },
    (e: AxiosError) => e,
  )

describe('requests', () => {
  it('go to the active workspace with JSON headers and the desktop mark', async () => {
    expect(await getPreferences()).toEqual({})
    const [logged] = await requestsTo(sim, '/api/user/preferences')
    expect(logged).toMatchObject({
      method: 'GET',
      bearer: true,
      status: 200,
      headers: { accept: 'application/json', 'x-vask-client': 'desktop' },
    })
  })

  it('send form data without the JSON content type', async () => {
    const form = new FormData()
    form.append('name', 'logo')
    // Browsers tag their form data; the test DOM's lacks the tag axios looks for.
    Object.defineProperty(form, Symbol.toStringTag, { value: 'FormData' })
    await failure(api.post('/uploads', form))
    const [logged] = await requestsTo(sim, '/api/uploads')
    expect(logged.headers['content-type']).toMatch(/^multipart\/form-data; boundary=/)
  })

  it.each([
    ['api', () => api.get(`${globex.origin}/api/version`)],
    ['the global client', () => globalClient.get(`${globex.origin}/api/version`)],
  ])('through %s carry no bearer to another origin', async (_client, call) => {
    expect(await failure(call())).toMatchObject({ response: { status: 401 } })
    const logged = (await requestsTo(sim, '/api/version')).filter((r) => r.workspace === globex.slug)
    expect(logged.map((r) => r.bearer)).toEqual([false])
  })

  it('save and read back preferences', async () => {
    expect(await updatePreferences({ theme: 'dark', layout_preset: 'focus' })).toEqual({ theme: 'dark', layout_preset: 'focus' })
    expect(await api.getPreferences()).toEqual({ theme: 'dark', layout_preset: 'focus' })
  })
})

describe('failures', () => {
  it('401 ends the sign-in, except where it means a wrong password', async () => {
    const tenant = useTenantStore()
    await fault({ path: '/api/auth/confirm-password', status: 401 })
    expect(await failure(api.post('/auth/confirm-password', { password: 'x' }))).toMatchObject({ response: { status: 401 } })
    expect(tenant.isAuthorised).toBe(true)

    await fault({ path: '/api/tabs', status: 401, body: { message: 'Unauthenticated.' } })
    expect(await failure(api.get('/tabs'))).toMatchObject({ response: { status: 401, data: { message: 'Unauthenticated.' } } })
    expect(tenant.isAuthorised).toBe(false)
    expect(tenant.tenant).toMatchObject({ id: 'acme.test' })
  })

  it.each([
    [{ message: 'This action is unauthorized.', code: 'PERMISSION_DENIED' }, 'PERMISSION_DENIED', 'This action is unauthorized.'],
    [{ message: 'Only owners may do that', code: 'OWNER_ONLY' }, 'OWNER_ONLY', 'Only owners may do that'],
    [{}, 'PERMISSION_DENIED', 'Permission denied'],
  ])('403 %j is marked as permission denied', async (body, code, message) => {
    await fault({ path: '/api/tabs', status: 403, body, count: 1 })
    const error = await failure(api.get('/tabs'))
    expect([error.isPermissionDenied, error.permissionCode, error.permissionMessage]).toEqual([true, code, message])
    expect(useTenantStore().isAuthorised).toBe(true)
  })

  it.each([[{ code: 'PORTAL_ROLE_MISMATCH' }], [{ error: { code: 'PORTAL_ROLE_MISMATCH' }, code: 'PERMISSION_DENIED' }]])(
    'a portal role mismatch %j ends the sign-in instead of reloading into it',
    async (body) => {
      localStorage.setItem('auth_token', 'stale')
      localStorage.setItem('user', '{}')
      await fault({ path: '/api/tabs', status: 403, body })
      await failure(api.get('/tabs'))
      expect(useTenantStore().isAuthorised).toBe(false)
      expect([localStorage.getItem('auth_token'), localStorage.getItem('user')]).toEqual([null, null])
    },
  )

  it.each([
    [
      { requires_topup: true, balance_usd_cents: 12, message: 'Top up to continue' },
      [{ balance_usd_cents: 12, message: 'Top up to continue' }],
    ],
    [{ requires_topup: true }, [{ balance_usd_cents: 0, message: null }]],
    [{ requires_topup: false }, []],
  ])('402 %j raises the top-up event %j', async (body, events) => {
    const seen: unknown[] = []
    const listener = (e: Event) => seen.push((e as CustomEvent).detail)
    window.addEventListener(TOPUP_REQUIRED_EVENT, listener)
    await fault({ path: '/api/agents/run', status: 402, body })
    await failure(api.post('/agents/run'))
    window.removeEventListener(TOPUP_REQUIRED_EVENT, listener)
    expect(seen).toEqual(events)
  })

  it.each([
    [500, { error: { code: 'SERVER', reason: 'out_of_credit' } }, true],
    [402, { error: 'insufficient_credits' }, true],
    [422, { error: 'out_of_credit' }, true],
    [400, { code: 'OUT_OF_CREDIT' }, true],
    [409, { error: { code: 'OUT_OF_CREDIT' } }, true],
    [500, { error: 'server_error', message: 'out_of_credit' }, false],
  ])('%i %j opens the top-up dialog: %s', async (status, body, opens) => {
    // An endpoint per case, or the flood guard would stop the later ones.
    const path = `/agents/run-${status}-${JSON.stringify(body).length}`
    await fault({ path: `/api${path}`, status, body })
    const error = await failure(api.post(path))
    expect(error.response?.status).toBe(status)
    expect(useTenantStore().showRechargeModal).toBe(opens)
  })
})
