import { beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { initEchoRuntime, listenPrivate, realtimeState, loadRealtimeLibrary } = await import('@core/realtime/echo')
await loadRealtimeLibrary()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { signInTo } = await import('@core/testing/session')
const { apiErrorMessage } = await import('@core/http/apiErrors')
const { UnsafePathSegment } = await import('@core/http/apiPath')
const { useListenersStore } = await import('./listeners')

// Plain ws: with TLS the client always dials port 443.
const { sim, acme } = await simulatorSuite({ simulator: { wsScheme: 'http' }, signIn: false })
let token = ''
let errors: ReturnType<typeof vi.spyOn>

beforeEach(async () => {
  token = await signInTo(sim, acme, acme.users[1])
  errors = vi.spyOn(console, 'error').mockImplementation(() => {})
})

const sent = async (method: string, path: string) => (await requestsTo(sim, `/api${path}`)).filter((r) => r.method === method)
const caught = (p: Promise<unknown>) =>
  p.then(
    () => null,
    (e: unknown) => e,
  )

async function live(channel: string, handlers: Record<string, (e: Record<string, unknown>) => void>) {
  const reverb = (acme as unknown as { reverb: Record<string, unknown> }).reverb
  initEchoRuntime(reverb)
  await vi.waitFor(() => expect(realtimeState.value).toBe('connected'), { timeout: 5000 })
  const stops = Object.entries(handlers).map(([event, handler]) => listenPrivate(channel, event, handler))
  await vi.waitFor(
    async () => {
      const socket = (await sim.control('GET', `/control/sockets/${window.Echo!.socketId()}`)) as { channels: string[] }
      expect(socket.channels).toContain(`private-${channel}`)
    },
    { timeout: 5000 },
  )
  const push = (event: string, data: unknown) => sim.control('POST', '/control/events', { channel: `private-${channel}`, event, data })
  return { push, stop: () => stops.forEach((s) => s()) }
}

describe('listener records', () => {
  it('lists by status, reads one, creates first, updates and deletes in place', async () => {
    const store = useListenersStore()
    const loading = store.fetchListeners({ 'filter[status]': 'active' })
    expect(store.loading).toBe(true)
    expect((await loading).map((l) => l.id)).toEqual(['l-1', 'l-8'])
    expect(store.loading).toBe(false)
    expect(store.activeListeners).toHaveLength(2)
    expect((await sent('GET', '/listeners'))[0].query).toBe('?filter%5Bstatus%5D=active')

    await store.fetchListener('l-1')
    expect(store.currentListener?.name).toBe('New lead notifier')
    const created = await store.createListener({ name: 'Welcome', description: 'Say hi', trigger_type: 'manual' })
    expect(store.listeners[0]).toEqual(created)
    expect(created).toMatchObject({ status: 'draft', name: 'Welcome' })
    expect(store.draftListeners.map((l) => l.id)).toEqual([created!.id])

    await store.updateListener('l-1', { name: 'Lead notifier' })
    expect([store.currentListener?.name, store.listeners.find((l) => l.id === 'l-1')?.name]).toEqual(['Lead notifier', 'Lead notifier'])
    expect((await sent('PUT', '/listeners/l-1'))[0].body).toEqual({ name: 'Lead notifier' })

    await store.deleteListener('l-1')
    expect(store.currentListener).toBeNull()
    expect(store.listeners.some((l) => l.id === 'l-1')).toBe(false)
    expect(await sent('DELETE', '/listeners/l-1')).toHaveLength(1)
  })

  it('changes status with the answer and passes a refusal on with its list of errors', async () => {
    const store = useListenersStore()
    await store.fetchListeners()
    await store.fetchListener('l-3')
    const refused = await caught(store.activateListener('l-3'))
    expect(apiErrorMessage(refused, null, 'x')).toBe('This listener cannot be activated.')
    expect((refused as { response: { data: { errors: unknown } } }).response.data.errors).toEqual([{ message: 'Add at least one step.' }])
    expect(String(errors.mock.calls[0])).toContain('POST /listeners/l-3/activate → 422')
    expect(String(errors.mock.calls.flat())).not.toContain(token)

    await store.fetchListener('l-5')
    await store.activateListener('l-5')
    expect([store.currentListener?.status, store.listeners.find((l) => l.id === 'l-5')?.status]).toEqual(['active', 'active'])
    await store.pauseListener('l-5')
    await store.disableListener('l-5')
    expect(store.currentListener?.status).toBe('disabled')
    expect((await store.fetchAuditLogs('l-5')).map((e) => (e as { to_status: string }).to_status)).toEqual(['disabled', 'paused', 'active'])
    expect((await sent('GET', '/listeners/l-5/audit-logs'))[0].query).toBe('?limit=50')
    expect(await store.fetchValidation('l-5')).toEqual({
      issues: [{ severity: 'warning', message: expect.stringContaining('Is it big?') }],
    })
    expect(await store.fetchAnalytics('l-1')).toMatchObject({ success_rate_pct: 85, duration_ms: { median: 0 } })
    const copy = await store.duplicateListener('l-5')
    expect([store.listeners[0].id, copy?.name]).toEqual([copy?.id, 'Big deals only (copy)'])
  })

  it('reads the open answers bare as well as wrapped', async () => {
    await sim.control('PUT', '/control/listeners/bare', { routes: ['show', 'create', 'status', 'design'] })
    await sim.control('PUT', '/control/listeners/design', { delayMs: 0 })
    const store = useListenersStore()
    expect((await store.fetchListener('l-5'))?.name).toBe('Big deals only')
    const created = await store.createListener({ name: 'Bare', trigger_type: 'manual' })
    expect(created).toMatchObject({ id: expect.stringMatching(/^l-/), name: 'Bare' })
    expect((await store.pauseListener('l-5'))?.status).toBe('paused')
    const answer = await store.designFlow(created!.id, 'Say hello')
    expect(answer.listener?.id).toBe(created!.id)
    expect(store.currentListener?.flow_schema).toEqual(answer.flow_schema)
  })

  it('refuses an unsafe id before any request and passes a missing record on', async () => {
    const store = useListenersStore()
    expect(await caught(store.fetchRun('l-1', '..'))).toBeInstanceOf(UnsafePathSegment)
    expect(await caught(store.fetchListener('../user'))).toMatchObject({ response: { status: 404 } })
    expect((await requestsTo(sim, '/api/user')).filter((r) => r.method === 'GET')).toHaveLength(1)
  })

  it('loads the catalogues, the actions once per page however many ask', async () => {
    const store = useListenersStore()
    const [a, b] = await Promise.all([store.fetchAvailableActions(), store.fetchAvailableActions()])
    expect(a).toBe(b)
    await store.fetchAvailableActions()
    expect(await sent('GET', '/listeners/available-actions')).toHaveLength(1)
    expect(store.availableActionsLoaded).toBe(true)
    expect(store.toolSchemaMap.ext_dialer__send_sms.description).toBe('Send a text message')
    expect(store.availableActions.teams[0]).toMatchObject({ name: 'Sales pod', lead_name: 'Ada Staff' })

    await store.fetchAvailableRoutes()
    expect(store.routeByName['contacts.store'].methods).toEqual(['POST'])
    expect(store.availableRoutesLoading).toBe(false)
    await Promise.all([store.fetchBudgetPresets(), store.fetchAvailableTriggers(), store.fetchAvailableNodes()])
    expect([store.budgetPresets.length, store.availableTriggers.length, store.availableNodes.length]).toEqual([6, 6, 8])
  })
})

describe('runs', () => {
  it('triggers and test-runs, lists, reads one with its node states, and cancels it', async () => {
    await sim.control('PUT', '/control/listeners/engine', { mode: 'step' })
    const store = useListenersStore()
    const run = await store.triggerListener('l-1')
    expect(run).toMatchObject({ status: 'pending', is_test_run: false })
    expect((await sent('POST', '/listeners/l-1/trigger'))[0].body).toEqual({ payload: {} })
    expect((await store.testRunListener('l-1', { email: 'a@b.test' }))?.is_test_run).toBe(true)

    const loading = store.fetchRuns('l-1')
    expect(store.runsLoading).toBe(true)
    await loading
    expect(store.runs.map((r) => r.id)).toEqual(expect.arrayContaining(['r-101', 'r-106', run!.id]))

    await store.fetchRun('l-1', 'r-106')
    expect(store.runNodeStates).toMatchObject({ trigger_1: { status: 'completed' }, action_101: { status: 'running' } })
    await store.cancelRun('l-1', 'r-106')
    expect(store.currentRun?.status).toBe('cancelled')
    await store.cancelRun('l-1', run!.id)
    expect(store.currentRun?.id).toBe('r-106')
  })
})

describe('the AI designer', () => {
  it('holds designingFlow while it runs and puts the answer’s listener in place', async () => {
    await sim.control('PUT', '/control/listeners/design', { delayMs: 100 })
    const store = useListenersStore()
    await store.fetchListeners()
    const designing = store.designFlow('l-3', 'Welcome new contacts')
    expect(store.designingFlow).toBe(true)
    const answer = await designing
    expect(store.designingFlow).toBe(false)
    expect(answer.flow_schema).toEqual(answer.listener?.flow_schema)
    expect(store.currentListener?.id).toBe('l-3')
    expect(store.listeners.find((l) => l.id === 'l-3')?.flow_schema).toEqual(answer.flow_schema)
    expect((await sent('POST', '/listeners/l-3/design-flow'))[0].body).toEqual({ prompt: 'Welcome new contacts' })
  })

  it('ends designingFlow when a listener.updated carries a flow', async () => {
    await sim.control('PUT', '/control/listeners/design', { delayMs: 1500 })
    const store = useListenersStore()
    const channel = await live('listener.l-3', { '.listener.updated': (e) => store.handleListenerUpdated(e) })
    const designing = store.designFlow('l-3', 'Anything')
    await channel.push('listener.updated', { listener: { id: 'l-3', name: 'Empty draft' } })
    await new Promise((r) => setTimeout(r, 200))
    expect(store.designingFlow).toBe(true)
    await channel.push('listener.updated', { listener: { id: 'l-3', flow_schema: { nodes: [] } } })
    await vi.waitFor(() => expect(store.designingFlow).toBe(false), { timeout: 2000 })
    await designing
    channel.stop()
  })
})

describe('realtime handlers', () => {
  it('merge own keys only: a display entry with __proto__ leaves Object.prototype clean', async () => {
    const store = useListenersStore()
    await store.fetchListeners()
    await store.fetchListener('l-1')
    const channel = await live('listener.l-1', { '.listener.updated': (e) => store.handleListenerUpdated(e) })
    await sim.control('POST', '/control/events', {
      channel: 'private-listener.l-1',
      event: 'listener.updated',
      data: JSON.parse(
        '{"display_entry": {"id": "l-1", "name": "Renamed", "__proto__": {"polluted": "yes"}, "constructor": {"prototype": {"polluted": "yes"}}}, "listener": {"id": "l-1", "status": "paused", "__proto__": {"polluted": "yes"}}}',
      ),
    })
    await vi.waitFor(() => expect(store.currentListener?.status).toBe('paused'), { timeout: 3000 })
    const entry = store.listeners.find((l) => l.id === 'l-1')!
    expect(entry.name).toBe('Renamed')
    expect(({} as Record<string, unknown>).polluted).toBeUndefined()
    expect(Object.getPrototypeOf(entry)).toBe(Object.prototype)
    expect(Object.getPrototypeOf(store.currentListener)).toBe(Object.prototype)
    expect(store.currentListener?.name).toBe('New lead notifier')
    channel.stop()
  })

  it('merge a run and its node states, keeping the other keys', async () => {
    const store = useListenersStore()
    await store.fetchRuns('l-1')
    await store.fetchRun('l-1', 'r-106')
    const channel = await live('listener.run.r-106', {
      '.listener.node.updated': (e) => store.handleNodeUpdated(e),
      '.listener.run.updated': (e) => store.handleRunUpdated(e),
    })
    await channel.push('listener.node.updated', { node_id: 'action_101', node_status: 'completed', duration_ms: 600 })
    await vi.waitFor(() => expect(store.runNodeStates.action_101?.status).toBe('completed'), { timeout: 3000 })
    expect(store.runNodeStates.action_101).toMatchObject({ duration_ms: 600, output_preview: null })
    await channel.push('listener.node.updated', { node_id: '__proto__', node_status: 'failed' })
    await channel.push('listener.run.updated', {
      run: { id: 'r-106', status: 'failed' },
      node_states: { trigger_1: { status: 'completed' } },
    })
    await vi.waitFor(() => expect(store.currentRun?.status).toBe('failed'), { timeout: 3000 })
    expect(store.currentRun?.logs).toHaveLength(1)
    expect(store.runs.find((r) => r.id === 'r-106')?.status).toBe('failed')
    expect(store.runNodeStates).toEqual({ trigger_1: { status: 'completed' } })
    expect(({} as Record<string, unknown>).status).toBeUndefined()
    channel.stop()
  })
})
