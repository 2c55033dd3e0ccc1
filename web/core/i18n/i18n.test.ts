import { describe, expect, it } from 'vitest'
import { i18n, preloadLocale, t } from './index'

describe('texts', () => {
  it('keeps parameters as they are, for views that render text', () => {
    expect(t('desktop.signedInTo', { workspace: 'Smith & Co <Ltd>' })).toBe('Signed in to Smith & Co <Ltd>')
    expect(t('desktop.addressCaption', { address: 'acme.test/x' })).toBe("You'll sign in to acme.test/x")
  })

  it('falls back to en-US for a locale without a catalogue', async () => {
    await preloadLocale('xx-YY')
    expect(i18n.global.locale.value).toBe('en-US')
    expect(t('desktop.continue')).toBe('Continue')
  })
})
