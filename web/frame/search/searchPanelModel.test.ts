import { describe, expect, it } from 'vitest'
import { activeFilters, filterLabelKey, matchingModules, narrowResults, schemasOf, shouldSearch } from './searchPanelModel'
import type { SearchResult } from '../stores/explorer/searchResults'

describe('search filters', () => {
  it('keep the unlocked fields of each entity and label them from the fixed table', () => {
    const schemas = schemasOf({
      data: {
        contacts: {
          fields: [
            { key: 'country_code', type: 'text' },
            { key: 'vat_number', type: 'text', locked: true },
          ],
        },
        users: {},
        other: { fields: [{ key: 'x' }] },
      },
    })
    expect(schemas).toEqual({ contacts: [{ key: 'country_code', type: 'text' }] })
    expect([filterLabelKey('email'), filterLabelKey('description'), filterLabelKey('is_supplier'), filterLabelKey('custom_field')]).toEqual(
      ['common.email', 'departments.description', 'contacts.is_supplier', null],
    )
  })

  it.each([
    ['one character, no filter', 'a', {}, false],
    ['one character with a filter value', 'a', { contacts: { country_code: 'NL' } }, true],
    ['two characters', 'ab', {}, true],
    ['only empty filter values', '', { contacts: { email: '', is_customer: false } }, false],
  ])('search with %s: %s', (_case, text, values, runs) => {
    expect(shouldSearch(text, values)).toBe(runs)
  })

  it('send only the values that are set', () => {
    expect(activeFilters({ contacts: { country_code: 'NL', email: '' }, users: { email: '' } })).toEqual({
      contacts: { country_code: 'NL' },
    })
  })
})

describe('results', () => {
  const r = (id: string, name: string, dir: string) =>
    ({ id, display_name: name, _directory: dir, _source: dir, type: dir, _icon: 'x', _color: 'y' }) as SearchResult

  it('hide excluded kinds, and with match case or whole word only matching titles', () => {
    const results = [r('1', 'Brightwater Ltd', 'contacts'), r('2', 'bright ideas', 'documents'), r('3', 'Brighton office', 'documents')]
    expect(narrowResults(results, 'bright', { excluded: ['contacts'], matchCase: false, wholeWord: false }).map((x) => x.id)).toEqual([
      '2',
      '3',
    ])
    expect(narrowResults(results, 'Bright', { excluded: [], matchCase: true, wholeWord: false }).map((x) => x.id)).toEqual(['1', '3'])
    expect(narrowResults(results, 'bright', { excluded: [], matchCase: false, wholeWord: true }).map((x) => x.id)).toEqual(['2'])
  })

  it('modules match by title, description or id', () => {
    const modules = [
      { extension_id: 'ext_demo', title: 'Demo records', description: 'A module with records' },
      { extension_id: 'ext_wrenvo', title: 'Workshop', description: 'Jobs and tyres' },
    ]
    expect(matchingModules('tyre', modules).map((m) => m.extension_id)).toEqual(['ext_wrenvo'])
    expect(matchingModules('ext_demo', modules).map((m) => m.extension_id)).toEqual(['ext_demo'])
    expect(matchingModules('', modules)).toEqual([])
  })
})
