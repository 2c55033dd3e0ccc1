// The panel's store against the simulator: catalogue defaults, the plan
// debounce, starting, opening with events buffered, realtime events, stops
// that keep the record, and history pages.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
const host = new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { api } = await import('@core/http/api')
const { useBrowserSessionsStore, defaultTools, visibleTools, UNKNOWN_RELOAD_MS } = await import('./browserSessions')

const { sim } = await simulatorSuite({ signIn: true, host: () => host })
// The page as a plain browser sees it, unless a test says otherwise.
const plainBrowser = () => {
  const store = useBrowserSessionsStore()
  store.desktop = false
  return store
}

const CATALOGUE = [
  { key: 'web_search', needs_desktop: false, default_on: true },
  { key: 'web_read', needs_desktop: false, default_on: true },
  { key: 'browser_drive', needs_desktop: true, default_on: false },
  { key: 'send_email', needs_desktop: false, default_on: true },
  { key: 'create_task', needs_desktop: false, default_on: false },
  { key: 'create_job', needs_desktop: true, default_on: false },
]

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => vi.useRealTimers())

describe('catalogue defaults', () => {
  it.each([
    [true, ['browser_drive', 'send_email', 'create_job'], ['send_email', 'create_task', 'create_job']],
    [false, ['web_search', 'web_read', 'send_email'], ['send_email', 'create_task']],
  ])('desktop %s', (desktop, on, visible) => {
    expect(defaultTools(CATALOGUE, desktop)).toEqual(on)
    expect(visibleTools(CATALOGUE, desktop).map((t) => t.key)).toEqual(visible)
  })
})

describe('plan', () => {
  it('waits 700 ms after the last change, sends only the final text, and skips tasks under 5 characters', async () => {
    const store = plainBrowser()
    await store.loadCatalogue()
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    store.schedulePlan('abcd')
    await vi.advanceTimersByTimeAsync(1000)
    for (const text of ['Send', 'Send an', 'Send an email to Bob']) {
      store.schedulePlan(text)
      await vi.advanceTimersByTimeAsync(300)
    }
    await vi.advanceTimersByTimeAsync(500)
    vi.useRealTimers()
    await vi.waitFor(() => expect(store.planning).toBe(false))
    const sent = await requestsTo(sim, '/api/agent-browser/plan')
    expect(sent.map((r) => (r.body as { task: string }).task)).toEqual(['Send an email to Bob'])
    expect(store.plan?.summary).toBe("I'll work on: Send an email to Bob")
    // Visible tools follow the plan; hidden ones keep their state.
    expect(store.enabled.sort()).toEqual(['send_email', 'web_read', 'web_search'])
  })

  it('an older answer arriving after a newer request is ignored', async () => {
    const store = plainBrowser()
    await store.loadCatalogue()
    await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/agent-browser/plan', delayMs: 800, count: 1 })
    const older = store.requestPlan('Create an invoice please')
    await new Promise((r) => setTimeout(r, 100))
    await store.requestPlan('Send an email to Bob')
    await older
    expect(store.plan?.summary).toBe("I'll work on: Send an email to Bob")
    expect(store.enabled).toContain('send_email')
    expect(store.enabled).not.toContain('create_invoice')
  })

  it('a failed plan falls back to the plain text with no tools', async () => {
    const store = useBrowserSessionsStore()
    await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/agent-browser/plan', status: 500, count: 1 })
    await store.requestPlan('Send an email to Bob')
    expect(store.plan).toEqual({ summary: '', tools: [] })
  })
})

describe('starting', () => {
  it('in a plain browser a session needing the desktop is not created; the download notice shows', async () => {
    await sim.control('PUT', '/control/agent-browser/catalogue', { variant: 'B' })
    const store = plainBrowser()
    await store.loadCatalogue()
    expect(await store.start('Create a job for the boiler')).toBeNull()
    expect(store.downloadNotice).toBe(true)
    expect(await requestsTo(sim, '/api/agent-browser/sessions')).toHaveLength(0)
  })

  it('waits for the catalogue; a web session is created and opened at once', async () => {
    const store = plainBrowser()
    expect(await store.start('Find a plumber nearby')).toBeNull()
    expect(await requestsTo(sim, '/api/agent-browser/sessions')).toHaveLength(0)
    await store.loadCatalogue()
    expect(await store.start('  Find a plumber nearby  ')).toBeNull()
    const [created] = (await requestsTo(sim, '/api/agent-browser/sessions')).filter((r) => r.method === 'POST')
    expect(created.body).toEqual({ task: 'Find a plumber nearby', enabled_tools: ['web_search', 'web_read'], env: 'web' })
    expect(store.dialogOpen).toBe(true)
    expect(store.open?.task).toBe('Find a plumber nearby')
  })
})

