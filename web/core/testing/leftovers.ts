// Loaded before every test file. Work a test starts and leaves running (a
// request, a timer) runs on into later tests or past the end of the file,
// where a log it writes can arrive after the worker has closed its channel and
// fail a run whose tests all passed. So a test ends with no request it made
// still open, a file ends with no timer its tests set still pending, and
// nothing logs between tests; the test that left something fails, or the file
// does, naming what was left and where it was started.
import { subscribe } from 'node:diagnostics_channel'
import type { ClientRequest } from 'node:http'
import { afterAll, afterEach, beforeEach, expect } from 'vitest'

interface Started {
  what: string
  test: string
  origin: Error
  open(): boolean
}

interface Watch {
  running: string | null
  lastTest: string | null
  requests: Set<Started>
  timers: Set<Started>
  lateLogs: string[]
}

// Set-up files run again for each test file a worker takes; the watch on the
// process's timers, requests and console is installed once and shared.
const KEY = Symbol.for('vask.testing.leftovers')
const shared = globalThis as typeof globalThis & { [KEY]?: Watch }
const firstLoad = !shared[KEY]
const watch: Watch = (shared[KEY] ??= { running: null, lastTest: null, requests: new Set(), timers: new Set(), lateLogs: [] })

const OWN_FRAMES = '/core/testing/leftovers.ts'

// The frame that started it, past this file.
function starter(origin: Error): string {
  return (origin.stack ?? '').split('\n').find((line, i) => i > 0 && !line.includes(OWN_FRAMES)) ?? ''
}

function where(entry: Started): string {
  return (entry.origin.stack ?? '')
    .split('\n')
    .slice(1)
    .filter((line) => !line.includes(OWN_FRAMES) && !line.includes('(node:'))
    .slice(0, 6)
    .join('\n')
}

const describe = (entries: Started[]) => entries.map((entry) => `${entry.what}, started by "${entry.test}"\n${where(entry)}`).join('\n\n')

// Timers of libraries (the widget library's throttles and stacking) run out
// on their own and call nothing of the page; the workspace simulator runs in
// the test's process and outlives its tests by design, until the file stops it.
const OWN_TIMERS = /\/node_modules\/|\/simulator\/src\//

type TimerFn = (handler: (...args: unknown[]) => void, ms?: number, ...args: unknown[]) => NodeJS.Timeout
function watchTimers(name: 'setTimeout' | 'setInterval'): void {
  const real = globalThis[name] as unknown as TimerFn
  const wrapped = function (this: unknown, handler: (...args: unknown[]) => void, ms?: number, ...args: unknown[]) {
    const timer = real.call(this, handler, ms, ...args)
    if (watch.running && typeof timer === 'object') {
      const origin = new Error()
      // A fired or cleared Node timer is marked destroyed; an interval stays live until cleared.
      if (!OWN_TIMERS.test(starter(origin)))
        watch.timers.add({
          what: `${name}(…, ${ms ?? 0})`,
          test: watch.running,
          origin,
          open: () => !(timer as unknown as { _destroyed: boolean })._destroyed,
        })
    }
    return timer
  }
  Object.assign(wrapped, real)
  Object.assign(globalThis, { [name]: wrapped })
}

// Every HTTP client in the process (the test DOM's fetch, axios, WebSockets'
// handshakes) goes through node:http; a request is done once it closes, an
// upgraded one once its socket does.
function watchRequests(): void {
  subscribe('http.client.request.start', (message) => {
    if (!watch.running) return
    const request = (message as { request: ClientRequest }).request
    let closed = false
    request.once('close', () => (closed = true))
    request.once('upgrade', (_response, socket) => {
      closed = false
      socket.once('close', () => (closed = true))
    })
    watch.requests.add({
      what: `a request ${request.method} ${request.protocol}//${request.getHeader('host') ?? request.host}${request.path}`,
      test: watch.running,
      origin: new Error(),
      open: () => !closed && !request.destroyed,
    })
  })
}

