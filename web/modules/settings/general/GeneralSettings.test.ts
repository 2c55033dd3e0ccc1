import { describe, expect, it, vi } from 'vitest'
import { nextTick, toRaw } from 'vue'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'
import { installAllInView } from '@core/testing/allInView'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
installAllInView()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mergeExtensionMessages } = await import('@core/i18n')
const { mountView, until } = await import('@core/testing/mountView')
const { useTenantStore } = await import('@core/stores/tenant')
const english = (await import('../lang/en-US.json')).default
const GeneralSettings = (await import('./GeneralSettings.vue')).default
const { useLayoutPreferences, layoutStorageKey } = await import('@core/theme/layoutPreferences')

const suite = await simulatorSuite({ signIn: true })
const { sim } = suite

async function mountAs({ admin, locked }: { admin: boolean; locked: boolean }) {
  mergeExtensionMessages(english)
  const tenant = useTenantStore(suite.pinia)
  tenant.setUser({ ...toRaw(tenant.user!), is_admin: admin })
  tenant.setTenant({ ...toRaw(tenant.tenant!), data: { branding_locked: locked } })
  return mountView(GeneralSettings, {}, { pinia: suite.pinia! })
}

const typeInto = async (input: HTMLInputElement, value: string) => {
  input.value = value
  input.dispatchEvent(new Event('input'))
  await nextTick()
}

