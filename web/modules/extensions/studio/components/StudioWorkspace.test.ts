// The studio workspace mounted in the developer context against the
// simulator: the revenue dashboard's tiles, bars and payout, the library
// panel and the library view's pages, and the context put back on unmount.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'
import { storedZip } from '../../../../../simulator/src/fixtures/studio-briefs.mjs'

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

const suite = await simulatorSuite({ clearStorage: true })
const { sim, acme } = suite
let view: Awaited<ReturnType<typeof mountView>> | null = null

beforeEach(async () => {
  bindWorkspace(acme.slug, acme.origin, '')
  setDeveloperBearer(null)
  vi.spyOn(console, 'error').mockImplementation(() => {})
  await useDeveloperAuthStore(suite.pinia).login(acme.users[0].email, acme.users[0].password)
  await useExtensionStudioLang()
})
afterEach(() => {
  view?.unmount()
  view = null
  // the upload note's timers
  useExtensionStudioStore(suite.pinia).clearBundleUploadResult()
})

const mount = async (props: Record<string, unknown> = {}) => {
  view = await mountView(StudioWorkspace, { context: 'developer', ...props }, { pinia: suite.pinia })
  return view
}
const all = (testId: string) => [...document.querySelectorAll<HTMLElement>(`[data-testid="${testId}"]`)]

