import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../../core/testing/fakeHost'
import { requestsTo } from '../../core/testing/simulator'

vi.mock('../../core/page', () => ({ reloadPage: vi.fn() }))

new FakeHost().install()
const { useExplorerStore, DIRECTORY_TYPES } = await import('./explorer')
const { useTabsStore } = await import('./tabs')
const { useTasksStore } = await import('../../modules/tasks/stores/tasks')
const { useAgentStore } = await import('../../modules/agent/stores/agent')
const { useTenantStore } = await import('../../core/stores/tenant')
const { api } = await import('../../core/http/api')
const { signInTo } = await import('../../core/testing/session')
const { simulatorSuite } = await import('../../core/testing/simulatorSuite')
const { runSessionEndHooks } = await import('../../core/session/lifecycle')

const { sim, acme, globex } = await simulatorSuite()

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {})
  vi.spyOn(console, 'info').mockImplementation(() => {})
})

afterEach(() => {
  useExplorerStore().$reset()
})

async function loaded(workspace = acme) {
  await signInTo(sim, workspace)
  const explorer = useExplorerStore()
  await explorer.initialize()
  await sim.control('DELETE', '/control/requests')
  return explorer
}

const fault = (rule: Record<string, unknown>) => sim.control('POST', '/control/faults', rule)

describe('loading the index', () => {
  it('takes the structure, indexes, registry and preferences from one POST /init shared by concurrent callers', async () => {
    await signInTo(sim, acme)
    await api.put('/user/preferences', { explorer_mode: 'native', explorer_order: ['tasks', 'contacts'] })
    const explorer = useExplorerStore()
    await Promise.all([explorer.initialize(), explorer.initialize(), explorer.initialize()])
    expect(await requestsTo(sim, '/api/init')).toHaveLength(1)

    expect(explorer.initialized).toBe(true)
    expect(explorer.structure.map((d) => d.name)).toContain('operations')
    expect(explorer.explorerMode).toBe('native')
    expect(explorer.orderedStructure.slice(0, 3).map((d) => d.name)).toEqual(['tasks', 'contacts', 'inbox'])
    expect(DIRECTORY_TYPES.contacts).toMatchObject({
      icon: 'mdi-contacts-outline',
      itemIcon: 'mdi-account',
      actions: ['view', 'edit', 'delete'],
      labelKey: 'contacts.title',
    })
    expect(DIRECTORY_TYPES.operations).toMatchObject({ icon: 'mdi-briefcase-outline', itemIcon: 'mdi-file', color: 'primary' })
    expect(explorer.indexes.deals).toMatchObject({ paginated: true, currentPage: 1, lastPage: 10 })
    expect(explorer.isServerIndexed).toBe(true)
    expect(explorer.indexes.tasks.archivedItems?.map((t) => t.id)).toEqual(['t-6'])
    expect(useTasksStore().tasks.map((t) => t.id)[0]).toBe('t-2')
    expect(useTenantStore().timezone).toBe('Europe/London')
    expect(useAgentStore().routerCatalog).toMatchObject({ version: 1 })
    // without a running realtime client the index's settings start one
    expect(console.log).toHaveBeenCalledWith('[Echo] No build-time config — initializing from /init reverb config')
    expect(window.Echo).toBeDefined()
    await explorer.initialize()
    expect(await requestsTo(sim, '/api/init')).toHaveLength(1)
  })

  it('a workspace without a paged index is not served by the server', async () => {
    const explorer = await loaded(globex)
    expect(explorer.isServerIndexed).toBe(false)
    expect(explorer.searchableEntityTypes.map((t) => t.key)).toEqual(['contacts', 'tasks', 'documents'])
  })

  it.each([
    [403, { permissionDenied: true, error: null }],
    [500, { permissionDenied: false, error: 'Failed to initialize file explorer' }],
  ])('a refused load (%i) is reported and can be tried again', async (status, state) => {
    await signInTo(sim, acme)
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await fault({ method: 'POST', path: '/api/init', status, count: 1 })
    const explorer = useExplorerStore()
    await explorer.initialize()
    expect(explorer).toMatchObject({ initialized: false, loading: false, ...state })
    await explorer.initialize()
    expect(explorer.initialized).toBe(true)
  })

  it('lists searchable kinds, with the kinds searched through a present parent module', async () => {
    const explorer = await loaded()
    const keys = explorer.searchableEntityTypes.map((t) => t.key)
    expect(keys.slice(0, 4)).toEqual(['contacts', 'calendars', 'tasks', 'documents'])
    expect(keys).toEqual(expect.arrayContaining(['team', 'departments', 'deals', 'demo_items', 'invoices', 'quotes']))
    expect(keys).not.toContain('jobs')
    expect(explorer.searchableEntityTypes.find((t) => t.key === 'invoices')).toMatchObject({
      labelKey: 'ext_accounting.invoices',
      icon: 'mdi-receipt-text-outline',
    })
  })
})