describe('GeneralSettings', () => {
  it.each([
    [true, false, { company: true, branding: true, lock: true, timezone: true, adminBlocks: true }],
    [true, true, { company: true, branding: true, lock: true, timezone: true, adminBlocks: true }],
    [false, false, { company: false, branding: true, lock: false, timezone: false, adminBlocks: false }],
    [false, true, { company: false, branding: false, lock: false, timezone: false, adminBlocks: false }],
  ])('admin %j with branding locked %j shows %j', async (admin, locked, expected) => {
    const view = await mountAs({ admin, locked })
    expect({
      company: view.find('general-company-name') !== null,
      branding: view.find('general-branding') !== null,
      lock: view.find('general-branding-lock') !== null,
      timezone: view.find('general-timezone') !== null,
      // the storage, signature and pack blocks are for administrators
      adminBlocks: ['storage-meter', 'general-signature', 'general-pack-add'].every((id) => view.find(id) !== null),
    }).toEqual(expected)
    if (!admin) expect(['storage-meter', 'general-signature', 'general-pack-add'].filter((id) => view.find(id) !== null)).toEqual([])
    view.unmount()
  })

  it('applies only the latest company name, whatever order the answers come in', async () => {
    const view = await mountAs({ admin: true, locked: false })
    const input = view.find('general-company-name')!.querySelector('input')!
    await sim.control('POST', '/control/faults', { method: 'PUT', path: '/api/tenant/settings', delayMs: 800, count: 1 })
    await typeInto(input, 'Slow Name')
    input.dispatchEvent(new Event('blur'))
    await until(() => true)
    await new Promise((r) => setTimeout(r, 100))
    await typeInto(input, 'Fast Name')
    input.dispatchEvent(new Event('blur'))
    await vi.waitFor(async () => expect(await requestsTo(sim, '/api/tenant/settings')).toHaveLength(2), { timeout: 5000 })
    await new Promise((r) => setTimeout(r, 300))
    expect(useTenantStore(suite.pinia).tenant?.company_name).toBe('Fast Name')
    view.unmount()
  })

  it.each([
    ['theme_primary', 'themePrimary', '#6366f1', '#6366F1'],
    ['theme_secondary', 'themeSecondary', '0ea5e9', '#0EA5E9'],
    ['rail_color', 'railColor', '#102b4e', '#102B4E'],
    ['rail_icon_bg_color', 'railIconBgColor', '#fff', '#FFFFFF'],
    ['rail_icon_color', 'railIconColor', '#111111', '#111111'],
  ] as const)('a saved %s goes into the layout as %s', async (field, key, typed, saved) => {
    const layout = useLayoutPreferences()
    layout[key] = ''
    const view = await mountAs({ admin: true, locked: false })
    const input = view.find(`general-colour-${field}`)!.querySelector('input')!
    await typeInto(input, typed)
    input.dispatchEvent(new Event('blur'))
    await vi.waitFor(() => expect(layout[key]).toBe(saved), { timeout: 5000 })
    expect((await requestsTo(sim, '/api/tenant/settings')).map((r) => r.body)).toEqual([{ [field]: saved }])
    if (key.startsWith('theme')) expect(JSON.parse(localStorage.getItem(layoutStorageKey)!)[key]).toBe(saved)
    if (key === 'railColor') expect(document.documentElement.style.getPropertyValue('--tenant-rail-color')).toBe(saved)
    view.unmount()
  })

  it('a refused theme colour leaves the layout as it was', async () => {
    const layout = useLayoutPreferences()
    layout.themePrimary = '#78716C'
    await sim.control('POST', '/control/faults', { method: 'PUT', path: '/api/tenant/settings', status: 500, count: 1 })
    const view = await mountAs({ admin: true, locked: false })
    const input = view.find('general-colour-theme_primary')!.querySelector('input')!
    await typeInto(input, '#6366f1')
    input.dispatchEvent(new Event('blur'))
    await vi.waitFor(async () => expect(await requestsTo(sim, '/api/tenant/settings')).toHaveLength(1), { timeout: 5000 })
    await new Promise((r) => setTimeout(r, 100))
    expect(layout.themePrimary).toBe('#78716C')
    view.unmount()
  })

  it('the eyedropper saves its colour at once; without one in the browser it is not offered', async () => {
    const global = globalThis as { EyeDropper?: unknown }
    global.EyeDropper = class {
      open = async () => ({ sRGBHex: '#102b4e' })
    }
    let view = await mountAs({ admin: true, locked: false })
    view.find('general-logo-bg-eyedropper')!.click()
    await vi.waitFor(async () => expect(await requestsTo(sim, '/api/tenant/logo-bg-color')).toHaveLength(1))
    expect((await requestsTo(sim, '/api/tenant/logo-bg-color'))[0].body).toEqual({ logo_bg_color: '#102b4e' })
    view.unmount()
    delete global.EyeDropper
    view = await mountAs({ admin: true, locked: false })
    expect(view.find('general-logo-bg')).not.toBeNull()
    expect(view.find('general-logo-bg-eyedropper')).toBeNull()
    view.unmount()
  })

  it.each([
    ['an app icon chosen for sign-in', 'https://x.test/icon.png', 'app_icon', ['https://x.test/icon.png', 'https://x.test/logo.png']],
    ['no app icon to choose', null, 'app_icon', ['https://x.test/logo.png', 'https://x.test/logo.png']],
  ])('the screen previews show the picture of their source: %s', async (_, icon, source, [signIn, splash]) => {
    const tenant = useTenantStore(suite.pinia)
    tenant.setTenant({
      ...toRaw(tenant.tenant!),
      logo_url: 'https://x.test/logo.png',
      favicon_urls: icon ? { 192: icon } : null,
      favicon_path: null,
      login_logo_source: source,
      splash_logo_source: 'logo',
    })
    const view = await mountView(GeneralSettings, {}, { pinia: suite.pinia! })
    const picture = (id: string) => view.find(id)!.querySelector('img')?.getAttribute('src')
    expect([picture('general-login-card'), picture('general-splash-preview')]).toEqual([signIn, splash])
    view.unmount()
  })

  it('clamps the padding and saves it once, 450 ms after the last edit', async () => {
    const view = await mountAs({ admin: true, locked: false })
    const left = view.find('general-pad-left')!.querySelector('input')!
    await typeInto(left, '2')
    await typeInto(left, '25')
    await vi.waitFor(async () => expect(await requestsTo(sim, '/api/tenant/logo-padding-sides')).toHaveLength(1), { timeout: 5000 })
    const [saved] = await requestsTo(sim, '/api/tenant/logo-padding-sides')
    expect(saved.body).toMatchObject({ left: 20 })
    expect(useTenantStore(suite.pinia).tenant?.logo_pad_left).toBe(20)
    view.unmount()
  })
})
