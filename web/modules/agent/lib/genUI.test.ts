import { describe, expect, it } from 'vitest'
import {
  cardValue,
  componentData,
  componentVisible,
  componentWidth,
  escapeHtml,
  formatValue,
  lookupText,
  ownValue,
  rowDeepLink,
  webAddress,
  type GenComponent,
} from './genUI'

describe('block widths', () => {
  it.each([
    ['chart', undefined, 6],
    ['chart', 0, 6],
    ['chart', 13, 6],
    ['chart', 4, 4],
    ['chart', 12, 12],
    ['chart', 1, 1],
    ['chart', 4.5, 6],
    ['chart', '4', 6],
    ['data_table', 13, 12],
    ['progress_list', 0, 6],
    ['stat_cards', undefined, 12],
    ['timeline', -1, 6],
    ['chip_group', undefined, 6],
    ['unknown_block', undefined, 12],
  ])('%s with col %s takes %i columns', (type, col, width) => {
    expect(componentWidth({ type, col })).toBe(width)
  })
})

describe('block visibility', () => {
  const chart = (series: unknown): GenComponent => ({ type: 'chart', series })
  it.each<[string, GenComponent, unknown, boolean]>([
    ['text always', { type: 'text_paragraph', text: '' }, undefined, true],
    ['empty state always', { type: 'empty_state' }, undefined, true],
    [
      'a chart with a value',
      chart([
        { label: 'a', value: 0 },
        { label: 'b', value: 2 },
      ]),
      undefined,
      true,
    ],
    [
      'an all-zero chart',
      chart([
        { label: 'a', value: 0 },
        { label: 'b', value: 0 },
      ]),
      undefined,
      false,
    ],
    ['a chart of groups', { type: 'chart' }, { groups: [{ label: 'a', count: 3 }] }, true],
    ['a chart of zero groups', { type: 'chart' }, { groups: [{ label: 'a', count: 0 }] }, false],
    ['a chart without data', { type: 'chart' }, undefined, false],
    ['a table with rows', { type: 'data_table' }, { items: [{ id: 1 }] }, true],
    ['a table without rows', { type: 'data_table' }, { items: [] }, false],
    ['a table with a total only', { type: 'data_table' }, { total: 4 }, false],
    ['a timeline with its own items', { type: 'timeline', items: [{ label: 'x' }] }, undefined, true],
    ['a progress list of data items', { type: 'progress_list' }, { items: [{ name: 'a' }] }, true],
    ['chips of groups', { type: 'chip_group' }, { groups: [{ label: 'a' }] }, true],
    ['a block over a count', { type: 'timeline' }, { count: 2 }, true],
    ['a block over a zero total', { type: 'timeline' }, { total: 0 }, false],
    ['a block over an error', { type: 'timeline' }, { error: 'no access', count: 3 }, false],
    ['a block over a list', { type: 'chip_group' }, [1, 2], false],
  ])('%s', (_what, component, data, visible) => {
    expect(componentVisible(component, data)).toBe(visible)
  })

  const cards = (value_path: string | undefined, source: unknown): [GenComponent, unknown] => {
    const component: GenComponent = { type: 'stat_cards', cards: [{ value_source: 's', value_path }] }
    return [component, componentData(component, { s: source })]
  }
  it.each<[string, string | undefined, unknown, boolean]>([
    ['a value at its path', 'n', { n: 5 }, true],
    ['zero at its path', 'n', { n: 0 }, false],
    ['a dash at its path', 'n', { n: '—' }, false],
    ['the source total', undefined, { total: 3 }, true],
    ['the source count', undefined, { count: 2 }, true],
    ["the profile's count", undefined, { profile: { count: 1 } }, true],
    ['nothing to read', 'n', {}, false],
  ])('stat cards showing %s', (_what, path, source, visible) => {
    expect(componentVisible(...cards(path, source))).toBe(visible)
  })

  it('gives stat cards every source their cards name, and other blocks their own source', () => {
    const data = { a: { total: 1 }, b: { total: 2 }, c: { items: [] } }
    expect(componentData({ type: 'stat_cards', data_source: 'c', cards: [{ value_source: 'a' }, { value_source: 'b' }] }, data)).toEqual(
      data,
    )
    expect(componentData({ type: 'chart', data_source: 'b' }, data)).toEqual({ total: 2 })
    expect(componentData({ type: 'chart', data_source: 'constructor' }, data)).toBeUndefined()
  })

  it("shows a card's value at its path, else the source's total, else its value", () => {
    const sources = { s: { total: 9, value: 4, n: 7 } }
    expect(cardValue({ value_source: 's', value_path: 'n' }, sources)).toBe(7)
    expect(cardValue({ value_source: 's', value_path: 'missing' }, sources)).toBe(9)
    expect(cardValue({ value_source: 's' }, { s: { value: 4 } })).toBe(4)
  })
})

