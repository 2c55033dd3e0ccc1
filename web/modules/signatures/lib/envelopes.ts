// The rules of envelopes and their fields, apart from the views: default
// sizes, where a new field goes, how far a box may move or grow, recipient
// colours, templates by role, audit titles and the signer's counter.

export type Id = string | number

export type FieldType = 'signature' | 'initials' | 'date_signed' | 'text' | 'checkbox' | 'name' | 'email' | 'company'
export const FIELD_TYPES: FieldType[] = ['signature', 'initials', 'date_signed', 'text', 'checkbox', 'name', 'email', 'company']
export const IMAGE_FIELDS: readonly string[] = ['signature', 'initials']
export const TEXT_LIKE_FIELDS: readonly string[] = ['text', 'name', 'email', 'company']

export type Role = 'signer' | 'approver' | 'viewer' | 'cc'
export const ROLES: Role[] = ['signer', 'approver', 'viewer', 'cc']

export interface Recipient {
  id: Id
  name: string
  email: string
  role: Role
  status: string
  signing_order?: number | null
  signed_at?: string | null
  declined_at?: string | null
}

export interface SignatureField {
  id?: Id | null
  recipient_id: Id
  type: string
  page_number: number
  x_percent: number
  y_percent: number
  width_percent: number
  height_percent: number
  required: boolean
  placeholder: string | null
  font_size: number | null
  display_order: number
}

export interface EnvelopeTemplate {
  id: Id
  name: string
  description?: string | null
  fields: (Omit<SignatureField, 'recipient_id'> & { recipient_role?: string | null })[]
  roles: string[]
  signing_order: string
}

export interface AuditEvent {
  id: Id
  event_type: string
  description?: string | null
  ip_address?: string | null
  created_at: string
}

const SIZES: Record<string, [number, number]> = {
  signature: [20, 5],
  initials: [8, 4],
  date_signed: [15, 3],
  text: [20, 3],
  checkbox: [3, 3],
  name: [20, 3],
  email: [25, 3],
  company: [20, 3],
}

/** A new field's width and height in percent of the page. */
export function defaultFieldSize(type: string): { width: number; height: number } {
  const [width, height] = SIZES[type] ?? [15, 3]
  return { width, height }
}

/** A field for the recipient on the page, placed below the ones before it so new boxes do not cover each other. */
export function newField(type: string, recipientId: Id, page: number, count: number): SignatureField {
  const { width, height } = defaultFieldSize(type)
  return {
    id: `new-${Date.now().toString(36)}-${count}`,
    recipient_id: recipientId,
    type,
    page_number: page,
    x_percent: 10,
    y_percent: 10 + ((6 * count) % 60),
    width_percent: width,
    height_percent: height,
    required: true,
    placeholder: null,
    font_size: null,
    display_order: count,
  }
}

export const RECIPIENT_COLORS = ['#7C4DFF', '#2196F3', '#009688', '#FF9800', '#E91E63', '#00BCD4', '#4CAF50', '#FFC107']
export const AVATAR_COLORS = ['deep-purple', 'blue', 'teal', 'orange', 'pink', 'cyan', 'green', 'amber']

export const recipientColor = (index: number) => RECIPIENT_COLORS[((index % 8) + 8) % 8]
export const avatarColor = (index: number) => AVATAR_COLORS[((index % 8) + 8) % 8]

/**
 * A template's fields for the envelope's recipients: each goes to the first
 * recipient with its role (default signer), else to the first recipient; with
 * no recipients nothing is placed. Order follows the template.
 */
export function fieldsFromTemplate(template: Pick<EnvelopeTemplate, 'fields'>, recipients: Recipient[]): SignatureField[] {
  const out: SignatureField[] = []
  for (const field of template.fields ?? []) {
    const role = field.recipient_role || 'signer'
    const recipient = recipients.find((r) => r.role === role) ?? recipients[0]
    if (!recipient) continue
    const { recipient_role: _role, id: _id, ...rest } = field
    out.push({ ...rest, id: `new-t${out.length}`, recipient_id: recipient.id, display_order: out.length })
  }
  return out
}

export const distinctRoles = (recipients: Recipient[]) => [...new Set(recipients.map((r) => r.role))]

/** "partially_signed" → "partiallySigned", for message keys. */
export const camel = (value: string) => value.replace(/_([a-z])/g, (_m, c: string) => c.toUpperCase())

/** An audit event's title: its message when there is one, else the type in words. */
export function auditTitle(type: string, translate: (key: string) => string, has: (key: string) => boolean): string {
  const key = `ext_signatures.auditEvent.${camel(type)}`
  if (has(key)) return translate(key)
  return type
    .split('_')
    .filter(Boolean)
    .map((word) => word[0].toUpperCase() + word.slice(1))
    .join(' ')
}

export const STATUS_COLORS: Record<string, string> = {
  draft: 'grey',
  sent: 'info',
  viewed: 'info',
  partially_signed: 'warning',
  completed: 'success',
  declined: 'error',
  expired: 'grey',
  voided: 'grey',
}
export const RECIPIENT_STATUS_COLORS: Record<string, string> = {
  pending: 'grey',
  sent: 'info',
  viewed: 'info',
  signed: 'success',
  approved: 'success',
  declined: 'error',
}
export const ACTIVE_STATUSES = ['sent', 'viewed', 'partially_signed']

/** The stored end of validity of a chosen day. */
export const expiryOf = (day: string | null | undefined) => (day ? `${day.slice(0, 10)}T23:59:59` : null)

export interface SigningField {
  id: Id
  type: string
  required?: boolean
  page_number: number
  x_percent: number
  y_percent: number
  width_percent: number
  height_percent: number
  placeholder?: string | null
}

/** Filled and wanted required fields; a date-signed field always counts as filled. */
export function requiredCount(fields: SigningField[], values: Record<string, string>): { filled: number; total: number } {
  const required = fields.filter((f) => f.required !== false)
  const filled = required.filter((f) => f.type === 'date_signed' || Boolean(values[String(f.id)])).length
  return { filled, total: required.length }
}

/** What Finish & Sign sends as `fields`: every value except the pictures. */
export function submittedValues(fields: SigningField[], values: Record<string, string>): Record<string, string> {
  const out: Record<string, string> = {}
  for (const field of fields) {
    if (IMAGE_FIELDS.includes(field.type)) continue
    const value = values[String(field.id)]
    if (value !== undefined) out[String(field.id)] = value
  }
  return out
}

/** Signature pictures are shown only from PNG or JPEG data. */
export const isSignatureImage = (value: unknown): value is string =>
  typeof value === 'string' && /^data:image\/(png|jpeg);base64,[A-Za-z0-9+/]+={0,2}$/.test(value)

/** The drop of an explorer item: a file or a document becomes the envelope's source; folders and the rest nothing. */
export function sourceFromDrop(
  data: Record<string, unknown>,
): { source_file_id: Id | null; source_document_id: Id | null; name: string | null } | null {
  const id = data.id as Id
  const name = typeof data.name === 'string' && data.name ? data.name : null
  if (data.type === 'file') return { source_file_id: id, source_document_id: null, name }
  if (data.type === 'document') return { source_file_id: null, source_document_id: id, name }
  return null
}

export const SIGNATURE_FONTS = [
  { key: 'dancing', family: 'Dancing Script' },
  { key: 'pacifico', family: 'Pacifico' },
  { key: 'sacramento', family: 'Sacramento' },
  { key: 'caveat', family: 'Caveat' },
] as const

export interface AdoptedSignature {
  type: 'draw' | 'type' | 'upload'
  image_data: string
  font_name: string | null
}