describe('the revenue dashboard', () => {
  it('shows the balance tiles, one bar per month scaled to the highest, and the payouts', async () => {
    const v = await mount()
    useExtensionStudioStore(suite.pinia).openRevenue()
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
    useExtensionStudioStore(suite.pinia).openRevenue()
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
    expect(useDevTabsStore(suite.pinia).activeTabId).toBe('library-capabilities:ext_lib_03')
    await until(async () => (await requestsTo(sim, '/api/developer/library/ext_lib_03/mcp-tools')).length === 1, 'the tools')
    await until(() => v.find('studio-library-caps')!.textContent!.includes('ext_lib_03.list'), 'the tools shown')
  })

  it('shows 24 cards, then the rest with Load more, and filters by kind', async () => {
    const v = await mount()
    useDevTabsStore(suite.pinia).openTab({ type: 'library', title: 'Library' })
    await until(() => document.querySelectorAll('[data-testid^="studio-library-card-"]').length === 24, 'the first cards')
    expect(v.text('studio-library-more')).toBe('Load 6 more')
    v.find('studio-library-more')!.click()
    await until(() => document.querySelectorAll('[data-testid^="studio-library-card-"]').length === 30, 'all cards')
    v.find('studio-library-kind-client_portal')!.click()
    await until(() => document.querySelectorAll('[data-testid^="studio-library-card-"]').length === 8, 'the client portals')
  })

  it('draws only strict colours: named ones, hex, and the primary colour for anything else', async () => {
    await mount()
    useDevTabsStore(suite.pinia).openTab({ type: 'library', title: 'Library' })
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

// A brief tab of an extension makes it the active one: its panels show in the explorer.
async function openExtensionPanel(briefId: number, panel: string) {
  useDevTabsStore(suite.pinia).openTab({ type: 'brief', resource_id: briefId, title: `Brief ${briefId}` })
  await until(() => document.querySelector(`[data-testid="studio-explorer-panel-${panel}"]`), `the ${panel} panel button`)
  document.querySelector<HTMLElement>(`[data-testid="studio-explorer-panel-${panel}"]`)!.click()
}
const input = (testId: string) => document.querySelector<HTMLInputElement>(`[data-testid="${testId}"] input`)!
const type = (testId: string, value: string) => {
  const el = input(testId)
  el.value = value
  el.dispatchEvent(new Event('input', { bubbles: true }))
}
const lastBody = async (path: string, method: string) => (await requestsTo(sim, path)).filter((r) => r.method === method).at(-1)?.body

describe('the pricing panel', () => {
  it('shows the stored prices, and turning the extension free sends no prices', async () => {
    const v = await mount()
    await openExtensionPanel(2, 'pricing')
    await until(() => v.find('pricing-create') && input('pricing-create').value === '0.01', 'the paid prices')
    expect([input('pricing-read').value, input('pricing-delete').value]).toEqual(['0.0001', ''])
    input('pricing-free').click()
    await until(() => v.text('extension-pricing').includes('Your extension is currently free for users'), 'the free text')
    v.find('pricing-save')!.click()
    await until(async () => (await lastBody('/api/developer/extensions/102/pricing', 'PUT')) !== undefined, 'the save')
    expect(await lastBody('/api/developer/extensions/102/pricing', 'PUT')).toEqual({ model: 'free', prices: null })
    // The live extension's change waits for its next approved deploy.
    await until(() => v.find('pricing-pending'), 'the pending note')
  })

  it('saves paid prices as numbers, an empty one as null, and refuses a negative price before asking', async () => {
    const v = await mount()
    await openExtensionPanel(1, 'pricing')
    await until(() => v.find('extension-pricing')?.dataset.loaded === 'true' && input('pricing-free').checked, 'the free pricing')
    input('pricing-free').click()
    await until(() => v.find('pricing-create'), 'the price fields')
    type('pricing-create', '-1')
    await until(() => (v.find('pricing-save') as HTMLButtonElement).disabled, 'the save refused')
    type('pricing-create', '0.25')
    type('pricing-update', '0.0005')
    await until(() => !(v.find('pricing-save') as HTMLButtonElement).disabled, 'the save allowed')
    v.find('pricing-save')!.click()
    await until(async () => (await lastBody('/api/developer/extensions/101/pricing', 'PUT')) !== undefined, 'the save')
    expect(await lastBody('/api/developer/extensions/101/pricing', 'PUT')).toEqual({
      model: 'paid',
      prices: { create: 0.25, read: null, update: 0.0005, delete: null },
    })
    expect(v.find('pricing-pending')).toBeNull()
  })
})

describe('the databases panel', () => {
  it('lists the connected database, adds one with its secret typed hidden, tests and removes it', async () => {
    const logged = [vi.spyOn(console, 'log'), vi.spyOn(console, 'warn'), vi.spyOn(console, 'error')]
    const v = await mount()
    await openExtensionPanel(3, 'databases')
    await until(() => v.find('data-layer-add'), 'the panel')
    useExtensionStudioStore(suite.pinia).openDatabasesPanel(true)
    await until(() => v.find('data-layer-form'), 'the add form')
    type('data-layer-name', 'Ledger')
    // Choosing a kind fills its defaults, one field each.
    await until(() => v.find('data-layer-flavor-postgres'), 'the kinds')
    input('data-layer-flavor-postgres').click()
    await until(() => v.find('data-layer-field-password'), 'the kind fields')
    expect(input('data-layer-field-port').value).toBe('5432')
    expect(input('data-layer-field-port').type).toBe('number')
    expect(input('data-layer-field-password').type).toBe('password')
    type('data-layer-field-host', 'db.ledger.invalid')
    type('data-layer-field-database', 'ledger')
    type('data-layer-field-password', 'hunter2-secret')
    v.find('data-layer-save')!.click()
    await until(() => v.find('data-layer-2'), 'the new database')
    expect(v.text('data-layer-2')).toContain('PostgreSQL · db.ledger.invalid')
    const sent = await lastBody('/api/developer/extensions/104/data-layers', 'POST')
    expect(sent).toMatchObject({ name: 'Ledger', flavor: 'postgres', credentials: '[redacted]' })
    v.find('data-layer-test-2')!.click()
    await until(async () => (await requestsTo(sim, '/api/developer/extensions/104/data-layers/2/test')).length === 1, 'the test')
    v.find('data-layer-remove-2')!.click()
    await until(
      () => v.find('data-layer-remove-confirm') ?? document.querySelector('[data-testid="data-layer-remove-confirm"]'),
      'the question',
    )
    expect(document.querySelector('[data-testid="data-layer-remove-confirm"]')!.textContent).toContain('Remove "Ledger"?')
    document.querySelector<HTMLElement>('[data-testid="data-layer-remove-yes"]')!.click()
    await until(() => !v.find('data-layer-2'), 'the database removed')
    expect((await requestsTo(sim, '/api/developer/extensions/104/data-layers/2')).map((r) => r.method)).toEqual(['DELETE'])
    expect(document.body.innerHTML).not.toContain('hunter2-secret')
    for (const spy of logged) expect(JSON.stringify(spy.mock.calls)).not.toContain('hunter2-secret')
  })

  it("shows the server's message when a database cannot be added", async () => {
    const v = await mount()
    await openExtensionPanel(3, 'databases')
    v.find('data-layer-add')!.click()
    await until(() => v.find('data-layer-form'), 'the add form')
    type('data-layer-name', 'Half')
    await until(() => v.find('data-layer-flavor-mysql'), 'the kinds')
    input('data-layer-flavor-mysql').click()
    await until(() => v.find('data-layer-field-host'), 'the kind fields')
    v.find('data-layer-save')!.click()
    await until(() => v.find('data-layer-error'), 'the error')
    expect(v.text('data-layer-error')).toBe('Host is required.')
    expect(v.find('data-layer-form')).not.toBeNull()
  })
})

describe('the status card', () => {
  it('shows the track of a failed AI-approved draft asking for its own database, whose button opens the add form', async () => {
    const v = await mount()
    useDevTabsStore(suite.pinia).openTab({ type: 'extension', resource_id: 104, title: 'Ledger Sync' })
    await until(() => v.find('dev-status-card'), 'the status card')
    expect(
      all('dev-status-step-uploaded')
        .concat(all('dev-status-step-reviewed'), all('dev-status-step-awaiting'), all('dev-status-step-live'))
        .map((e) => e.dataset.filled),
    ).toEqual(['true', 'true', 'false', 'false'])
    expect(v.text('dev-status-label')).toBe('AI approved')
    await until(() => v.find('dev-own-database'), 'the own-database banner')
    expect(v.find('dev-request-deploy')).toBeNull()
    v.find('dev-own-database-add')!.click()
    await until(() => v.find('data-layer-form'), 'the add form in the databases panel')
    // The banner's request is used once: the panel shown again later opens on its list.
    document.querySelector<HTMLElement>('[data-testid="studio-explorer-panel-pricing"]')!.click()
    await until(() => !v.find('extension-data-layers'), 'the databases panel left')
    document.querySelector<HTMLElement>('[data-testid="studio-explorer-panel-databases"]')!.click()
    await until(() => v.find('data-layer-add'), 'the databases panel again')
    expect(v.find('data-layer-form')).toBeNull()
  })
})

describe('a new version of an extension with a brief', () => {
  // Browsers tag their form data; the test DOM's lacks the tag the HTTP client looks for.
  beforeAll(() => Object.defineProperty(FormData.prototype, Symbol.toStringTag, { value: 'FormData', configurable: true }))
  afterAll(() => void delete (FormData.prototype as { [Symbol.toStringTag]?: string })[Symbol.toStringTag])
  const zip = (code: string) => new File([new Uint8Array(storedZip({ 'index.js': code }))], 'notes.zip', { type: 'application/zip' })
  async function ship(file: File, notes: string) {
    const v = await mount()
    await until(() => useExtensionStudioStore(suite.pinia).briefForExtension(101), 'the briefs')
    useDevTabsStore(suite.pinia).openTab({ type: 'extension', resource_id: 101, title: 'Field Notes' })
    await until(() => v.find('dev-active-revise'), 'the active extension panel')
    v.find('dev-active-revise')!.click()
    await until(() => document.querySelector('[data-testid="dev-active-release-notes"] textarea'), 'the dialog')
    const area = document.querySelector<HTMLTextAreaElement>('[data-testid="dev-active-release-notes"] textarea')!
    area.value = notes
    area.dispatchEvent(new Event('input', { bubbles: true }))
    const chooser = document.querySelector<HTMLInputElement>('[data-testid="dev-active-bundle-input"]')!
    Object.defineProperty(chooser, 'files', { value: [file], configurable: true })
    chooser.dispatchEvent(new Event('change'))
    return v
  }

  it.each([
    ['a passing bundle saves the notes', 'export default {}', 'pass', [{ release_notes: 'Faster sync' }]],
    ['a bundle failing the checks keeps them', 'eval(input)', 'fail', []],
  ])('%s; the brief tab opens and records the verdict', async (_name, content, verdict, puts) => {
    await ship(zip(content), 'Faster sync')
    const studio = useExtensionStudioStore(suite.pinia)
    await until(async () => (await requestsTo(sim, '/api/developer/extensions/101/upload-bundle')).length === 1, 'the upload')
    await until(() => studio.bundleUploadResult?.verdict === verdict, 'the verdict')
    expect(studio.bundleUploadResult).toMatchObject({ briefId: 1, filename: 'notes.zip', verdict })
    expect(useDevTabsStore(suite.pinia).activeTab).toMatchObject({ type: 'brief', resource_id: '1' })
    expect(await requestsTo(sim, '/api/developer/extensions/101/upload-bundle')).toHaveLength(1)
    await until(async () => (await requestsTo(sim, '/api/developer/studio/1')).length > 0, 'the brief refreshed')
    const sent = async () => (await requestsTo(sim, '/api/developer/extensions/101')).filter((r) => r.method === 'PUT').map((r) => r.body)
    // The notes are saved beside the refresh, in either order.
    await until(async () => (await sent()).length === puts.length, 'the notes saved')
    expect(await sent()).toEqual(puts)
  })

  it('a refused upload records a failed verdict', async () => {
    await ship(new File(['plain text'], 'notes.zip', { type: 'application/zip' }), '')
    const studio = useExtensionStudioStore(suite.pinia)
    await until(async () => (await requestsTo(sim, '/api/developer/extensions/101/upload-bundle')).length === 1, 'the upload')
    await until(() => studio.bundleUploadResult?.verdict === 'fail', 'the failed verdict')
    expect((await requestsTo(sim, '/api/developer/extensions/101/upload-bundle'))[0].status).toBe(422)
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
    const studio = useExtensionStudioStore(suite.pinia)
    expect(studio.studioBasePath).toBe('/extension-builder')
    expect(v.find('studio-nav-revenue')).toBeNull()
    expect(v.find('studio-explorer-panel-library')).toBeNull()
    v.unmount()
    view = null
    expect([studio.studioBasePath, studio.mcpBasePath, studio.builderContext]).toEqual(['/developer/studio', '/developer/mcp', 'developer'])
  })
})
