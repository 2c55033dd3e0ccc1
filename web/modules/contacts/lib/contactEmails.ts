// How a mail found for a contact shows in its list, and what its tab gets.

export interface ContactMail {
  id: string | number
  provider?: string
  inbox_id?: string | number
  inbox_name?: string
  folder_id?: string
  provider_message_id?: string
  subject?: string
  from_name?: string
  from_email?: string
  from?: string
  date?: string
  body_preview?: string
  has_attachments?: boolean
}

const SUBJECT_MAX = 80

export function mailSender(mail: ContactMail): string {
  return [mail.from_name, mail.from_email, mail.from].find((v) => typeof v === 'string' && v.trim() !== '') ?? '—'
}

export function mailSubject(mail: ContactMail): string {
  const subject = mail.subject ?? ''
  return subject.length > SUBJECT_MAX ? `${subject.slice(0, SUBJECT_MAX)}…` : subject
}

/** The time for today, month and day within this year, else the whole date. */
export function mailDate(value: unknown, locale: string, now = new Date()): string {
  const date = typeof value === 'string' ? new Date(value) : null
  if (!date || Number.isNaN(date.getTime())) return ''
  if (date.toDateString() === now.toDateString()) return date.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit' })
  if (date.getFullYear() === now.getFullYear()) return date.toLocaleDateString(locale, { month: 'short', day: 'numeric' })
  return date.toLocaleDateString(locale, { year: 'numeric', month: 'short', day: 'numeric' })
}

/** The shown mails followed by those of a further page that are not shown yet. */
export function appendNew<T extends ContactMail>(shown: T[], page: T[]): T[] {
  const seen = new Set(shown.map((m) => String(m.id)))
  return [...shown, ...page.filter((m) => !seen.has(String(m.id)))]
}

/** The `email` tab's resource id and data for a listed mail. */
export function mailTab(mail: ContactMail) {
  const messageId = mail.provider_message_id ?? String(mail.id)
  return {
    resourceId: messageId,
    data: {
      inboxId: mail.inbox_id,
      messageId,
      subject: mail.subject ?? '',
      name: mailSubject(mail) || mailSender(mail),
      senderName: mail.from_name ?? '',
      senderEmail: mail.from_email ?? '',
      bodyPreview: mail.body_preview ?? '',
      folderId: mail.folder_id,
    },
  }
}

export interface PinnedMail extends ContactMail {
  pinned_id?: string | null
  to?: unknown
  cc?: unknown
}

/** What a pin sends: the mail's provider, else the one its inbox's name tells. */
export function pinBody(mail: PinnedMail): Record<string, unknown> {
  const provider = mail.provider || (/google/i.test(mail.inbox_name ?? '') ? 'google' : 'microsoft')
  return {
    provider,
    integration_id: mail.inbox_id ?? null,
    provider_message_id: mail.provider_message_id ?? String(mail.id),
    subject: mail.subject ?? '',
    from_name: mail.from_name ?? '',
    from_address: mail.from_email ?? mail.from ?? '',
    to: mail.to ?? [],
    cc: mail.cc ?? [],
    has_attachments: mail.has_attachments === true,
    body_preview: mail.body_preview ?? '',
    received_at: mail.date ?? null,
  }
}
