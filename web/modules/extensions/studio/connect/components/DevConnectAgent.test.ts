// The connection view in the developer context against the simulator: the
// developer base and body, the credentials gone on leaving and at the
// developer's sign-out, and the prompt when no workspace is active.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mountView, until } = await import('@core/testing/mountView')
const { bindWorkspace } = await import('@core/http/globalClient')
const { setDeveloperBearer } = await import('../../stores/developerBearer')
const { useDeveloperAuthStore } = await import('../../stores/developerAuth')
const { useExtensionStudioStore } = await import('../../stores/extensionStudio')
const { useStudioConnectLang } = await import('../lang')
const { default: DevConnectAgent } = await import('./DevConnectAgent.vue')

const suite = await simulatorSuite({ clearStorage: true })
const { sim, acme } = suite
let view: Awaited<ReturnType<typeof mountView>> | null = null

beforeEach(async () => {
  bindWorkspace(acme.slug, acme.origin, '')
  setDeveloperBearer(null)
  vi.spyOn(console, 'error').mockImplementation(() => {})
  await useDeveloperAuthStore(suite.pinia).login(acme.users[0].email, acme.users[0].password)
  useExtensionStudioStore(suite.pinia).setContext('developer')
  await useStudioConnectLang()
})
afterEach(() => {
  view?.unmount()
  view = null
})

const mount = async () => {
  view = await mountView(DevConnectAgent, { context: 'developer' }, { pinia: suite.pinia })
  return view
}
const tokenText = () => document.querySelector('[data-testid="connect-token"] [data-testid="copy-text"]')?.textContent ?? ''

describe('the developer connection', () => {
  it('issues credentials under the developer base and forgets them on unmount', async () => {
    await sim.control('POST', '/control/studio-connect', { expires_in_days: 10 })
    const v = await mount()
    v.find('connect-generate')!.click()
    await until(() => tokenText().startsWith('vmcp_'), 'the token')
    const issued = await requestsTo(sim, '/api/developer/mcp/quick-setup')
    expect(issued.map((r) => r.body)).toEqual([{ client: 'claude' }])
    expect(v.find('connect-expiry')!.dataset.tone).toBe('warning')
    const token = tokenText()
    expect(JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage })).not.toContain(token)

    v.unmount()
    view = null
    const again = await mount()
    expect(again.find('connect-token')).toBeNull()
    expect(again.find('connect-generate')).not.toBeNull()
  })

  it('drops the credentials when the developer signs out, and then asks for a workspace', async () => {
    const v = await mount()
    v.find('connect-generate')!.click()
    await until(() => tokenText() !== '', 'the token')
    await useDeveloperAuthStore(suite.pinia).clear()
    await until(() => v.find('connect-no-tenant') !== null, 'the prompt for a workspace')
    // signed in again, the view offers new credentials instead of the old ones
    await useDeveloperAuthStore(suite.pinia).login(acme.users[0].email, acme.users[0].password)
    await until(() => v.find('connect-generate') !== null, 'the offer of new credentials')
    expect(v.find('connect-token')).toBeNull()
  })

  it('checks the developer base and shows the last contact', async () => {
    await sim.control('POST', '/control/studio-connect', { last_seen_seconds: 7200 })
    const v = await mount()
    v.find('connect-generate')!.click()
    await until(() => tokenText() !== '', 'the token')
    v.find('connect-check')!.click()
    await until(() => v.find('connect-result')?.dataset.tone === 'success', 'the check')
    expect(v.text('connect-last-seen')).toBe('Client last seen 2 h ago')
    expect(await requestsTo(sim, '/api/developer/mcp/last-seen')).toHaveLength(1)
  })
})
