import { describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../testing/fakeHost'
import { requestsTo } from '../testing/simulator'

vi.mock('../page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('../testing/simulatorSuite')
const { api } = await import('./api')
const { latestOnly, STALE } = await import('./latestOnly')
const { serialSave } = await import('./serialSave')

const { sim } = await simulatorSuite({ signIn: true })

const delay = (method: string, path: string, delayMs: number) => sim.control('POST', '/control/faults', { method, path, delayMs, count: 1 })

interface Hit {
  display_name: string
}

describe('the newest answer wins', () => {
  const SEARCH = '/api/contacts/search'
  const names = (body: unknown) => ((body as { data?: Hit[] }).data ?? (body as Hit[])).map((h) => h.display_name)

  it.each([
    ['the older requests are aborted', true],
    ['older answers that still arrive are dropped', false],
  ])('of three searches answered in reverse order only the last applies: %s', async (_case, passSignal) => {
    // the first answer comes last, the last first
    await delay('GET', SEARCH, 900)
    await delay('GET', SEARCH, 450)
    const applied: string[][] = []
    const arrived: string[] = []
    const search = latestOnly((signal, q: string) =>
      api.get(SEARCH.slice(4), { params: { q }, ...(passSignal ? { signal } : {}) }).then((r) => {
        arrived.push(q)
        return names(r.data)
      }),
    )
    const answers = await Promise.all(
      ['acme', 'bright', 'cobalt'].map(async (q) => {
        const answer = await search(q)
        if (answer !== STALE) applied.push(answer as string[])
        return answer
      }),
    )
    expect(answers).toEqual([STALE, STALE, ['Cobalt Freight']])
    expect(applied).toEqual([['Cobalt Freight']])
    if (passSignal) expect(arrived).toEqual(['cobalt'])
    else expect(arrived).toEqual(['cobalt', 'bright', 'acme'])
  })

  it('only the latest call’s failure reaches the caller, and cancel makes the call in flight stale', async () => {
    let fail = true
    const lookup = latestOnly(async (signal, n: number) => {
      await new Promise((resolve) => setTimeout(resolve, n))
      if (fail) throw new Error(`failed ${n}`)
      return n
    })
    await expect(Promise.all([lookup(30), lookup(10)])).rejects.toThrow('failed 10')
    const older = lookup(30)
    fail = false
    await expect(Promise.all([older, lookup(10)])).resolves.toEqual([STALE, 10])
    const cancelled = lookup(10)
    lookup.cancel()
    await expect(cancelled).resolves.toBe(STALE)
    await expect(lookup(1)).resolves.toBe(1)
  })
})

describe('whole-object saves in order', () => {
  const PREFS = '/api/user/preferences'
  const savedList = async () => ((await api.get('/user/preferences')).data as { data: { pinned?: string[] } }).data.pinned
  const putBodies = async () =>
    (await requestsTo(sim, PREFS)).filter((r) => r.method === 'PUT').map((r) => (r.body as { pinned: string[] }).pinned)

  it('five quick whole-list saves send at most two requests and end with the latest list', async () => {
    await delay('PUT', PREFS, 200)
    const saver = serialSave((pinned: string[]) => api.put('/user/preferences', { pinned }))
    const lists = [['a'], ['a', 'b'], ['a', 'b', 'c'], ['b', 'c'], ['c']]
    await Promise.all(lists.map((list) => saver.save(list)))
    expect(await putBodies()).toEqual([['a'], ['c']])
    expect(await savedList()).toEqual(['c'])
    expect(saver.busy.value).toBe(false)
  })

  it('typed values wait for 500 ms of quiet and send only the last', async () => {
    const saver = serialSave((pinned: string[]) => api.put('/user/preferences', { pinned }))
    const done: Promise<void>[] = []
    for (const text of ['N', 'No', 'Nor', 'Nort']) {
      done.push(saver.save([text], { typed: true }))
      await new Promise((resolve) => setTimeout(resolve, 100))
    }
    expect(saver.busy.value).toBe(true)
    const lastTyped = Date.now()
    done.push(saver.save(['North'], { typed: true }))
    await new Promise((resolve) => setTimeout(resolve, 300))
    expect(await putBodies()).toEqual([])
    await Promise.all(done)
    expect(Date.now() - lastTyped).toBeGreaterThanOrEqual(500)
    expect(await putBodies()).toEqual([['North']])
  })

  it('a direct save overtakes a waiting typed value; flush sends a typed one at once', async () => {
    const saver = serialSave((pinned: string[]) => api.put('/user/preferences', { pinned }))
    const typed = saver.save(['typed'], { typed: true })
    await saver.save(['dragged'])
    await typed
    expect(await putBodies()).toEqual([['dragged']])
    const next = saver.save(['flushed'], { typed: true })
    await saver.flush()
    await next
    expect(await putBodies()).toEqual([['dragged'], ['flushed']])
  })

  it('a failed request rejects its own callers, and the state asked for meanwhile is still sent', async () => {
    await sim.control('POST', '/control/faults', { method: 'PUT', path: PREFS, status: 500, delayMs: 100, count: 1 })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const saver = serialSave((pinned: string[]) => api.put('/user/preferences', { pinned }))
    const first = saver.save(['lost'])
    const second = saver.save(['kept'])
    await expect(first).rejects.toMatchObject({ response: { status: 500 } })
    await expect(second).resolves.toBeUndefined()
    expect(await savedList()).toEqual(['kept'])
  })
})
