// Reading one message: its body kind, recipients, sizes, and what reply,
// reply all and forward prefill. Every text taken from the mail is escaped
// before it enters the quoted HTML; only the sanitised body goes in as markup.
import { cleanMailHtml } from './mailFrame'

export interface Recipient {
  name?: string
  address: string
}

export interface MailMessage {
  id: string
  subject?: string
  from?: { name?: string; address?: string }
  to?: unknown
  cc?: unknown
  toRecipients?: unknown
  ccRecipients?: unknown
  receivedDateTime?: string
  body?: string
  bodyText?: string
  bodyType?: string
  isRead?: boolean
  attachments?: { id: string; name: string; contentType?: string; size?: number }[]
  matchedContact?: { id: string | number; display_name?: string } | null
  [field: string]: unknown
}

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }
export const escapeHtml = (text: unknown): string => String(text ?? '').replace(/[&<>"']/g, (c) => ESCAPES[c])

function recipientOf(entry: unknown): Recipient | null {
  if (typeof entry === 'string') return entry.trim() ? { address: entry.trim() } : null
  if (!entry || typeof entry !== 'object') return null
  const e = entry as { address?: unknown; name?: unknown; emailAddress?: { address?: unknown; name?: unknown } }
  const inner = e.emailAddress && typeof e.emailAddress === 'object' ? e.emailAddress : e
  const address = typeof inner.address === 'string' ? inner.address.trim() : ''
  if (!address) return null
  return { address, name: typeof inner.name === 'string' ? inner.name : typeof e.name === 'string' ? e.name : '' }
}

/** The recipients of a field in any of the providers' shapes. */
export function recipientsOf(...fields: unknown[]): Recipient[] {
  const field = fields.find((f) => Array.isArray(f) && f.length > 0) ?? []
  return (field as unknown[]).map(recipientOf).filter((r): r is Recipient => r !== null)
}

/** Addresses without repeats, compared without case, leaving out the excluded ones. */
export function uniqueAddresses(addresses: string[], exclude: string[] = []): string[] {
  const seen = new Set(exclude.map((a) => a.toLowerCase()))
  const out: string[] = []
  for (const address of addresses) {
    const key = address.trim().toLowerCase()
    if (!key || seen.has(key)) continue
    seen.add(key)
    out.push(address.trim())
  }
  return out
}

export const showRecipient = (r: Recipient) => (r.name ? `${r.name} <${r.address}>` : r.address)

export function isHtmlMessage(message: Pick<MailMessage, 'bodyType' | 'body'>): boolean {
  if (message.bodyType === 'html') return true
  if (message.bodyType === 'text') return false
  return /<\/?[a-z][\w-]*[\s/>]/i.test(String(message.body ?? ''))
}

export function attachmentSize(bytes: unknown): string {
  const n = Number(bytes) || 0
  if (n < 1024) return `${n} B`
  if (n < 1_048_576) return `${(n / 1024).toFixed(1)} KB`
  return `${(n / 1_048_576).toFixed(1)} MB`
}

export function replySubject(subject: unknown): string {
  const text = String(subject ?? '')
  return /^re:\s/i.test(text) ? text : `Re: ${text}`
}

export function forwardSubject(subject: unknown): string {
  const text = String(subject ?? '')
  return /^(fw|fwd):\s/i.test(text) ? text : `FW: ${text}`
}

/** The sender first, then every "to" but the inbox's own address; cc the same way, both without repeats. */
export function replyAllRecipients(message: MailMessage, ownAddress: string | null | undefined): { to: string[]; cc: string[] } {
  const own = ownAddress ? [ownAddress] : []
  const sender = message.from?.address ? [message.from.address] : []
  const to = uniqueAddresses([...sender, ...recipientsOf(message.to, message.toRecipients).map((r) => r.address)], own)
  const cc = uniqueAddresses(
    recipientsOf(message.cc, message.ccRecipients).map((r) => r.address),
    [...own, ...to],
  )
  return { to, cc }
}

/** The body as quotable HTML: the sanitised HTML of an HTML mail, or a paragraph per escaped line. */
export function cleanBody(message: MailMessage): string {
  if (isHtmlMessage(message)) return cleanMailHtml(String(message.body ?? ''))
  const text = String(message.bodyText ?? message.body ?? '')
  return text
    .split(/\r?\n/)
    .map((line) => `<p>${line === '' ? '&nbsp;' : escapeHtml(line)}</p>`)
    .join('')
}

export function quotedBody(message: MailMessage, date: string): string {
  const name = message.from?.name || message.from?.address || ''
  const address = message.from?.address ?? ''
  return (
    '<p></p><p></p>' +
    `<p style="color:#888">On ${escapeHtml(date)}, ${escapeHtml(name)} &lt;${escapeHtml(address)}&gt; wrote:</p>` +
    `<blockquote style="margin-left:8px;padding:8px;border-left:2px solid #ccc;color:#555">${cleanBody(message)}</blockquote>`
  )
}

export function forwardBody(message: MailMessage, date: string): string {
  return (
    '<p></p><p></p>' +
    '<p>---------- Forwarded message ----------</p>' +
    `<p>From: ${escapeHtml(message.from?.name ?? '')} &lt;${escapeHtml(message.from?.address ?? '')}&gt;</p>` +
    `<p>Date: ${escapeHtml(date)}</p>` +
    `<p>Subject: ${escapeHtml(message.subject ?? '')}</p>` +
    '<p></p>' +
    cleanBody(message)
  )
}

const SUMMARY_BODY_LIMIT = 3000

/** The request that asks the agent to summarise a message: plain text, the body cut short. */
export function summaryRequest(message: MailMessage): string {
  const from = message.from?.address
    ? message.from.name
      ? `${message.from.name} <${message.from.address}>`
      : message.from.address
    : 'Unknown'
  const body = String(message.body || message.bodyText || '')
    .replace(/<[^>]*>/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .slice(0, SUMMARY_BODY_LIMIT)
  return `Summarise this email:\n\nFrom: ${from}\nSubject: ${message.subject || '(No Subject)'}\n\n${body}`
}