describe('value formats', () => {
  it.each([
    [1234.5, 'currency', '1,234.50'],
    ['12', 'currency', '12.00'],
    [0, 'currency', '0.00'],
    [12.345, 'percent', '12.3%'],
    [50, 'percent', '50%'],
    ['2026-03-02', 'date', 'Mar 2, 2026'],
    ['2026-03-02T14:05:00', 'datetime', 'Mar 2, 2026, 2:05 PM'],
    ['not a date', 'date', 'not a date'],
    [true, 'boolean', '✓'],
    [1, 'boolean', '✓'],
    ['1', 'boolean', '✓'],
    ['true', 'boolean', '✓'],
    ['yes', 'boolean', '✗'],
    [0, 'boolean', '✗'],
    [false, 'boolean', '✗'],
    [1234567.891, undefined, '1,234,567.891'],
    ['text', undefined, 'text'],
    [null, 'currency', '—'],
    [undefined, undefined, '—'],
    ['', 'percent', '—'],
    [{ nested: 1 }, undefined, '—'],
  ])('%j as %s reads %s', (value, format, shown) => {
    expect(formatValue(value, format, 'en-US')).toBe(shown)
  })

  it('writes numbers in the local notation', () => {
    expect(formatValue(1234.5, 'currency', 'de-DE')).toBe('1.234,50')
    expect(formatValue(0.5, 'percent', 'fr-FR')).toBe('0,5%')
  })
})

describe('model-supplied paths and texts', () => {
  const polluted = JSON.parse('{"__proto__": {"secret": 1}, "a": {"b": 2}}')
  it.each([
    ['a.b', 2],
    ['__proto__', undefined],
    ['__proto__.secret', undefined],
    ['constructor', undefined],
    ['constructor.prototype', undefined],
    ['a.constructor.name', undefined],
    ['toString', undefined],
    ['a.b.c', undefined],
    ['', undefined],
  ])('path %j gives %j', (path, value) => {
    expect(ownValue(polluted, path)).toBe(value)
  })

  it('reads a key from the translations, then from the result, else shows it', () => {
    const translate = (key: string) => (key === 'known' ? 'Translated' : null)
    const lang = { known: 'From result', labels: { total: 'Total' } }
    expect(lookupText('known', lang, translate)).toBe('Translated')
    expect(lookupText('known', lang, translate, true)).toBe('From result')
    expect(lookupText('labels.total', lang, translate)).toBe('Total')
    expect(lookupText('labels.__proto__', lang, translate)).toBe('labels.__proto__')
    expect(lookupText('Plain words', lang, translate)).toBe('Plain words')
  })

  it('escapes labels for the chart library', () => {
    expect(escapeHtml('<img src=x onerror="a()">&\'')).toBe('&lt;img src=x onerror=&quot;a()&quot;&gt;&amp;&#39;')
  })

  it.each([
    [
      { action: 'deep_link', entity_type: 'contact', id_path: 'id' },
      { id: 2, name: 'Brightwater' },
      { type: 'contact', id: '2', data: { name: 'Brightwater' } },
    ],
    [
      { action: 'deep_link', entity_type: 'deal', id_path: 'ref.id' },
      { ref: { id: 'deal-1' }, subject: 'Big' },
      { type: 'deal', id: 'deal-1', data: { name: 'Big' } },
    ],
    [{ action: 'deep_link', entity_type: 'task', id_path: 'id' }, { id: 't-1' }, { type: 'task', id: 't-1', data: { name: 'task' } }],
    [{ action: 'deep_link', entity_type: 'contact', id_path: 'id' }, { id: '../1' }, null],
    [{ action: 'deep_link', entity_type: 'contact', id_path: 'id' }, { id: -3 }, null],
    [{ action: 'deep_link', entity_type: 'settings', id_path: 'id' }, { id: 'billing' }, null],
    [{ action: 'deep_link', entity_type: 'no_such_type', id_path: 'id' }, { id: 1 }, null],
    [{ action: 'open_url', entity_type: 'contact', id_path: 'id' }, { id: 1 }, null],
    [{ action: 'deep_link', entity_type: 'contact', id_path: '__proto__' }, { id: 1 }, null],
  ])('row click %j on %j opens %j', (rowClick, row, link) => {
    expect(rowDeepLink(rowClick, row)).toEqual(link)
  })

  it.each([
    ['https://example.org/a', 'https://example.org/a'],
    ['http://example.org/', 'http://example.org/'],
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
    ['/relative', null],
    [42, null],
  ])('source %j links to %j', (url, href) => {
    expect(webAddress(url)).toBe(href)
  })
})
