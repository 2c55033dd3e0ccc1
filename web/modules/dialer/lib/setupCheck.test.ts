import { beforeEach, describe, expect, it } from 'vitest'
import { FakeHost } from '../../../core/testing/fakeHost'
import { requestsTo } from '../../../core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('../../../core/testing/simulatorSuite')
const { sim } = await simulatorSuite({ signIn: true })
const { isDialerSetUp, forgetDialerSetUp } = await import('./setupCheck')
const { useTenantStore } = await import('../../../core/stores/tenant')

const asked = async () => (await requestsTo(sim, '/api/ext_dialer/onboarding-status')).length

beforeEach(() => forgetDialerSetUp())

describe('the phone set-up check', () => {
  it('asks once for checks at the same time and never again once set up', async () => {
    expect(await Promise.all([isDialerSetUp(), isDialerSetUp()])).toEqual([true, true])
    expect(await isDialerSetUp()).toBe(true)
    expect(await asked()).toBe(1)
  })

  it('a workspace not set up is asked again, and a failure counts as not set up', async () => {
    await sim.control('PUT', '/control/workspaces/acme/dialer/state', { onboarded: false })
    expect(await isDialerSetUp()).toBe(false)
    await sim.control('POST', '/control/faults', { path: '/api/ext_dialer/onboarding-status', status: 500 })
    expect(await isDialerSetUp()).toBe(false)
    await sim.control('DELETE', '/control/faults')
    await sim.control('PUT', '/control/workspaces/acme/dialer/state', { onboarded: true })
    expect(await isDialerSetUp()).toBe(true)
    expect(await asked()).toBe(3)
  })

  it('an answer is never shared with another workspace', async () => {
    expect(await isDialerSetUp()).toBe(true)
    const tenant = useTenantStore()
    tenant.tenant = { ...tenant.tenant!, id: 'another' }
    await isDialerSetUp()
    expect(await asked()).toBe(2)
  })
})
