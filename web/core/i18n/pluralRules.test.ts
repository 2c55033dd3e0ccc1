// Counts read right in each language: the form the language's rules choose.
import { describe, expect, it } from 'vitest'
import { createI18n } from 'vue-i18n'
import { PLURAL_RULES, pluralForms } from './pluralRules'

const catalogues = import.meta.glob<Record<string, unknown>>('./locales/*.json', { eager: true, import: 'default' })
const i18n = createI18n({
  legacy: false,
  locale: 'en-US',
  pluralRules: PLURAL_RULES,
  messages: Object.fromEntries(Object.entries(catalogues).map(([f, m]) => [f.slice('./locales/'.length, -'.json'.length), m])) as never,
})
// The catalogues' own message types are too deep for this check; the texts are what count.
const global = i18n.global as unknown as { locale: { value: string }; t: (key: string, named: object, plural: number) => string }
const hoursAgo = (locale: string, n: number) => {
  global.locale.value = locale
  return global.t('ext_notifications.hoursAgo', { n }, n)
}

describe('plural forms', () => {
  it.each([
    ['en-US', ['one', 'other']],
    ['fr-FR', ['one', 'other']],
    ['ja-JP', ['other']],
    ['lv-LV', ['zero', 'one', 'other']],
    ['lt-LT', ['one', 'few', 'other']],
    ['sl-SI', ['one', 'two', 'few', 'other']],
  ])('%s has the forms %j', (locale, forms) => {
    expect(pluralForms(locale)).toEqual(forms)
  })

  it.each([
    ['en-US', 1, '1 hour ago'],
    ['en-US', 2, '2 hours ago'],
    ['en-GB', 21, '21 hours ago'],
    ['de-DE', 1, 'vor 1 Stunde'],
    ['de-DE', 2, 'vor 2 Stunden'],
    ['fr-FR', 1, 'il y a 1 heure'],
    ['sl-SI', 1, 'pred 1 uro'],
    ['sl-SI', 2, 'pred 2 urama'],
    ['sl-SI', 3, 'pred 3 urami'],
    ['sl-SI', 101, 'pred 101 uro'],
    ['lt-LT', 21, 'prieš 21 valandą'],
    ['lt-LT', 3, 'prieš 3 valandas'],
    ['lt-LT', 12, 'prieš 12 valandų'],
    ['lv-LV', 21, 'pirms 21 stundas'],
    ['lv-LV', 10, 'pirms 10 stundām'],
    ['sk-SK', 1, 'pred 1 hodinou'],
    ['ja-JP', 5, '5 時間前'],
  ])('%s, %i hours: %s', (locale, n, text) => {
    expect(hoursAgo(locale, n)).toBe(text)
  })

  it('a number past every sampled form takes the last one', () => {
    expect(hoursAgo('fr-FR', 1_000_000)).toBe('il y a 1000000 heures')
  })
})
