import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { getActivePinia } from 'pinia'
import { nextTick } from 'vue'
import { FakeHost } from '../../core/testing/fakeHost'
import { freshPinia } from '../../core/testing/pinia'
import { requestsTo, startTestSimulator, trustSimulator, type Simulator, type SimWorkspace } from '../../core/testing/simulator'

new FakeHost().install()
const { useTabsStore, TAB_TYPES, RECENTLY_CLOSED_LIMIT } = await import('./tabs')
const { useTenantStore } = await import('../../core/stores/tenant')
const { globalClient, bindWorkspace, unbindWorkspace } = await import('../../core/http/globalClient')
const { api } = await import('../../core/http/api')
const { mountView } = await import('../../core/testing/mountView')
const { default: TabBar } = await import('../tabbar/TabBar.vue')

type Store = ReturnType<typeof useTabsStore>

let sim: Simulator
let acme: SimWorkspace
let store: Store

beforeAll(async () => {
  sim = await startTestSimulator()
  acme = sim.workspaces[0]
  trustSimulator(sim, globalClient, api)
})
afterAll(() => sim.stop())

beforeEach(async () => {
  freshPinia()
  const ada = acme.users[0]
  bindWorkspace(acme.id, acme.origin, ada.token)
  useTenantStore().setToken(ada.token)
  await sim.control('POST', '/control/reset')
  await api.post('/tabs/sync', { tabs: [] })
  await sim.control('DELETE', '/control/requests')
  store = useTabsStore()
})

afterEach(() => {
  store.$reset()
  vi.useRealTimers()
  vi.restoreAllMocks()
  unbindWorkspace()
})

const summary = (tabs: Store) => tabs.tabs.map((t) => [t.type, t.resource_id, t.order, t.is_active, t.is_preview])

const syncBodies = async () => (await requestsTo(sim, '/api/tabs/sync')).map((r) => (r.body as { tabs: Record<string, unknown>[] }).tabs)

describe('the tab type enumeration', () => {
  it('holds every type once, each key its value in upper case', () => {
    const entries = Object.entries(TAB_TYPES)
    expect(entries).toHaveLength(253)
    expect(new Set(Object.values(TAB_TYPES)).size).toBe(253)
    for (const [key, value] of entries) expect(key).toBe(value.toUpperCase())
    expect(TAB_TYPES.NATIVE_WRENVO_JOBS).toBe('native_wrenvo_jobs')
  })
})

describe('opening tabs', () => {
  it('puts a new tab first and active, with the resource id as text', () => {
    store.openTab('contact', 7, { name: 'Ada' })
    const second = store.openTab({ type: 'settings', resourceId: 'settings', data: { initialSection: 'general' } })
    expect(summary(store)).toEqual([
      ['settings', 'settings', 0, true, false],
      ['contact', '7', 1, false, false],
    ])
    expect(store.activeTab).toBe(second)
    expect(second).toMatchObject({ isNew: true, state: null, data: { initialSection: 'general' } })
  })

  it('stamps every opening at a section with a new nonce, so the same section asked again still applies', () => {
    const first = store.openTab('settings', 'settings', { initialSection: 'security' })!.data!.initialSectionAt
    const second = store.openTab('settings', 'settings', { initialSection: 'security' })!.data!.initialSectionAt
    expect(typeof first).toBe('number')
    expect(second).toBeGreaterThan(first as number)
    expect(store.openTab('settings', 'settings', { name: 'Settings' })!.data).toMatchObject({
      initialSection: 'security',
      initialSectionAt: second,
    })
    expect(store.openTab('contact', '7', { name: 'Ada' })!.data).toEqual({ name: 'Ada' })
  })

  it('focuses an existing tab, merging the new data and ending its preview', () => {
    const contact = store.openTab('contact', '7', { name: 'Ada', tab: 'notes' })!
    store.openTab('settings', 'settings')
    contact.is_preview = true
    const again = store.openTab({ type: 'contact', resource_id: 7, data: { tab: 'deals' } })
    expect(again?.id).toBe(contact.id)
    expect(store.tabs).toHaveLength(2)
    expect(again).toMatchObject({ is_active: true, is_preview: false, data: { name: 'Ada', tab: 'deals' } })
    expect(store.tabs.filter((t) => t.is_active)).toHaveLength(1)
  })

  it('shares one tab between opens that pass no resource id', () => {
    store.openTab({ type: 'native_dialer' })
    store.openTab({ type: 'native_dialer' })
    expect(summary(store)).toEqual([['native_dialer', 'undefined', 0, true, false]])
  })

  it('opens nothing while the tab list is refused', () => {
    store.$patch({ permissionDenied: true })
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    expect(store.openTab('settings', 'settings')).toBeNull()
    expect(store.tabs).toEqual([])
    expect(warn).toHaveBeenCalledWith('Tabs: Cannot open tab - permission denied')
  })
})