describe('contents of a path', () => {
  it('shows the directories at the top and an index as files inside a directory', async () => {
    const explorer = await loaded()
    await explorer.fetchContents('/')
    expect(explorer.items.find((i) => i.name === 'contacts')).toMatchObject({
      type: 'directory',
      count: 6,
      icon: 'mdi-contacts-outline',
      label_key: 'contacts.title',
    })
    await explorer.fetchContents('/contacts')
    expect(explorer.items[0]).toMatchObject({ name: 'Acme Supplies', type: 'file', extension: 'md', path: '/contacts/1' })
    expect(explorer.breadcrumbs).toEqual([
      { name: 'Home', path: '/' },
      { name: 'contacts', path: '/contacts' },
    ])
    await explorer.navigateUp()
    expect(explorer.isRoot).toBe(true)
  })

  it('an indexed directory without entries stays empty and never falls back to the file area', async () => {
    const explorer = await loaded()
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    await explorer.fetchContents('/inbox')
    expect(explorer.items).toEqual([])
    expect(warn).toHaveBeenCalledWith("Explorer: Blocked S3 fallback for indexed directory 'inbox' — using empty list")
    expect(await requestsTo(sim, '/api/explorer')).toEqual([])
  })

  it('other paths list the file area', async () => {
    const explorer = await loaded()
    await explorer.fetchContents('/notes')
    expect(explorer.items.map((i) => i.name)).toEqual(['readme.md', 'todo.md'])
    expect(explorer.getDisplayName(explorer.items[0])).toBe('readme')
    expect(explorer.getItemIcon(explorer.items[0])).toBe('mdi-file-document')
    expect(await explorer.readFile('/notes/readme.md')).toMatchObject({ content: '# Notes\n' })
  })
})

describe('refreshing', () => {
  it('a refreshed index replaces the old one and its count reaches the directory', async () => {
    const explorer = await loaded()
    await explorer.fetchContents('/')
    await api.post('/file-folders', { name: 'Receipts', parent_id: null })
    await explorer.refreshIndex('files')
    const count = explorer.indexes.files.count
    expect(explorer.structure.find((d) => d.name === 'files')?.count).toBe(count)
    expect(explorer.items.find((i) => i.name === 'files')?.count).toBe(count)
    expect(explorer.indexes.files.items.some((i) => i.display_name === 'Receipts')).toBe(true)
  })

  it('an index answer that arrives after the session ended is dropped', async () => {
    const explorer = await loaded()
    const answers = [explorer.refreshIndex('files'), explorer.refreshAllIndexes(), explorer.fetchIndexPage('contacts', 1)]
    runSessionEndHooks()
    expect(await Promise.all(answers)).toEqual([undefined, undefined, false])
    expect([explorer.indexes, explorer.structure]).toEqual([{}, []])
  })

  it('a refresh answering no index, or failing, leaves the index in place; names are one encoded segment', async () => {
    const explorer = await loaded()
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const before = explorer.indexes.contacts
    await explorer.refreshIndex('nothing')
    await explorer.refreshIndex('../user')
    await fault({ method: 'GET', path: '/api/init/refresh/contacts', status: 500, count: 1 })
    await explorer.refreshIndex('contacts')
    expect(explorer.indexes.contacts).toBe(before)
    const paths = (await sim.control('GET', '/control/requests')) as { requests: { path: string }[] }
    expect(paths.requests.map((r) => r.path)).toContain('/api/init/refresh/..%2Fuser')
  })

  it('a page of a server-paged index is clamped to its pages', async () => {
    const explorer = await loaded()
    expect(await explorer.fetchIndexPage('deals', 3)).toBe(true)
    expect(explorer.indexes.deals).toMatchObject({ currentPage: 3, lastPage: 10, count: 500 })
    expect(explorer.indexes.deals.items[0].display_name).toBe('Deal 101')
    await explorer.fetchIndexPage('deals', 99)
    const asked = (await requestsTo(sim, '/api/init/index/deals')).map((r) => r.query)
    expect(asked).toEqual(['?page=3&per_page=50', '?page=10&per_page=50'])
  })

  it('module badge counts are fetched once per burst of changes', async () => {
    const explorer = await loaded()
    for (let i = 0; i < 3; i++) explorer.queueExtensionCountRefresh('ext_demo')
    await new Promise((resolve) => setTimeout(resolve, 1200))
    expect(await requestsTo(sim, '/api/init/extension-counts/ext_demo')).toHaveLength(1)
    expect(explorer.structure.find((d) => d.name === 'demo_items')?.count).toBe(2)
  })

  it('an invoice change reloads its accounting index and the drafts, and the accounting total follows', async () => {
    const explorer = await loaded()
    explorer.indexes.accounting_invoices.count = 0
    await explorer.refreshAccountingIndexes({ type: 'sales_invoice', action: 'created' })
    const asked = (await requestsTo(sim, '/api/directory')).map((r) => new URLSearchParams(String(r.query)).get('directory'))
    expect(asked).toEqual(['accounting_invoices', 'accounting_drafts'])
    expect(explorer.structure.find((d) => d.name === 'accounting')).toMatchObject({ count: 3 })
  })
})

