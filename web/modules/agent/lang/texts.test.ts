// The agent area's own texts: every interface language has each en-US text,
// no other, with the same placeholders.
import { describe, expect, it } from 'vitest'
import { SUPPORTED_LOCALES } from '@core/i18n/locales'

const files = import.meta.glob<Record<string, unknown>>('./*.json', { eager: true, import: 'default' })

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
const english = texts(files['./en-US.json'])

describe('agent texts', () => {
  it('exist for every interface language and no other', () => {
    expect(
      Object.keys(files)
        .map((f) => f.slice(2, -5))
        .sort(),
    ).toEqual([...SUPPORTED_LOCALES].sort())
  })

  it.each(SUPPORTED_LOCALES.filter((l) => l !== 'en-US'))('%s has every text with its placeholders', (locale) => {
    const own = texts(files[`./${locale}.json`])
    expect([...own.keys()].sort()).toEqual([...english.keys()].sort())
    expect([...english].filter(([k, v]) => placeholders(v) !== placeholders(own.get(k))).map(([k]) => k)).toEqual([])
    expect([...own].filter(([, v]) => typeof v !== 'string' || v === '').map(([k]) => k)).toEqual([])
  })
})
