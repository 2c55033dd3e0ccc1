// Reads in an agent view: the expression runs there, and its value comes back
// as an `agent-browser:result` event. One listener for the whole page,
// registered before the first read is sent, hands each result to its read.
import { invoke, isDesktop, listen } from '@core/bridge/native'

export const READ_TIMEOUT_MS = 8000
/** A result bigger than this is not parsed: the page that made it is not ours. */
export const MAX_RESULT_CHARS = 2 * 1024 * 1024

export interface ReadOutcome {
  value: unknown
  /** The host's refusal when the read could not be sent (no such view). */
  failed: string | null
}

type Pending = { settle: (outcome: ReadOutcome) => void; timer: ReturnType<typeof setTimeout> }

const pending = new Map<string, Pending>()
let listening: Promise<unknown> | null = null
let counter = 0

function randomHex(bytes: number): string {
  const buf = new Uint8Array(bytes)
  crypto.getRandomValues(buf)
  return Array.from(buf, (b) => b.toString(16).padStart(2, '0')).join('')
}

/** "r<n>_" and 16 random bytes: any script in the page could forge a guessable id. */
export function nextReadId(): string {
  counter += 1
  return `r${counter}_${randomHex(16)}`
}

/** The result text of a payload shaped exactly {reqId, result} within the size cap, else null. */
export function resultOf(payload: unknown, reqId: string): string | null {
  if (!payload || typeof payload !== 'object' || Array.isArray(payload)) return null
  const keys = Object.keys(payload)
  if (keys.length !== 2 || !keys.includes('reqId') || !keys.includes('result')) return null
  const p = payload as { reqId: unknown; result: unknown }
  if (p.reqId !== reqId || typeof p.result !== 'string') return null
  return p.result.length <= MAX_RESULT_CHARS ? p.result : null
}

export function parseResult(text: string): unknown {
  try {
    return JSON.parse(text)
  } catch {
    return text
  }
}

function onResult(payload: unknown): void {
  const id = payload && typeof payload === 'object' ? (payload as { reqId?: unknown }).reqId : undefined
  if (typeof id !== 'string') return
  const read = pending.get(id)
  if (!read) return
  const text = resultOf(payload, id)
  // A payload of the wrong shape for a live id is dropped; the read times out.
  if (text === null) return
  read.settle({ value: parseResult(text), failed: null })
}

function ensureListener(): Promise<unknown> {
  listening ??= listen('agent-browser:result', (e) => onResult(e.payload)).catch((error) => {
    listening = null
    throw error
  })
  return listening
}

/** The expression wrapped so an exception comes back as {error} and the value as JSON text. */
export function wrapExpression(expression: string): string {
  return (
    '(function(){try{return JSON.stringify((function(){return (' +
    expression +
    ');})());}catch(e){return JSON.stringify({error:String(e&&e.message?e.message:e)});}})()'
  )
}

/** A read with its failure told apart from a time-out. */
export async function readTab(expression: string, tab: string, timeoutMs = READ_TIMEOUT_MS): Promise<ReadOutcome> {
  if (!isDesktop) return { value: null, failed: null }
  await ensureListener()
  const reqId = nextReadId()
  return new Promise<ReadOutcome>((resolve) => {
    const settle = (outcome: ReadOutcome) => {
      const read = pending.get(reqId)
      if (!read) return
      clearTimeout(read.timer)
      pending.delete(reqId)
      resolve(outcome)
    }
    const timer = setTimeout(() => settle({ value: null, failed: null }), timeoutMs)
    pending.set(reqId, { settle, timer })
    invoke('agent_browser_read', { reqId, js: wrapExpression(expression), tab: String(tab) }).catch((error) =>
      settle({ value: null, failed: typeof error === 'string' ? error : String((error as Error)?.message ?? error) }),
    )
  })
}

/** The parsed value of the expression in that tab, its raw text when not JSON, or null. */
export async function readInTab(expression: string, tab: string, timeoutMs = READ_TIMEOUT_MS): Promise<unknown> {
  return (await readTab(expression, tab, timeoutMs)).value
}

/** Reads still waiting for their result; for tests. */
export const pendingReads = (): number => pending.size