describe('searching', () => {
  it('sends only non-empty filters, and a newer mention search aborts the older one', async () => {
    const explorer = await loaded()
    await fault({ method: 'GET', path: '/api/init/mention-search', delayMs: 800, count: 1 })
    const first = explorer.searchMentions('a', 20)
    await new Promise((resolve) => setTimeout(resolve, 100))
    const second = explorer.searchMentions('cobalt', 15, { contacts: { country_code: 'NL', email: '' } })
    expect(await first).toBeNull()
    const results = await second
    expect(results?.contacts.map((c) => c.display_name)).toEqual(['Cobalt Freight'])
    const queries = (await requestsTo(sim, '/api/init/mention-search')).map((r) => decodeURIComponent(String(r.query)))
    expect(queries.at(-1)).toBe('?limit=15&q=cobalt&filters[contacts][country_code]=NL')
  })

  it('a failed mention search gives empty lists', async () => {
    const explorer = await loaded()
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    await fault({ method: 'GET', path: '/api/init/mention-search', status: 500, count: 1 })
    expect(await explorer.searchMentions('x')).toEqual({ contacts: [], tasks: [], documents: [], files: [] })
    expect(warn.mock.calls[0][0]).toBe('Explorer: mention search failed')
  })

  it.each([
    ['one character without filters', 'a', {}, 0],
    ['one character with a filter value', 'a', { filters: { country_code: 'NL' } }, 1],
    ['two characters', 'br', {}, 1],
  ])('contact search with %s asks the server only when it has something to ask', async (_case, text, options, calls) => {
    const explorer = await loaded()
    const hits = await explorer.searchContacts(text, options)
    expect(await requestsTo(sim, '/api/contacts/search')).toHaveLength(calls)
    if (calls) expect(hits.length).toBeGreaterThan(0)
  })
})

