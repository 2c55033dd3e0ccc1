import { expect, it } from 'vitest'
import { catalogueProblems } from '@core/testing/catalogues'

// A locale file replaces en-US for its locale, so each one shipped holds every text.
it('has every en-US text in each locale it ships, with the same placeholders', () => {
  const files = import.meta.glob<Record<string, unknown>>('./lang/*.json', { eager: true, import: 'default' })
  const problems = catalogueProblems(files)
  const shipped = Object.keys(files).map((f) =>
    f
      .split('/')
      .pop()!
      .replace(/\.json$/, ''),
  )
  expect(shipped).toContain('de-DE')
  expect(problems.locales.extra).toEqual([])
  expect(Object.fromEntries(shipped.map((l) => [l, problems.byLocale[l] ?? null]))).toEqual(
    Object.fromEntries(shipped.map((l) => [l, null])),
  )
})
