import { expect, it } from 'vitest'
import { catalogueProblems } from '@core/testing/catalogues'

it('has every text in every supported locale', () => {
  const files = import.meta.glob<Record<string, unknown>>('./lang/*.json', { eager: true, import: 'default' })
  expect(catalogueProblems(files)).toEqual({ locales: { missing: [], extra: [] }, byLocale: {} })
})
