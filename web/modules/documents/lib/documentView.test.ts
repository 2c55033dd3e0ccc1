import { describe, expect, it } from 'vitest'
import {
  legalFieldLabel,
  legalFieldSet,
  legalFooterLine,
  legalValuesOf,
  letterheadLines,
  safeDocumentName,
  universalLegalEntries,
} from './documentView'

describe('safeDocumentName', () => {
  it.each([
    ['Q1: "Plan" / v2\\final', undefined, 'Q1 Plan v2final'],
    ['a*b?c<d>e|f', undefined, 'abcdef'],
    ['  two \n\t words  ', undefined, 'two words'],
    ['', 'Fallback name', 'Fallback name'],
    ['', '', 'Untitled'],
    ['/:"', undefined, 'Untitled'],
    ['x'.repeat(100), undefined, 'x'.repeat(80)],
    [`${'y'.repeat(79)} z`, undefined, 'y'.repeat(79)],
  ])('%j (name %j) -> %j', (title, name, expected) => {
    expect(safeDocumentName(title, name)).toBe(expected)
  })
})

describe('letterhead and legal footer', () => {
  const set = legalFieldSet({
    universal: [
      { key: 'company_number', label_key: 'legal.companyNumber' },
      { key: 'vat_number', label_key: 'legal.none' },
    ],
    groups: [
      {
        country_codes: ['GB'],
        fields: [
          { key: 'company_number', label_key: 'legal.companyNumber' },
          { key: 'registered_office', label_key: 'legal.office' },
          { key: 'vat_number' },
        ],
      },
    ],
    fallback: { fields: [{ key: 'tax_id' }] },
  })
  const translate = (key: string) => ({ 'legal.companyNumber': 'Company No.', 'legal.office': 'Office' })[key] ?? null
  const values = { registered_office: '1 Street\n\n\nLondon\r\nEC1', company_number: '0123', vat_number: ' ', tax_id: 'T-9' }

  it('keeps the company information lines trimmed, without empty ones', () => {
    expect(letterheadLines('  Acme \n\n  1 Street\r\n')).toEqual(['Acme', '1 Street'])
    expect(letterheadLines(null)).toEqual([])
  })

  it('labels a field by its translation, else by its key in words', () => {
    expect(legalFieldLabel({ key: 'company_number', label_key: 'legal.companyNumber' }, translate)).toBe('Company No.')
    expect(legalFieldLabel({ key: 'vat_number', label_key: 'legal.none' }, translate)).toBe('Vat Number')
  })

  it('lists the universal fields that have values', () => {
    expect(universalLegalEntries(set, values, translate)).toEqual(['Company No.: 0123'])
  })

  it.each([
    ['GB', 'Office: 1 Street, London, EC1 | Company No.: 0123'],
    ['gb', 'Office: 1 Street, London, EC1 | Company No.: 0123'],
    ['FR', 'Registered Office: 1 Street, London, EC1 | Tax Id: T-9'],
  ])('builds the footer line of %s from its group, else the fallback', (country, expected) => {
    expect(legalFooterLine(set, values, country, translate)).toBe(expected)
  })

  it('reads the values from data, value or the answer itself, and survives bad answers', () => {
    expect(legalValuesOf({ data: { a: 'x', n: 3, o: {} } })).toEqual({ a: 'x', n: '3' })
    expect(legalValuesOf({ value: { a: 'y' } })).toEqual({ a: 'y' })
    expect(legalValuesOf({ a: 'z' })).toEqual({ a: 'z' })
    expect(legalValuesOf(null)).toEqual({})
    expect(legalFieldSet('nonsense')).toEqual({ universal: [], groups: [], fallback: { fields: [] } })
  })
})
