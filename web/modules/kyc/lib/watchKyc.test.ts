import { beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import type { SimWorkspace } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { initEchoRuntime, realtimeState, loadRealtimeLibrary } = await import('@core/realtime/echo')
await loadRealtimeLibrary()
const { api } = await import('@core/http/api')
const { runSessionEndHooks } = await import('@core/session/lifecycle')
const { signInTo } = await import('@core/testing/session')
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { isPartyOfContact, watchKycCheck, watchKycOwner } = await import('./watchKyc')

// Plain ws: with TLS the client always dials port 443.
const { sim, acme } = await simulatorSuite({ simulator: { wsScheme: 'http' } })

const reverbOf = (ws: SimWorkspace) => (ws as unknown as { reverb: Record<string, unknown> }).reverb
const joined = async () => ((await sim.control('GET', `/control/sockets/${window.Echo!.socketId()}`)) as { channels: string[] }).channels
const step = (id: string, name: 'submitted' | 'verified' | 'failed') =>
  sim.control('POST', `/control/workspaces/acme/identity-checks/${id}/${name}`) as Promise<{ delivered: number }>
const newCheck = async (party = 'supplier:1') =>
  (
    (await api.post('/kyc/checks', { party_ref: party, party_display: 'Sam', supplied_info: {}, policy_id: 'standard' })).data as {
      check_id: string
    }
  ).check_id

describe('identity-check watchers', () => {
  beforeEach(async () => {
    runSessionEndHooks()
    await signInTo(
      sim,
      acme,
      acme.users.find((u) => u.email === 'grace@acme.test'),
    )
    initEchoRuntime(reverbOf(acme))
    await vi.waitFor(() => expect(realtimeState.value).toBe('connected'), { timeout: 5000 })
  })

  it('a watched check reports its submission and its first completion, then leaves; a second completion is not handled', async () => {
    const id = await newCheck()
    const completed = vi.fn()
    const submitted = vi.fn()
    watchKycCheck(id, completed, submitted)
    await vi.waitFor(async () => expect(await joined()).toContain(`private-kyc.check.${id}`))

    await step(id, 'submitted')
    await vi.waitFor(() => expect(submitted).toHaveBeenCalledWith({ check_id: id, party_ref: 'supplier:1', status: 'processing' }))
    await step(id, 'verified')
    await vi.waitFor(() => expect(completed).toHaveBeenCalledTimes(1))
    expect(completed).toHaveBeenCalledWith({ check_id: id, party_ref: 'supplier:1', status: 'verified' })
    await vi.waitFor(async () => expect(await joined()).not.toContain(`private-kyc.check.${id}`))

    // the provider calls back once more: nobody is there to hear it
    expect((await step(id, 'failed')).delivered).toBe(0)
    expect(completed).toHaveBeenCalledTimes(1)
  })

  it('the release leaves the check before it completes', async () => {
    const id = await newCheck()
    const completed = vi.fn()
    const release = watchKycCheck(id, completed)
    await vi.waitFor(async () => expect(await joined()).toContain(`private-kyc.check.${id}`))
    release()
    await vi.waitFor(async () => expect(await joined()).not.toContain(`private-kyc.check.${id}`))
    await step(id, 'verified')
    expect(completed).not.toHaveBeenCalled()
  })

  it('the owner channel of a tenant id with dots is joined with underscores and hears every completion until released', async () => {
    const heard = vi.fn()
    const release = watchKycOwner('tenant', 'acme.test', heard)
    await vi.waitFor(async () => expect(await joined()).toContain('private-kyc.owner.tenant.acme_test'))
    const [first, second] = [await newCheck('contact:2'), await newCheck('contact:3')]
    await step(first, 'verified')
    await step(second, 'failed')
    await vi.waitFor(() =>
      expect(heard.mock.calls.map(([e]) => [e.party_ref, e.status])).toEqual([
        ['contact:2', 'verified'],
        ['contact:3', 'failed'],
      ]),
    )
    release()
    await vi.waitFor(async () => expect(await joined()).not.toContain('private-kyc.owner.tenant.acme_test'))
  })

  it.each([
    ['no check id', () => watchKycCheck('', vi.fn())],
    ['no owner id', () => watchKycOwner('tenant', null, vi.fn())],
  ])('does nothing with %s', async (_what, watch) => {
    const before = await joined()
    const release = watch()
    expect(() => release()).not.toThrow()
    expect(await joined()).toEqual(before)
  })
})

describe('without a realtime client', () => {
  it('both watchers do nothing and hand back a no-op', () => {
    window.Echo?.disconnect()
    delete window.Echo
    for (const release of [watchKycCheck('kyc-1', vi.fn()), watchKycOwner('tenant', 'acme.test', vi.fn())])
      expect(release()).toBeUndefined()
  })
})

describe('the party of a contact', () => {
  it.each([
    ['contact:5', true],
    ['contact:5:key:0', true],
    ['contact:55', false],
    ['contact:50:key:1', false],
    ['supplier:5', false],
    [undefined, false],
  ])('%s belongs to contact 5: %s', (party, belongs) => {
    expect(isPartyOfContact(party, '5')).toBe(belongs)
  })
})
