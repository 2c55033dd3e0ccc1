// A record's call log, kept newest first inside its data.

export interface CallEntry {
  id: string
  number: string
  date: string
  caller: string
  caller_id: number | string | null
  direction: 'inbound' | 'outbound'
  notes: string
  recording_url: string | null
}

export const callsOf = (data: Record<string, unknown> | null | undefined): CallEntry[] =>
  Array.isArray(data?.call_log) ? (data.call_log as CallEntry[]) : []

/** The data with the call in place of the one of its id, or first when it is new. */
export function withCall(data: Record<string, unknown> | null | undefined, call: CallEntry): Record<string, unknown> {
  const calls = callsOf(data)
  const at = calls.findIndex((c) => c.id === call.id)
  const next = at >= 0 ? calls.map((c, i) => (i === at ? call : c)) : [call, ...calls]
  return { ...(data ?? {}), call_log: next }
}

/** "YYYY-MM-DDTHH:mm" of the local clock, as a datetime-local field shows it. */
export function localMinute(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0')
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`
}

/** Recordings play only from http(s) addresses. */
export function playable(address: unknown): string | null {
  if (typeof address !== 'string') return null
  try {
    const url = new URL(address, window.location.href)
    return url.protocol === 'https:' || url.protocol === 'http:' ? url.href : null
  } catch {
    return null
  }
}

/** A call an AI agent made, as the dialer lists it. */
export interface AgentCall {
  id: string | number
  status?: string
  direction?: string
  to_number?: string | null
  from_number?: string | null
  started_at?: string
  duration_seconds?: number | null
  agent_name?: string | null
}

export type CallRow = { kind: 'manual'; date: string; call: CallEntry } | { kind: 'agent'; date: string; call: AgentCall }

const time = (date: string) => {
  const at = Date.parse(date)
  return Number.isNaN(at) ? -Infinity : at
}

/** The logged and the agents' calls as one list, newest first. */
export function callRows(manual: CallEntry[], agent: AgentCall[]): CallRow[] {
  const rows: CallRow[] = [
    ...manual.map((call) => ({ kind: 'manual' as const, date: call.date, call })),
    ...agent.map((call) => ({ kind: 'agent' as const, date: call.started_at ?? '', call })),
  ]
  return rows.sort((a, b) => time(b.date) - time(a.date))
}

const NOT_CONNECTED = ['failed', 'no_answer', 'busy', 'canceled']

export const didNotConnect = (call: AgentCall) => NOT_CONNECTED.includes(String(call.status ?? ''))

/** "2m 5s", or "45s" under a minute; blank without a length. */
export function callDuration(seconds: unknown): string {
  const total = typeof seconds === 'number' && Number.isFinite(seconds) && seconds >= 0 ? Math.round(seconds) : null
  if (total === null) return ''
  return total < 60 ? `${total}s` : `${Math.floor(total / 60)}m ${total % 60}s`
}

/** The number on the other end of the line. */
export const otherParty = (call: AgentCall) => (call.direction === 'inbound' ? call.from_number : call.to_number) ?? ''
