// Layout preferences and branding as a page start sees them: each case starts
// a fresh page (fresh modules) over what local storage holds, and server
// syncs go to the workspace simulator.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../testing/fakeHost'
import { requestsTo, signInApi, startTestSimulator, type Simulator } from '../testing/simulator'

const LAYOUT_KEY = 'wvo-layout-tenant'
const SECTOR_KEY = 'vask_sector_meta'
const MARKER = 'app-default-2026-08'

let sim: Simulator

beforeAll(async () => {
  sim = await startTestSimulator()
})
afterAll(() => sim.stop())

beforeEach(async () => {
  localStorage.clear()
  delete window.__sector__
  document.documentElement.removeAttribute('style')
  await sim.control('POST', '/control/reset')
})
let page: typeof import('./layoutPreferences') | null = null

afterEach(() => {
  // A page's pending server update must not outlive its test.
  page?.resetLayoutToDefaults()
  page = null
  FakeHost.uninstall()
  vi.restoreAllMocks()
})

/** A page start: the start page's branding script, then the modules, then (optionally) a session with the simulator. */
async function startPage({ signedIn = false } = {}) {
  const cached = JSON.parse(localStorage.getItem(SECTOR_KEY) ?? 'null')
  if (cached?.workspace && cached.meta) window.__sector__ = cached.meta
  else delete window.__sector__
  vi.resetModules()
  new FakeHost().install()
  const { freshPinia } = await import('../testing/pinia')
  freshPinia()
  const layout = await import('./layoutPreferences')
  page = layout
  if (signedIn) {
    await signInApi(sim)
    await sim.control('DELETE', '/control/requests')
  }
  return layout
}

const saved = () => JSON.parse(localStorage.getItem(LAYOUT_KEY) ?? 'null')
const cssVar = (name: string) => document.documentElement.style.getPropertyValue(name)
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms))
const preferencePuts = async () => (await requestsTo(sim, '/api/user/preferences')).filter((r) => r.method === 'PUT')

describe('loading the layout', () => {
  it('a first start saves the app layout with the current marker', async () => {
    const { useLayoutPreferences } = await startPage()
    const prefs = useLayoutPreferences()
    expect(prefs).toMatchObject({ activeLayout: 'app', showAgents: false, showExplorer: true, showChat: false, splitRowRatio: 70 })
    expect(saved()).toMatchObject({ activeLayout: 'app', layoutMigration: MARKER, showExplorer: true, barColor: '#D9CCCC' })
    expect(cssVar('--tenant-bar-color')).toBe('#D9CCCC')
    expect(cssVar('--tenant-bar-text-color')).toBe('#111111')
  })

  it('a record with an older marker goes back to the app layout and keeps its panel flags', async () => {
    localStorage.setItem(
      LAYOUT_KEY,
      JSON.stringify({ showAgents: true, showExplorer: false, activeLayout: 'split', layoutMigration: 'old', splitRowRatio: 55 }),
    )
    const prefs = (await startPage()).useLayoutPreferences()
    expect(prefs).toMatchObject({ activeLayout: 'app', showAgents: true, showExplorer: false, showChat: false, splitRowRatio: 55 })
    expect(saved()).toMatchObject({ activeLayout: 'app', layoutMigration: MARKER })
  })

  it('the split layout shows agents and chat unless they were set', async () => {
    localStorage.setItem(LAYOUT_KEY, JSON.stringify({ activeLayout: 'split', showChat: false, layoutMigration: MARKER }))
    const prefs = (await startPage()).useLayoutPreferences()
    expect(prefs).toMatchObject({ activeLayout: 'split', showAgents: true, showChat: false })
  })

  it('an unreadable record warns and starts with the defaults', async () => {
    localStorage.setItem(LAYOUT_KEY, '{broken')
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const prefs = (await startPage()).useLayoutPreferences()
    expect(warn).toHaveBeenCalledWith('Failed to load layout preferences from storage:', expect.anything())
    expect(prefs).toMatchObject({ activeLayout: 'app', showExplorer: true })
  })

  it.each([
    [95, 80],
    [5, 20],
    [42.4, 42],
  ])('setSplitRowRatio(%f) stores %i', async (value, stored) => {
    const prefs = (await startPage()).useLayoutPreferences()
    prefs.setSplitRowRatio(value)
    expect(prefs.splitRowRatio).toBe(stored)
    expect(saved().splitRowRatio).toBe(stored)
  })
})

