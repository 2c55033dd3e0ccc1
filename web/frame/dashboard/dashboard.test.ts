/**
 * Widget scripts run as real page scripts here.
 * @vitest-environment happy-dom
 * @vitest-environment-options { "settings": { "enableJavaScriptEvaluation": true, "suppressInsecureJavaScriptEnvironmentWarning": true } }
 */
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../../core/testing/fakeHost'
import { requestsTo } from '../../core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('../../core/testing/simulatorSuite')
const { signInTo, userOf } = await import('../testing/signedIn')
const { useDashboardStore, SAVE_DELAY_MS, cancelDashboardSave } = await import('../stores/dashboard')
const { useExplorerStore } = await import('../stores/explorer')
const { packWidgets } = await import('./packWidgets')
const { isSafeWidgetFile, loadWidgetScript } = await import('./widgetScript')
const { matchesIntegrity } = await import('../../core/security/integrity')

// A save the previous test left waiting would land in this one's layout.
beforeEach(() => cancelDashboardSave())
const { sim, acme } = await simulatorSuite({ clearStorage: true })

const grace = () => userOf(acme, 'grace@acme.test')

async function savedLayout(widgets: unknown[], skin = 'default') {
  await fetchAs('/api/dashboard/preferences', { widgets, skin })
}

// Saves a layout as the signed-in user, through the page's own client.
async function fetchAs(path: string, body: unknown) {
  const { api } = await import('../../core/http/api')
  await api.post(path.replace(/^\/api/, ''), body)
}

async function waitForSave() {
  await vi.waitFor(async () => expect((await requestsTo(sim, '/api/dashboard/preferences')).some((r) => r.method === 'POST')).toBe(true), {
    timeout: SAVE_DELAY_MS * 4,
  })
}

describe('packing', () => {
  const ids = (rows: ReturnType<typeof packWidgets>) => rows.map((row) => row.map((p) => `${p.widget.id}:${p.columns}`))
  it.each([
    ['4, 4, 6 give 4+8 and 12', [4, 4, 6], [['a:4', 'b:8'], ['c:12']]],
    ['3, 3, 6 fill one row exactly', [3, 3, 6], [['a:3', 'b:3', 'c:6']]],
    ['a lone widget widens to the full row', [4], [['a:12']]],
    ['over-wide widgets take 12', [20, 3], [['a:12'], ['b:12']]],
    ['8 then 6 give two rows', [8, 6, 6], [['a:12'], ['b:6', 'c:6']]],
    ['nothing packs into nothing', [], []],
  ])('%s', (_label, spans, rows) => {
    const widgets = spans.map((colSpan, i) => ({ id: 'abc'[i] ?? `w${i}`, colSpan }))
    expect(ids(packWidgets(widgets))).toEqual(rows)
  })

  it("keeps each widget's rows", () => {
    expect(packWidgets([{ id: 'a', colSpan: 6, rowSpan: 2 }])[0][0].rows).toBe(2)
  })
})

