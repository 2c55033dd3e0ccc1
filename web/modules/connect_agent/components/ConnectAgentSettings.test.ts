import { describe, expect, it } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mountView, until } = await import('@core/testing/mountView')
const ConnectAgentSettings = (await import('./ConnectAgentSettings.vue')).default

const suite = await simulatorSuite({ signIn: true })
const { sim } = suite

describe('the connection section’s modes', () => {
  it.each([
    ['in the settings', {}, { heading: true, browse: true, mode: 'agent' }],
    ['embedded', { embedded: true }, { heading: false, browse: true, mode: 'agent' }],
    ['in build mode', { embedded: true, buildMode: true }, { heading: false, browse: false, mode: 'build' }],
  ])('%s', async (_case, props, expected) => {
    const view = await mountView(ConnectAgentSettings, props, { pinia: suite.pinia! })
    await until(() => view.find('connect-agent-settings'), 'the section')
    expect(view.root.querySelector('h2') !== null).toBe(expected.heading)
    expect(view.find('connect-browse-tools') !== null).toBe(expected.browse)
    view.find('connect-generate')!.click()
    await until(() => view.find('client-tile-generic'), 'the credentials')
    const [setup] = await requestsTo(sim, '/api/mcp/quick-setup')
    expect(setup.body).toEqual({ client: 'generic', mode: expected.mode })
    // Codex is offered by the client panel only.
    expect(view.find('client-tile-codex')).toBeNull()
    view.unmount()
  })

  it('leaves the section without credentials when the quick setup fails', async () => {
    await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/mcp/quick-setup', status: 500, count: 1 })
    const view = await mountView(ConnectAgentSettings, {}, { pinia: suite.pinia! })
    await until(() => view.find('connect-agent-settings'), 'the section')
    view.find('connect-generate')!.click()
    await expect.poll(async () => (await requestsTo(sim, '/api/mcp/quick-setup')).length).toBe(1)
    await until(() => !(view.find('connect-generate') as HTMLButtonElement).classList.contains('v-btn--loading'), 'the button to settle')
    expect(view.find('connect-no-creds')).not.toBeNull()
    view.unmount()
  })
})
