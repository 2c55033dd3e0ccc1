// What the security section decides without the server: the method options,
// the recovery codes' text form and the vault they may go into, how a QR
// answer may be shown, and the base64url form WebAuthn's bytes travel in.

export type Method = 'email_otp' | 'totp' | 'passkey'
export const METHODS: readonly Method[] = ['email_otp', 'totp', 'passkey']

export interface Passkey {
  id: string | number
  name: string
  created?: string | null
  created_at?: string | null
}

export interface SecurityRecord {
  two_factor_method: Method
  totp_enabled: boolean
  totp_confirmed_at: string | null
  require_authenticator_for_agents: boolean
  passkeys_enabled: boolean
  passkeys: Passkey[]
  tenant_policy: unknown
  allowed_methods: Method[]
  voice_account_id: string | null
  voice_pin: string | null
  voice_pin_locked_at: string | null
}

export const defaultRecord = (): SecurityRecord => ({
  two_factor_method: 'email_otp',
  totp_enabled: false,
  totp_confirmed_at: null,
  require_authenticator_for_agents: true,
  passkeys_enabled: false,
  passkeys: [],
  tenant_policy: null,
  allowed_methods: [...METHODS],
  voice_account_id: null,
  voice_pin: null,
  voice_pin_locked_at: null,
})

/** The answer over the defaults, field by field; a field of the wrong kind keeps its default. */
export function recordFrom(body: unknown): SecurityRecord {
  const out = defaultRecord()
  if (!body || typeof body !== 'object') return out
  const b = body as Record<string, unknown>
  if (METHODS.includes(b.two_factor_method as Method)) out.two_factor_method = b.two_factor_method as Method
  for (const key of ['totp_enabled', 'require_authenticator_for_agents', 'passkeys_enabled'] as const) {
    if (typeof b[key] === 'boolean') out[key] = b[key] as boolean
  }
  for (const key of ['totp_confirmed_at', 'voice_account_id', 'voice_pin', 'voice_pin_locked_at'] as const) {
    if (typeof b[key] === 'string') out[key] = b[key] as string
  }
  if (Array.isArray(b.passkeys)) out.passkeys = b.passkeys.filter((p): p is Passkey => !!p && typeof p === 'object' && 'id' in p)
  if (Array.isArray(b.allowed_methods)) out.allowed_methods = b.allowed_methods.filter((m): m is Method => METHODS.includes(m as Method))
  if ('tenant_policy' in b) out.tenant_policy = b.tenant_policy
  return out
}

export interface MethodOption {
  value: Method
  available: boolean
  disabled: boolean
}

/**
 * The methods the workspace allows, in order; only e-mail codes need no
 * set-up. The authenticator stays choosable while not set up, since choosing
 * it starts the set-up; a passkey has to be registered first.
 */
export function methodOptions(record: SecurityRecord): MethodOption[] {
  const available: Record<Method, boolean> = { email_otp: true, totp: record.totp_enabled, passkey: record.passkeys_enabled }
  return METHODS.filter((m) => record.allowed_methods.includes(m)).map((value) => ({
    value,
    available: available[value],
    disabled: !available[value] && value !== 'totp',
  }))
}

/** What choosing a method does: save it, start the authenticator set-up, or nothing. */
export function methodChoice(record: SecurityRecord, method: Method): 'save' | 'setup' | 'none' {
  if (method === record.two_factor_method) return 'none'
  if (method === 'totp' && !record.totp_enabled) return 'setup'
  if (method === 'passkey' && record.passkeys.length === 0) return 'none'
  return 'save'
}

/** Recovery codes as the server sends them: {code} objects or plain strings. */
export function codesOf(body: unknown): string[] {
  const list = (body as { recovery_codes?: unknown } | null)?.recovery_codes
  if (!Array.isArray(list)) return []
  return list
    .map((item) => (typeof item === 'string' ? item : typeof item?.code === 'string' ? item.code : ''))
    .filter((code) => code !== '')
}