// The test DOM's fetch and XMLHttpRequest do work of their own before their
// request reaches node:http, and after the answer; they count from the call
// until they settle.
function watchPageRequests(): void {
  if (typeof window === 'undefined' || !window.fetch) return
  const track = (what: string) => {
    if (!watch.running) return () => {}
    let settled = false
    watch.requests.add({ what, test: watch.running, origin: new Error(), open: () => !settled })
    return () => (settled = true)
  }
  const fetch = window.fetch
  window.fetch = function (this: unknown, input: RequestInfo | URL, init?: RequestInit) {
    const done = track(`a fetch ${init?.method ?? 'GET'} ${input instanceof Request ? input.url : String(input)}`)
    const answer = fetch.call(this, input, init)
    answer.then(done, done)
    return answer
  } as typeof window.fetch
  const { open, send } = XMLHttpRequest.prototype
  const targets = new WeakMap<XMLHttpRequest, string>()
  XMLHttpRequest.prototype.open = function (this: XMLHttpRequest, method: string, url: string | URL, ...rest: unknown[]) {
    targets.set(this, `${method} ${String(url)}`)
    return (open as (...args: unknown[]) => void).call(this, method, url, ...rest)
  } as typeof open
  XMLHttpRequest.prototype.send = function (this: XMLHttpRequest, body?: Document | XMLHttpRequestBodyInit | null) {
    this.addEventListener('loadend', track(`a request ${targets.get(this) ?? ''}`), { once: true })
    return send.call(this, body)
  }
}

const WATCHED = Symbol.for('vask.testing.leftovers.console')
function watchConsole(): void {
  const target = console as Console & { [WATCHED]?: true }
  if (target[WATCHED]) return
  target[WATCHED] = true
  for (const method of ['log', 'info', 'warn', 'error', 'debug', 'trace'] as const) {
    const real = console[method].bind(console)
    console[method] = (...args: unknown[]) => {
      // Before the first test a log is the file's own set-up, not work left behind.
      if (!watch.running && watch.lastTest)
        watch.lateLogs.push(`console.${method} after "${watch.lastTest}" ended: ${args.map(String).join(' ').slice(0, 300)}`)
      real(...args)
    }
  }
}

if (firstLoad) {
  watchTimers('setTimeout')
  watchTimers('setInterval')
  watchRequests()
}
// The page is shared by the files of a worker that share modules, and new for each other file.
const PAGE_WATCHED = Symbol.for('vask.testing.leftovers.page')
if (typeof window !== 'undefined' && !(window as unknown as Record<symbol, boolean>)[PAGE_WATCHED]) {
  ;(window as unknown as Record<symbol, boolean>)[PAGE_WATCHED] = true
  watchPageRequests()
}
watchConsole()

function reportLateLogs(): void {
  if (watch.lateLogs.length === 0) return
  const logs = watch.lateLogs.splice(0)
  throw new Error(`work left running logged outside any test:\n${logs.join('\n')}`)
}

// The waits below run on the process's own clock and timers, which a test's fake timers leave alone.
const realSetTimeout = setTimeout
const now = () => Number(process.hrtime.bigint() / 1_000_000n)
const openRequests = () => [...watch.requests].filter((entry) => entry.open())

/**
 * Waits until every request the running test made has closed: the page's loads
 * end inside the test that started them, their failures logged there.
 */
export async function requestsSettled(timeoutMs = 15_000): Promise<void> {
  const end = now() + timeoutMs
  while (openRequests().length > 0 && now() < end) await new Promise((resolve) => realSetTimeout(resolve, 10))
}

beforeEach(() => {
  reportLateLogs()
  watch.running = expect.getState().currentTestName ?? '(unnamed test)'
})

afterEach(() => {
  const test = watch.running
  watch.running = null
  if (test) watch.lastTest = test
  for (const timer of watch.timers) if (!timer.open()) watch.timers.delete(timer)
  const left = openRequests()
  watch.requests.clear()
  if (left.length > 0) throw new Error(`the test left requests open:\n${describe(left)}`)
})

afterAll(() => {
  const left = [...watch.timers].filter((entry) => entry.open())
  watch.timers.clear()
  watch.lastTest = null
  reportLateLogs()
  if (left.length > 0) throw new Error(`the file's tests left timers pending:\n${describe(left)}`)
})
