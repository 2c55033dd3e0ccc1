// The SMS console's conversations: messages grouped by the other party's
// number, newest conversation first, each oldest message first.

export interface SmsMessage {
  id: string | number
  direction?: 'inbound' | 'outbound' | string
  from_number?: string | null
  to_number?: string | null
  body?: string | null
  status?: 'queued' | 'sent' | 'delivered' | 'failed' | string
  created_at?: string | null
  matched_record_type?: string | null
  matched_record_id?: string | number | null
  matched_record_label?: string | null
  /** A line the page adds itself, never sent. */
  system?: boolean
}

export interface Conversation {
  number: string
  messages: SmsMessage[]
  last: SmsMessage
}

export const partyOf = (m: SmsMessage): string => String((m.direction === 'outbound' ? m.to_number : m.from_number) ?? '')

const timeOf = (m: SmsMessage) => Date.parse(String(m.created_at ?? '')) || 0

export function conversations(messages: SmsMessage[]): Conversation[] {
  const byNumber = new Map<string, SmsMessage[]>()
  for (const m of messages) {
    const number = partyOf(m)
    if (!number) continue
    const list = byNumber.get(number) ?? []
    list.push(m)
    byNumber.set(number, list)
  }
  return [...byNumber]
    .map(([number, list]) => {
      const sorted = [...list].sort((a, b) => timeOf(a) - timeOf(b))
      return { number, messages: sorted, last: sorted.at(-1)! }
    })
    .sort((a, b) => timeOf(b.last) - timeOf(a.last))
}

const PHONE_LIKE = /^[\d+\s()-]+$/

/** Whether typed recipient text is enough to search contacts. */
export function searchesContacts(text: string): boolean {
  const value = text.trim()
  if (PHONE_LIKE.test(value)) return value.replace(/\D/g, '').length >= 3
  return value.length >= 2
}

/** Day, short month, hours and minutes, in the British form. */
export function formatSmsTime(value: string | null | undefined): string {
  const ms = Date.parse(String(value ?? ''))
  if (!Number.isFinite(ms)) return ''
  return new Intl.DateTimeFormat('en-GB', { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' }).format(ms)
}
