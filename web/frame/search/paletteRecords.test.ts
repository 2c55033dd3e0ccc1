import { describe, expect, it } from 'vitest'
import { mapSearchResults } from '../stores/explorer/searchResults'
import { clearDirectoryTypes, DIRECTORY_TYPES, rebuildDirectoryTypes } from '../stores/explorer/directoryTypes'
import { afterEach } from 'vitest'
import { hitOf, localRecords, MAX_RECORDS, serverRecords, type RecordSources } from './paletteRecords'
import { resultTab } from './resultTabs'

afterEach(() => clearDirectoryTypes())

function sources(extra: Partial<RecordSources> = {}): RecordSources {
  rebuildDirectoryTypes([{ name: 'contacts' }, { name: 'tasks' }, { name: 'documents' }, { name: 'team' }, { name: 'files' }])
  return {
    types: [
      { key: 'contacts', name: 'contacts', labelKey: null, icon: 'mdi-account', color: 'primary' },
      { key: 'documents', name: 'documents', labelKey: null, icon: 'mdi-file-document-outline', color: 'teal' },
    ],
    indexes: {
      contacts: {
        items: [
          { id: 2, display_name: 'Brightwater Ltd', country_code: 'GB' },
          { id: 3, display_name: 'Cobalt Freight', country_code: 'NL' },
        ],
        count: 2,
      },
      documents: {
        items: [
          { id: 'd-1', display_name: 'Contracts', type: 'folder' },
          { id: 'd-3', display_name: 'NDA Brightwater', type: 'document' },
        ],
        count: 2,
      },
    },
    directoryTypes: DIRECTORY_TYPES,
    modules: [{ extension_id: 'ext_demo', title: 'Demo records' }],
    hasComponentAccess: () => true,
    t: (k) => ({ 'contacts.contact': 'Contact', 'documents.document': 'Document', 'sidebar.integrations': 'Extensions' })[k] ?? k,
    te: (k) => ['contacts.contact', 'documents.document', 'sidebar.integrations'].includes(k),
    ...extra,
  }
}

const brief = (records: ReturnType<typeof localRecords>) => records.map((r) => [r.id, r.title, r.subtitle, r.icon])

describe('records from the loaded index', () => {
  it('match the title or the kind, ignoring case, with the installed modules', () => {
    expect(brief(localRecords('bright', sources()))).toEqual([
      ['contacts-2', 'Brightwater Ltd', 'Contact', 'mdi-account'],
      ['documents-d-3', 'NDA Brightwater', 'Document', 'mdi-file-document-outline'],
    ])
    expect(localRecords('DOCUMENT', sources()).map((r) => r.id)).toEqual(['documents-d-1', 'documents-d-3'])
    expect(localRecords('', sources()).at(-1)).toMatchObject({ id: 'extensions-ext_demo', type: 'extensions', resourceId: 'ext_demo' })
  })

  it('mark folders and countries', () => {
    const all = localRecords('', sources())
    expect(all.find((r) => r.id === 'documents-d-1')).toMatchObject({ icon: 'mdi-folder-outline', itemType: 'folder' })
    expect(all.find((r) => r.id === 'contacts-3')?.flag).toBe('🇳🇱')
  })

  it('show at most twenty', () => {
    const many = Array.from({ length: 30 }, (_, i) => ({ id: i, display_name: `Contact ${i}` }))
    expect(localRecords('contact', sources({ indexes: { contacts: { items: many, count: 30 } } }))).toHaveLength(MAX_RECORDS)
  })
})

describe('records from the server', () => {
  const answer = {
    contacts: [{ id: 2, display_name: 'Brightwater Ltd' }],
    teams: [{ id: 7, display_name: 'Ada' }],
    files: [{ id: 'ff-1', display_name: 'Invoices', type: 'folder' }],
    tasks: [{ id: 't-1', display_name: 'Audit' }],
  }

  it('leave out kinds the user may not open and put matching modules first', () => {
    const src = sources({ hasComponentAccess: (key) => key !== 'component.settings.team' && key !== 'component.task' })
    const records = serverRecords('demo', mapSearchResults(answer), src)
    expect(records.map((r) => r.id)).toEqual(['extensions-ext_demo', 'contacts-2', 'files-ff-1'])
  })

  it('open the tab of their kind', () => {
    const src = sources()
    const records = serverRecords('zz', mapSearchResults(answer), src)
    expect(records.map((r) => resultTab(hitOf(r)))).toEqual([
      { type: 'contact', resourceId: '2', data: { name: 'Brightwater Ltd' } },
      { type: 'task', resourceId: 't-1', data: { id: 't-1', name: 'Audit', displayName: 'Audit' } },
      { type: 'file_dropper', resourceId: 'ff-1', data: { name: 'Invoices', folder_id: 'ff-1' } },
      null,
    ])
  })
})
