import { describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mountView, until } = await import('@core/testing/mountView')
const { runSessionEndHooks } = await import('@core/session/lifecycle')
const ConnectSiteAgentDialog = (await import('./ConnectSiteAgentDialog.vue')).default

const suite = await simulatorSuite({ signIn: true })
const { sim } = suite

const SITES = [
  { id: 'site-1', name: 'Shop' },
  { id: 'site-2', name: 'Blog' },
]

async function open(props: Record<string, unknown>) {
  const view = await mountView(ConnectSiteAgentDialog, { modelValue: true, ...props }, { pinia: suite.pinia! })
  await until(() => view.find('site-agent-dialog'), 'the dialog')
  return view
}

const generateButton = (view: Awaited<ReturnType<typeof open>>) => view.find('site-agent-generate') as HTMLButtonElement

describe('the site dialog', () => {
  it.each([
    ['exactly one site', { sites: [SITES[0]] }, false, false],
    ['two sites and no site given', { sites: SITES }, true, true],
    ['a site given among two', { sites: SITES, siteId: 'site-2' }, false, false],
  ])('with %s: picker shown %s, Generate disabled %s', async (_case, props, picker, disabled) => {
    const view = await open(props)
    expect(Boolean(view.find('site-picker'))).toBe(picker)
    expect(generateButton(view).disabled).toBe(disabled)
    view.unmount()
  })

  it('mints site credentials for the preselected site and shows the panel with the site key', async () => {
    const view = await open({ sites: SITES, siteId: 'site-2' })
    generateButton(view).click()
    await until(() => view.find('connect-agent-panel') && view.find('site-agent-done'), 'the credentials')
    const [setup] = await requestsTo(sim, '/api/mcp/quick-setup')
    expect(setup.body).toEqual({ client: 'generic', site_id: 'site-2' })
    // Claude is chosen at opening: its configuration names the site's server key.
    const manual = view.find('panel-manual')!.textContent ?? ''
    expect(manual).toContain('"vask-website"')
    expect(manual).toContain('mcp-remote@0.15.1')
    view.unmount()
  })

  it('shows the server’s error, and forgets the credentials when the session ends', async () => {
    await sim.control('POST', '/control/faults', {
      method: 'POST',
      path: '/api/mcp/quick-setup',
      status: 422,
      body: { data: { error: 'Sites are read-only today.' } },
      count: 1,
    })
    const view = await open({ sites: [SITES[0]] })
    generateButton(view).click()
    await until(() => view.text('site-agent-error') === 'Sites are read-only today.', 'the error')
    generateButton(view).click()
    await until(() => view.find('site-agent-done'), 'the credentials')
    runSessionEndHooks()
    await nextTick()
    expect(view.find('site-agent-done')).toBeNull()
    expect(view.find('site-agent-generate')).not.toBeNull()
    view.unmount()
  })
})
