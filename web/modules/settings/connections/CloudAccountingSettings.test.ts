// The cloud-accounting section against the simulator as its callers rely on
// it: each connection's provider label and organisation, the unfinished mark,
// the install request, and the failure text in its order of preference.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mergeExtensionMessages } = await import('@core/i18n')
const { mountView, until } = await import('@core/testing/mountView')
const english = (await import('../lang/en-US.json')).default
const CloudAccountingSettings = (await import('./CloudAccountingSettings.vue')).default

const suite = await simulatorSuite({ signIn: true })
const { sim } = suite
let view: { unmount(): void } | null = null
afterEach(() => {
  view?.unmount()
  view = null
})

async function mounted() {
  mergeExtensionMessages(english)
  view = await mountView(CloudAccountingSettings, {}, { pinia: suite.pinia! })
  await until(() => document.querySelectorAll('[data-testid="accounting-connection"]').length === 2, 'the connections')
}
const fault = (body: unknown) =>
  sim.control('POST', '/control/faults', { method: 'POST', path: '/api/accounting/integrations/install', status: 422, body, count: 1 })
const connectXero = () => document.querySelector<HTMLElement>('[data-provider="xero"] [data-testid="accounting-connect"]')!.click()

describe('CloudAccountingSettings', () => {
  it('lists each connection under its provider with its organisation, label and unfinished mark', async () => {
    await mounted()
    const row = (id: string) => document.querySelector<HTMLElement>(`[data-connection="${id}"]`)!
    expect(row('acc-1').closest('[data-provider]')!.getAttribute('data-provider')).toBe('xero')
    expect(row('acc-1').textContent).toContain('Acme Test Ltd')
    expect(row('acc-1').textContent).toContain('xero-org-1')
    expect(row('acc-1').querySelector('[data-testid="accounting-incomplete"]')).toBeNull()
    expect(row('acc-2').textContent).toContain('QuickBooks')
    expect(row('acc-2').querySelector('[data-testid="accounting-incomplete"]')).not.toBeNull()
  })

  it('starts the connection with the provider and the return address of this section, in the system browser', async () => {
    await mounted()
    connectXero()
    await until(async () => (await requestsTo(sim, '/api/accounting/integrations/install')).length === 1, 'the install')
    const [install] = await requestsTo(sim, '/api/accounting/integrations/install')
    expect(install.body).toEqual({ provider: 'xero', return_url: '/?openSettings=cloudAccounting' })
    await until(() => suite.host.callsOf('plugin:shell|open').length === 1, 'the sign-in page')
    const opened = new URL(String(suite.host.callsOf('plugin:shell|open')[0].path))
    expect([opened.pathname, opened.searchParams.get('desktop')]).toEqual(['/__fake-oauth/accounting/xero', 'osx'])
  })

  // Module texts stay once merged, so the case without them runs first.
  it.each([
    ['the fixed text without anything else', {}, false, 'Could not start the connection. Please try again.'],
    ['the server error first', { error: 'Token expired', message: 'Other' }, true, 'Token expired'],
    ['then its message', { message: 'Xero is down' }, true, 'Xero is down'],
    ['then the module text', {}, true, 'The accounting module says no'],
  ])('a refused connection shows %s', async (_name, body, withModule, expected) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    if (withModule) mergeExtensionMessages({ ext_accounting: { cloudAccounting: { connectFailed: 'The accounting module says no' } } })
    await mounted()
    await fault(body)
    connectXero()
    await until(() => document.querySelector('[data-testid="accounting-error"]') !== null, 'the error')
    expect(document.querySelector('[data-testid="accounting-error"]')!.textContent!.trim()).toBe(expected)
  })
})
