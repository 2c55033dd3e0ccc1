// The body a draft is saved and sent with: the editor's HTML followed by the
// inbox's sign-off or signature in one marked block, so a reopened draft can
// take it off again before the editor shows it and append it once more.
import { sanitizeHtml } from '@core/markdown/sanitizeHtml'
import { escapeHtml } from './mailMessage'

export interface ComposeSignature {
  signature_html?: string | null
  agent_signoff_text?: string | null
}

const MARK = 'data-vask-signature'

/** The appended block, or empty when the inbox has neither. */
export function signatureBlock(signature: ComposeSignature | null | undefined): string {
  const signoff = String(signature?.agent_signoff_text ?? '').trim()
  if (signoff) return `<div ${MARK}=""><p></p><p>${escapeHtml(signoff).replace(/\r?\n/g, '<br>')}</p></div>`
  const html = sanitizeHtml(signature?.signature_html ?? '')
  if (html.trim()) return `<div ${MARK}=""><p></p><p>--</p>${html}</div>`
  return ''
}

export function fullBody(editorHtml: string, signature: ComposeSignature | null | undefined): string {
  return `${editorHtml}${signatureBlock(signature)}`
}

/** The body without one trailing marked block; bodies without the mark stay as they are. */
export function stripSignature(body: unknown): string {
  const html = typeof body === 'string' ? body : ''
  if (!html.includes(MARK) || typeof DOMParser === 'undefined') return html
  const doc = new DOMParser().parseFromString(`<body>${html}</body>`, 'text/html')
  const last = doc.body.lastElementChild
  if (!last || !last.hasAttribute(MARK)) return html
  last.remove()
  return doc.body.innerHTML
}

export interface SentRecipient {
  address: string
  name: string
}

/** One address or a list, in any of the stored shapes, as trimmed addresses. */
export function addressList(value: unknown): string[] {
  const list = Array.isArray(value) ? value : value === undefined || value === null || value === '' ? [] : [value]
  return list
    .map((v) => (typeof v === 'string' ? v : typeof v?.address === 'string' ? v.address : ''))
    .map((a) => a.trim())
    .filter(Boolean)
}

/** What the server takes, each address once (compared without case). */
export function toRecipients(addresses: string[], names: Record<string, string> = {}): SentRecipient[] {
  const seen = new Set<string>()
  const out: SentRecipient[] = []
  for (const raw of addresses) {
    const address = raw.trim()
    const key = address.toLowerCase()
    if (!address || seen.has(key)) continue
    seen.add(key)
    out.push({ address, name: names[key] ?? '' })
  }
  return out
}

/** A compose tab loads a stored draft only for an id that is neither new nor made up, and without a prefill. */
export function isStoredDraftId(resourceId: unknown, hasPrefill: boolean): boolean {
  const id = String(resourceId ?? '')
  return !hasPrefill && id !== '' && id !== 'new' && !id.startsWith('compose-')
}

/** A pending attachment's size: bytes, whole kilobytes, or megabytes with one decimal. */
export function draftAttachmentSize(bytes: unknown): string {
  const n = Number(bytes) || 0
  if (n < 1024) return `${n} B`
  if (n < 1_048_576) return `${Math.round(n / 1024)} KB`
  return `${(n / 1_048_576).toFixed(1)} MB`
}

const ICONS: [RegExp, string][] = [
  [/^image\//, 'mdi-file-image-outline'],
  [/^application\/pdf$/, 'mdi-file-pdf-box'],
  [/spreadsheet|excel|csv/, 'mdi-file-excel-outline'],
  [/word|opendocument\.text|rtf/, 'mdi-file-word-outline'],
  [/zip|compressed|tar|rar|7z|gzip/, 'mdi-folder-zip-outline'],
]

/** The icon of an attachment by its type. */
export function attachmentIcon(mimeType: unknown): string {
  const type = String(mimeType ?? '').toLowerCase()
  return ICONS.find(([pattern]) => pattern.test(type))?.[1] ?? 'mdi-file-outline'
}
