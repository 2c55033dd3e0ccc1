// The dialer's texts: every language it ships has each en-US text, no other,
// with the same placeholders.
import { describe, expect, it } from 'vitest'
import { catalogueProblems } from '@core/testing/catalogues'

const files = import.meta.glob<Record<string, unknown>>('./*.json', { eager: true, import: 'default' })
const problems = catalogueProblems(files)
const others = Object.keys(files)
  .map((f) => f.replace(/^\.\/|\.json$/g, ''))
  .filter((l) => l !== 'en-US')

describe('dialer texts', () => {
  it('ship in German as well as English', () => {
    expect(others).toEqual(expect.arrayContaining(['de-DE', 'en-GB']))
  })

  it.each(others)('%s has every text, no other, with the same placeholders', (locale) => {
    const { missing = [], extra = [], placeholders = [] } = problems.byLocale[locale] ?? {}
    expect({ missing, extra, placeholders }).toEqual({ missing: [], extra: [], placeholders: [] })
  })
})
