// The loop against the simulator's scripted planner, with agent views behind
// the fake host: what it sends, what it makes of the answers, and that
// nothing of it happens after a stop.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { FakeAgentViews } from '../testing/fakeAgentViews'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
const views = new FakeAgentViews()
// One host for the file: the page listens for read results once, on the bridge it starts with.
const host = new FakeHost(views.commands()).install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { api } = await import('@core/http/api')
const { driver, requestStop, releaseDrivenSession, resetDriver } = await import('../stores/driverState')
const { runDesktopBrowserLoop, waitUnlessStopped, ALREADY_RUNNING, VIEW_CLOSED } = await import('./desktopLoop')
const { driveSession, loopEnd } = await import('./driveSession')
const { readInTab, pendingReads } = await import('./readInTab')

const { sim } = await simulatorSuite({ signIn: true, host: () => host })

interface Run {
  pass: number
  at: number
  body: { snapshot: { url?: string; nodes?: unknown[] }; last_error: string | null; extracted: string | null; steer: string | null }
}
const runs = async (): Promise<Run[]> => ((await sim.control('GET', '/control/planner/runs')) as { runs: Run[] }).runs
const plan = (body: Record<string, unknown>) => sim.control('POST', '/control/planner', body)
const newSession = async (task: string): Promise<number> =>
  (await api.post('/agent-browser/sessions', { task, enabled_tools: ['browser_drive'], env: 'desktop' })).data.data.id
const fullBounds = () => ({ x: 10, y: 20, width: 800, height: 600 })