describe('preview tabs', () => {
  it('appends a preview at the end, then reuses it in place for the next record', () => {
    store.openTab('contact', '1')
    store.openTab('contact', '2')
    const preview = store.openTab('contact', '3', { name: 'C' }, { preview: true })!
    expect(summary(store)).toEqual([
      ['contact', '2', 0, false, false],
      ['contact', '1', 1, false, false],
      ['contact', '3', 2, true, true],
    ])
    const key = preview.panelKey
    store.updateTabState(preview.id, { scroll: 40 })
    // With the preview active, a plain open of an unopened record previews too.
    const next = store.openTab('deal', '9', { name: 'D' })!
    expect(next.id).toBe(preview.id)
    expect(next).toMatchObject({ type: 'deal', resource_id: '9', order: 2, state: null, data: { name: 'D' }, is_preview: true })
    expect(next.panelKey).not.toBe(key)
    expect(store.previewTab).toBe(next)
  })

  it('an explicit non-preview open beside an active preview makes a normal tab at the front', () => {
    store.openTab('contact', '1')
    store.openTab('contact', '2', null, { preview: true })
    store.openTab({ type: 'contact', resourceId: '3', preview: false })
    expect(summary(store)).toEqual([
      ['contact', '3', 0, true, false],
      ['contact', '1', 1, false, false],
      ['contact', '2', 2, false, true],
    ])
  })

  it('focusing an open tab from a preview keeps both as they are', () => {
    store.openTab('contact', '1')
    store.openTab('contact', '2', null, { preview: true })
    const first = store.openTab('contact', '1')!
    expect(first.is_active).toBe(true)
    expect(summary(store).map((row) => row[4])).toEqual([false, true])
  })

  it('the one-shot request previews the next open only', () => {
    store.previewNextOpen = true
    store.openTab('contact', '1')
    store.promotePreviewTab()
    store.openTab('contact', '2')
    expect(summary(store)).toEqual([
      ['contact', '2', 0, true, false],
      ['contact', '1', 1, false, false],
    ])
    expect(store.previewNextOpen).toBe(false)
  })

  it('moving a preview tab pins it', () => {
    store.openTab('contact', '1')
    store.openTab('contact', '2', null, { preview: true })
    store.reorderTabs(1, 0)
    expect(summary(store)).toEqual([
      ['contact', '2', 0, true, false],
      ['contact', '1', 1, false, false],
    ])
  })
})

