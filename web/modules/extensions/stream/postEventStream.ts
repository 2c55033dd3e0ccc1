// An event-stream request to the workspace: a plain fetch POST (axios cannot
// hand over a body as it arrives) to the origin `api` uses, with the user's
// bearer. The bearer goes only to that origin, and no header of the request
// is ever written to the log: callers log the status alone.
import { isDesktop } from '@core/bridge/native'
import { workspaceOrigin } from '@core/http/globalClient'
import { useTenantStore } from '@core/stores/tenant'
import { readEventStream, type StreamEvent } from './eventStream'

export interface EventStreamOptions {
  /** Aborts the request and the read; the owner aborts it when it goes away. */
  signal: AbortSignal
  /** A 2xx answer: called once, before the first event. */
  onOpen?: () => void
  onEvent: (event: StreamEvent) => void
  /** The bearer to send instead of the workspace sign-in's; null sends none. */
  bearer?: string | null
  /** Sent as given (an anti-forgery token); never logged. */
  headers?: Record<string, string>
  credentials?: RequestCredentials
}

export interface EventStreamAnswer {
  ok: boolean
  status: number
}

export class NoWorkspace extends Error {
  constructor() {
    super('No workspace to stream from')
    this.name = 'NoWorkspace'
  }
}

/** The workspace's origin; a plain browser page talks to its own server. */
function streamOrigin(): string {
  const origin = workspaceOrigin() ?? (isDesktop || typeof location === 'undefined' ? null : location.origin)
  if (!origin) throw new NoWorkspace()
  return origin
}

/**
 * POSTs `body` as JSON to `/api` + `path` (a path made with `apiPath`) and
 * reads the answer as an event stream to its end. A non-2xx answer is not
 * read: its status comes back with `ok` false. A failed or aborted request or
 * read throws.
 */
export async function postEventStream(path: string, body: unknown, options: EventStreamOptions): Promise<EventStreamAnswer> {
  if (!path.startsWith('/')) throw new TypeError('An event-stream path starts with "/"')
  const headers: Record<string, string> = {
    'Content-Type': 'application/json',
    Accept: 'text/event-stream',
    'X-Requested-With': 'XMLHttpRequest',
    ...options.headers,
  }
  const token = options.bearer === undefined ? useTenantStore().token : options.bearer
  if (token) headers.Authorization = `Bearer ${token}`
  const answer = await fetch(`${streamOrigin()}/api${path}`, {
    method: 'POST',
    headers,
    body: JSON.stringify(body),
    signal: options.signal,
    credentials: options.credentials ?? 'omit',
    cache: 'no-store',
  })
  if (!answer.ok) {
    await answer.body?.cancel().catch(() => {})
    return { ok: false, status: answer.status }
  }
  options.onOpen?.()
  // The body is read whatever its content type says.
  if (answer.body) await readEventStream(answer.body, options.onEvent)
  return { ok: true, status: answer.status }
}

export const isAbort = (error: unknown): boolean => (error as { name?: unknown } | null)?.name === 'AbortError'
