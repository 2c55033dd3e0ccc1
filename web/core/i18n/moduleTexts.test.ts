import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { i18n, preloadLocale, t } from './index'
import { defineModuleTexts, type ModuleTextFiles } from './moduleTexts'

// A module's lang folder, globbed as a module does it (notes and server files included, to be skipped).
const files = import.meta.glob('./fixtures/lang/*.json')

afterEach(async () => {
  await preloadLocale('en-US')
  vi.restoreAllMocks()
})

/** The glob with every load counted. */
function counted(source: ModuleTextFiles) {
  const loads: string[] = []
  const wrapped = Object.fromEntries(
    Object.entries(source).map(([path, load]) => [path, () => (loads.push(path.split('/').pop()!), load())]),
  )
  return { wrapped, loads }
}

describe('module texts', () => {
  it('load the current locale’s file once, never over core texts, and follow the locale', async () => {
    const { wrapped, loads } = counted(files)
    const useFixtureLang = defineModuleTexts('fixturemod', wrapped)
    await useFixtureLang()
    await useFixtureLang()
    expect(t('ext_fixturemod.title')).toBe('Fixture')
    expect(t('desktop.continue')).toBe('Continue')
    expect(loads).toEqual(['en-US.json'])

    await preloadLocale('de-DE')
    await vi.waitFor(() => expect(t('ext_fixturemod.title')).toBe('Vorlage'))
    // A text the German file lacks falls back to English like any other.
    expect(t('ext_fixturemod.only_english')).toBe('Only in English')
    expect(loads).toEqual(['en-US.json', 'de-DE.json'])
  })

  it.each([
    ['fr-FR', 'Fixture', ['en-US.json']],
    ['it-IT', 'Fixture', ['en-US.json']],
  ])('in %s without a file of its own use en-US, never a server file', async (locale, title, loaded) => {
    await preloadLocale(locale)
    const { wrapped, loads } = counted(files)
    await defineModuleTexts('fixturemod', wrapped)()
    expect(t('ext_fixturemod.title')).toBe(title)
    expect(loads).toEqual(loaded)
  })

  it('use en-GB when a module has no en-US file', async () => {
    const britishOnly: ModuleTextFiles = {
      './lang/en-GB.json': async () => ({ default: { 'ext_gbmod.title': 'Colour' } }),
    }
    await preloadLocale('pt-PT')
    await defineModuleTexts('gbmod', britishOnly)()
    expect(t('ext_gbmod.title')).toBe('Colour')
  })

  it('skip notes and server files even when a loader is handed them', async () => {
    const { wrapped, loads } = counted({
      './lang/_notes.json': files['./fixtures/lang/_notes.json'],
      './lang/sk-SK.server.json': files['./fixtures/lang/fr-FR.server.json'],
    })
    await preloadLocale('sk-SK')
    await defineModuleTexts('fixturemod', wrapped)()
    await nextTick()
    expect(loads).toEqual([])
  })

  it('log a file that fails to load and try it again next time', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    let attempts = 0
    const flaky: ModuleTextFiles = {
      './lang/en-US.json': async () => {
        if (++attempts === 1) throw new Error('chunk failed to load')
        return { default: { 'ext_flakymod.title': 'Flaky' } }
      },
    }
    const useFlakyLang = defineModuleTexts('flakymod', flaky)
    await useFlakyLang()
    expect(error).toHaveBeenCalledWith('Failed to load flakymod texts for en-US:', 'chunk failed to load')
    await useFlakyLang()
    expect(t('ext_flakymod.title')).toBe('Flaky')
    expect(i18n.global.locale.value).toBe('en-US')
  })
})