beforeEach(() => {
  host.calls.length = 0
  views.reset()
  resetDriver()
  driver.viewsWanted = true
  loopEnd.current = null
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(async () => {
  requestStop()
  await vi.waitFor(() => expect(driver.loopRunning).toBe(false))
})

describe('a pass', () => {
  it('done at once: one request with the empty about:blank snapshot, and the view stays', async () => {
    const id = await newSession('done now')
    await plan({ script: 'done-now', session_id: id })
    expect(await runDesktopBrowserLoop(id, { getBounds: fullBounds })).toEqual({ done: true, stopped: false })
    const sent = await runs()
    expect(sent).toHaveLength(1)
    expect(sent[0].body).toEqual({ snapshot: { url: 'about:blank', title: '', nodes: [] }, last_error: null, extracted: null, steer: null })
    expect(host.callsOf('agent_browser_embed')).toEqual([{ url: 'about:blank', x: 10, y: 20, width: 800, height: 600, tab: '0' }])
    expect([...views.views.keys()]).toEqual(['0'])
    // The empty page was read twice, 600 ms apart, before the request.
    expect(host.callsOf('agent_browser_read').filter((c) => String(c.js).includes('__vask_snapshot'))).toHaveLength(2)
    const nextStep = (await sim.control('GET', '/control/requests')) as { requests: { path: string; headers: Record<string, string> }[] }
    expect(nextStep.requests.find((r) => r.path.endsWith('/next-step'))?.headers['x-vask-client']).toBe('desktop')
  })

  it('never done: 40 requests, then the session is paused and the end is told', async () => {
    const id = await newSession('never done')
    await plan({ script: 'never-done', session_id: id })
    views.site = () => ({ title: 'Busy', nodes: [{ ref: 'e1', role: 'button', name: 'Go' }] })
    expect(await driveSession(id, { getBounds: fullBounds })).toBe(false)
    expect(await runs()).toHaveLength(40)
    expect(loopEnd.current).toMatchObject({ sessionId: id, kind: 'steps', steps: 40 })
    expect((await api.get(`/agent-browser/sessions/${id}`)).data.data.status).toBe('paused')
  })

  it('a failing planner: 2 s after a failed request, 3 s after a failed plan, with the texts sent back', async () => {
    const id = await newSession('failing')
    await plan({ script: 'fail-sequence', session_id: id })
    expect((await runDesktopBrowserLoop(id, { getBounds: fullBounds })).done).toBe(true)
    const sent = await runs()
    expect(sent.map((r) => r.body.last_error)).toEqual([null, 'planning request failed', 'planning failed', 'OpenAI quota'])
    const gaps = sent.slice(1).map((r, i) => r.at - sent[i].at)
    expect(gaps[0]).toBeGreaterThanOrEqual(2000)
    expect(gaps[1]).toBeGreaterThanOrEqual(3000)
    expect(gaps[2]).toBeGreaterThanOrEqual(3000)
  }, 30_000)

  it.each([
    [
      'an unknown ref',
      { action: 'click', ref: 'e999' },
      (a: Record<string, unknown>) => (a.ref === 'e1' ? { ok: true } : { ok: false, error: 'ref not found' }),
      'ref not found',
      1,
    ],
    ['a ref that would break the selector', { action: 'click', ref: 'e1"]' }, undefined, 'ref not found', 0],
    [
      'a page whose code throws',
      { action: 'fill', ref: 'e1', value: 'x' },
      () => {
        throw new Error('boom')
      },
      'boom',
      1,
    ],
    ['a failure without a text', { action: 'click', ref: 'e1' }, () => ({ ok: false }), 'action failed', 1],
    ['an answer that is no result', { action: 'click', ref: 'e1' }, () => undefined, 'action result missing', 1],
  ])('%s is sent back as last_error', async (_name, args, action, lastError, reads) => {
    const id = await newSession('interact')
    views.site = () => ({ title: 'P', nodes: [{ ref: 'e1', role: 'button', name: 'Go' }], action })
    await plan({
      session_id: id,
      steps: [
        { answer: { success: true, action: { tool: 'browserInteract', args } } },
        { expect: { last_error: lastError }, answer: { success: true, done: true } },
      ],
    })
    expect((await runDesktopBrowserLoop(id, { getBounds: fullBounds })).done).toBe(true)
    expect(host.callsOf('agent_browser_read').filter((c) => String(c.js).includes('__vask_action('))).toHaveLength(reads)
    expect(((await sim.control('GET', '/control/planner/runs')) as { plans: { failed: string | null }[] }).plans[0].failed).toBeNull()
  })

  it('an address outside http(s) and about:blank is never sent to the host', async () => {
    const id = await newSession('navigate')
    await plan({
      session_id: id,
      steps: [
        { answer: { success: true, action: { tool: 'browserNavigate', args: { url: 'file:///etc/passwd' } } } },
        {
          expect: { last_error: 'url not allowed' },
          answer: { success: true, action: { tool: 'browserNavigate', args: { url: 'javascript:alert(1)', new_tab: true } } },
        },
        { expect: { last_error: 'url not allowed' }, answer: { success: true, done: true } },
      ],
    })
    expect((await runDesktopBrowserLoop(id, { getBounds: fullBounds, startUrl: 'file:///home' })).done).toBe(true)
    expect(host.callsOf('open_agent_browser')).toEqual([])
    expect(host.callsOf('agent_browser_embed').map((c) => c.url)).toEqual(['about:blank'])
    expect((await runs())[0].body.last_error).toBe('url not allowed')
  })

  it('an extract sends the page text once, and "(no readable text on the page)" for an empty page', async () => {
    const id = await newSession('extract')
    views.site = (url) =>
      url.endsWith('/empty')
        ? { title: 'E', nodes: [{ ref: 'e1', role: 'link', name: 'x' }] }
        : { title: 'Shop', text: 'Order number: 1001', nodes: [{ ref: 'e1', role: 'link', name: 'x' }] }
    const extract = { success: true, action: { tool: 'browserExtract', args: {} } }
    await plan({
      session_id: id,
      steps: [
        { answer: extract },
        {
          expect: { extracted_prefix: '# Shop\n(https://shop.test/)\nOrder number: 1001' },
          answer: { success: true, action: { tool: 'noop' } },
        },
        {
          expect: { last_error: null },
          answer: { success: true, action: { tool: 'browserNavigate', args: { url: 'https://shop.test/empty' } } },
        },
        { answer: extract },
        { expect: { extracted_contains: '(no readable text on the page)' }, answer: { success: true, done: true } },
      ],
    })
    expect((await runDesktopBrowserLoop(id, { getBounds: fullBounds, startUrl: 'https://shop.test/' })).done).toBe(true)
    expect((await runs())[2].body.extracted).toBeNull()
  })
})

describe('tabs', () => {
  const sevenTabs = async (wanted: boolean) => {
    const id = await newSession('tabs')
    await plan({
      session_id: id,
      steps: [
        ...Array.from({ length: 7 }, (_, i) => ({
          answer: { success: true, action: { tool: 'browserNavigate', args: { url: `https://shop.test/p/${i + 1}`, new_tab: true } } },
        })),
        { answer: { success: true, done: true } },
      ],
    })
    driver.viewsWanted = wanted
    expect((await runDesktopBrowserLoop(id, { getBounds: fullBounds })).done).toBe(true)
  }

  it('a new tab past the sixth view navigates the active one instead; each new tab is activated and becomes the active one', async () => {
    await sevenTabs(true)
    expect(driver.browserTabs.map((t) => t.id)).toEqual(['0', '1', '2', '3', '4', '5'])
    expect(driver.activeBrowserTab).toBe('5')
    expect(host.callsOf('agent_browser_set_active').map((c) => c.tab)).toEqual(['1', '2', '3', '4', '5'])
    expect(host.callsOf('open_agent_browser')).toEqual([
      { url: 'https://shop.test/p/6', tab: '5' },
      { url: 'https://shop.test/p/7', tab: '5' },
    ])
    expect(views.views.size).toBe(6)
  }, 30_000)

  it('while views are unwanted a new tab waits off screen, hidden, and is never activated', async () => {
    await sevenTabs(false)
    expect(host.callsOf('agent_browser_embed').every((c) => c.x === -20000)).toBe(true)
    expect(host.callsOf('agent_browser_set_active')).toEqual([])
    expect([...views.views.values()].some((v) => v.visible)).toBe(false)
  }, 30_000)

  it('a snapshot’s address and title reach the tab entry', async () => {
    const id = await newSession('title')
    views.site = () => ({ title: 'Fixture Shop', nodes: [{ ref: 'e1', role: 'link', name: 'x' }] })
    await plan({ script: 'done-now', session_id: id })
    await runDesktopBrowserLoop(id, { startUrl: 'https://shop.test/', getBounds: fullBounds })
    expect(driver.browserTabs).toEqual([{ id: '0', url: 'https://shop.test/', title: 'Fixture Shop' }])
  })
})

describe('the user', () => {
  it('a steer is sent once; text added while a request runs goes with the next one', async () => {
    const id = await newSession('steer')
    await plan({
      session_id: id,
      steps: [
        { expect: { steer: 'also check returns' }, delay_ms: 400, answer: { success: true, action: { tool: 'noop' } } },
        { expect: { steer: 'and take the cheapest' }, answer: { success: true, action: { tool: 'noop' } } },
        { expect: { steer: null }, answer: { success: true, done: true } },
      ],
    })
    driver.steerText = 'also check returns'
    const loop = runDesktopBrowserLoop(id, { startUrl: 'https://shop.test/', getBounds: fullBounds })
    await vi.waitFor(async () => expect(await runs()).toHaveLength(1))
    driver.steerText += '\nand take the cheapest'
    expect((await loop).done).toBe(true)
    expect(driver.steerText).toBe('')
    expect(((await sim.control('GET', '/control/planner/runs')) as { plans: { failed: string | null }[] }).plans[0].failed).toBeNull()
  })

  it('a planner that needs a human pauses the loop until the user hands back; no request meanwhile', async () => {
    const id = await newSession('human')
    await plan({
      session_id: id,
      steps: [{ answer: { success: true, needs_human: true, reason: 'Sign in to continue' } }, { answer: { success: true, done: true } }],
    })
    const loop = runDesktopBrowserLoop(id, { startUrl: 'https://shop.test/', getBounds: fullBounds })
    await vi.waitFor(() => expect(driver.pausedForHuman).toBe(true))
    expect(driver.handoverReason).toBe('Sign in to continue')
    await new Promise((r) => setTimeout(r, 1200))
    expect(await runs()).toHaveLength(1)
    driver.pausedForHuman = false
    expect((await loop).done).toBe(true)
    expect(await runs()).toHaveLength(2)
  })

  it('a stop while a request is in flight aborts it, and nothing reaches the host afterwards', async () => {
    const id = await newSession('stop')
    await plan({
      session_id: id,
      steps: [
        {
          delay_ms: 3000,
          answer: { success: true, action: { tool: 'browserNavigate', args: { url: 'https://shop.test/p/1', new_tab: true } } },
        },
      ],
    })
    const loop = runDesktopBrowserLoop(id, { startUrl: 'https://shop.test/', getBounds: fullBounds })
    await vi.waitFor(async () => expect(await runs()).toHaveLength(1))
    const started = Date.now()
    const before = host.calls.length
    releaseDrivenSession()
    expect(await loop).toEqual({ done: false, stopped: true })
    expect(Date.now() - started).toBeLessThan(1000)
    await new Promise((r) => setTimeout(r, 3200))
    expect(host.calls.slice(before)).toEqual([])
    expect(await runs()).toHaveLength(1)
  })

  it('a second loop is refused while one runs, and the first keeps its state', async () => {
    const id = await newSession('first')
    await plan({ script: 'slow', session_id: id })
    const first = runDesktopBrowserLoop(id, { startUrl: 'https://shop.test/', getBounds: fullBounds })
    await vi.waitFor(() => expect(driver.loopRunning).toBe(true))
    await expect(runDesktopBrowserLoop(999, {})).rejects.toThrow(ALREADY_RUNNING)
    expect(driver.drivenSessionId).toBe(id)
    requestStop()
    expect((await first).stopped).toBe(true)
  })

  it('a view closed under the loop ends it at the next read and pauses the session with the reason', async () => {
    const id = await newSession('closed')
    await plan({ script: 'never-done', session_id: id })
    views.site = () => ({ title: 'P', nodes: [{ ref: 'e1', role: 'link', name: 'x' }] })
    const drive = driveSession(id, { startUrl: 'https://shop.test/', getBounds: fullBounds })
    await vi.waitFor(async () => expect((await runs()).length).toBeGreaterThan(0))
    views.views.clear()
    expect(await drive).toBe(false)
    expect(loopEnd.current).toMatchObject({ kind: 'failed', detail: VIEW_CLOSED })
    expect((await api.get(`/agent-browser/sessions/${id}`)).data.data.status).toBe('paused')
  })
})

describe('readInTab', () => {
  const read = (js: string) => readInTab(js, '0', 300)
  beforeEach(() => views.views.set('0', { url: 'https://shop.test/', visible: true, x: 0 }))

  it.each([
    ['an object', '({a: 1})', { a: 1 }],
    ['a text', "'complete'", 'complete'],
    ['undefined', 'undefined', ''],
    ['an exception', "(function(){ throw new Error('bad') })()", { error: 'bad' }],
  ])('%s', async (_name, js, want) => expect(await read(js)).toEqual(want))

  it('takes only a payload shaped {reqId, result} for a live id, within the size cap; anything else times out', async () => {
    const cases: Array<(reqId: string) => unknown> = [
      (reqId) => ({ reqId, result: '1', extra: true }),
      (reqId) => ({ reqId, result: 1 }),
      (reqId) => ({ reqId: reqId + 'x', result: '1' }),
      (reqId) => ({ reqId, result: 'x'.repeat(2 * 1024 * 1024 + 1) }),
    ]
    for (const make of cases) {
      const original = views.evaluate.bind(views)
      views.evaluate = () => original("'never'", views.views.get('0')!)
      host.calls.length = 0
      const pending = read("'real'")
      await vi.waitFor(() => expect(host.callsOf('agent_browser_read')).toHaveLength(1))
      const reqId = String(host.callsOf('agent_browser_read')[0].reqId)
      host.emit('agent-browser:result', make(reqId))
      views.evaluate = original
      // The host's own answer for this read was swallowed above; the forged one must not count either.
      expect(await pending).toBe('never')
    }
  })

  it('makes ids of a counter and 16 random bytes, answers by id, and leaves nothing pending after a time-out', async () => {
    const values = await Promise.all([read('1'), read('2'), read('3')])
    expect(values).toEqual([1, 2, 3])
    const ids = host.callsOf('agent_browser_read').map((c) => String(c.reqId))
    for (const id of ids) expect(id).toMatch(/^r\d+_[0-9a-f]{32}$/)
    expect(new Set(ids.map((id) => id.split('_')[1])).size).toBe(3)
    expect(host.listenerCount('agent-browser:result')).toBe(1)
    host.failing.set('agent_browser_read', 'agent-browser webview not open')
    const started = Date.now()
    expect(await readInTab('1', '0', 5000)).toBeNull()
    expect(Date.now() - started).toBeLessThan(1000)
    host.failing.delete('agent_browser_read')
    expect(pendingReads()).toBe(0)
  })
})

describe('waitUnlessStopped', () => {
  afterEach(() => vi.useRealTimers())

  it('keeps to its length when its steps wake late, and ends within a step of a stop', async () => {
    vi.useFakeTimers()
    driver.stopRequested = false
    let over = false
    void waitUnlessStopped(700).then(() => (over = true))
    // Every step wakes 50 ms late: the timer fires, and its wait goes on only once the clock has moved on.
    const lateStep = async () => {
      vi.advanceTimersByTime(150)
      await vi.advanceTimersByTimeAsync(0)
    }
    // Five such steps reach 700 ms, where seven whole steps would take 1,050.
    for (let i = 0; i < 4; i++) await lateStep()
    expect(over).toBe(false)
    await lateStep()
    expect(over).toBe(true)

    over = false
    void waitUnlessStopped(5000).then(() => (over = true))
    await vi.advanceTimersByTimeAsync(250)
    requestStop()
    await vi.advanceTimersByTimeAsync(100)
    expect(over).toBe(true)
  })
})
