import { describe, expect, it } from 'vitest'
import {
  componentSources,
  countIn,
  editorRows,
  refusalOf,
  rowActions,
  searchCatalogue,
  withKeys,
  type EditorRow,
  type Member,
} from './teamRules'

const member = (over: Partial<Member>): Member => ({ id: 9, name: 'Bob', email: 'bob@acme.test', ...over })

describe('row actions', () => {
  const all = { access: true, edit: true, remove: true }
  const none = { access: false, edit: false, remove: false }
  it.each([
    ['the owner row, for anyone', member({ is_master_user: true }), { id: 5, isMasterUser: false }, none],
    ['the owner row, for the owner', member({ id: 12, is_master_user: true }), { id: 12, isMasterUser: true }, none],
    ['a super-administrator, for another one', member({ is_super_admin: true }), { id: 5, isMasterUser: false }, none],
    ['a super-administrator, for the owner', member({ is_super_admin: true }), { id: 12, isMasterUser: true }, all],
    ['a member, for an administrator', member({}), { id: 7, isMasterUser: false }, all],
    ['one\u2019s own row', member({ id: 7 }), { id: '7', isMasterUser: false }, { access: false, edit: true, remove: false }],
  ])('%s', (_, row, me, expected) => {
    expect(rowActions(row, me)).toEqual(expected)
  })
})

const CATALOGUE = [
  {
    group: 'contacts',
    label: 'Contacts',
    permissions: [
      { key: 'contacts.view', label: 'View contacts' },
      { key: 'contacts.edit', label: 'Edit contacts' },
    ],
  },
  { group: 'deals', label: 'Deals', permissions: [{ key: 'deals.view', label: 'View deals' }] },
]

describe('the group editor', () => {
  it.each([
    ['', ['contacts.view', 'contacts.edit', 'deals.view']],
    [' DEAL ', ['deals.view']],
    ['contacts', ['contacts.view', 'contacts.edit']],
    ['edit', ['contacts.edit']],
    ['none such', []],
  ])('a search for %j keeps %j', (search, keys) => {
    expect(searchCatalogue(CATALOGUE, search).flatMap((g) => g.permissions.map((p) => p.key))).toEqual(keys)
  })

  it('keeps choices a search hides when a group is selected or cleared', () => {
    let chosen = withKeys([], ['contacts.view', 'contacts.edit'], true)
    const shown = searchCatalogue(CATALOGUE, 'deal')
    chosen = withKeys(
      chosen,
      shown[0].permissions.map((p) => p.key),
      true,
    )
    expect(chosen).toEqual(['contacts.view', 'contacts.edit', 'deals.view'])
    expect(withKeys(chosen, ['deals.view'], false)).toEqual(['contacts.view', 'contacts.edit'])
    expect(countIn(chosen, ['contacts.view', 'x'])).toBe(1)
  })

  it('lists components under "Core" first, then sources alphabetically, and searches the source too', () => {
    const components = [
      { key: 'component.invoice', label: 'Invoices', source: 'Accounting' },
      { key: 'component.deal', label: 'Deals', source: 'Sales' },
      { key: 'component.contact', label: 'Contacts', source: null },
      { key: 'component.task', label: 'Tasks', source: '' },
    ]
    expect(componentSources(components).map((s) => [s.source, s.components.map((c) => c.key)])).toEqual([
      ['Core', ['component.contact', 'component.task']],
      ['Accounting', ['component.invoice']],
      ['Sales', ['component.deal']],
    ])
    expect(componentSources(components, 'sales').map((s) => s.source)).toEqual(['Sales'])
    expect(componentSources(components, 'core').map((s) => s.components.length)).toEqual([2])
  })

  describe('as one list of lines', () => {
    const COMPONENTS = [
      { key: 'component.deal', label: 'Deals', source: 'Sales' },
      { key: 'component.contact', label: 'Contacts', source: null },
    ]
    const line = (row: EditorRow) =>
      row.kind === 'group'
        ? `${row.open ? 'v' : '>'} ${row.group.group} ${row.group.permissions.length}`
        : row.kind === 'permission'
          ? row.permission.key
          : row.kind === 'source'
            ? `[${row.source.source}]`
            : row.kind === 'component'
              ? row.component.key
              : `# ${row.kind}`
    it.each([
      [
        'all closed',
        '',
        [],
        ['# routes', '> contacts 2', '> deals 1', '# components', '[Core]', 'component.contact', '[Sales]', 'component.deal'],
      ],
      [
        'one opened',
        '',
        ['contacts'],
        [
          '# routes',
          'v contacts 2',
          'contacts.view',
          'contacts.edit',
          '> deals 1',
          '# components',
          '[Core]',
          'component.contact',
          '[Sales]',
          'component.deal',
        ],
      ],
      // A search opens every group it keeps; the group line still counts the whole group.
      ['a search', 'edit', [], ['# routes', 'v contacts 2', 'contacts.edit', '# components']],
      ['a search naming a source', 'sales', ['deals'], ['# routes', '# components', '[Sales]', 'component.deal']],
    ])('%s', (_, search, opened, lines) => {
      expect(editorRows(CATALOGUE, COMPONENTS, search, new Set(opened)).map(line)).toEqual(lines)
    })
  })

  it('reads an invitation refusal from error.message, else message', () => {
    expect(refusalOf({ response: { data: { error: { message: 'Taken' }, message: 'x' } } })).toBe('Taken')
    expect(refusalOf({ response: { data: { message: 'Nope' } } })).toBe('Nope')
    expect(refusalOf(new Error('x'))).toBeNull()
  })
})
