// The catalogues are data other areas add to; these checks catch a key added
// to en-US only, a stray key, and a translation that lost a placeholder.
import { describe, expect, it } from 'vitest'
import { LOCALE_META, SUPPORTED_LOCALES } from './locales'
import { pluralForms } from './pluralRules'

const files = import.meta.glob<Record<string, unknown>>('./locales/*.json', { eager: true, import: 'default' })
const catalogue = (locale: string) => files[`./locales/${locale}.json`]

function texts(tree: Record<string, unknown>, prefix = ''): Map<string, unknown> {
  const out = new Map<string, unknown>()
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix ? `${prefix}\u0000${key}` : key
    if (value && typeof value === 'object' && !Array.isArray(value)) {
      for (const [k, v] of texts(value as Record<string, unknown>, path)) out.set(k, v)
    } else out.set(path, value)
  }
  return out
}

// Each plural form repeats them, and languages have more or fewer forms.
const placeholders = (text: unknown) => [...new Set([...String(text).matchAll(/\{(\w+)\}/g)].map((m) => m[1]))].sort()
const shown = (path: string) => path.replaceAll('\u0000', ' › ')

const english = texts(catalogue('en-US'))

describe('catalogues', () => {
  it('exist for every supported locale and nothing else, each with its names', () => {
    expect(
      Object.keys(files)
        .map((f) => f.slice('./locales/'.length, -'.json'.length))
        .sort(),
    ).toEqual([...SUPPORTED_LOCALES].sort())
    expect(Object.keys(LOCALE_META)).toEqual([...SUPPORTED_LOCALES])
  })

  it.each(SUPPORTED_LOCALES.filter((l) => l !== 'en-US'))('%s has every en-US text, no other, with the same placeholders', (locale) => {
    const own = texts(catalogue(locale))
    const missing = [...english.keys()].filter((k) => !own.has(k)).map(shown)
    const extra = [...own.keys()].filter((k) => !english.has(k)).map(shown)
    expect({ missing, extra }).toEqual({ missing: [], extra: [] })
    const mismatched = [...english].filter(([k, v]) => placeholders(v).join() !== placeholders(own.get(k)).join()).map(([k]) => shown(k))
    expect(mismatched).toEqual([])
    const notText = [...own].filter(([, v]) => typeof v !== 'string' || v === '').map(([k]) => shown(k))
    expect(notText).toEqual([])
  })

  // A plural message has one form per plural category of its language.
  it.each(SUPPORTED_LOCALES)('%s writes each plural message with its own number of forms', (locale) => {
    const plural = [...english.keys()].filter((k) => String(english.get(k)).includes(' | '))
    expect(plural.length).toBeGreaterThan(0)
    const own = texts(catalogue(locale))
    const forms = pluralForms(locale).length
    const wrong = plural.filter((k) => String(own.get(k)).split('|').length !== forms).map(shown)
    expect(wrong).toEqual([])
  })
})
