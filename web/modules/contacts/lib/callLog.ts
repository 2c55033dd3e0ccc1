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