describe('server sync', () => {
  it('five panel toggles within a second give one update with the final state', async () => {
    const prefs = (await startPage({ signedIn: true })).useLayoutPreferences()
    for (let i = 0; i < 5; i++) {
      prefs.showChat = !prefs.showChat
      await sleep(50)
    }
    prefs.setActiveLayout('focus')
    // The update leaves a second after the last change and may land later on a
    // busy machine: wait for the one with the final state, then count them all.
    const puts = await vi.waitFor(
      async () => {
        const sent = await preferencePuts()
        expect(sent.at(-1)?.body).toMatchObject({ layout_preset: 'focus' })
        return sent
      },
      { timeout: 10000, interval: 50 },
    )
    expect(puts).toHaveLength(1)
    expect(puts[0].body).toEqual({
      layout: { showAgents: false, showExplorer: true, showChat: true },
      layout_preset: 'focus',
      split_row_ratio: 70,
    })
    expect(saved()).toMatchObject({ showChat: true, activeLayout: 'focus' })
  })

  it('takes server values, keeps what the user set, and sends nothing back', async () => {
    localStorage.setItem(LAYOUT_KEY, JSON.stringify({ showAgents: false, activeLayout: 'focus', layoutMigration: MARKER }))
    const layout = await startPage({ signedIn: true })
    const prefs = layout.useLayoutPreferences()
    await layout.syncFromServer(
      { layout: { showAgents: true, showExplorer: false, showChat: true }, layout_preset: 'split', split_row_ratio: 130 },
      {
        bar_color: '#1f3a5f',
        primary_text_color: 'not-a-colour',
        rail_color: '#223344',
        theme_primary: '#2b6cb0',
        theme_secondary: 'url(x)',
      },
    )
    expect(prefs).toMatchObject({
      showAgents: false, // set from storage: the user's
      showExplorer: false,
      showChat: true,
      activeLayout: 'focus', // from storage, so the user's
      splitRowRatio: 80,
      barColor: '#1F3A5F',
      primaryTextColor: '#111111',
      themePrimary: '#2B6CB0',
      themeSecondary: '',
    })
    expect(cssVar('--tenant-bar-color')).toBe('#1F3A5F')
    expect(cssVar('--tenant-rail-color')).toBe('#223344')
    expect(cssVar('--tenant-rail-icon-color')).toBe('#111111')
    await sleep(1200)
    expect(await preferencePuts()).toEqual([])
  })

  it('takes the server’s layout preset when the user has set none', async () => {
    localStorage.setItem(LAYOUT_KEY, JSON.stringify({ layoutMigration: MARKER }))
    const layout = await startPage({ signedIn: true })
    await layout.syncFromServer({ layout_preset: 'split' }, {})
    expect(layout.useLayoutPreferences()).toMatchObject({ activeLayout: 'split', showAgents: true, showChat: true })
  })

  it('without arguments reads the preferences from the server', async () => {
    const layout = await startPage({ signedIn: true })
    const { api } = await import('../http/api')
    await api.put('/user/preferences', { layout: { showExplorer: false }, split_row_ratio: 33 })
    const prefs = layout.useLayoutPreferences()
    await layout.syncFromServer()
    expect(prefs).toMatchObject({ showExplorer: false, splitRowRatio: 33 })
  })

  it('a reset cancels the update still waiting and sends none of its own', async () => {
    const layout = await startPage({ signedIn: true })
    const prefs = layout.useLayoutPreferences()
    prefs.showAgents = true
    layout.resetLayoutToDefaults()
    await sleep(1300)
    expect(await preferencePuts()).toEqual([])
    expect(saved()).toMatchObject({ showAgents: false, activeLayout: 'app', splitRowRatio: 70 })
  })

  it('a failed update warns', async () => {
    const layout = await startPage({ signedIn: true })
    await sim.control('POST', '/control/faults', { method: 'PUT', path: '/api/user/preferences', status: 500, count: 1 })
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    layout.useLayoutPreferences().showExplorer = false
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith('Failed to sync layout preferences to server:', expect.any(String)), {
      timeout: 5000,
    })
  })
})

