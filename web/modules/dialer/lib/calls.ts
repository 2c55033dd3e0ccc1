// The call log's shapes and the small rules the dialer views share: names,
// live states, time and money as the log shows them, and how call events
// change a live transcript.

export type CallStatus = 'pending' | 'ringing' | 'in_progress' | 'completed' | 'failed' | 'no_answer' | 'busy' | 'cancelled'

export interface Call {
  id: string | number
  direction?: 'inbound' | 'outbound' | string
  status?: CallStatus | string
  from_number?: string | null
  to_number?: string | null
  contact_name?: string | null
  purpose?: string | null
  objective?: string | null
  duration_seconds?: number | null
  cost_usd_cents?: number | null
  created_at?: string | null
  started_at?: string | null
  ended_reason?: string | null
  summary?: string | null
  sentiment?: string | null
  follow_up?: string | null
  qa?: { quality_score?: number | null; objective_met?: 'yes' | 'partial' | 'no' | string | null; reasoning?: string | null } | null
  recording_url?: string | null
  data?: Record<string, unknown> | string | null
}

export interface TranscriptLine {
  speaker: string
  text: string
  partial?: boolean
}

export interface CallEvent {
  call_id?: string | number
  type?: string
  payload?: {
    status?: string
    speaker?: string
    text?: string
    partial?: boolean
    duration_seconds?: number
    cost_usd_cents?: number
  }
}

export const LIVE_STATUSES: readonly string[] = ['pending', 'ringing', 'in_progress']
export const isLive = (call: Pick<Call, 'status'>): boolean => LIVE_STATUSES.includes(String(call.status ?? ''))

/** The call's `data`, given as an object or as its JSON text. */
export function callData(call: Pick<Call, 'data'>): Record<string, unknown> {
  const data = call.data
  if (data && typeof data === 'object') return data
  if (typeof data !== 'string' || data === '') return {}
  try {
    const parsed: unknown = JSON.parse(data)
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : {}
  } catch {
    return {}
  }
}

const filled = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value : null)

export const contactName = (call: Call): string | null => filled(call.contact_name) ?? filled(callData(call).contact_name)
export const purposeOf = (call: Call): string | null => filled(call.purpose) ?? filled(callData(call).purpose)
/** The other party's number. */
export const otherNumber = (call: Call): string => String((call.direction === 'inbound' ? call.from_number : call.to_number) ?? '')
/** The call tab's name: the contact, else the number. */
export const callName = (call: Call): string => contactName(call) ?? otherNumber(call)

/** A time as the server writes it; one without a zone is UTC. */
export function parseServerTime(value: string | null | undefined): number | null {
  if (typeof value !== 'string' || value.trim() === '') return null
  const text = value.trim().replace(' ', 'T')
  const zoned = /(?:Z|[+-]\d{2}:?\d{2})$/i.test(text)
  const dateOnly = /^\d{4}-\d{2}-\d{2}$/.test(text)
  const ms = Date.parse(zoned || dateOnly ? text : `${text}Z`)
  return Number.isFinite(ms) ? ms : null
}

const two = (n: number) => String(n).padStart(2, '0')

/** Minutes ":" two-digit seconds. */
export function formatDuration(seconds: number | null | undefined): string {
  const total = Math.max(0, Math.floor(Number(seconds) || 0))
  return `${Math.floor(total / 60)}:${two(total % 60)}`
}

/** "$" and the cents as dollars with two decimals. */
export const formatCost = (cents: number | null | undefined): string => `$${((Number(cents) || 0) / 100).toFixed(2)}`

/** Short month, day, hours and minutes, in the US form. */
export function formatCallDate(value: string | null | undefined): string {
  const ms = parseServerTime(value)
  if (ms === null) return ''
  return new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' }).format(ms)
}

export const RATE_CENTS_PER_MINUTE = 18

/** What a live call has cost so far: every started minute at the rate. */
export const liveCostCents = (seconds: number): number => Math.ceil(seconds / 60) * RATE_CENTS_PER_MINUTE