export const RECOVERY_HEADING = 'VASK — Account recovery codes'
export const RECOVERY_ADVICE = 'Keep this somewhere safe and offline. Each code works once.'
export const RECOVERY_FILE = 'vask-recovery-codes.txt'
export const RECOVERY_PRINT_TITLE = 'VASK recovery codes'

/** The codes as they are downloaded and saved to the vault. */
export function recoveryText(codes: readonly string[], now: Date = new Date()): string {
  return [RECOVERY_HEADING, RECOVERY_ADVICE, `Generated: ${now.toISOString()}`, '', ...codes].join('\n')
}

export interface VaultSummary {
  id: string | number
  visibility?: string
  is_owner?: boolean
}

/** A private vault the user owns, or null (a new private one is made): never a shared one. */
export function recoveryVault(vaults: readonly VaultSummary[]): VaultSummary | null {
  return vaults.find((v) => v.visibility === 'private' && v.is_owner === true) ?? null
}

const SVG_DATA = /^data:image\/svg\+xml[;,]/i
const PNG_DATA = /^data:image\/png;base64,[A-Za-z0-9+/=\s]+$/i

/**
 * An image address for the QR answer, or null when the page must draw the
 * code itself. Markup is never put into the page: SVG becomes a data address
 * an <img> shows (where no script or outside load runs).
 */
export function qrImageSource(markup: unknown): string | null {
  if (typeof markup !== 'string') return null
  const text = markup.trim()
  if (PNG_DATA.test(text) || SVG_DATA.test(text)) return text
  if (/^(<\?xml[^>]*>\s*)?<svg[\s>]/i.test(text)) return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(text)}`
  const img = /^<img\s[^>]*\bsrc\s*=\s*(["'])([^"']*)\1[^>]*>$/i.exec(text)
  if (img && (PNG_DATA.test(img[2]) || SVG_DATA.test(img[2]))) return img[2]
  return null
}

/** The address an authenticator app reads from the QR code. */
export function otpauthUri(secret: string, account: string, issuer = 'Vask'): string {
  const label = encodeURIComponent(`${issuer}:${account}`)
  const query = new URLSearchParams({ secret, issuer, algorithm: 'SHA1', digits: '6', period: '30' })
  return `otpauth://totp/${label}?${query.toString()}`
}

/** Bytes from base64url ("-" and "_", padding optional). */
export function fromBase64url(text: string): Uint8Array {
  const b64 = text.replace(/-/g, '+').replace(/_/g, '/')
  const padded = b64 + '='.repeat((4 - (b64.length % 4)) % 4)
  const binary = atob(padded)
  const out = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i)
  return out
}

/** base64url without padding. */
export function toBase64url(bytes: ArrayBuffer | ArrayBufferView): string {
  const view = bytes instanceof ArrayBuffer ? new Uint8Array(bytes) : new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength)
  let binary = ''
  for (const byte of view) binary += String.fromCharCode(byte)
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '')
}

export const LOCK_TIMEOUTS = [5, 10, 15, 30, 60] as const

/** The screen-lock settings as sent and raised: the time-out always a number. */
export function lockSettings(
  enabled: boolean,
  minutes: unknown,
): { inactivity_lock_enabled: boolean; inactivity_lock_timeout_minutes: number } {
  const n = Number(minutes)
  return { inactivity_lock_enabled: enabled, inactivity_lock_timeout_minutes: Number.isFinite(n) && n > 0 ? n : 10 }
}

/** The server's `message` of a refusal, or null. */
export function serverMessage(error: unknown): string | null {
  const message = (error as { response?: { data?: { message?: unknown } } } | null)?.response?.data?.message
  return typeof message === 'string' && message !== '' ? message : null
}

/** True when the server asks for an authenticator step-up before it acts. */
export function wantsStepUp(error: unknown): boolean {
  const response = (error as { response?: { status?: number; data?: { requires_step_up?: unknown } } } | null)?.response
  return response?.status === 422 && response.data?.requires_step_up === true
}
