import { afterEach, describe, expect, it } from 'vitest'
import { clearDirectoryTypes, DIRECTORY_TYPES, rebuildDirectoryTypes } from '../stores/explorer/directoryTypes'
import type { DirectoryEntry } from '../stores/explorer/types'
import { buildNativeMenu, type MenuEntry, type MenuInput } from './nativeMenuModel'

afterEach(() => clearDirectoryTypes())

const TEXTS: Record<string, string> = {
  'contacts.title': 'Contacts',
  'contacts.customers': 'Customers',
  'contacts.suppliers': 'Suppliers',
  'common.groupAgents': 'Agents',
  'ext_demo.title': 'Demo',
}

function menu(ordered: DirectoryEntry[], extra: Partial<MenuInput> = {}): MenuEntry[] {
  rebuildDirectoryTypes(ordered)
  return buildNativeMenu({
    ordered,
    indexes: {},
    directoryTypes: DIRECTORY_TYPES,
    hasComponentAccess: () => true,
    inboxes: [],
    isTokenExpired: () => false,
    sessions: [],
    t: (k) => TEXTS[k] ?? k,
    te: (k) => k in TEXTS,
    ...extra,
  })
}

const shape = (entries: MenuEntry[]): unknown[] =>
  entries.map((e) => (e.items.length ? [e.title, e.badge ?? null, shape(e.items)] : [e.title, e.badge ?? null]))

describe('the native menu', () => {
  it('makes contacts the customers and suppliers group with their counts, and leaves out directories the user may not open', () => {
    const entries = menu(
      [
        { name: 'contacts', count: 6 },
        { name: 'deals', count: 500 },
        { name: 'group_accounts', display_name: 'Group accounts' },
        { name: 'calendars', display_name: 'Calendars' },
      ],
      {
        hasComponentAccess: (key) => key !== 'component.deal',
        indexes: { customers: { items: [], count: 4 }, suppliers: { items: [], count: 2 }, group_accounts: { items: [], count: 1 } },
      },
    )
    expect(shape(entries)).toEqual([
      [
        'Contacts',
        null,
        [
          ['Customers', 4],
          ['Suppliers', 2],
          ['Group accounts', 1],
        ],
      ],
      ['Calendars', null],
    ])
    expect(entries[0].items[0].action).toEqual({
      kind: 'tab',
      type: 'native_contacts',
      resourceId: 'customers',
      data: { contactType: 'customer', name_key: 'contacts.customers' },
    })
    expect(entries[0].action).toMatchObject({ kind: 'group', group: { id: 'customers_suppliers' } })
  })

  it('lists inboxes with their provider marks, and agent-browser sessions with a badge of live ones', () => {
    const entries = menu(
      [
        { name: 'inbox', display_name: 'Inbox', native_menu: { sub_items: 'dynamic' } },
        { name: 'browser_sessions', display_name: 'Agent browser', native_menu: { sub_items: 'dynamic_browser_sessions' } },
      ],
      {
        inboxes: [
          { id: 1, email: 'ada@acme.test', provider: 'google' },
          { id: 2, email: 'x@acme.test', provider: 'zoho' },
          { id: 'platform', email: 'hello@acme.test', provider: 'platform' },
        ],
        isTokenExpired: (id) => id === 2,
        sessions: [
          { id: 'a', task: 'Prices', status: 'running' },
          { id: 'b', task: 'Statements', status: 'done' },
          { id: 'c', status: 'queued' },
        ],
      },
    )
    expect(entries[0].items.map((i) => [i.title, i.icon, i.warning])).toEqual([
      ['ada@acme.test', 'fab fa-google', false],
      ['x@acme.test', '', true],
      ['hello@acme.test', 'fal fa-envelope', false],
    ])
    const sessions = entries[1].items.length ? entries[1] : entries[1].items[0]
    expect(entries.map((e) => e.title)).toEqual(['Inbox', 'Agents'])
    expect(sessions.items[0]).toMatchObject({ title: 'Agent browser', badge: 2 })
    expect(sessions.items[0].items.map((s) => [s.title, s.icon, s.spin])).toEqual([
      ['Prices', 'mdi-loading', true],
      ['Statements', 'mdi-check-circle-outline', false],
      ['c', 'mdi-timer-sand', false],
    ])
  })

  it('drops sessions in the compact menu, and lists the top-level file folders', () => {
    const entries = menu(
      [
        { name: 'files', display_name: 'Files', native_menu: { sub_items: 'dynamic_files' } },
        { name: 'browser_sessions', native_menu: { sub_items: 'dynamic_browser_sessions' } },
      ],
      {
        compact: true,
        sessions: [{ id: 'a', status: 'running' }],
        indexes: {
          files: {
            items: [
              { id: 'ff-1', display_name: 'Invoices', type: 'folder' },
              { id: 'fi-1', display_name: 'logo.png', type: 'file' },
            ],
            count: 2,
          },
        },
      },
    )
    expect(shape(entries)).toEqual([
      ['Files', 2, [['Invoices', null]]],
      ['Agents', null, [['Browser sessions', null]]],
    ])
    expect(entries[0].items[0].action).toMatchObject({ kind: 'tab', type: 'file_dropper', resourceId: 'ff-1' })
  })

  it('titles a module directory by its module text, else by its label key', () => {
    expect(
      menu([
        { name: 'demo_items', extension_id: 'ext_demo' },
        { name: 'jobs', extension_id: 'ext_wrenvo', label_key: 'ext_wrenvo.jobRequests' },
      ]).map((e) => e.title),
    ).toEqual(['Demo', 'Job Requests'])
  })
})
