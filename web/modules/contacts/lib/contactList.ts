// How the contact list shows a row: its names, its created date, and the count
// of an agent's hand-over.

const trimmed = (value: unknown) => (typeof value === 'string' ? value.trim() : '')

/** The display name (or "—"), and the person's name below it when it differs from the company. */
export function listNames(row: { display_name?: unknown; name?: unknown; company?: unknown }): {
  primary: string
  secondary: string | null
} {
  const name = trimmed(row.name)
  const company = trimmed(row.company)
  const secondary = name && company && name.toLowerCase() !== company.toLowerCase() ? name : null
  return { primary: trimmed(row.display_name) || '—', secondary }
}

// One formatter for every row, and the texts kept: a long list scrolled fast
// formats the same few dates again on every frame.
let usDates: Intl.DateTimeFormat | null = null
const shown = new Map<string, string>()
const KEPT = 2000

/** The short US form: "Jan 10, 2025"; empty for a missing or broken date. */
export function shortUsDate(value: unknown): string {
  if (typeof value !== 'string' || value === '') return ''
  const kept = shown.get(value)
  if (kept !== undefined) return kept
  const date = new Date(value)
  usDates ??= new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', year: 'numeric' })
  const text = Number.isNaN(date.getTime()) ? '' : usDates.format(date)
  if (shown.size >= KEPT) shown.clear()
  shown.set(value, text)
  return text
}

/** "12", or "12 of 40" when the agent found more than it handed over. */
export function handOverCount(shown: number, total: unknown, of: (shown: number, total: number) => string): string {
  const all = typeof total === 'number' && Number.isFinite(total) ? total : shown
  return all > shown ? of(shown, all) : String(shown)
}
