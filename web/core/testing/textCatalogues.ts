// The check every area's own texts pass: every supported locale, the same keys
// as en-US, the same placeholders, no empty text. Call it at the top level of
// a test file with each area's eager glob of `lang/*.json`.
import { describe, expect, it } from 'vitest'
import { SUPPORTED_LOCALES } from '../i18n/locales'

export type TextTables = Record<string, Record<string, unknown>>

function texts(tree: Record<string, unknown>, prefix = ''): Map<string, unknown> {
  const out = new Map<string, unknown>()
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix ? `${prefix}.${key}` : key
    if (value && typeof value === 'object' && !Array.isArray(value))
      for (const [k, v] of texts(value as Record<string, unknown>, path)) out.set(k, v)
    else out.set(path, value)
  }
  return out
}

const placeholders = (text: unknown) =>
  [...String(text).matchAll(/\{(\w+)\}/g)]
    .map((m) => m[1])
    .sort()
    .join()

export function checkTextCatalogues(areas: Record<string, TextTables>): void {
  describe.each(Object.entries(areas))('%s texts', (_area, files) => {
    const byLocale = new Map(Object.entries(files).map(([path, table]) => [path.split('/').pop()!.replace('.json', ''), texts(table)]))
    const english = byLocale.get('en-US')!

    it('exist for every supported locale', () => {
      expect([...byLocale.keys()].sort()).toEqual([...SUPPORTED_LOCALES].sort())
    })

    it.each(SUPPORTED_LOCALES.filter((l) => l !== 'en-US'))('%s has every text, no other, with the same placeholders', (locale) => {
      const own = byLocale.get(locale) ?? new Map()
      expect({ missing: [...english.keys()].filter((k) => !own.has(k)), extra: [...own.keys()].filter((k) => !english.has(k)) }).toEqual({
        missing: [],
        extra: [],
      })
      expect([...english].filter(([k, v]) => placeholders(v) !== placeholders(own.get(k))).map(([k]) => k)).toEqual([])
      expect([...own].filter(([, v]) => typeof v !== 'string' || v === '').map(([k]) => k)).toEqual([])
    })
  })
}
