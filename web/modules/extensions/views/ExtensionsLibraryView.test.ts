// The library against the simulator: paging on scroll, filters after a quiet
// moment, the questions before an install or a removal, the desktop-only
// mark, and install from a developer's code.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

const desktop = vi.hoisted(() => ({ on: true }))
vi.mock('../stores/extensionLook', async (original) => ({
  ...(await original<typeof import('../stores/extensionLook')>()),
  inDesktopShell: () => desktop.on,
}))
vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { signInTo } = await import('@core/testing/session')
const { mountView, until } = await import('@core/testing/mountView')
const { useTabsStore } = await import('@frame/stores/tabs')
const { useExtensionRuntimeLang } = await import('../lang')
const { default: ExtensionsLibraryView } = await import('./ExtensionsLibraryView.vue')

const suite = await simulatorSuite({ signIn: false })
const { sim, acme } = suite
let view: Awaited<ReturnType<typeof mountView>> | null = null

beforeEach(async () => {
  desktop.on = true
  await signInTo(
    sim,
    acme,
    acme.users.find((u) => u.email === 'grace@acme.test')!,
  )
  await useExtensionRuntimeLang()
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  view?.unmount()
  view = null
})

const open = async (data: Record<string, unknown> = {}) => {
  view = await mountView(ExtensionsLibraryView, { tab: { data } }, { pinia: suite.pinia })
  await until(() => entries().length > 0 || view!.find('library-empty'), 'the first page')
}
const entries = () => [...document.querySelectorAll<HTMLElement>('[data-testid^="library-entry-ext_"]')]
const entry = (id: string) => view!.find(`library-entry-${id}`)!
const within = (id: string, testId: string) => entry(id).querySelector<HTMLElement>(`[data-testid="${testId}"]`)
const queries = async () =>
  (await requestsTo(sim, '/api/extensions-library')).map((r) => Object.fromEntries(new URLSearchParams(String(r.query))))
const loaded = () => !view!.find('library-loading')

function scrollToEnd(): void {
  const list = view!.find('library-list')!
  Object.defineProperty(list, 'scrollHeight', { configurable: true, value: 5000 })
  Object.defineProperty(list, 'clientHeight', { configurable: true, value: 500 })
  list.scrollTop = 4420
  list.dispatchEvent(new Event('scroll'))
}

function type(testId: string, value: string): void {
  const input = view!.find(testId)!.querySelector('input')!
  input.value = value
  input.dispatchEvent(new Event('input'))
}

describe('the library list', () => {
  it('loads thirty at a time as the list nears its end, and never past the last page', async () => {
    await open()
    expect(entries()).toHaveLength(30)
    scrollToEnd()
    scrollToEnd()
    await until(() => entries().length === 60 && loaded(), 'the second page')
    scrollToEnd()
    await until(() => entries().length > 60 && loaded(), 'the last page')
    scrollToEnd()
    await new Promise((r) => setTimeout(r, 100))
    expect((await queries()).map((q) => q.page)).toEqual(['1', '2', '3'])
    expect((await queries())[0]).toEqual({ page: '1', per_page: '30', type: 'all' })
  })

  it('reloads from the first page once the filters rest for 300 ms', async () => {
    await open({ initialCategory: 'sub_extension' })
    expect((await queries())[0].type).toBe('sub_extension')
    expect([view!.find('library-entry-ext_trades'), view!.find('library-entry-ext_fx_creds')].map(Boolean)).toEqual([true, false])
    view!.find('library-type-all')!.click()
    view!.find('library-filter-available')!.click()
    type('library-search', ' cred')
    type('library-search', ' credentials ')
    await new Promise((r) => setTimeout(r, 150))
    expect(await queries()).toHaveLength(1)
    await until(() => entries().length === 1, 'the search result')
    expect((await queries()).slice(1)).toEqual([{ page: '1', per_page: '30', type: 'all', filter: 'available', search: 'credentials' }])
    type('library-search', 'nothing matches this')
    await until(() => view!.find('library-empty'), 'the empty note')
    expect(view!.text('library-empty')).toBe('No extensions available')
  })

  it('shows each entry with its publisher and the one action it allows', async () => {
    await open()
    expect(within('ext_fx_creds', 'library-entry-publisher')!.textContent!.trim()).toBe('Keysmith Ltd')
    expect(within('ext_wrenvo', 'library-entry-system')).not.toBeNull()
    expect(within('ext_fx_mandatory', 'library-entry-installed')).not.toBeNull()
    expect(within('ext_fx_mandatory', 'library-entry-uninstall')).toBeNull()
    expect(within('ext_wrenvo', 'library-entry-uninstall')).toBeNull()
    expect(within('ext_demo', 'library-entry-uninstall')).not.toBeNull()
    expect(within('ext_fx_desktop', 'library-entry-install')).not.toBeNull()
    // A colour that is no plain colour never reaches the style.
    const icon = (id: string) => within(id, 'extension-icon')!.style.background
    expect(['ext_cat_08', 'ext_cat_09', 'ext_cat_10', 'ext_cat_06', 'ext_cat_07', 'ext_fx_mandatory'].map(icon)).toEqual([
      '#666',
      '#666',
      '#1867C0',
      '#009688',
      'rgb(121, 85, 72)',
      'rgba(0, 0, 0, 0.5)',
    ])
  })

  it('marks desktop-only extensions outside the desktop, with the reason given or our own', async () => {
    desktop.on = false
    await open()
    expect(within('ext_fx_desktop', 'library-entry-install')).toBeNull()
    expect(within('ext_fx_desktop', 'library-entry-desktop')!.title).toBe('It drives the local phone line.')
    expect(within('ext_fx_desktop_plain', 'library-entry-desktop')!.title).toBe(
      'This extension only runs in the Vask Desktop app. Install the desktop app to use it.',
    )
  })
})

