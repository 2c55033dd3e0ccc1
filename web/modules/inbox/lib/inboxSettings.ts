// Rules of the inbox settings: provider names, the sign-off preview, access
// lists compared as sets, mail-routing choices and sending-domain records.

export interface SignatureSettings {
  has_company_template?: boolean
  signature_html?: string
  signature_data?: { name?: string; email?: string; role?: string; phone?: string } | null
  include_in_new: boolean
  include_in_replies: boolean
  agent_signoff_enabled: boolean
  agent_signoff?: { style?: string; name?: string } | null
}

const PROVIDER_NAMES: Record<string, string> = { microsoft: 'Microsoft 365', google: 'Google Workspace', zoho: 'Zoho Mail' }
export const providerName = (provider: string) => PROVIDER_NAMES[provider] ?? provider

/** The sector that provides the platform inbox: named only when its branding has a mail domain and a name. */
export function platformProvider(sector: Record<string, unknown> | undefined = window.__sector__): string | null {
  const name = typeof sector?.name === 'string' ? sector.name.trim() : ''
  const domain = typeof sector?.mail_domain === 'string' ? sector.mail_domain.trim() : ''
  return name && domain ? name : null
}

export function signoffPreview(signoff: SignatureSettings['agent_signoff']): string {
  const name = signoff?.name ?? ''
  if (signoff?.style === 'formal') return `Kind regards,\n${name}`
  if (signoff?.style === 'casual') return `Thanks,\n${name}`
  return name
}

/** The same ids whatever their order or type. */
export function sameIds(a: unknown[], b: unknown[]): boolean {
  const norm = (list: unknown[]) => list.map(String).sort()
  const [x, y] = [norm(a), norm(b)]
  return x.length === y.length && x.every((v, i) => v === y[i])
}

/** Ids of digits are numbers, others text, as the routing stores them. */
export const routingId = (id: unknown): string | number =>
  typeof id === 'number' ? id : /^\d+$/.test(String(id)) ? Number(id) : String(id ?? 'platform')

export interface RoutingInbox {
  id: string | number
  email?: string
  name?: string
  provider?: string
  send_only?: boolean
  is_incomplete?: boolean
}

export function routingChoices(inboxes: RoutingInbox[]): { value: string | number; title: string }[] {
  return inboxes
    .filter((i) => !i.is_incomplete)
    .map((i) => {
      const kind = i.id === 'platform' ? 'Platform' : i.send_only || i.provider === 'domain' ? 'Own domain' : String(i.provider ?? '')
      return { value: routingId(i.id), title: `${i.email || i.name || i.id} (${kind})` }
    })
}

export interface RoutingEntry {
  integration_id: string | number
  cc: string[]
  bcc: string[]
}

/** Every type's sender, falling back to the platform inbox when the stored one is gone. */
export function normaliseRouting(
  types: { id: string }[],
  stored: Record<string, Partial<RoutingEntry>>,
  choices: { value: string | number }[],
): Record<string, RoutingEntry> {
  const known = new Set(choices.map((c) => String(c.value)))
  return Object.fromEntries(
    types.map((type) => {
      const entry = stored[type.id] ?? {}
      const sender =
        entry.integration_id === undefined || entry.integration_id === null || !known.has(String(entry.integration_id))
          ? 'platform'
          : routingId(entry.integration_id)
      return [type.id, { integration_id: sender, cc: [...(entry.cc ?? [])], bcc: [...(entry.bcc ?? [])] }]
    }),
  )
}

export function routingForSave(routing: Record<string, RoutingEntry>): Record<string, RoutingEntry> {
  const clean = (list: string[]) => list.map((a) => a.trim()).filter(Boolean)
  return Object.fromEntries(
    Object.entries(routing).map(([type, e]) => [
      type,
      { integration_id: e.integration_id ?? 'platform', cc: clean(e.cc), bcc: clean(e.bcc) },
    ]),
  )
}

export interface DnsRecords {
  txt?: { name: string; value: string } | null
  dkim?: { name: string; value: string }[]
  spf?: { name: string; value: string } | null
  dmarc?: { name: string; value: string } | null
}

/** The records in the order they are set up; labels of the first and the DKIM ones are the view's. */
export function dnsRows(records: DnsRecords | null | undefined): { kind: string; index?: number; name: string; value: string }[] {
  const rows: { kind: string; index?: number; name: string; value: string }[] = []
  if (records?.txt) rows.push({ kind: 'txt', ...records.txt })
  ;(records?.dkim ?? []).forEach((r, i) => rows.push({ kind: 'dkim', index: i + 1, ...r }))
  if (records?.spf) rows.push({ kind: 'spf', ...records.spf })
  if (records?.dmarc) rows.push({ kind: 'dmarc', ...records.dmarc })
  return rows
}

export function domainStatus(domain: { verified?: boolean; verification_status?: string }): 'verified' | 'failed' | 'pending' {
  if (domain.verified) return 'verified'
  return domain.verification_status === 'Failed' ? 'failed' : 'pending'
}
