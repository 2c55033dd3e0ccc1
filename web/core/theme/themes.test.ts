import { afterEach, describe, expect, it } from 'vitest'
import { relativeLuminance, validColor } from './colors'
import { buildThemes, defaultThemeFor, hasSavedTheme, initialThemeName, saveThemePreference, THEME_NAMES, themeStorageKey } from './themes'
import { resolvePortal } from './portal'

afterEach(() => localStorage.clear())

const setWidth = (width: number) =>
  (window as unknown as { happyDOM: { setViewport(v: object): void } }).happyDOM.setViewport({ width, height: 800 })

describe('colours', () => {
  it.each([
    ['#ffffff', '#FFFFFF'],
    ['#abc', '#AABBCC'],
    [' #1f3a5f ', '#1F3A5F'],
    ['#11223344', '#11223344'],
    ['red', null],
    ['#12345', null],
    ['#1f3a5f; background: url(x)', null],
    ['rgb(1,2,3)', null],
    [42, null],
    [null, null],
  ])('validColor(%j) is %j', (value, expected) => {
    expect(validColor(value)).toBe(expected)
  })

  it.each([
    ['#FFFFFF', 1],
    ['#000000', 0],
    ['#808080', 0.2158605],
    ['#FFF', 0.5],
    ['', 0.5],
  ])('relativeLuminance(%s) is %f', (color, expected) => {
    expect(relativeLuminance(color)).toBeCloseTo(expected, 5)
  })
})

describe('branding in the theme set', () => {
  const BRANDED = ['light', 'dark', 'midnight', 'sunset', 'ocean'] as const
  const base = buildThemes({}, 'tenant')

  it('without branding the themes are the fixed set of seven', () => {
    expect(Object.keys(base)).toEqual([...THEME_NAMES])
    expect(base.light.colors.primary).toBe('#78716C')
    expect(base.dark.colors.accent).toBe('#82B1FF')
    expect(base.vask.colors).toMatchObject({ background: '#000000', primary: '#FFFFFF', 'on-primary': '#000000', info: '#FFFFFF' })
    expect(base.ocean).toMatchObject({ dark: true, colors: { background: '#0A192F', primary: '#64FFDA' } })
    expect(base.sunset.dark).toBe(false)
  })

  it('a mid-tone brand colour becomes the primary of the five brandable themes with white text', () => {
    const themes = buildThemes({ primary_color: '#2b6cb0' }, 'tenant')
    for (const name of BRANDED) expect(themes[name].colors).toMatchObject({ primary: '#2B6CB0', 'on-primary': '#FFFFFF' })
    expect(themes.vask).toEqual(base.vask)
    expect(themes.terminal).toEqual(base.terminal)
  })

  it('white without a text colour leaves the light themes alone and makes the dark ones white on black', () => {
    const themes = buildThemes({ primary_color: '#FFFFFF' }, 'tenant')
    expect(themes.light.colors.primary).toBe('#78716C')
    expect(themes.sunset.colors.primary).toBe('#E8553A')
    for (const name of ['dark', 'midnight', 'ocean'] as const) {
      expect(themes[name].colors).toMatchObject({ primary: '#FFFFFF', 'on-primary': '#000000' })
    }
  })

  it.each([
    // brand, text, theme, primary, on-primary
    ['#FFFFFF', '#111111', 'light', '#111111', '#FFFFFF'], // too light: swapped with its text colour
    ['#FFFFFF', '#111111', 'dark', '#FFFFFF', '#111111'],
    ['#000000', '#FFFFFF', 'dark', '#FFFFFF', '#000000'], // too dark: swapped
    ['#000000', '#000000', 'ocean', '#64FFDA', '#000000'], // the text colour does not suit either: no swap
    ['#FFFFFF', '#FAFAFA', 'light', '#78716C', '#FAFAFA'],
    ['#F2C94C', null, 'light', '#F2C94C', '#000000'], // light enough for black text
  ])('brand %s with text %s on %s gives %s on %s', (brand, text, theme, primary, onPrimary) => {
    const themes = buildThemes({ primary_color: brand, primary_text_color: text ?? undefined }, 'tenant')
    expect(themes[theme as (typeof BRANDED)[number]].colors).toMatchObject({ primary, 'on-primary': onPrimary })
  })

  it('takes a valid accent colour and ignores colours that are not colours', () => {
    const themes = buildThemes({ primary_color: '#2b6cb0', accent_color: '#ff00aa', primary_text_color: 'white' }, 'tenant')
    expect(themes.midnight.colors.accent).toBe('#FF00AA')
    expect(themes.midnight.colors['on-primary']).toBe('#FFFFFF')
    expect(buildThemes({ primary_color: 'url(javascript:x)', accent_color: '#ff00aa' }, 'tenant')).toEqual(base)
  })

  it.each(['developer', 'sectors', 'somewhere'])('the %s portal takes no branding', (portal) => {
    expect(buildThemes({ primary_color: '#2b6cb0' }, portal)).toEqual(base)
  })
})

