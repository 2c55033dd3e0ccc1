// The voice agents' rules apart from their views: agent data as the server
// keeps it, which tools are on, pronunciation rows worth saving, and the
// outbound campaign built from a brief and the chosen contacts.

export type Direction = 'inbound' | 'outbound'

export interface VoiceAgent {
  id?: string | number
  type: Direction
  name?: string
  voice_id?: string | null
  voice_name?: string | null
  greeting?: string
  data?: unknown
}

export interface VoiceAction {
  id: string
  label?: string
  default_enabled?: boolean
  requires_pin?: boolean
  risk?: string
  hint?: string
}

export interface AgentData {
  enabled_tools: Record<string, boolean>
  pin_bypass?: boolean
}

/** The body of a dialer answer, or an empty one for a failed load. */
export const bodyOf = (answer: { data?: unknown } | null | undefined): Record<string, unknown> => {
  const data = answer?.data
  return typeof data === 'object' && data !== null ? (data as Record<string, unknown>) : {}
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)

/** An agent's data, which older servers keep as JSON text. */
export function agentData(raw: unknown): AgentData {
  let value = raw
  if (typeof raw === 'string') {
    try {
      value = JSON.parse(raw)
    } catch {
      value = {}
    }
  }
  const data = isObject(value) ? value : {}
  const tools: Record<string, boolean> = {}
  if (isObject(data.enabled_tools)) for (const [k, v] of Object.entries(data.enabled_tools)) if (typeof v === 'boolean') tools[k] = v
  return { enabled_tools: tools, pin_bypass: data.pin_bypass === true }
}

/** A tool is on when the agent says so, else when the action is on by default. */
export const toolOn = (tools: Record<string, boolean>, action: VoiceAction): boolean =>
  Object.hasOwn(tools, action.id) ? tools[action.id] : action.default_enabled === true

export const enabledCount = (tools: Record<string, boolean>, actions: VoiceAction[]): number =>
  actions.filter((a) => toolOn(tools, a)).length

export const directionOf = (value: unknown): Direction => (value === 'inbound' ? 'inbound' : 'outbound')

export interface Pronunciation {
  word: string
  say_as: string
}

/** The rows the server keeps: both the word and its spoken form given. */
export const completePronunciations = (rows: Pronunciation[]): Pronunciation[] =>
  rows.filter((r) => r.word.trim() !== '' && r.say_as.trim() !== '').map((r) => ({ word: r.word.trim(), say_as: r.say_as.trim() }))

export interface Brief {
  objective: string
  opening: string
  talking_points: string
  never_break_rules: string
  success_criteria: string
}

export interface Recipient {
  id: string | number
  name?: string
  phone?: string | null
}

export const OBJECTIVE_MAX = 1000
export const NAME_MAX = 200
export const TASK_MIN = 10
export const MINUTES = { min: 1, max: 60, default: 10 }
export const BUDGET_DOLLARS = { min: 1, max: 10_000, default: 5 }

const lines = (text: string) =>
  text
    .split('\n')
    .map((l) => l.trim())
    .filter(Boolean)

/** The campaign's objective text: the brief's parts, empty ones left out, within the server's limit. */
export function campaignObjective(brief: Brief): string {
  const points = lines(brief.talking_points)
  const rules = lines(brief.never_break_rules)
  return [
    brief.objective.trim(),
    brief.opening.trim() ? `Open with: ${brief.opening.trim()}` : '',
    points.length ? `Cover: ${points.join('; ')}` : '',
    rules.length ? `Never break: ${rules.join('; ')}` : '',
    brief.success_criteria.trim() ? `Done when: ${brief.success_criteria.trim()}` : '',
  ]
    .filter(Boolean)
    .join('\n')
    .slice(0, OBJECTIVE_MAX)
}

export const hasPhone = (r: Recipient) => typeof r.phone === 'string' && r.phone.trim() !== ''

export function campaignPayload(
  brief: Brief,
  recipients: Recipient[],
  tools: string[],
  budgetDollars: number | null,
  minutes: number | null,
) {
  const cents = budgetDollars === null || !Number.isFinite(budgetDollars) ? 0 : Math.round(budgetDollars * 100)
  return {
    name: brief.objective.trim().slice(0, NAME_MAX),
    purpose: 'Outbound campaign',
    objective: campaignObjective(brief),
    items: recipients.filter(hasPhone).map((r) => ({ contact_id: String(r.id), phone_number: String(r.phone).trim() })),
    enabled_tools: tools,
    max_cost_usd_cents: cents === 0 ? null : cents,
    per_call_max_minutes: minutes === null || !Number.isFinite(minutes) || minutes === 0 ? null : minutes,
  }
}

/** The brief from the server's draft: lists become one item a line. */
export function briefFromDraft(raw: unknown): Brief {
  const b = isObject(raw) ? raw : {}
  const str = (v: unknown) => (typeof v === 'string' ? v : '')
  const list = (v: unknown) => (Array.isArray(v) ? v.filter((x) => typeof x === 'string').join('\n') : str(v))
  return {
    objective: str(b.objective),
    opening: str(b.opening),
    talking_points: list(b.talking_points),
    never_break_rules: list(b.never_break_rules),
    success_criteria: str(b.success_criteria),
  }
}

/** Decodes a Base64 MP3 into a playable address; null for anything that is not Base64. */
export function audioAddress(base64: unknown): string | null {
  if (typeof base64 !== 'string' || base64 === '' || !/^[A-Za-z0-9+/]+={0,2}$/.test(base64)) return null
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))
  return URL.createObjectURL(new Blob([bytes], { type: 'audio/mpeg' }))
}