describe('installing and removing from the list', () => {
  it('installs a platform extension at once and opens it', async () => {
    await open()
    within('ext_cat_03', 'library-entry-install')!.click()
    await until(() => within('ext_cat_03', 'library-entry-installed'), 'the installed mark')
    expect(view!.find('extension-confirm')).toBeNull()
    expect(useTabsStore(suite.pinia).tabs.map((t) => [t.type, t.resource_id])).toEqual([['extension', 'ext_cat_03']])
  })

  it("asks before a third party's extension, naming its developer, and installs only on yes", async () => {
    await open()
    within('ext_fx_creds', 'library-entry-install')!.click()
    await until(() => view!.find('extension-confirm'), 'the question')
    expect(view!.text('extension-confirm-title')).toBe('Third-party developer app')
    expect(view!.text('extension-confirm-text')).toContain('Built by a third-party developer (Keysmith Ltd), not by Vask.')
    view!.find('extension-confirm-cancel')!.click()
    await until(() => !view!.find('extension-confirm'), 'the question closed')
    expect(await requestsTo(sim, '/api/installed-extensions')).toEqual([])
    within('ext_fx_creds', 'library-entry-install')!.click()
    await until(() => view!.find('extension-confirm-ok'), 'the question again')
    view!.find('extension-confirm-ok')!.click()
    await until(() => within('ext_fx_creds', 'library-entry-installed'), 'the installed mark')
    expect((await requestsTo(sim, '/api/installed-extensions')).map((r) => r.method)).toEqual(['POST', 'GET'])
  })

  it('asks before removing, and marks the entry available after', async () => {
    await open()
    within('ext_demo', 'library-entry-uninstall')!.click()
    await until(() => view!.find('extension-confirm'), 'the question')
    expect(view!.text('extension-confirm-title')).toBe('Uninstall Demo records?')
    expect(await requestsTo(sim, '/api/installed-extensions/ext_demo')).toEqual([])
    view!.find('extension-confirm-ok')!.click()
    await until(() => within('ext_demo', 'library-entry-install'), 'the install button')
    expect((await requestsTo(sim, '/api/installed-extensions/ext_demo')).map((r) => r.method)).toEqual(['DELETE'])
  })
})

describe('install from a code', () => {
  const checks = async () => (await requestsTo(sim, '/api/installed-extensions/validate-code')).length

  it('checks sixteen letters and digits after a pause, and installs only a checked code', async () => {
    await open()
    view!.find('library-install-code')!.click()
    await until(() => view!.find('install-code-field'), 'the dialog')
    type('install-code-field', 'ABCD-EFGH-JKLM-NPQ')
    await new Promise((r) => setTimeout(r, 500))
    expect(await checks()).toBe(0)
    type('install-code-field', 'ZZZZ-EFGH-JKLM-NPQR')
    await new Promise((r) => setTimeout(r, 200))
    type('install-code-field', 'ZZZZ-EFGH-JKLM-NPQX')
    await until(() => view!.find('install-code-error'), 'the refusal', 3000)
    expect(await checks()).toBe(1)
    expect(view!.text('install-code-error')).toBe('Invalid or expired install code.')
    expect((view!.find('install-code-install') as HTMLButtonElement).disabled).toBe(true)
    type('install-code-field', 'ABCD-EFGH-JKLM-NPQR')
    await until(() => view!.find('install-code-preview'), 'the preview')
    expect(view!.text('install-code-preview')).toContain('Haulmesh')
    view!.find('install-code-install')!.click()
    await until(() => !view!.find('install-code-dialog'), 'the dialog closed')
    await vi.waitFor(async () => expect(await queries()).toHaveLength(2))
    expect((await queries())[1].page).toBe('1')
  })
})