/** The minutes the credit balance still covers after the cost so far; Infinity with no rate. */
export function minutesLeft(balanceCents: number, costCents: number, rate = RATE_CENTS_PER_MINUTE): number {
  if (rate <= 0) return Infinity
  return Math.max(0, Math.floor((balanceCents - costCents) / rate))
}

export type Color = 'success' | 'info' | 'warning' | 'error' | 'grey'

const STATUS_COLORS: Record<string, Color> = {
  completed: 'success',
  in_progress: 'info',
  ringing: 'info',
  pending: 'warning',
  failed: 'error',
  no_answer: 'grey',
  busy: 'grey',
  cancelled: 'grey',
}
export const statusColor = (status: string | null | undefined): Color => STATUS_COLORS[String(status)] ?? 'grey'

export function sentimentColor(sentiment: string | null | undefined): Color {
  const text = String(sentiment ?? '').toLowerCase()
  if (/positive|happy/.test(text)) return 'success'
  if (/negative|angry|frustrated/.test(text)) return 'error'
  return 'info'
}

const MET_COLORS: Record<string, Color> = { yes: 'success', partial: 'warning', no: 'error' }
export const objectiveColor = (met: string | null | undefined): Color => MET_COLORS[String(met)] ?? 'grey'

export const TIME_RANGES = { today: 0, '7d': 7, '30d': 30, '90d': 90 } as const
export type TimeRange = keyof typeof TIME_RANGES

/** The UTC calendar date of now minus the range's days. */
export function dateFrom(range: TimeRange, now = Date.now()): string {
  return new Date(now - TIME_RANGES[range] * 86_400_000).toISOString().slice(0, 10)
}

export interface CallStats {
  count: number
  totalSeconds: number
  averageSeconds: number
}

export function callStats(calls: Call[]): CallStats {
  const totalSeconds = calls.reduce((sum, c) => sum + (Number(c.duration_seconds) || 0), 0)
  return { count: calls.length, totalSeconds, averageSeconds: calls.length ? Math.round(totalSeconds / calls.length) : 0 }
}

export interface Batch {
  id: string | number
  name?: string
  status?: string
  total_items?: number
  completed_items?: number
  failed_items?: number
}

export const ACTIVE_BATCH_STATUSES: readonly string[] = ['pending', 'processing', 'paused']

export function batchProgress(batch: Batch): number {
  const total = Number(batch.total_items) || 0
  if (total <= 0) return 0
  return Math.round((((Number(batch.completed_items) || 0) + (Number(batch.failed_items) || 0)) / total) * 100)
}

export type AgentState = 'listening' | 'speaking' | 'thinking' | null

const AGENT_STATES: Record<string, AgentState> = {
  agent_speaking: 'speaking',
  agent_listening: 'listening',
  agent_thinking: 'thinking',
  call_connected: 'listening',
}
export const agentStateOf = (type: string | undefined): AgentState | undefined => (type ? AGENT_STATES[type] : undefined)

/**
 * A transcript event on the lines so far: a partial line updates the last
 * line while that is partial and from the same speaker, else it is added; a
 * final line replaces the last partial line of its speaker.
 */
export function applyTranscript(lines: TranscriptLine[], payload: CallEvent['payload']): TranscriptLine[] {
  const text = typeof payload?.text === 'string' ? payload.text : ''
  if (text === '') return lines
  const speaker = payload?.speaker || 'agent'
  const partial = payload?.partial === true
  const last = lines.at(-1)
  if (last?.partial && last.speaker === speaker) return [...lines.slice(0, -1), { speaker, text, partial }]
  if (!partial) {
    let at = lines.length - 1
    while (at >= 0 && !(lines[at].partial && lines[at].speaker === speaker)) at -= 1
    if (at >= 0) return lines.map((line, i) => (i === at ? { speaker, text, partial } : line))
  }
  return [...lines, { speaker, text, partial }]
}