describe('live merge', () => {
  it('a new customer is placed in contacts and in the customers index; clearing the flag leaves contacts only', async () => {
    const explorer = await loaded()
    await explorer.fetchContents('/customers')
    explorer.insertContact({ id: '9', display_name: 'Bramble Co', is_customer: true, is_supplier: false })
    expect(explorer.indexes.contacts.items.map((c) => c.display_name).slice(0, 3)).toEqual([
      'Acme Supplies',
      'Bramble Co',
      'Brightwater Ltd',
    ])
    expect(explorer.indexes.customers.items.map((c) => c.display_name)[0]).toBe('Bramble Co')
    expect(explorer.items.map((i) => i.name)[0]).toBe('Bramble Co')
    expect(explorer.structure.find((d) => d.name === 'contacts')?.count).toBe(7)

    explorer.updateContact({ id: '9', display_name: 'Bramble Co', is_customer: false })
    expect(explorer.indexes.customers.items.some((c) => c.id === '9')).toBe(false)
    expect(explorer.indexes.contacts.items.some((c) => c.id === '9')).toBe(true)
    explorer.updateContact({ id: '3', display_name: 'Cobalt Freight', is_active: false })
    expect([explorer.indexes.contacts.count, explorer.indexes.suppliers.count]).toEqual([6, 1])
  })

  it('a paginated index counts inserts and not updates', async () => {
    const explorer = await loaded()
    explorer.insertDeal({ id: 'deal-new', display_name: 'Deal 000' })
    explorer.updateDeal({ id: 'deal-001', display_name: 'Deal 001b' })
    expect(explorer.indexes.deals.count).toBe(501)
    explorer.removeDeal('deal-new')
    explorer.removeDeal('not-listed')
    expect(explorer.indexes.deals.count).toBe(500)
  })

  it('departments and to-do lists ignore a second insert of the same id; documents queue children', async () => {
    const explorer = await loaded()
    explorer.insertDepartment({ id: 'dep-1', display_name: 'Renamed' })
    expect(explorer.indexes.departments.items.find((d) => d.id === 'dep-1')?.display_name).toBe('Engineering')
    explorer.insertDocument({ id: 'd-9', display_name: 'Annex', type: 'document', parent_id: 'd-1' })
    explorer.insertDocument({ id: 'd-8', display_name: 'Zeta', type: 'folder', parent_id: null })
    expect(explorer.indexes.documents.items.map((d) => d.display_name).slice(0, 3)).toEqual(['Contracts', 'Policies', 'Zeta'])
    expect(explorer.drainDocChildQueue().map((d) => d.id)).toEqual(['d-9'])
    expect(explorer.drainDocChildQueue()).toEqual([])
  })

  it('blog posts go newest first and a travel item replaces its older copy at the front', async () => {
    const explorer = await loaded()
    explorer.insertBlogPost({ id: 'b1', display_name: 'One' })
    explorer.insertBlogPost({ id: 'b2', display_name: 'Two' })
    explorer.updateBlogPost({ id: 'b1', display_name: 'One again' })
    expect(explorer.indexes.blog.items.map((b) => b.id)).toEqual(['b1', 'b2'])
    explorer.insertTravelEntity('flights_and_stays', { id: 'f1', name: 'LHR–AMS' })
    explorer.insertTravelEntity('flights_and_stays', { id: 'f1', name: 'LHR–AMS return' })
    expect(explorer.indexes.flights_and_stays).toMatchObject({ count: 1, items: [{ id: 'f1', name: 'LHR–AMS return' }] })
  })

  it('calendar events: cancelled ones are not inserted, updates merge the changed fields', async () => {
    const explorer = await loaded()
    explorer.insertCalendarEvent({ id: 'e1', title: 'Stand-up', start_at: '2025-03-01T09:00:00Z', calendar_id: 'cal-1' })
    explorer.insertCalendarEvent({ id: 'e2', title: 'Gone', status: 'cancelled' })
    explorer.updateCalendarEvent({ id: 'e1', start_at: '2025-03-01T10:00:00Z' })
    expect(explorer.indexes.calendar_events.items).toEqual([
      expect.objectContaining({
        id: 'e1',
        display_name: 'Stand-up',
        start_at: '2025-03-01T10:00:00Z',
        status: 'confirmed',
        type: 'calendar_event',
      }),
    ])
    explorer.insertCalendar({ id: 'cal-2' })
    expect(explorer.indexes.calendars.items.at(-1)).toMatchObject({
      id: 'cal-2',
      display_name: 'Calendar',
      provider: 'internal',
      color: '#4285F4',
    })
  })
})

