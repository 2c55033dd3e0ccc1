import { describe, expect, it } from 'vitest'
import { currentDocumentFolder, relativeAge } from './documentDisplay'

const t = (key: string, values?: Record<string, unknown>) => `${key}${values ? `:${values.n}` : ''}`
const date = () => 'the date'
const now = Date.parse('2025-03-10T12:00:00Z')

describe('document folder view rules', () => {
  it.each([
    [undefined, null],
    ['new-folder', null],
    ['root', null],
    ['list', null],
    ['upload', 'upload'],
    ['d-1', 'd-1'],
  ])('a tab for %s shows folder %s', (id, folder) => {
    expect(currentDocumentFolder(id)).toBe(folder)
  })

  it.each([
    ['2025-03-10T11:59:30Z', 'common.justNow'],
    ['2025-03-10T11:55:00Z', 'documents.minutesAgo:5'],
    ['2025-03-10T09:00:00Z', 'documents.hoursAgo:3'],
    ['2025-03-08T12:00:00Z', 'documents.daysAgo:2'],
    ['2025-03-01T12:00:00Z', 'the date'],
    [undefined, ''],
    ['not a date', ''],
  ])('%s is shown as %s', (value, shown) => {
    expect(relativeAge(value, t, date, now)).toBe(shown)
  })
})