describe('closing tabs', () => {
  it('activates the left neighbour, or the new first tab when the first closes', () => {
    const a = store.openTab('contact', 'a')!
    store.openTab('contact', 'b')
    const c = store.openTab('contact', 'c')! // order: c b a
    store.setActiveTab(a.id)
    store.closeTab(a.id)
    expect(store.activeTab?.resource_id).toBe('b')
    store.setActiveTab(c.id)
    store.closeTab(c.id)
    expect(summary(store)).toEqual([['contact', 'b', 0, true, false]])
  })

  it('closing an inactive tab leaves the active one', () => {
    const a = store.openTab('contact', 'a')!
    store.openTab('contact', 'b')
    store.closeTab(a.id)
    expect(store.activeTab?.resource_id).toBe('b')
    store.closeTab('no-such-tab')
    expect(store.tabCount).toBe(1)
  })

  it('keeps one recently closed entry per record, newest first, at most twenty', () => {
    const first = store.openTab('contact', '1', { name: 'Ada' })!
    store.closeTab(first.id)
    store.closeTab(store.openTab('contact', '1', { name: 'Ada L.' })!.id)
    expect(store.recentlyClosedTabs).toEqual([{ type: 'contact', resource_id: '1', data: { name: 'Ada L.' }, displayTitle: 'Ada L.' }])
    for (let i = 2; i <= RECENTLY_CLOSED_LIMIT + 1; i++) store.closeTab(store.openTab('deal', String(i))!.id)
    expect(store.recentlyClosedTabs).toHaveLength(RECENTLY_CLOSED_LIMIT)
    expect(store.recentlyClosedTabs[0].resource_id).toBe(String(RECENTLY_CLOSED_LIMIT + 1))
    expect(store.recentlyClosedTabs.some((e) => e.type === 'contact')).toBe(false)
    store.closeTab(store.openTab('signature_signing', 'tok-secret-2')!.id)
    expect(store.recentlyClosedTabs[0].resource_id).not.toBe('tok-secret-2')
  })

  it('reopening an entry takes it off the list and opens it with its data', () => {
    store.closeTab(store.openTab('task', '5', { name: 'Call back' })!.id)
    const reopened = store.reopenClosedTab(store.recentlyClosedTabs[0])
    expect(reopened).toMatchObject({ type: 'task', resource_id: '5', data: { name: 'Call back' }, is_active: true })
    expect(store.recentlyClosedTabs).toEqual([])
  })

  it.each([
    ['contact', { company: 'Acme', name: 'Ada' }, 'c-1', 'Acme'],
    ['contact', {}, 'c-1', 'Contact'],
    ['task', { name: 'Ship' }, '1', 'Ship'],
    ['task_file', {}, 'abcdefghijklmnop', 'abcdefghijkl'],
    ['deal', { displayName: 'Big' }, '1', 'Deal: Big'],
    ['deal', {}, '1', 'Deal'],
    ['hiring_candidate', { name: 'Lin' }, '1', 'Candidate: Lin'],
    ['invoice', { invoice_number: 'INV-9' }, '1', 'INV-9'],
    ['quote', {}, '1', 'Quote'],
    ['native_reports', { label: 'Reports' }, 'list', 'Reports'],
    ['native_reports', {}, 'abcdefghij', 'abcdefgh'],
    ['native_reports', {}, '', 'Tab'],
  ])('a closed %s tab with data %j is listed as %s', (type, data, id, title) => {
    store.closeTab(store.openTab(type, id, data)!.id)
    expect(store.recentlyClosedTabs[0].displayTitle).toBe(title)
  })

  it('closing by resource leaves no entry in the list', () => {
    vi.spyOn(console, 'log').mockImplementation(() => {})
    store.openTab('contact', '4')
    store.closeTabByResource('contact', 4)
    expect(store.tabs).toEqual([])
    expect(store.recentlyClosedTabs).toEqual([])
  })

  it("a task's file tabs close, the task's own tab taking the focus", () => {
    const task = store.openTab('task', '8')!
    const f1 = store.openTab('task_file', 'f1', { taskId: 8, path: 'a.txt' })!
    store.openTab('task_file', 'f2', { task_id: '9' })
    store.setActiveTab(f1.id)
    store.closeTaskFileTabsForTask(8)
    expect(summary(store)).toEqual([
      ['task_file', 'f2', 0, false, false],
      ['task', '8', 1, true, false],
    ])
    expect(store.activeTabId).toBe(task.id)
  })

  it('close others keeps one tab first and active', () => {
    store.openTab('contact', '1')
    const keep = store.openTab('contact', '2')!
    store.openTab('contact', '3')
    store.closeOtherTabs(keep.id)
    expect(summary(store)).toEqual([['contact', '2', 0, true, false]])
  })
})

