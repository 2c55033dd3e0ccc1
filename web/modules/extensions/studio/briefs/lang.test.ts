import { expect, it } from 'vitest'
import { catalogueProblems } from '@core/testing/catalogues'

// The studio ships English and German; each shipped file holds every text with the same placeholders.
it('has every text with its placeholders in each shipped locale', () => {
  const files = import.meta.glob<Record<string, unknown>>('./lang/*.json', { eager: true, import: 'default' })
  expect(Object.keys(files).sort()).toEqual(['./lang/de-DE.json', './lang/en-US.json'])
  const { byLocale } = catalogueProblems(files)
  expect([byLocale['en-US'], byLocale['de-DE']]).toEqual([undefined, undefined])
})
