// Recipient suggestions from the three lookups: contacts with an address,
// then users, then group accounts, each address once.
import type { RecipientKind } from '@core/avatars/letterAvatar'

export interface Suggestion {
  email: string
  name: string
  kind: RecipientKind
}

const text = (v: unknown) => (typeof v === 'string' ? v.trim() : '')

function entries(rows: Record<string, unknown>[], kind: RecipientKind): Suggestion[] {
  return rows.map((row) => {
    const data = (row.data ?? {}) as Record<string, unknown>
    const email = kind === 'group' ? text(data.email) || text(row.email) : text(row.email) || text(data.email)
    return { email, name: text(row.display_name) || text(row.name) || email, kind }
  })
}

export function suggestionsFrom(
  contacts: Record<string, unknown>[],
  users: Record<string, unknown>[],
  groups: Record<string, unknown>[],
): Suggestion[] {
  const seen = new Set<string>()
  return [...entries(contacts, 'contact'), ...entries(users, 'user'), ...entries(groups, 'group')].filter((s) => {
    const key = s.email.toLowerCase()
    if (!key || seen.has(key)) return false
    seen.add(key)
    return true
  })
}