describe('uninstalling a module', () => {
  const open = (...types: string[]) => types.forEach((type) => store.openTab(type, 'list'))

  it.each([
    ['a row of the map', 'ext_deals', ['deals'], [], ['deal', 'native_call_center'], ['contact']],
    ['a key without a row', 'ext_reports', ['reports'], [], ['native_reports'], ['contact']],
    [
      'the menu of a directory',
      'ext_x',
      [],
      [{ native_menu: { tab_type: 'native_x', sub_items: [{ tab_type: 'x_item' }] } }],
      ['native_x', 'x_item'],
      ['contact'],
    ],
    ['the workshop task list', 'ext_wrenvo', ['tasks'], [], ['native_wrenvo_tasks'], ['task', 'scheduled_tasks']],
    ['the agent tasks', 'ext_tasks', ['tasks'], [], ['task', 'scheduled_tasks'], ['native_wrenvo_tasks']],
  ])('closes the tabs of %s', (_case, id, keys, dirs, closed, kept) => {
    vi.spyOn(console, 'log').mockImplementation(() => {})
    open(...closed, ...kept)
    store.openTab('extension', id)
    store.openTab('extension', 'ext_other')
    store.closeTabsByExtension(id, keys, dirs)
    expect(store.tabs.map((t) => `${t.type}:${t.resource_id}`).sort()).toEqual(
      [...kept.map((t) => `${t}:list`), 'extension:ext_other'].sort(),
    )
    expect(store.recentlyClosedTabs).toEqual([])
  })
})

describe('marks on tabs', () => {
  it('set and clear the refresh mark of one tab only', () => {
    store.openTab('inbox', 'list')
    store.openTab('inbox', 'other')
    store.markTabNeedsRefresh('inbox', 'list')
    store.markTabNeedsRefresh('inbox', 'missing')
    expect(store.tabs.map((t) => [t.resource_id, t.needsRefresh ?? false])).toEqual([
      ['other', false],
      ['list', true],
    ])
    store.clearTabNeedsRefresh('inbox', 'list')
    expect(store.getTab('inbox', 'list')?.needsRefresh).toBe(false)
  })

  it('a second halo replaces the first, and only its own timer removes it', () => {
    vi.useFakeTimers()
    store.openTab('contact', '1')
    store.flashTabHalo('contact', 1, 'red', 1000)
    vi.advanceTimersByTime(600)
    store.flashTabHalo('contact', '1')
    vi.advanceTimersByTime(600)
    expect(store.getTab('contact', '1')?.halo?.color).toBe('green')
    vi.advanceTimersByTime(1000)
    expect(store.getTab('contact', '1')?.halo).toBeUndefined()
  })

  it('a reset raises the token the panel is keyed on', () => {
    const tab = store.openTab('contact', '1')!
    store.resetTab(tab.id)
    store.resetTab(tab.id)
    expect(tab.reset_token).toBe(2)
  })
})

describe('a record tab opened as "new"', () => {
  it('takes the saved id and keeps its panel', () => {
    const tab = store.openTab('contact', 'new', { name: 'Draft' })!
    const key = tab.panelKey
    store.promoteNewTab(tab.id, 42, { name: 'Ada' })
    expect(tab).toMatchObject({ resource_id: '42', data: { name: 'Ada', isNew: false } })
    expect(tab.panelKey).toBe(key)
    expect(store.getTab('contact', '42')).toBe(tab)
  })

  it.each([[''], [null], ['new']])('is left alone for the id %j', (id) => {
    const tab = store.openTab('contact', 'new')!
    store.promoteNewTab(tab.id, id)
    expect(tab.resource_id).toBe('new')
  })
})

