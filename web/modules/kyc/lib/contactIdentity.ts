// A contact's identity as its section and start dialog show it: each person's
// chip and line from their latest result, who the dialog ticks first, the
// sender labels and the contact tab's badge.
export type PersonStatus = 'pending' | 'processing' | 'review' | 'verified' | 'failed' | 'expired'

export interface IdentityPerson {
  ref: string
  name?: string
  email?: string | null
  can_select?: boolean
}

export interface PersonResult {
  ref: string
  status?: PersonStatus | string
  requested_at?: string | null
  sent_at?: string | null
  sent_from?: string | null
  sent_from_address?: string | null
  send_error?: string | null
  verified_at?: string | null
  expires_at?: string | null
  reasons?: string[]
}

export type IdentitySummary = 'verified' | 'partial' | 'attention' | 'none'

export interface ContactIdentity {
  people: IdentityPerson[]
  identity: { summary?: IdentitySummary | string; people?: PersonResult[] }
  checks_enabled?: boolean
}

export interface IdentitySender {
  id: string
  kind: string
  provider?: string | null
  email?: string | null
}

export interface QuoteLocal {
  fee?: number
  total?: number
  balance?: number
  shortfall?: number
  currency?: string | null
}

export interface IdentityQuote {
  people?: string[]
  chargeable_count?: number
  total_cents?: number
  sufficient?: boolean
  shortfall_cents?: number
  checks_enabled?: boolean
  local?: QuoteLocal | null
}

export const REASONS = [
  'document_not_accepted',
  'document_not_strong_enough',
  'identity_document',
  'selfie',
  'selfie_quality',
  'proof_of_address',
  'additional_points',
] as const

export interface Chip {
  key: string
  color?: string
}

/** The status chip of a person; no result reads "Not verified". */
export function personChip(result: PersonResult | undefined): Chip {
  switch (result?.status) {
    case 'verified':
      return { key: 'verified', color: 'success' }
    case 'pending':
      return { key: result.sent_at ? 'linkSent' : 'linkReady', color: 'info' }
    case 'processing':
      return { key: 'processing', color: 'info' }
    case 'review':
      return { key: 'review', color: 'warning' }
    case 'failed':
      return { key: 'failed', color: 'error' }
    case 'expired':
      return { key: 'expired', color: 'warning' }
    default:
      return { key: 'none' }
  }
}

export interface Line {
  key: string
  params: Record<string, string>
  /** Known reason codes, shown after the line. */
  reasons: string[]
}

/** The line under a person's name; dates come through `date`. */
export function personLine(result: PersonResult | undefined, date: (value: string | null | undefined) => string): Line {
  const line = (key: string, params: Record<string, string> = {}, reasons: string[] = []): Line => ({ key, params, reasons })
  switch (result?.status) {
    case 'verified':
      return result.expires_at
        ? line('verifiedUntil', { on: date(result.verified_at), until: date(result.expires_at) })
        : line('verified', { on: date(result.verified_at) })
    case 'pending':
      if (result.send_error) return line('sendFailed')
      if (result.sent_at) return line('sent', { on: date(result.sent_at), from: result.sent_from_address || result.sent_from || '' })
      return line('created', { on: date(result.requested_at) })
    case 'processing':
    case 'review':
      return line('submitted', { on: date(result.sent_at ?? result.requested_at) })
    case 'failed':
      return line(
        'failed',
        { on: date(result.verified_at ?? result.requested_at) },
        (result.reasons ?? []).filter((r) => (REASONS as readonly string[]).includes(r)),
      )
    case 'expired':
      return line('expired')
    default:
      return line('never')
  }
}

export type PersonAction = 'resend' | 'start' | null

export function personAction(result: PersonResult | undefined): PersonAction {
  if (result?.status === 'pending' || result?.status === 'processing') return 'resend'
  if (!result || result.status === 'failed' || result.status === 'expired') return 'start'
  return null
}

const BUSY: string[] = ['verified', 'review', 'pending', 'processing']

/** The person given, else every selectable person not verified, in review or waiting on a link. */
export function preselected(people: IdentityPerson[], results: PersonResult[], given?: string | null): string[] {
  if (given && people.some((p) => p.ref === given)) return [given]
  const status = new Map(results.map((r) => [r.ref, r.status]))
  return people.filter((p) => p.can_select !== false && !BUSY.includes(String(status.get(p.ref) ?? ''))).map((p) => p.ref)
}

const PROVIDERS: Record<string, string> = { google: 'google', gmail: 'google', microsoft: 'microsoft', outlook: 'microsoft', zoho: 'zoho' }

/** The text key of a sender's kind: its mail provider, the business address, the domain, else a network address. */
export function senderKind(sender: IdentitySender): string {
  if (sender.kind === 'inbox') return PROVIDERS[String(sender.provider ?? '').toLowerCase()] ?? 'inbox'
  if (sender.kind === 'platform') return 'platform'
  if (sender.kind === 'domain') return 'domain'
  return 'network'
}

/** The contact tab's badge text key for a summary. */
export function summaryBadge(summary: unknown): { key: string; color: string } {
  switch (summary) {
    case 'verified':
      return { key: 'verified', color: 'success' }
    case 'partial':
      return { key: 'partial', color: 'info' }
    case 'attention':
      return { key: 'attention', color: 'error' }
    default:
      return { key: 'none', color: 'default' }
  }
}

/** The error text key of a refusal's code. */
export function errorKey(code: unknown): string {
  return typeof code === 'string' && ['kyc_disabled', 'too_many_people', 'person_without_email', 'unknown_sender'].includes(code)
    ? code
    : 'generic'
}