describe('loading the layout', () => {
  it('a first sign-in shows the permitted built-ins and module widgets and saves nothing', async () => {
    await signInTo(sim, acme, userOf(acme, 'ada@acme.test'))
    const store = useDashboardStore()
    await store.initDashboard()
    // Built-ins come with the directories Acme has and Ada may use; the accounting ones need directories it lacks.
    expect(store.visibleWidgets.map((w) => w.id)).toEqual([
      'contacts',
      'departments',
      'tasks',
      'team',
      'ext_demo_widget',
      'ext_ledger_widget',
    ])
    expect(store.widgets.find((w) => w.id === 'ext_demo_widget')).toMatchObject({
      extensionDir: 'demo',
      title: 'demo',
      icon: 'mdi-package-variant',
      accentColor: 'teal',
      widgetFile: 'widget.js',
      colSpan: 4,
      visible: true,
    })
    await new Promise((r) => setTimeout(r, SAVE_DELAY_MS + 200))
    expect((await requestsTo(sim, '/api/dashboard/preferences')).map((r) => r.method)).toEqual(['GET'])
  })

  it('god mode sees every available widget; a user without the accounting key never does', async () => {
    await signInTo(sim, acme, grace())
    const explorer = useExplorerStore()
    await explorer.initialize()
    // Built-in widgets are available while a directory of their type is in the structure.
    explorer.structure.push(
      ...['contacts', 'invoices_owed', 'bills_to_pay', 'recent_payments', 'profit_loss', 'cash_flow'].map((name) => ({ name })),
    )
    const store = useDashboardStore()
    await store.initDashboard()
    expect(store.visibleWidgets.map((w) => w.id)).toEqual([
      'credits',
      'agents',
      'inbox',
      'wrenvo_jobs',
      'contacts',
      'wrenvo_schedule',
      'group_accounts',
      'wrenvo_orders',
      'departments',
      'invoices_owed',
      'bills_to_pay',
      'recent_payments',
      'profit_loss',
      'cash_flow',
      'tasks',
      'team',
      'documents',
      'deals',
      'files',
      'ext_demo_widget',
      'ext_ledger_widget',
    ])

    const limited = {
      ...(await import('../../core/stores/tenant')).useTenantStore().user!,
      has_god_mode: false,
      component_access: ['component.contact'],
    }
    ;(await import('../../core/stores/tenant')).useTenantStore().setUser(limited)
    expect(store.selectableWidgets.map((w) => w.id)).toEqual(['contacts', 'departments', 'team', 'ext_demo_widget', 'ext_ledger_widget'])
  })

  it('saved preferences lacking "support" get it at the end, drop unknown entries, and are saved once', async () => {
    await signInTo(sim, acme, grace())
    const withoutSupport = (await import('./builtinWidgets')).BUILTIN_WIDGETS.filter((w) => w.id !== 'support').map((w) => ({
      ...w,
      type: w.id,
      rowSpan: 1,
      visible: true,
      config: {},
      system: w.system === true,
    }))
    await savedLayout([...withoutSupport, { id: 'gone_widget', type: 'gone_widget', colSpan: 4, position: 30 }], 'frosted')
    await sim.control('DELETE', '/control/requests')

    const store = useDashboardStore()
    await store.initDashboard()
    const support = store.widgets.find((w) => w.id === 'support')!
    expect(support.position).toBeGreaterThan(Math.max(...withoutSupport.map((w) => w.position)))
    expect(store.skin).toBe('frosted')
    expect(store.widgets.some((w) => w.id === 'gone_widget')).toBe(false)
    await waitForSave()
    const posts = (await requestsTo(sim, '/api/dashboard/preferences')).filter((r) => r.method === 'POST')
    expect(posts).toHaveLength(1)
    const sent = (posts[0].body as { widgets: { id: string }[] }).widgets.map((w) => w.id)
    expect(sent).toContain('support')
    expect(sent).toContain('ext_demo_widget')
  })

  it('brings a saved built-in back in line with its definition', async () => {
    await signInTo(sim, acme, grace())
    await savedLayout([
      { id: 'agents', type: 'agents', permissionKey: null, colSpan: 3, position: 0, system: false, visible: false, config: {} },
    ])
    const store = useDashboardStore()
    await store.initDashboard()
    expect(store.widgets.find((w) => w.id === 'agents')).toMatchObject({
      system: true,
      permissionKey: 'component.agents',
      visible: false,
      colSpan: 3,
    })
    expect(store.dirty).toBe(true)
  })

  it('a failed load builds the defaults', async () => {
    await signInTo(sim, acme, grace())
    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/dashboard/preferences', status: 500, count: 1 })
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const store = useDashboardStore()
    await store.initDashboard()
    expect(store.loaded).toBe(true)
    expect(store.widgets.filter((w) => !w.extensionId || w.id.startsWith('wrenvo')).length).toBe(21)
  })
})

