import { afterEach, describe, expect, it } from 'vitest'
import { clearDirectoryTypes, DIRECTORY_TYPES, rebuildDirectoryTypes } from '../stores/explorer/directoryTypes'
import type { DirectoryEntry } from '../stores/explorer/types'
import { buildTopLevel, canExpand, taskFileNodes, type TreeInput, type TreeNode } from './treeModel'

afterEach(() => clearDirectoryTypes())

const TEXTS: Record<string, string> = {
  'contacts.title': 'Contacts',
  'contacts.customers': 'Customers',
  'contacts.suppliers': 'Suppliers',
  'common.groupAgents': 'Agents',
}

function input(structure: DirectoryEntry[], extra: Partial<TreeInput> = {}): TreeInput {
  rebuildDirectoryTypes(structure)
  return {
    structure,
    indexes: {},
    directoryTypes: DIRECTORY_TYPES,
    inboxes: [],
    files: { folders: [], files: [] },
    userId: 7,
    t: (k) => TEXTS[k] ?? k,
    te: (k) => k in TEXTS,
    ...extra,
  }
}

const outline = (nodes: TreeNode[] = []): unknown[] => nodes.map((n) => (n.children?.length ? [n.path, outline(n.children)] : n.path))

describe('the top level', () => {
  it('makes contacts the customers and suppliers group, members of other groups their group, and drops empty groups', () => {
    const structure: DirectoryEntry[] = [
      { name: 'contacts', count: 3 },
      { name: 'tasks', count: 0 },
      { name: 'documents' },
      { name: 'group_accounts' },
      { name: 'listeners' },
    ]
    const tree = buildTopLevel(
      structure,
      input(structure, {
        indexes: {
          customers: { items: [{ id: 2, display_name: 'Brightwater', is_customer: true, country_code: 'GB' }], count: 1 },
          suppliers: { items: [{ id: 1, display_name: 'Acme', is_supplier: true }], count: 1 },
          group_accounts: { items: [{ id: 'ga-1', display_name: 'Northwind' }], count: 1 },
          tasks: { items: [], count: 0 },
          listeners: { items: [{ id: 'l-1', display_name: 'Lead notifier' }], count: 1 },
        },
      }),
    )
    expect(tree.map((n) => [n.path, n.displayName])).toEqual([
      ['/group/customers_suppliers', 'Contacts'],
      ['/group/agents_group', 'Agents'],
      ['/documents', 'Documents'],
    ])
    expect(outline(tree[0].children)).toEqual([
      ['/virtual/customers', ['/virtual/customers/2']],
      ['/virtual/suppliers', ['/virtual/suppliers/1']],
      ['/group_accounts', ['/group_accounts/ga-1']],
    ])
    expect(tree[0].children![0]).toMatchObject({
      isVirtual: true,
      virtualTabType: 'native_contacts',
      virtualTabResourceId: 'customers',
      virtualTabData: { contactType: 'customer' },
      badge: 1,
    })
    expect(tree[0].children![0].children![0]).toMatchObject({
      entityType: 'contact_expandable',
      metadata: { countryCode: 'GB', isCustomer: true, isSupplier: false, isActive: true },
    })
    expect(tree[1].children!.map((n) => n.path)).toEqual(['/tasks', '/listeners'])
  })

  it('lists inboxes with their drafts folder, files with the trash, and top-level documents folders first', () => {
    const structure: DirectoryEntry[] = [{ name: 'inbox' }, { name: 'files' }, { name: 'documents' }]
    const tree = buildTopLevel(
      structure,
      input(structure, {
        inboxes: [{ id: 1, email: 'ada@acme.test', provider: 'google' }],
        files: {
          folders: [
            { id: 'ff-1', name: 'Invoices', parent_id: null },
            { id: 'ff-3', name: '2024', parent_id: 'ff-1' },
          ],
          files: [{ id: 'fi-1', name: 'logo.png', folder_id: null }],
        },
        indexes: {
          documents: {
            items: [
              { id: 'd-1', display_name: 'Contracts', type: 'folder', parent_id: null },
              { id: 'd-3', display_name: 'NDA', type: 'document', parent_id: 'd-1' },
              { id: 'd-4', display_name: 'Handbook', type: 'document', parent_id: null },
            ],
            count: 3,
          },
        },
      }),
    )
    expect(outline(tree)).toEqual([
      ['/inbox', [['/inbox/1', ['/inbox/1/drafts']]]],
      ['/files', ['/files/ff-1', '/files/fi-1', '/files/trash']],
      ['/documents', ['/documents/d-1', '/documents/d-4']],
    ])
    expect(tree[0].children![0]).toMatchObject({ icon: 'mdi-google', entityType: 'inbox_account' })
    expect(tree[1].children!.map((n) => [n.entityType, n.lazy])).toEqual([
      ['file_folder', 'file_folder'],
      ['file', undefined],
      ['file_trash', 'trash'],
    ])
    expect(tree[2].children![0]).toMatchObject({ entityType: 'document_folder', lazy: 'document_folder', type: 'directory' })
  })

  it('shows running and finished tasks as folders coloured by status, with a drafts folder', () => {
    const structure: DirectoryEntry[] = [{ name: 'tasks', count: 3 }]
    const tree = buildTopLevel(
      structure,
      input(structure, {
        indexes: {
          tasks: {
            items: [
              { id: 't-1', display_name: 'Audit', status: 'running' },
              { id: 't-3', display_name: 'Import', status: 'completed', files_count: 1, files: [{ id: 'f', name: '2025-03-01/a.csv' }] },
              { id: 't-4', display_name: 'Ledger', status: 'failed' },
              { id: 't-7', display_name: 'Paused one', status: 'paused' },
            ],
            draft_items: [{ id: 't-2', display_name: 'Draft', status: 'draft' }],
            count: 4,
          },
        },
      }),
    )
    expect(tree[0].path).toBe('/group/agents_group')
    const tasks = tree[0].children![0].children!
    expect(tasks.map((n) => [n.path, n.iconColor])).toEqual([
      ['/tasks/t-1', 'warning'],
      ['/tasks/t-3', 'success'],
      ['/tasks/t-4', 'error'],
      ['/tasks/t-7', 'secondary'],
      ['/tasks/drafts', undefined],
    ])
    expect(outline(tasks[1].children)).toEqual([['/tasks/t-3/2025-03-01', ['/tasks/t-3/2025-03-01/f']]])
    expect(outline(tasks[4].children)).toEqual(['/tasks/drafts/t-2'])
  })

  it('gives the operations directory one child per module and a module directory its data on demand', () => {
    const structure: DirectoryEntry[] = [
      {
        name: 'operations',
        sub_extensions: [
          {
            extension_id: 'ext_wrenvo',
            index_key: 'jobs',
            native_tab_type: 'native_wrenvo_jobs',
            item_tab_type: 'wrenvo_job_item',
            fallback: 'Jobs',
          },
        ],
      },
      { name: 'demo_items', extension_id: 'ext_demo', count: 2 },
    ]
    const tree = buildTopLevel(
      structure,
      input(structure, { indexes: { jobs: { items: [{ id: 'wj-1', display_name: 'Service' }], count: 1 } } }),
    )
    expect(tree[0].children![0]).toMatchObject({ path: '/operations/jobs', displayName: 'Jobs', tab_type: 'native_wrenvo_jobs', badge: 1 })
    expect(tree[0].children![0].children![0]).toMatchObject({ path: '/operations/jobs/wj-1', _itemTabType: 'wrenvo_job_item' })
    expect(tree[1]).toMatchObject({ lazy: 'module_data', childrenLoaded: false, metadata: { extensionId: 'ext_demo' } })
  })

  it('puts static menu sub-items under their directory and promoted ones right after it', () => {
    const structure: DirectoryEntry[] = [
      {
        name: 'marketing',
        native_menu: {
          tab_type: 'native_marketing',
          sub_items: [
            { id: 'campaigns', tab_type: 'marketing_campaign' },
            { id: 'settings', tab_type: 'marketing_settings', promote_to_sibling: true },
            { id: 'campaigns', tab_type: 'x' },
          ],
        },
      },
      { name: 'calendars' },
    ]
    const tree = buildTopLevel(structure, input(structure))
    expect(outline(tree)).toEqual([
      ['/group/sales_marketing', [['/marketing', ['/marketing/sub/campaigns']], '/marketing/sub/settings']],
      '/calendars',
    ])
  })
})

describe('expanding', () => {
  it.each([
    ['a file folder with no badge', { type: 'directory', entityType: 'file_folder', badge: 0 }, true],
    ['a directory with a badge of 0', { type: 'directory', entityType: 'directory', badge: 0 }, false],
    ['a directory whose loaded children are empty', { type: 'directory', childrenLoaded: true, children: [] }, false],
    ['a directory not loaded yet', { type: 'directory', lazy: 'explorer' }, true],
    ['a file', { type: 'file' }, false],
  ])('%s', (_case, node, expands) => {
    expect(canExpand({ name: 'x', displayName: 'x', path: '/x', icon: 'x', ...node } as TreeNode)).toBe(expands)
  })

  it('lists task files directly when no path segment is a date', () => {
    expect(
      taskFileNodes(
        {
          id: 't',
          files: [
            { id: 'a', name: 'out/a.csv' },
            { id: 'b', name: 'b.md', document_id: 'd-9' },
          ],
        },
        '/tasks/t',
      ).map((n) => [n.path, n.entityType, n.entityId]),
    ).toEqual([
      ['/tasks/t/a', 'task_file', 'a'],
      ['/tasks/t/b', 'document_file', 'd-9'],
    ])
  })
})
