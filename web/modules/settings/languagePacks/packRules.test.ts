import { describe, expect, it } from 'vitest'
import { applyProgress, correctionLabelKey, dollars, matchingLanguages, statusLabel, type Pack } from './packRules'

const LANGUAGES = [
  { locale: 'de-AT', name: 'German (Austria)', nativeName: 'Deutsch (Österreich)' },
  { locale: 'nl-BE', name: 'Flemish', nativeName: 'Vlaams' },
  { locale: 'sw', name: 'Swahili', nativeName: 'Kiswahili' },
  { locale: 'is', name: 'Icelandic', nativeName: 'Íslenska' },
]

describe('language search', () => {
  it.each([
    ['DE', ['de-AT']],
    [' vla ', ['nl-BE']],
    ['íslenska', ['is']],
    ['IC', ['de-AT', 'is']],
    ['', ['de-AT', 'nl-BE', 'sw', 'is']],
    ['qqqq', []],
  ])('%j finds %j', (search, locales) => {
    expect(matchingLanguages(LANGUAGES, search).map((l) => l.locale)).toEqual(locales)
  })
})

describe('labels', () => {
  it.each([
    [1234, '$12.34'],
    [5, '$0.05'],
    [undefined, '$0.00'],
  ])('%j cents read %j', (cents, text) => {
    expect(dollars(cents)).toBe(text)
  })

  it('statuses read their text, an unknown one as it stands', () => {
    const t = (key: string) => key.split('.').pop()!
    expect(['queued', 'building', 'paused', 'completed', 'failed', 'stuck'].map((s) => statusLabel(s, t))).toEqual([
      'translating',
      'translating',
      'paused',
      'completed',
      'failed',
      'stuck',
    ])
    expect(['pending', 'processing', 'completed', 'error'].map(correctionLabelKey).map((k) => k.split('.').pop())).toEqual([
      'processing',
      'processing',
      'applied',
      'failed',
    ])
  })
})

describe('progress pushes', () => {
  const pack: Pack = { id: 41, locale: 'sw', status: 'queued', translated_keys: 0, total_keys: 200, progress_percent: 0 }

  it.each([
    [{ pack_id: 99, status: 'building', translated_keys: 5, total_keys: 10 }, null],
    [{ pack_id: 41, status: 'building', translated_keys: 50, total_keys: 200 }, ['building', 50, 200, 25]],
    [{ pack_id: '41', status: 'building', translated_keys: 1, total_keys: 3 }, ['building', 1, 3, 33]],
    [{ pack_id: 41, status: 'building', translated_keys: 2, total_keys: 3 }, ['building', 2, 3, 67]],
    [{ pack_id: 41, translated_keys: 10, total_keys: 0 }, ['queued', 10, 0, 0]],
    [{ pack_id: 41, status: 'completed' }, ['completed', 0, 200, 0]],
    [{ status: 'completed' }, null],
  ])('%j', (push, expected) => {
    const next = applyProgress(pack, push)
    expect(next && [next.status, next.translated_keys, next.total_keys, next.progress_percent]).toEqual(expected)
  })
})