describe('sector branding across workspaces', () => {
  const ACME_BRANDING = { primary_color: '#2b6cb0', app_bar_color: '#112233', rail_color: '#445566', default_theme: 'ocean' }

  async function brandedStartFor(workspace: string) {
    const { storeSectorBranding } = await import('../branding/sectorCache')
    storeSectorBranding(workspace, ACME_BRANDING)
  }

  it('the workspace that owns the cached branding starts with it', async () => {
    await brandedStartFor('acme.test')
    const { useLayoutPreferences } = await startPage()
    const { buildThemes, initialThemeName } = await import('./themes')
    expect(useLayoutPreferences().barColor).toBe('#112233')
    expect(useLayoutPreferences().resolveRailColors()).toEqual({ rail: '#445566', iconBg: '#FFFFFF', icon: '#111111' })
    expect(initialThemeName()).toBe('ocean')
    expect(buildThemes().light.colors.primary).toBe('#2B6CB0')
  })

  it('a second workspace never shows the first one’s branding, in this page or the next', async () => {
    await brandedStartFor('acme.test')
    const layout = await startPage()
    const prefs = layout.useLayoutPreferences()
    const theme = fakeThemeInstance((await import('./themes')).buildThemes(), 'ocean')
    layout.initThemeColors(theme)
    prefs.syncFromServer({}, { bar_color: '#112233', theme_primary: '#aa0000' })
    await sleep(0)

    // Switching: the desktop store drops the other workspace's cache, the root view the rest.
    const { keepSectorBrandingFor } = await import('../branding/sectorCache')
    keepSectorBrandingFor('globex.test')
    layout.keepBrandingFor('globex.test')
    expect(theme.themes.value.light.colors.primary).toBe('#78716C')
    expect(theme.themes.value.midnight.colors.primary).toBe('#7F5AF0')
    expect(theme.changedTo).toBe('light')
    expect(prefs).toMatchObject({ barColor: '#D9CCCC', themePrimary: '', railColor: '' })
    expect(cssVar('--tenant-bar-color')).toBe('#D9CCCC')
    expect(cssVar('--tenant-rail-color')).toBe('#D9CCCC')

    // The next page start, for the same second workspace.
    const next = await startPage()
    const { buildThemes, initialThemeName } = await import('./themes')
    expect(window.__sector__).toBeUndefined()
    expect(initialThemeName()).toBe('light')
    expect(buildThemes().light.colors.primary).toBe('#78716C')
    expect(next.useLayoutPreferences().barColor).toBe('#D9CCCC')
  })

  it('colours saved with another workspace’s layout are not taken', async () => {
    localStorage.setItem(
      LAYOUT_KEY,
      JSON.stringify({ barColor: '#112233', themePrimary: '#aa0000', layoutMigration: MARKER, workspace: 'acme.test' }),
    )
    const { storeSectorBranding } = await import('../branding/sectorCache')
    storeSectorBranding('globex.test', { name: 'Globex' })
    const prefs = (await startPage()).useLayoutPreferences()
    expect(prefs).toMatchObject({ barColor: '#D9CCCC', themePrimary: '' })
  })

  it('the same workspace keeps its branding when it connects', async () => {
    await brandedStartFor('acme.test')
    const layout = await startPage()
    const theme = fakeThemeInstance((await import('./themes')).buildThemes(), 'ocean')
    layout.initThemeColors(theme)
    layout.keepBrandingFor('acme.test')
    expect(theme.themes.value.light.colors.primary).toBe('#2B6CB0')
    expect(layout.useLayoutPreferences().barColor).toBe('#112233')
    expect(theme.changedTo).toBeNull()
  })
})

describe('server theme colours', () => {
  it('go into every theme they suit, and leave again when cleared', async () => {
    const layout = await startPage()
    const { buildThemes } = await import('./themes')
    const theme = fakeThemeInstance(buildThemes(), 'light')
    layout.initThemeColors(theme)
    const prefs = layout.useLayoutPreferences()
    prefs.themePrimary = '#FAFAFA' // too light for the light themes
    prefs.themeSecondary = '#123456'
    const colors = (name: string) => theme.themes.value[name].colors
    expect(colors('light').primary).toBe('#78716C')
    expect(colors('sunset').primary).toBe('#E8553A')
    expect(colors('dark')).toMatchObject({ primary: '#FAFAFA', 'on-primary': '#000000', secondary: '#123456' })
    expect(colors('vask')).toMatchObject({ primary: '#FAFAFA', secondary: '#123456' })
    expect(colors('light').secondary).toBe('#123456')
    prefs.themePrimary = ''
    prefs.themeSecondary = ''
    expect(colors('dark')).toMatchObject({ primary: '#78716C', secondary: '#424242' })
    expect(colors('dark')['on-primary']).toBeUndefined()
    expect(colors('vask')['on-primary']).toBe('#000000')
  })
})

/** The part of the widget library's theme instance the colour code uses. */
function fakeThemeInstance(themes: Record<string, { dark: boolean; colors: Record<string, string> }>, start: string) {
  const live = structuredClone(themes)
  const instance = {
    themes: { value: live },
    global: { name: { value: start } },
    changedTo: null as string | null,
    change(name: string) {
      instance.changedTo = name
      instance.global.name.value = name
      return Promise.resolve()
    },
  }
  return instance as unknown as import('vuetify').ThemeInstance & { changedTo: string | null; themes: { value: typeof live } }
}
