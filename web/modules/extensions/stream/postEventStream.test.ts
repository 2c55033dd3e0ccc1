// The event-stream request against the simulator's planner scripts: what it
// sends, what it reads, and how it ends on an error status, a drop and an abort.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import type { StreamEvent } from './eventStream'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { requestsTo, trustingFetch } = await import('@core/testing/simulator')
const { useTenantStore } = await import('@core/stores/tenant')
const { isAbort, postEventStream } = await import('./postEventStream')
const { sim } = await simulatorSuite({ signIn: true })

const PATH = '/extension-builder/504/plan-chat'
const script = (name: string) => sim.control('POST', '/control/sse/plan-chat', { script: name })

beforeEach(() => vi.stubGlobal('fetch', trustingFetch(sim)))
afterEach(() => vi.unstubAllGlobals())

function post(signal = new AbortController().signal) {
  const events: StreamEvent[] = []
  const opened = vi.fn()
  const answer = postEventStream(PATH, { message: 'Any risks?' }, { signal, onOpen: opened, onEvent: (e) => events.push(e) })
  return { answer, events, opened }
}

const texts = (events: StreamEvent[]) => events.map((e) => (e.data as { text?: string }).text ?? '').join('')

describe('an event-stream request', () => {
  it.each(['split', 'crlf', 'wrong-type'])('reads "%s" to the planner message', async (name) => {
    await script(name)
    const { answer, events, opened } = post()
    expect(await answer).toEqual({ ok: true, status: 200 })
    expect(opened).toHaveBeenCalledOnce()
    expect(texts(events)).toBe('Here is the plan. Go make a cuppa ☕ done.<!--PM_READINESS:{"ready":true}-->')
    expect(events.map((e) => (e.data as { type: string }).type)).toEqual(['text', 'text', 'strip_signal', 'done'])
  })

  it('goes to the workspace as a JSON POST with the bearer and the stream headers', async () => {
    await post().answer
    const [sent] = await requestsTo(sim, `/api${PATH}`)
    expect(sent).toMatchObject({
      method: 'POST',
      bearer: true,
      body: { message: 'Any risks?' },
      headers: { accept: 'text/event-stream', 'content-type': 'application/json', 'x-requested-with': 'XMLHttpRequest' },
    })
  })

  it.each([
    ['status-500', 500],
    ['status-402', 402],
  ])('hands back %s unread, before any event', async (name, status) => {
    await script(name)
    const { answer, events, opened } = post()
    expect(await answer).toEqual({ ok: false, status })
    expect(opened).not.toHaveBeenCalled()
    expect(events).toEqual([])
  })

  it('throws on a connection dropped mid-line, keeping the whole lines before it', async () => {
    await script('drop')
    const { answer, events } = post()
    await expect(answer).rejects.toThrow()
    expect(texts(events)).toBe('Half')
  })

  it('ends a stream that never ends when its owner aborts, as an abort', async () => {
    await script('never-ends')
    const owner = new AbortController()
    const { answer, events } = post(owner.signal)
    await vi.waitFor(() => expect(events).toHaveLength(1))
    owner.abort()
    const error = await answer.catch((e: unknown) => e)
    expect(isAbort(error)).toBe(true)
  })

  it('never writes its headers or the token to the log', async () => {
    const logged = [vi.spyOn(console, 'log'), vi.spyOn(console, 'error'), vi.spyOn(console, 'warn'), vi.spyOn(console, 'debug')]
    await script('status-500')
    await post().answer
    await script('drop')
    await post().answer.catch(() => {})
    const token = useTenantStore().token!
    for (const spy of logged) expect(JSON.stringify(spy.mock.calls)).not.toContain(token)
  })

  it('refuses a path that is not one under the workspace API', async () => {
    await expect(postEventStream('extension-builder/1', {}, { signal: new AbortController().signal, onEvent: () => {} })).rejects.toThrow(
      TypeError,
    )
  })
})
