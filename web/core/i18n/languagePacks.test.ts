import { afterEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../testing/fakeHost'
import { requestsTo } from '../testing/simulator'

vi.mock('../page', () => ({ reloadPage: vi.fn() }))

new FakeHost().install()
const { i18n, loadCustomLanguagePack, preloadLocale, setupLanguageWatcher, t } = await import('./index')
const { useTenantStore } = await import('../stores/tenant')
const { simulatorSuite } = await import('../testing/simulatorSuite')

const { sim } = await simulatorSuite({ signIn: true })

afterEach(async () => {
  await preloadLocale('en-US')
})

const putPack = (locale: string, body: Record<string, unknown>) => sim.control('PUT', `/control/language-packs/${locale}`, body)
// A locale's catalogue stays for the page's life once loaded, so each test
// that loads one uses a locale of its own.
const packPaths = async () =>
  ((await sim.control('GET', '/control/requests')) as { requests: { path: string; query: string }[] }).requests
    .filter((r) => r.path.startsWith('/api/language-packs/'))
    .map((r) => r.path + r.query)

describe('a workspace language pack', () => {
  it('merges its levels in order, each core table under its other sources', async () => {
    await putPack('ga-IE', {
      levels: {
        platform: { core: { common: { save: 'Sábháil', close: 'Dún' } }, contacts: { 'ext_contacts.title': 'Teagmhálacha' } },
        network: { core: { common: { close: 'Dún anois' } } },
        tenant: { core: { common: { save: 'Coinnigh' } }, contacts: { 'ext_contacts.title': 'Ár dteagmhálaithe' } },
      },
    })
    expect(await loadCustomLanguagePack('ga-IE')).toEqual({
      common: { save: 'Coinnigh', close: 'Dún anois' },
      ext_contacts: { title: 'Ár dteagmhálaithe' },
    })
    expect(await packPaths()).toEqual([
      '/api/language-packs/ga-IE/cascade-manifest',
      '/api/language-packs/ga-IE/file/core?level=platform',
      '/api/language-packs/ga-IE/file/contacts?level=platform',
      '/api/language-packs/ga-IE/file/core?level=network',
      '/api/language-packs/ga-IE/file/core?level=tenant',
      '/api/language-packs/ga-IE/file/contacts?level=tenant',
    ])
  })

  it('becomes the catalogue of a locale the page has none for', async () => {
    await putPack('ga-IE', { levels: { tenant: { core: { desktop: { continue: 'Ar aghaidh' } } } } })
    await preloadLocale('ga-IE')
    expect(i18n.global.locale.value).toBe('ga-IE')
    expect(t('desktop.continue')).toBe('Ar aghaidh')
    // Texts the pack lacks come from en-US.
    expect(t('desktop.startOver')).toBe('Start over')
  })

  it('with __proto__ and constructor keys leaves Object.prototype untouched', async () => {
    const hostileCore = JSON.parse(
      '{"__proto__": {"polluted": "core"}, "common": {"save": "Sábháil", "__proto__": {"polluted": "nested"}}}',
    )
    const hostileFlat = JSON.parse('{"__proto__.polluted": "flat", "constructor.prototype.polluted": "flat", "ext_x.ok": "ok"}')
    await putPack('cy-GB', { levels: { platform: { core: hostileCore, extras: hostileFlat } } })
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    await preloadLocale('cy-GB')
    expect(({} as Record<string, unknown>).polluted).toBeUndefined()
    expect(Object.prototype.hasOwnProperty.call(Object.prototype, 'polluted')).toBe(false)
    expect(t('common.save')).toBe('Sábháil')
    expect(t('ext_x.ok')).toBe('ok')
  })

  it('asks for source names from the manifest with every path segment encoded, and never for "." or ".."', async () => {
    await putPack('ga-IE', {
      levels: { platform: { core: {}, '../../user': { a: 'b' }, '..': { e: 'f' }, 'x?level=tenant': { c: 'd' }, '.': { g: 'h' } } },
    })
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    await loadCustomLanguagePack('ga-IE')
    expect(await packPaths()).toEqual([
      '/api/language-packs/ga-IE/cascade-manifest',
      '/api/language-packs/ga-IE/file/core?level=platform',
      '/api/language-packs/ga-IE/file/..%2F..%2Fuser?level=platform',
      '/api/language-packs/ga-IE/file/x%3Flevel%3Dtenant?level=platform',
    ])
  })

  it.each([['../../user'], ['en?x=1'], ['ga IE'], ['']])('is never asked for a locale code like %j', async (locale) => {
    expect(await loadCustomLanguagePack(locale)).toBeNull()
    expect(await packPaths()).toEqual([])
  })

  it('falls back to the tenant manifest when the cascade fails, and warns per failed source', async () => {
    await putPack('ga-IE', { levels: { tenant: { core: { common: { save: 'Coinnigh' } }, contacts: { 'ext_contacts.title': 'T' } } } })
    await sim.control('POST', '/control/faults', { path: '/api/language-packs/ga-IE/cascade-manifest', status: 500 })
    await sim.control('POST', '/control/faults', { path: '/api/language-packs/ga-IE/file/contacts', status: 500 })
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    expect(await loadCustomLanguagePack('ga-IE')).toEqual({ common: { save: 'Coinnigh' } })
    expect(warn).toHaveBeenCalledWith(
      'Failed to load tenant ext lang pack contacts for ga-IE',
      'GET /language-packs/ga-IE/file/contacts → 500: Request failed with status code 500',
    )
  })

  it('that is empty gives no catalogue', async () => {
    expect(await loadCustomLanguagePack('gd-GB')).toBeNull()
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    await preloadLocale('gd-GB')
    expect(i18n.global.locale.value).toBe('en-US')
    expect(warn).toHaveBeenCalledWith('Locale gd-GB not found, falling back to en-US')
  })
})

describe('the language watcher', () => {
  it('follows the signed-in user’s language and merges the workspace’s overrides for it', async () => {
    await putPack('de-DE', { overrides: { 'desktop.continue': 'Los geht’s' } })
    const tenant = useTenantStore()
    const stop = setupLanguageWatcher(tenant)
    tenant.setUser({ ...tenant.user!, language: 'de_DE' })
    await vi.waitFor(() => expect(t('desktop.continue')).toBe('Los geht’s'))
    expect(i18n.global.locale.value).toBe('de-DE')
    expect(t('desktop.startOver')).toBe('Neu beginnen')
    expect((await requestsTo(sim, '/api/lang-overrides/de-DE')).map((r) => r.bearer)).toEqual([true])
    stop()
  })
})