describe('events', () => {
  const ev = (session_id: unknown, kind: string, data: Record<string, unknown>) => ({ session_id, kind, data }) as never

  it('apply to the listed row by id as text and to the open session; a tab_id arriving sets it once', async () => {
    const store = useBrowserSessionsStore()
    await store.loadSessions()
    await store.openSession('102')
    store.receive(ev(101, 'cost', { cost_usd_cents: 700, cost_local: { formatted: '£5.60' } }))
    store.receive(ev('102', 'status', { status: 'running', tab_id: 'srv-x' }))
    store.receive(ev(102, 'status', { status: 'running', tab_id: 'srv-y' }))
    store.receive(ev(102, 'step', { code: 'agent_say', detail: 'Hi', t: 't1' }))
    store.receive(ev(102, 'step', { code: 'agent_say', detail: 'Hi', t: 't1' }))
    store.receive(ev(102, 'asset', { type: 'file', id: 5, label: 'a.pdf' }))
    store.receive(ev(102, 'url', { current_url: 'https://bank.test/x' }))
    const row101 = store.sessions.find((s) => s.id === 101)!
    expect([row101.cost_usd_cents, row101.cost_local]).toEqual([700, { formatted: '£5.60' }])
    expect(store.open).toMatchObject({
      status: 'running',
      tab_id: 'srv-x',
      current_url: 'https://bank.test/x',
      assets: [{ type: 'file', id: 5, label: 'a.pdf' }],
    })
    expect(store.open?.step_log).toHaveLength(1)
  })

  it('an event for an unknown session reloads the list only for a status, coalesced', async () => {
    const store = useBrowserSessionsStore()
    await store.loadSessions()
    await sim.control('DELETE', '/control/requests')
    const loads: Promise<unknown>[] = []
    const startedAt: number[] = []
    const stopWatching = store.$onAction(({ name, after, onError }) => {
      if (name !== 'loadSessions') return
      startedAt.push(Date.now())
      loads.push(
        new Promise((done) => {
          after(done)
          onError(done)
        }),
      )
    })
    // The gap between reloads is counted on a fake clock, so a slow answer cannot stretch it.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] })
    for (let i = 0; i < 10; i++) store.receive(ev(9000 + i, 'step', { code: 'working', t: String(i) }))
    for (let i = 0; i < 10; i++) store.receive(ev(9000 + i, 'status', { status: 'running' }))
    await vi.waitFor(() => expect(loads).toHaveLength(1), { timeout: 5000 })
    await loads[0]
    // The rest wait together behind the first, until the gap from its start is over.
    await vi.advanceTimersByTimeAsync(startedAt[0] + UNKNOWN_RELOAD_MS - 1 - Date.now())
    expect(loads).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(loads).toHaveLength(2)
    await loads[1]
    await vi.advanceTimersByTimeAsync(5 * UNKNOWN_RELOAD_MS)
    expect(loads).toHaveLength(2)
    stopWatching()
    vi.useRealTimers()
    const sent = (await requestsTo(sim, '/api/agent-browser/sessions')).filter((r) => r.method === 'GET')
    expect(sent).toHaveLength(2)
  })

  it('events that arrive while the open session is fetched are kept over the older answer', async () => {
    const store = useBrowserSessionsStore()
    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/agent-browser/sessions/101', delayMs: 500, count: 1 })
    const opening = store.openSession(101)
    await new Promise((r) => setTimeout(r, 100))
    store.receive(ev(101, 'step', { code: 'agent_say', detail: 'late', t: 'late' }))
    store.receive(ev(101, 'cost', { cost_usd_cents: 999 }))
    await opening
    expect(store.open?.cost_usd_cents).toBe(999)
    expect(store.open?.step_log?.at(-1)).toMatchObject({ detail: 'late' })
    expect(store.open?.step_log?.filter((s) => s.t === 'late')).toHaveLength(1)
  })

  it('ids that are not plain are never put in a path', async () => {
    const store = useBrowserSessionsStore()
    await sim.control('DELETE', '/control/requests')
    await store.openSession('../user')
    await store.openSession('1?x=1')
    expect(store.open).toBeNull()
    const { requests } = (await sim.control('GET', '/control/requests')) as { requests: { path: string }[] }
    expect(requests.filter((r) => r.path.includes('agent-browser'))).toEqual([])
  })
})

describe('controls', () => {
  it('pause and resume change the status; a stop cancels and keeps the record, from a row too', async () => {
    const store = useBrowserSessionsStore()
    await store.loadSessions()
    await store.openSession(101)
    await store.control('pause')
    expect(store.open?.status).toBe('paused')
    await store.control('resume')
    expect(store.open?.status).toBe('running')
    await store.cancel(store.sessions.find((s) => s.id === 101)!)
    expect(store.open?.status).toBe('cancelled')
    await vi.waitFor(() => expect(store.sessions.find((s) => s.id === 101)?.status).toBe('cancelled'))
    expect((await requestsTo(sim, '/api/agent-browser/sessions/101')).map((r) => r.method)).not.toContain('DELETE')
    expect((await api.get('/agent-browser/sessions/101')).data.data.status).toBe('cancelled')
  })

  it('history pages through 23 rows', async () => {
    const store = useBrowserSessionsStore()
    await store.loadHistory(1)
    expect([store.history.page, store.history.lastPage, store.history.rows.length]).toEqual([1, 3, 10])
    await store.loadHistory(3)
    expect([store.history.page, store.history.rows.length]).toEqual([3, 3])
  })
})