describe('changing the layout', () => {
  it('toggling a widget twice within a second sends one save', async () => {
    await signInTo(sim, acme, grace())
    const store = useDashboardStore()
    await store.initDashboard()
    store.toggleWidgetVisibility('credits')
    store.toggleWidgetVisibility('credits')
    await waitForSave()
    await new Promise((r) => setTimeout(r, SAVE_DELAY_MS + 200))
    expect((await requestsTo(sim, '/api/dashboard/preferences')).filter((r) => r.method === 'POST')).toHaveLength(1)
    expect(store.dirty).toBe(false)
  })

  it('a change made while a save is on its way is saved after it', async () => {
    await signInTo(sim, acme, grace())
    const store = useDashboardStore()
    await store.initDashboard()
    // The first save takes long enough for the next change's wait to run out during it.
    await sim.control('POST', '/control/faults', {
      method: 'POST',
      path: '/api/dashboard/preferences',
      delayMs: SAVE_DELAY_MS * 3,
      count: 1,
    })
    const shown = (id: string) => store.widgets.find((w) => w.id === id)!.visible
    const wanted = [!shown('credits'), !shown('agents')]
    store.toggleWidgetVisibility('credits')
    await vi.waitFor(() => expect(store.saving).toBe(true), { timeout: SAVE_DELAY_MS * 3 })
    await new Promise((r) => setTimeout(r, SAVE_DELAY_MS / 2))
    store.toggleWidgetVisibility('agents')
    const posts = async () => (await requestsTo(sim, '/api/dashboard/preferences')).filter((r) => r.method === 'POST')
    await vi.waitFor(async () => expect(await posts()).toHaveLength(2), { timeout: SAVE_DELAY_MS * 8 })
    const visible = (body: unknown, id: string) =>
      (body as { widgets: { id: string; visible: boolean }[] }).widgets.find((w) => w.id === id)!.visible
    const last = (await posts())[1].body
    expect([visible(last, 'credits'), visible(last, 'agents')]).toEqual(wanted)
    expect(store.dirty).toBe(false)
  })

  it('reordering numbers the positions from 0; a failed save keeps the mark', async () => {
    await signInTo(sim, acme, grace())
    const store = useDashboardStore()
    await store.initDashboard()
    await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/dashboard/preferences', status: 500 })
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    store.reorderWidgets(['ext_demo_widget', 'credits'])
    expect(store.widgets.find((w) => w.id === 'ext_demo_widget')!.position).toBe(0)
    expect(store.widgets.find((w) => w.id === 'credits')!.position).toBe(1)
    expect(new Set(store.widgets.map((w) => w.position)).size).toBe(store.widgets.length)
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith('Failed to save dashboard preferences:', expect.stringContaining('500')), {
      timeout: 4000,
    })
    expect(store.dirty).toBe(true)
  })
})

describe('module widget scripts', () => {
  const text = (s: string) => new TextEncoder().encode(s).buffer as ArrayBuffer
  it.each([
    ['sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=', true],
    ['sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa1=', false],
    ['md5-abc', false],
    ['', false],
    [null, false],
  ])('"abc" against %s matches: %s', async (integrity, matches) => {
    expect(await matchesIntegrity(text('abc'), integrity)).toBe(matches)
  })

  it.each([
    ['widget.js', true],
    ['../secret.js', false],
    ['a/b.js', false],
    ['a\\b.js', false],
    ['%2e%2e%2fuser', false],
    ['..%2Fuser', false],
    ['', false],
  ])('file name %j is safe: %s', (name, safe) => expect(isSafeWidgetFile(name)).toBe(safe))

  it('runs a vouched script and refuses one whose bytes differ from its digest', async () => {
    await signInTo(sim, acme, grace())
    const explorer = useExplorerStore()
    await explorer.initialize()
    const integrity = (name: string) =>
      (explorer.structure.find((d) => d.name === name)!.dashboard_widget as { widget_integrity: string }).widget_integrity
    const demo = await loadWidgetScript('ext_demo', 'widget.js', integrity('demo'))
    expect(typeof demo?.mount).toBe('function')
    expect((window as unknown as Record<string, unknown>).VaskWidget).toBeUndefined()

    const ledger = await loadWidgetScript('ext_ledger', 'widget.js', integrity('ledger'))
    expect(ledger).toBeNull()
    expect((window as unknown as Record<string, unknown>).__ledgerWidgetRan).toBeUndefined()
    expect(await loadWidgetScript('ext_demo', 'widget.js', undefined)).toBeNull()
    const before = (await requestsTo(sim, '/api/client/extensions/ext_demo/file/widget.js')).length
    expect(await loadWidgetScript('ext_demo', '../widget.js', integrity('demo'))).toBeNull()
    expect((await requestsTo(sim, '/api/client/extensions/ext_demo/file/widget.js')).length).toBe(before)
  })
})
