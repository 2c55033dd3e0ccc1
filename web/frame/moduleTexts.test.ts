import { afterAll, describe, expect, it } from 'vitest'
import { i18n, preloadLocale, t } from '../core/i18n'

// A module graph of its own: the texts merged here stay out of the other files' catalogue.
const { loadModuleTexts } = await import('./moduleTexts')

afterAll(async () => {
  await preloadLocale('en-US')
})

describe('frame module texts', () => {
  // en-US comes from the short list beside the frame, the others from the list of every locale.
  it.each([
    ['en-US', 'Payments'],
    ['de-DE', 'Zahlungen'],
  ])('in %s merge every module’s own file', async (locale, title) => {
    await preloadLocale(locale)
    expect(i18n.global.te('accounting.payments.title', locale)).toBe(false)
    await loadModuleTexts(locale)
    expect(t('accounting.payments.title')).toBe(title)
  })
})