describe('the start theme', () => {
  it.each([
    ['tenant', {}, 'light'],
    ['tenant', { default_theme: 'ocean' }, 'ocean'],
    ['tenant', { default_theme: 'neon' }, 'light'],
    ['app', { default_theme: 'sunset' }, 'sunset'],
    ['build', {}, 'light'],
    ['developer', { default_theme: 'ocean' }, 'vask'],
    ['network', {}, 'light'],
    ['sectors', {}, 'midnight'],
    ['elsewhere', {}, 'midnight'],
  ])('on the %s portal with branding %j is %s', (portal, branding, expected) => {
    expect(defaultThemeFor(portal, branding)).toBe(expected)
  })

  it('is kept per portal, apart for the narrow web layout', () => {
    setWidth(1440)
    expect(themeStorageKey('tenant')).toBe('wvo-theme-tenant')
    setWidth(1024)
    expect(themeStorageKey('network')).toBe('wvo-theme-network-mobile')
  })

  it('a saved theme wins only when it is one of the seven', () => {
    setWidth(1440)
    expect(hasSavedTheme()).toBe(false)
    expect(initialThemeName('tenant', { default_theme: 'ocean' })).toBe('ocean')
    localStorage.setItem('wvo-theme-tenant', 'neon')
    expect(hasSavedTheme()).toBe(false)
    expect(initialThemeName('tenant', { default_theme: 'ocean' })).toBe('ocean')
    saveThemePreference('midnight')
    expect(localStorage.getItem('wvo-theme-tenant')).toBe('midnight')
    expect(hasSavedTheme()).toBe(true)
    expect(initialThemeName('tenant', { default_theme: 'ocean' })).toBe('midnight')
  })

  it.each([
    [{ portal: 'developer' }, 'shop.example.com', 'developer'],
    [{}, 'network.vask.app', 'network'],
    [{}, 'sectors.vask.app', 'sectors'],
    [{}, 'application.vask.app', 'tenant'],
    [{}, 'acme.vask.app', 'tenant'],
  ])('outside the shell branding %j on host %s is the %s portal', (branding, host, portal) => {
    expect(resolvePortal(branding, host)).toBe(portal)
  })
})

describe('the widget library’s own texts', () => {
  it.each([
    ['de-DE', 'de'],
    ['pt-BR', 'pt'],
    ['es-419', 'es'],
    ['en-GB', 'en'],
    ['ja-JP', 'ja'],
    ['sl-SI', 'sl'],
    ['ko-KR', 'en'],
    ['', 'en'],
  ])('for %j are %s', async (locale, expected) => {
    const { vuetifyLocaleOf } = await import('./vuetifySetup')
    expect(vuetifyLocaleOf(locale)).toBe(expected)
  })

  it('follow the page’s language', async () => {
    const { createAppVuetify } = await import('./vuetifySetup')
    const { i18n } = await import('../i18n')
    const vuetify = createAppVuetify()
    i18n.global.locale.value = 'fi-FI'
    await Promise.resolve()
    expect(vuetify.locale.current.value).toBe('fi')
    i18n.global.locale.value = 'en-US'
  })

  it('are fetched when a language is chosen; English is there from the start', async () => {
    const { createAppVuetify, applyLibraryLocale } = await import('./vuetifySetup')
    const vuetify = createAppVuetify()
    expect(vuetify.locale.t('$vuetify.close')).toBe('Close')
    await applyLibraryLocale(vuetify, 'de-DE')
    expect(vuetify.locale.current.value).toBe('de')
    expect(vuetify.locale.t('$vuetify.close')).toBe('Schließen')
    await applyLibraryLocale(vuetify, 'ko-KR')
    expect(vuetify.locale.t('$vuetify.close')).toBe('Close')
  })
})
