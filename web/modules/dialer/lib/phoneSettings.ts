// The phone settings as the page edits them: the answer laid over the
// defaults, and the whole object sent back on every save. Ring hours are kept
// under two names by the server, the hybrid one winning when both are there.

export const WEEKDAYS = ['monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday', 'sunday'] as const
export type Weekday = (typeof WEEKDAYS)[number]

export interface DayHours {
  enabled: boolean
  open: string
  close: string
}

export type BusinessHours = Record<Weekday, DayHours>

export type InboundMode = 'agent' | 'hybrid' | 'disabled'
export const INBOUND_MODES: InboundMode[] = ['agent', 'hybrid', 'disabled']
export const CALL_LIMITS = [5, 10, 15, 20, 30, 45, 60] as const

export interface PhoneSettings {
  default_voice_id: string | null
  default_voice_name: string | null
  default_greeting: string
  max_call_duration_minutes: number
  inbound_enabled: boolean
  inbound_mode: InboundMode
  inbound_disabled_message: string
  record_calls: boolean
  outside_hours_message: string
  business_hours: BusinessHours
  hybrid_ring_count: number
  hybrid_send_to_voicemail: boolean
  voicemail_greeting: string
  sms_agent_replies: boolean
  /** Loaded and sent back as they came. */
  inbound_greeting?: unknown
  llm_model?: unknown
  max_duration_seconds?: unknown
}

export function defaultBusinessHours(): BusinessHours {
  const weekday = (): DayHours => ({ enabled: true, open: '09:00', close: '17:00' })
  return {
    monday: weekday(),
    tuesday: weekday(),
    wednesday: weekday(),
    thursday: weekday(),
    friday: weekday(),
    saturday: { enabled: false, open: '09:00', close: '13:00' },
    sunday: { enabled: false, open: '00:00', close: '00:00' },
  }
}

export function defaultPhoneSettings(): PhoneSettings {
  return {
    default_voice_id: null,
    default_voice_name: null,
    default_greeting: '',
    max_call_duration_minutes: 10,
    inbound_enabled: true,
    inbound_mode: 'agent',
    inbound_disabled_message: '',
    record_calls: false,
    outside_hours_message: '',
    business_hours: defaultBusinessHours(),
    hybrid_ring_count: 4,
    hybrid_send_to_voicemail: false,
    voicemail_greeting: '',
    sms_agent_replies: true,
  }
}

const isObject = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === 'object' && !Array.isArray(value)
const TIME = /^\d{2}:\d{2}$/

function parsedObject(value: unknown): Record<string, unknown> | null {
  if (typeof value === 'string') {
    try {
      const parsed: unknown = JSON.parse(value)
      return isObject(parsed) ? parsed : null
    } catch {
      return null
    }
  }
  return isObject(value) ? value : null
}

/** The ring hours from `hybrid_ring_hours`, else `business_hours`, each day over the defaults. */
export function loadBusinessHours(saved: Record<string, unknown>): BusinessHours {
  const hours = defaultBusinessHours()
  const source = parsedObject(saved.hybrid_ring_hours) ?? parsedObject(saved.business_hours)
  if (!source) return hours
  for (const day of WEEKDAYS) {
    const given = source[day]
    if (!isObject(given)) continue
    if (typeof given.enabled === 'boolean') hours[day].enabled = given.enabled
    if (typeof given.open === 'string' && TIME.test(given.open)) hours[day].open = given.open
    if (typeof given.close === 'string' && TIME.test(given.close)) hours[day].close = given.close
  }
  return hours
}

const text = (value: unknown, fallback = '') => (typeof value === 'string' ? value : fallback)
const flag = (value: unknown, fallback: boolean) => (typeof value === 'boolean' ? value : fallback)

function callLimit(saved: Record<string, unknown>): number {
  const minutes = Number(saved.max_call_duration_minutes)
  if (saved.max_call_duration_minutes != null && Number.isFinite(minutes) && minutes > 0) return minutes
  const seconds = Number(saved.max_duration_seconds)
  if (saved.max_duration_seconds != null && Number.isFinite(seconds) && seconds > 0) return Math.round(seconds / 60)
  return 10
}

function inboundMode(saved: Record<string, unknown>): InboundMode {
  if (INBOUND_MODES.includes(saved.inbound_mode as InboundMode)) return saved.inbound_mode as InboundMode
  return saved.inbound_enabled === false ? 'disabled' : 'agent'
}

/** The saved settings laid over the defaults. */
export function loadPhoneSettings(answer: unknown): PhoneSettings {
  const saved = isObject(answer) ? answer : {}
  const defaults = defaultPhoneSettings()
  const mode = inboundMode(saved)
  const ringCount = Number(saved.hybrid_ring_count)
  const loaded: PhoneSettings = {
    default_voice_id: typeof saved.default_voice_id === 'string' ? saved.default_voice_id : null,
    default_voice_name: typeof saved.default_voice_name === 'string' ? saved.default_voice_name : null,
    default_greeting: text(saved.default_greeting),
    max_call_duration_minutes: callLimit(saved),
    inbound_enabled: mode !== 'disabled',
    inbound_mode: mode,
    inbound_disabled_message: text(saved.inbound_disabled_message),
    record_calls: flag(saved.record_calls, defaults.record_calls),
    outside_hours_message: text(saved.outside_hours_message),
    business_hours: loadBusinessHours(saved),
    hybrid_ring_count: Number.isInteger(ringCount) && ringCount > 0 ? ringCount : defaults.hybrid_ring_count,
    hybrid_send_to_voicemail: flag(saved.hybrid_send_to_voicemail, defaults.hybrid_send_to_voicemail),
    voicemail_greeting: text(saved.voicemail_greeting),
    sms_agent_replies: flag(saved.sms_agent_replies, defaults.sms_agent_replies),
  }
  for (const passed of ['inbound_greeting', 'llm_model', 'max_duration_seconds'] as const)
    if (saved[passed] !== undefined) loaded[passed] = saved[passed]
  return loaded
}

// A plain copy, also of the page's reactive state, that later edits do not reach.
const plainCopy = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T

/** The body of a save: the whole settings, the ring hours under both names. */
export function savedPhoneSettings(settings: PhoneSettings, extra: Record<string, unknown> = {}): Record<string, unknown> {
  const { business_hours: hours, ...rest } = plainCopy(settings)
  return {
    ...rest,
    inbound_enabled: settings.inbound_mode !== 'disabled',
    business_hours: hours,
    hybrid_ring_hours: plainCopy(hours),
    ...extra,
  }
}
