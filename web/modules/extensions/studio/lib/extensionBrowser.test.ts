import { describe, expect, it } from 'vitest'
import { browseExtensions, browserKind, BROWSER_PAGE_SIZE } from './extensionBrowser'
import type { DeveloperExtension } from '../stores/developerExtension'
import type { BriefSummary } from '../stores/extensionStudio'

const ext = (id: number, name: string, fields: Partial<DeveloperExtension> = {}): DeveloperExtension => ({
  id,
  extension_id: `ext_${id}`,
  name,
  status: 'draft',
  ...fields,
})
const briefs: Record<number, BriefSummary> = {
  3: { id: 30, name: 'Gamma', status: 'deployed', developer_extension_id: 3 },
  4: { id: 40, name: 'Delta', status: 'building', developer_extension_id: 4 },
}
const briefOf = (id: number) => briefs[id] ?? null

const list = [
  ext(1, 'Zeta'),
  ext(2, 'Beta', { status: 'published' }),
  ext(3, 'Gamma', { status: 'security_review' }),
  ext(4, 'Delta', { status: 'published' }),
  ext(5, 'Alpha', { status: 'security_review', lifecycle_status: 'security_review' }),
  ext(6, 'Eta'),
]
const names = (filter: string, search = '') => browseExtensions(list, briefOf, { search, filter, page: 1 }).rows.map((e) => e.name)

describe('the extension browser list', () => {
  it('sorts drafts first, then by name', () => {
    expect(names('all')).toEqual(['Eta', 'Zeta', 'Alpha', 'Beta', 'Delta', 'Gamma'])
  })

  it.each([
    ['drafts', ['Eta', 'Zeta']],
    // live by the brief first: Delta's brief is still building although its status says published
    ['published', ['Beta', 'Gamma']],
    ['in_progress', ['Alpha', 'Delta']],
    ['unknown', ['Eta', 'Zeta', 'Alpha', 'Beta', 'Delta', 'Gamma']],
  ])('filter %s keeps %j', (filter, expected) => {
    expect(names(filter)).toEqual(expected)
  })

  it('searches names and identifiers without case', () => {
    expect(names('all', 'ETA')).toEqual(['Eta', 'Zeta', 'Beta'])
    expect(names('all', 'ext_4')).toEqual(['Delta'])
    expect(names('published', 'zeta')).toEqual([])
  })

  it('pages by twenty and keeps the page within range', () => {
    const many = Array.from({ length: 45 }, (_, i) => ext(100 + i, `Ext ${String(i).padStart(2, '0')}`))
    const at = (page: number) => browseExtensions(many, () => null, { search: '', filter: 'all', page })
    expect(at(1).rows).toHaveLength(BROWSER_PAGE_SIZE)
    expect(at(1)).toMatchObject({ total: 45, pages: 3, page: 1 })
    expect(at(3).rows.map((e) => e.name)).toEqual(['Ext 40', 'Ext 41', 'Ext 42', 'Ext 43', 'Ext 44'])
    expect(at(9).page).toBe(3)
    expect(at(0).page).toBe(1)
  })

  it('counts an extension without a status as a draft', () => {
    expect(browserKind(ext(9, 'Bare', { status: null }), () => null)).toBe('drafts')
  })
})