describe('keeping the list on the server', () => {
  it('a burst of changes sends one list a second later, without data, help or signing tabs or local ids', async () => {
    vi.useFakeTimers()
    const contact = store.openTab('contact', 7, { name: 'Ada' })!
    store.openTab('help', 'help')
    store.openTab('signature_signing', 'tok-secret-1')
    store.openTab('settings', 'settings')
    store.updateTabState(contact.id, { section: 'notes' })
    vi.advanceTimersByTime(999)
    expect(await syncBodies()).toEqual([])
    vi.advanceTimersByTime(1)
    vi.useRealTimers()
    await vi.waitFor(() => expect(store.pendingSync).toBe(false))
    const [body] = await syncBodies()
    expect(body).toEqual([
      { type: 'settings', resource_id: 'settings', order: 0, is_active: true, is_preview: false, state: null },
      { type: 'contact', resource_id: '7', order: 3, is_active: false, is_preview: false, state: { section: 'notes' } },
    ])
    expect(JSON.stringify(await syncBodies())).not.toContain('tok-secret-1')
  })

  it("gives local tabs the server's ids, the active id following", async () => {
    const tab = store.openTab('contact', '7')!
    const local = tab.id
    await store.syncTabs()
    expect(typeof tab.id).toBe('number')
    expect(store.activeTabId).toBe(tab.id)
    expect(tab.isNew).toBeUndefined()
    expect(local).toMatch(/^tab-\d+$/)
    store.openTab('deal', '1')
    await store.syncTabs()
    const [, second] = await syncBodies()
    expect(second.find((t) => t.type === 'contact')?.id).toBe(tab.id)
    expect(second.find((t) => t.type === 'deal')).not.toHaveProperty('id')
  })

  it('the id a tab was opened with still reaches it after the server renamed it', async () => {
    const draft = store.openTab('contact', 'new', { name: 'Draft' })!.id
    const other = store.openTab('deal', '1')!.id
    await store.syncTabs()
    expect(store.getTab('contact', 'new')!.id).not.toBe(draft)

    store.promoteNewTab(draft, 42, { name: 'Ada' })
    expect(store.getTab('contact', '42')?.data).toMatchObject({ name: 'Ada', isNew: false })
    store.updateTabState(draft, { section: 'notes' })
    expect(store.getTab('contact', '42')?.state).toEqual({ section: 'notes' })
    expect(store.tabById(draft)).toBe(store.getTab('contact', '42'))
    store.updateTabData(draft, { ...store.tabById(draft)!.data, subject: 'Hello' })
    expect(store.getTab('contact', '42')?.data).toMatchObject({ name: 'Ada', subject: 'Hello' })
    store.setActiveTab(draft)
    expect(store.activeTab?.resource_id).toBe('42')
    store.closeTab(other)
    expect(summary(store)).toEqual([['contact', '42', 0, true, false]])
  })

  it('the bar keeps drawing a tab in the same place while the server renames it', async () => {
    const view = await mountView(TabBar, {}, { pinia: getActivePinia() })
    store.openTab('contact', '1')
    store.openTab('contact', '2')
    await nextTick()
    const before = [...view.root.querySelectorAll('[data-testid="tab-chip"]')]
    expect(before).toHaveLength(2)
    await store.syncTabs()
    await nextTick()
    expect(store.tabs.every((t) => typeof t.id === 'number')).toBe(true)
    expect([...view.root.querySelectorAll('[data-testid="tab-chip"]')]).toEqual(before)
    view.unmount()
  })

  it('a change made while a list is on its way is sent after it', async () => {
    const tab = store.openTab('contact', 'new')!
    await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/tabs/sync', delayMs: 600, count: 1 })
    const first = store.syncTabs()
    // The record view's first save answers while the list is still on its way.
    store.promoteNewTab(tab.id, 42, { name: 'Ada' })
    await first
    expect(store.pendingSync).toBe(true)
    await vi.waitFor(async () => expect(await syncBodies()).toHaveLength(2), { timeout: 3000 })
    const [before, after] = await syncBodies()
    expect(before.map((t) => t.resource_id)).toEqual(['new'])
    expect(after.map((t) => t.resource_id)).toEqual(['42'])
    expect(store.pendingSync).toBe(false)
  })

  it('closing the last tab sends the empty list at once, also right after a sync', async () => {
    const tab = store.openTab('contact', '7')!
    await store.syncTabs()
    store.closeTab(tab.id)
    await vi.waitFor(async () => expect((await syncBodies()).at(-1)).toEqual([]))
    expect(store.activeTab).toBeNull()
    const saved = await api.get('/tabs')
    expect(saved.data.data).toEqual([])
  })

  it('close all sends the empty list at once', async () => {
    store.openTab('contact', '1')
    store.openTab('contact', '2')
    await store.syncTabs()
    store.closeAllTabs()
    await vi.waitFor(async () => expect((await syncBodies()).at(-1)).toEqual([]))
  })

  it('restores the saved list, active tab included, and then only syncs on load', async () => {
    store.openTab('contact', '1')
    store.openTab('deal', '2')
    store.openTab('contact', '1')
    await store.syncTabs()
    store.$reset()
    await store.fetchTabs()
    expect(summary(store)).toEqual([
      ['deal', '2', 0, false, false],
      ['contact', '1', 1, true, false],
    ])
    expect(store.tabs.every((t) => t.data === null && t.isNew === undefined)).toBe(true)
    const before = (await requestsTo(sim, '/api/tabs')).length
    await store.fetchTabs()
    expect((await requestsTo(sim, '/api/tabs')).length).toBe(before)
  })

  it('a tab opened while the saved list loads stays first and active; the saved tabs are kept on both sides', async () => {
    store.openTab('contact', '1')
    store.openTab('deal', '2')
    await store.syncTabs()
    store.$reset()
    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/tabs', delayMs: 1500, count: 1 })
    await sim.control('DELETE', '/control/requests')
    const loading = store.fetchTabs()
    store.openTab('settings', 'settings', { initialSection: 'billing' })
    store.openTab('deal', '2')
    // The one-second sync must not send the half list while the saved one is on its way.
    await new Promise((resolve) => setTimeout(resolve, 1200))
    expect(await syncBodies()).toEqual([])
    await loading
    expect(summary(store)).toEqual([
      ['deal', '2', 0, true, false],
      ['settings', 'settings', 1, false, false],
      ['contact', '1', 2, false, false],
    ])
    expect(store.getTab('settings', 'settings')?.data).toEqual({ initialSection: 'billing', initialSectionAt: expect.any(Number) })
    await vi.waitFor(async () => expect(await syncBodies()).toHaveLength(1), { timeout: 3000 })
    const [body] = await syncBodies()
    expect(body.map((t) => [t.type, t.resource_id])).toEqual([
      ['deal', '2'],
      ['settings', 'settings'],
      ['contact', '1'],
    ])
  })

  it('with nothing saved the dashboard shows', async () => {
    await store.fetchTabs()
    expect(store.activeTabId).toBeNull()
  })

  it('a refused list turns the tabs off: opens return null and nothing is synced', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/tabs', status: 403, body: { message: 'No tabs' } })
    await store.fetchTabs()
    expect(store.permissionDenied).toBe(true)
    expect(store.isAvailable).toBe(false)
    expect(store.error).toBeNull()
    expect(store.openTab('contact', '1')).toBeNull()
    store.schedulSync()
    expect(store.pendingSync).toBe(false)
    await store.syncTabs()
    expect(await syncBodies()).toEqual([])
  })

  it('a failed load sets the error; a failed sync stays pending and logs no secret', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/tabs', status: 500, count: 1 })
    await store.fetchTabs()
    expect(store.error).toBe('Failed to load tabs')

    await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/tabs/sync', status: 500, count: 1 })
    store.openTab('contact', '1')
    await store.syncTabs()
    expect(store.pendingSync).toBe(true)
    const line = logged.mock.calls.map((c) => c.join(' ')).find((l) => l.startsWith('Failed to sync tabs:'))
    expect(line).toMatch(/POST \/tabs\/sync → 500/)
    expect(line).not.toContain(acme.users[0].token)
    await store.syncTabs()
    expect(store.pendingSync).toBe(false)
  })

  it('closing a tab releases its agent binding on the server', async () => {
    const tab = store.openTab('contact', '1')!
    store.closeTab(tab.id)
    await vi.waitFor(async () =>
      expect((await requestsTo(sim, '/api/agents/cleanup-tab')).map((r) => r.body)).toEqual([{ tab_id: tab.id }]),
    )
  })
})
