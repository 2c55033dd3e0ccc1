import { afterEach, describe, expect, it, vi } from 'vitest'
import { computed } from 'vue'
import {
  createExtensionTranslator,
  getPreloadedExtensionMessages,
  i18n,
  mergeExtensionMessages,
  mergeLangOverrides,
  preloadLocale,
  t,
} from './index'
import enUS from './locales/en-US.json'

afterEach(async () => {
  await preloadLocale('en-US')
  vi.restoreAllMocks()
})

describe('texts', () => {
  it('keeps parameters as they are, for views that render text', () => {
    expect(t('desktop.signedInTo', { workspace: 'Smith & Co <Ltd>' })).toBe('Signed in to Smith & Co <Ltd>')
    expect(t('desktop.addressCaption', { address: 'acme.test/x' })).toBe("You'll sign in to acme.test/x")
  })

  it('reads server-error keys that hold dots as one key', () => {
    expect(t('ext_common.record_not_found')).toBe("That record doesn't exist or was deleted.")
  })
})

describe('locales', () => {
  it('falls back to en-US with a warning for a locale without a catalogue', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    await preloadLocale('xx-YY')
    expect(i18n.global.locale.value).toBe('en-US')
    expect(t('desktop.continue')).toBe('Continue')
    expect(warn).toHaveBeenCalledWith('Locale xx-YY not found, falling back to en-US')
  })

  it.each([
    ['de-DE', 'Weiter'],
    ['es-419', 'Continuar'],
    ['ja-JP', '続行'],
    ['en-GB', 'Continue'],
  ])('%s loads its catalogue', async (locale, text) => {
    await preloadLocale(locale)
    expect(i18n.global.locale.value).toBe(locale)
    expect(t('desktop.continue')).toBe(text)
  })

  it('loads a catalogue once for calls made together', async () => {
    await Promise.all([preloadLocale('fr-FR'), preloadLocale('fr-FR')])
    expect(i18n.global.availableLocales.filter((l) => l === 'fr-FR')).toEqual(['fr-FR'])
    expect(t('desktop.continue')).toBe('Continuer')
  })
})

describe('module and server texts', () => {
  it('merge module texts without replacing what is there, and overrides over it', () => {
    mergeExtensionMessages({ 'desktop.continue': 'Go on', 'ext_mergetest.title': 'Merge test', 'ext_mergetest.form.name': 'Name' })
    expect(t('desktop.continue')).toBe('Continue')
    expect(t('ext_mergetest.title')).toBe('Merge test')
    mergeLangOverrides({ 'ext_mergetest.title': 'Overridden' })
    expect(t('ext_mergetest.title')).toBe('Overridden')
    expect(t('ext_mergetest.form.name')).toBe('Name')
  })

  it('leave the bundled catalogue as built', () => {
    mergeExtensionMessages({ 'ext_bundletest.title': 'Added' })
    mergeLangOverrides({ 'desktop.continue': 'Onwards' })
    expect(t('desktop.continue')).toBe('Onwards')
    expect(enUS).not.toHaveProperty('ext_bundletest')
    expect(enUS.desktop.continue).toBe('Continue')
    mergeLangOverrides({ 'desktop.continue': 'Continue' })
  })

  it('reach a text already shown when they are merged, and again when overridden', () => {
    const shown = computed(() => t('ext_livetest.title'))
    expect(shown.value).toBe('ext_livetest.title')
    mergeExtensionMessages({ 'ext_livetest.title': 'Live' })
    expect(shown.value).toBe('Live')
    mergeLangOverrides({ 'ext_livetest.title': 'Live again' })
    expect(shown.value).toBe('Live again')
  })

  it('leave the catalogue as it is when a merge changes no text', () => {
    mergeExtensionMessages({ 'ext_sametest.title': 'Same' })
    const before = i18n.global.getLocaleMessage('en-US')
    mergeExtensionMessages({ 'ext_sametest.title': 'Other' })
    mergeLangOverrides({ 'ext_sametest.title': 'Same' })
    expect(i18n.global.getLocaleMessage('en-US')).toBe(before)
    mergeLangOverrides({ 'ext_sametest.title': 'Changed' })
    expect(i18n.global.getLocaleMessage('en-US')).not.toBe(before)
    expect(t('ext_sametest.title')).toBe('Changed')
  })

  it('merge into the current locale', async () => {
    await preloadLocale('de-DE')
    mergeExtensionMessages({ 'ext_localetest.title': 'Titel' })
    expect(t('ext_localetest.title')).toBe('Titel')
    await preloadLocale('en-US')
    expect(t('ext_localetest.title')).toBe('ext_localetest.title')
  })

  it.each([[null], ['text'], [['a']], [42]])('ignore a table that is not an object (%j)', (table) => {
    const before = JSON.stringify(i18n.global.getLocaleMessage('en-US'))
    mergeExtensionMessages(table)
    mergeLangOverrides(table)
    expect(JSON.stringify(i18n.global.getLocaleMessage('en-US'))).toBe(before)
  })

  it('leave Object.prototype untouched whatever the keys', () => {
    mergeExtensionMessages(JSON.parse('{"__proto__.polluted": "yes", "constructor.prototype.polluted": "yes"}'))
    mergeLangOverrides(JSON.parse('{"__proto__": {"polluted": "yes"}}'))
    expect(({} as Record<string, unknown>).polluted).toBeUndefined()
  })

  it('give a module’s preloaded texts as flat keys, with or without the prefix', () => {
    mergeExtensionMessages({ 'ext_preloadtest.title': 'T', 'ext_preloadtest.form.name': 'N' })
    const expected = { 'ext_preloadtest.title': 'T', 'ext_preloadtest.form.name': 'N' }
    expect(getPreloadedExtensionMessages('preloadtest')).toEqual(expected)
    expect(getPreloadedExtensionMessages('ext_preloadtest')).toEqual(expected)
    expect(getPreloadedExtensionMessages('nothing_here')).toBeNull()
    expect(getPreloadedExtensionMessages('__proto__')).toBeNull()
  })

  it('translate for an extension: its overrides, its texts, the page’s top-level key, the key', () => {
    const translate = createExtensionTranslator({ hello: 'Hello', bye: 'Bye' }, { bye: 'See you' })
    expect(['hello', 'bye', 'ext_common.record_deleted', 'missing', 'toString'].map(translate)).toEqual([
      'Hello',
      'See you',
      'Record deleted.',
      'missing',
      'toString',
    ])
  })
})
