// The studio workspace mounted in the developer context against the
// simulator: the revenue dashboard's tiles, bars and payout, the library
// panel and the library view's pages, and the context put back on unmount.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { getActivePinia, type Pinia } from 'pinia'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mountView, until } = await import('@core/testing/mountView')
const { bindWorkspace } = await import('@core/http/globalClient')
const { setDeveloperBearer } = await import('../stores/developerBearer')
const { useDeveloperAuthStore } = await import('../stores/developerAuth')
const { useExtensionStudioStore } = await import('../stores/extensionStudio')
const { useDevTabsStore } = await import('../stores/devTabs')
const { useExtensionStudioLang } = await import('../lang')
const { default: StudioWorkspace } = await import('./StudioWorkspace.vue')

const { sim, acme } = await simulatorSuite({ clearStorage: true })
let view: Awaited<ReturnType<typeof mountView>> | null = null

beforeEach(async () => {
  bindWorkspace(acme.slug, acme.origin, '')
  setDeveloperBearer(null)
  vi.spyOn(console, 'error').mockImplementation(() => {})
  await useDeveloperAuthStore().login(acme.users[0].email, acme.users[0].password)
  await useExtensionStudioLang()
})
afterEach(() => {
  view?.unmount()
  view = null
})

const mount = async (props: Record<string, unknown> = {}) => {
  view = await mountView(StudioWorkspace, { context: 'developer', ...props }, { pinia: getActivePinia() as Pinia })
  return view
}
const all = (testId: string) => [...document.querySelectorAll<HTMLElement>(`[data-testid="${testId}"]`)]

describe('the revenue dashboard', () => {
  it('shows the balance tiles, one bar per month scaled to the highest, and the payouts', async () => {
    const v = await mount()
    useExtensionStudioStore().openRevenue()
    await until(() => all('revenue-bar').length === 12 && all('revenue-payout-status').length === 3, 'the revenue')
    expect(all('revenue-tile-value').map((e) => e.textContent?.trim())).toEqual(['$513.00', '$123.45', '$50.00'])
    const heights = all('revenue-bar-fill').map((e) => e.style.height)
    // January has no revenue (at least 4 px), December is the highest (120 px)
    expect(heights[0]).toBe('4px')
    expect(heights[11]).toBe('120px')
    expect(parseFloat(heights[5])).toBeCloseTo((8000 / 9900) * 120, 3)
    expect(v.find('revenue-by-extension')!.textContent).toContain('$359.10')
    expect(all('revenue-payout-status').map((e) => e.textContent?.trim())).toEqual(['sent', 'requested', 'rejected'])
  })

  it('requests a payout, reloads, and then offers none', async () => {
    const v = await mount()
    useExtensionStudioStore().openRevenue()
    await until(() => v.text('revenue-tile-payable').includes('$123.45'), 'the balance')
    v.find('revenue-request-payout')!.click()
    await until(() => v.text('revenue-tile-payable').includes('$0.00'), 'the reloaded balance')
    expect((v.find('revenue-request-payout') as HTMLButtonElement).disabled).toBe(true)
    expect(await requestsTo(sim, '/api/developer/revenue/payout')).toHaveLength(1)
    expect(all('revenue-payout-status')).toHaveLength(4)
  })
})

describe('the library', () => {
  it('lists the first twelve in the explorer panel and opens the tools of one', async () => {
    const v = await mount()
    v.find('studio-explorer-panel-library')!.click()
    await until(() => all('studio-explorer-lib-ext_lib_01').length === 1, 'the library panel')
    expect(document.querySelectorAll('[data-testid^="studio-explorer-lib-ext_"]')).toHaveLength(12)
    v.find('studio-explorer-lib-ext_lib_03')!.click()
    await until(() => v.find('studio-library-caps'), 'the capabilities')
    expect(useDevTabsStore().activeTabId).toBe('library-capabilities:ext_lib_03')
    await until(async () => (await requestsTo(sim, '/api/developer/library/ext_lib_03/mcp-tools')).length === 1, 'the tools')
    await until(() => v.find('studio-library-caps')!.textContent!.includes('ext_lib_03.list'), 'the tools shown')
  })

  it('shows 24 cards, then the rest with Load more, and filters by kind', async () => {
    const v = await mount()
    useDevTabsStore().openTab({ type: 'library', title: 'Library' })
    await until(() => document.querySelectorAll('[data-testid^="studio-library-card-"]').length === 24, 'the first cards')
    expect(v.text('studio-library-more')).toBe('Load 6 more')
    v.find('studio-library-more')!.click()
    await until(() => document.querySelectorAll('[data-testid^="studio-library-card-"]').length === 30, 'all cards')
    v.find('studio-library-kind-client_portal')!.click()
    await until(() => document.querySelectorAll('[data-testid^="studio-library-card-"]').length === 8, 'the client portals')
  })

  it('draws only strict colours: named ones, hex, and the primary colour for anything else', async () => {
    await mount()
    useDevTabsStore().openTab({ type: 'library', title: 'Library' })
    await until(() => all('studio-library-icon').length > 0, 'the cards')
    const colours = all('studio-library-icon')
      .slice(0, 6)
      .map((e) => e.style.background)
    expect(colours).toEqual([
      '#009688', // teal
      '#ABCDEF',
      '#1867C0', // the theme's primary
      '#1867C0', // a colour carrying CSS: the primary colour
      '#1867C0', // none
      '#2196F3', // blue
    ])
  })
})

describe('the context', () => {
  it('uses the developer paths while mounted and puts them back after a tenant studio', async () => {
    const v = await mount({
      context: 'tenant',
      studioBase: '/extension-builder',
      mcpBase: '/mcp',
      storageKey: 'tenant-studio-panel-widths',
    })
    const studio = useExtensionStudioStore()
    expect(studio.studioBasePath).toBe('/extension-builder')
    expect(v.find('studio-nav-revenue')).toBeNull()
    expect(v.find('studio-explorer-panel-library')).toBeNull()
    v.unmount()
    view = null
    expect([studio.studioBasePath, studio.mcpBasePath, studio.builderContext]).toEqual(['/developer/studio', '/developer/mcp', 'developer'])
  })
})