describe('modules installed and removed', () => {
  it('a new module directory is appended with an empty index, then fetched', async () => {
    const explorer = await loaded()
    await explorer.fetchContents('/')
    explorer.addDirectoriesByExtension(
      [
        { id: 'jobs', icon: 'mdi-car-wrench', native_menu: { tab_type: 'native_wrenvo_jobs', label_key: 'ext_wrenvo.jobs.title' } },
        { id: 'contacts' },
      ],
      'ext_wrenvo',
    )
    expect(explorer.structure.filter((d) => d.name === 'contacts')).toHaveLength(1)
    expect(explorer.structure.at(-1)).toMatchObject({
      name: 'jobs',
      path: '/jobs',
      extension_id: 'ext_wrenvo',
      label_key: 'ext_wrenvo.jobs.title',
    })
    expect(explorer.items.some((i) => i.name === 'jobs')).toBe(true)
    await vi.waitFor(() => expect(explorer.indexes.jobs.count).toBe(1))
  })

  it('removing a module takes only its own directories and returns from inside them', async () => {
    const explorer = await loaded()
    await explorer.fetchContents('/demo_items')
    explorer.removeDirectoriesByExtension('ext_wrenvo', ['tasks'])
    expect(explorer.structure.some((d) => d.name === 'tasks')).toBe(true)
    explorer.removeDirectoriesByExtension('ext_demo')
    expect(explorer.structure.some((d) => d.name === 'demo_items')).toBe(false)
    expect([explorer.indexes.demo_items, DIRECTORY_TYPES.demo_items, explorer.currentPath]).toEqual([undefined, undefined, '/'])
  })
})

describe('opening a directory', () => {
  const can = (keys: string[]) => (key: string) => keys.includes(key)

  it.each([
    [
      'an inbox of the inbox directory',
      { inboxId: 1, name: 'Ada Gmail', email: 'ada@acme.test', provider: 'google' },
      'inbox',
      ['inbox', '1', { displayName: 'ada@acme.test', provider: 'google' }],
    ],
    [
      'a menu item with its own tab',
      { tab_type: 'native_wrenvo_schedule', label_key: 'ext_wrenvo.schedule.title' },
      'operations',
      ['native_wrenvo_schedule', 'list', { name_key: 'ext_wrenvo.schedule.title' }],
    ],
    ['the inbox directory, for a user with the settings', null, 'inbox', ['settings', 'settings', { initialSection: 'inbox' }]],
    [
      'a directory with a tab type',
      null,
      'documents',
      ['document_index', 'root', { entity: 'documents', name_key: 'documents.title', color: 'teal' }],
    ],
    [
      'a directory without one',
      null,
      'departments',
      ['native_departments', 'list', { entity: 'departments', name_key: 'departments.title' }],
    ],
    ['a module directory', null, 'demo_items', ['native_demo_items', 'list', { extensionId: 'ext_demo', name: 'Demo records' }]],
  ])('%s', async (_case, item, directory, [type, resourceId, data]) => {
    const explorer = await loaded()
    const tabs = useTabsStore()
    explorer.openDirectoryTab(
      item,
      explorer.structure.find((d) => d.name === directory)!,
      { hasComponentAccess: can(['component.settings']) },
    )
    expect(tabs.activeTab).toMatchObject({ type, resource_id: resourceId, data: expect.objectContaining(data as object) })
  })

  it('the inbox directory opens nothing for a user without the settings', async () => {
    const explorer = await loaded()
    explorer.openDirectoryTab(
      null,
      explorer.structure.find((d) => d.name === 'inbox')!,
      { hasComponentAccess: can([]) },
    )
    expect(useTabsStore().tabs).toEqual([])
  })
})

describe('mode and reset', () => {
  it('the explorer mode is saved as a preference, and a reset empties everything', async () => {
    const explorer = await loaded()
    await explorer.setExplorerMode('native')
    await explorer.toggleExplorerMode()
    expect(explorer.explorerMode).toBe('tree')
    expect((await requestsTo(sim, '/api/user/preferences')).map((r) => [r.method, r.body])).toEqual([
      ['PUT', { explorer_mode: 'native' }],
      ['PUT', { explorer_mode: 'tree' }],
    ])
    explorer.$reset()
    expect(explorer).toMatchObject({ initialized: false, structure: [], indexes: {}, explorerMode: 'tree', currentPath: '/' })
    expect(Object.keys(DIRECTORY_TYPES)).toEqual([])
  })
})
