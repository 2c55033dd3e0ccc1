// Pure helpers of the agent team views: text formatting of member messages and
// meeting summaries, meeting grouping by day, budget and token figures, and
// the board's column rules.

const escapeHtml = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;')

const inline = (escaped: string) => escaped.replace(/\*\*(.+?)\*\*/g, '<strong>$1</strong>')
const withCode = (escaped: string) => inline(escaped).replace(/`([^`]+)`/g, '<code>$1</code>')

/**
 * A member's message as markup. Members are AI agents, so the text is escaped
 * first; only the light formatting below becomes markup.
 */
export function formatTeamMessage(content: unknown): string {
  const text = typeof content === 'string' ? content : ''
  const parts: string[] = []
  let items: string[] = []
  const closeList = () => {
    if (items.length) parts.push(`<ul>${items.join('')}</ul>`)
    items = []
  }
  for (const line of escapeHtml(text).split('\n')) {
    const bullet = /^[*-] (.*)$/.exec(line)
    if (bullet) items.push(`<li>${withCode(bullet[1])}</li>`)
    else {
      closeList()
      parts.push(withCode(line) + '<br>')
    }
  }
  closeList()
  return parts.join('').replace(/<br>$/, '')
}

/** Meeting summaries and transcript lines: escaped, bold, "[ACTION]" marked, list lines, breaks kept. */
export function formatMeetingText(content: unknown): string {
  const text = typeof content === 'string' ? content : ''
  return escapeHtml(text)
    .split('\n')
    .map((line) => {
      const marked = inline(line).replace(/\[ACTION\]/g, '<mark class="meeting-action">[ACTION]</mark>')
      return /^(?:- |1\. )/.test(line) ? `<span class="meeting-item">${marked.replace(/^(?:- |1\. )/, '')}</span>` : marked
    })
    .join('<br>')
}

export type MeetingGroup = 'in_progress' | 'today' | 'tomorrow' | 'this_week' | 'next_week' | 'later' | 'past'
export const MEETING_GROUPS: MeetingGroup[] = ['in_progress', 'today', 'tomorrow', 'this_week', 'next_week', 'later', 'past']

const startOfDay = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate())
const addDays = (d: Date, n: number) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + n)

/** The group of one meeting as seen at `now` (local days; a week ends on Sunday). */
export function meetingGroup(meeting: { status?: unknown; scheduled_at?: unknown }, now: Date): MeetingGroup {
  if (meeting.status === 'in_progress') return 'in_progress'
  const at = new Date(String(meeting.scheduled_at ?? ''))
  if (Number.isNaN(at.getTime())) return 'later'
  const today = startOfDay(now)
  const day = startOfDay(at)
  if (day < today) return 'past'
  const diff = Math.round((day.getTime() - today.getTime()) / 86_400_000)
  if (diff === 0) return 'today'
  if (diff === 1) return 'tomorrow'
  // the coming Sunday; on a Sunday that is a week on
  const sunday = addDays(today, 7 - today.getDay())
  if (day < sunday) return 'this_week'
  if (day < addDays(sunday, 7)) return 'next_week'
  return 'later'
}

export function groupMeetings<M extends { status?: unknown; scheduled_at?: unknown }>(meetings: M[], now: Date): [MeetingGroup, M[]][] {
  const groups = new Map<MeetingGroup, M[]>()
  for (const m of meetings) {
    const g = meetingGroup(m, now)
    groups.set(g, [...(groups.get(g) ?? []), m])
  }
  const time = (m: M) => new Date(String(m.scheduled_at ?? '')).getTime() || 0
  return MEETING_GROUPS.filter((g) => groups.has(g)).map((g) => [
    g,
    groups.get(g)!.sort((a, b) => (g === 'past' ? time(b) - time(a) : time(a) - time(b))),
  ])
}

/** The budget ring: the percent used (0 without a budget, at most 100) and its colour. */
export function budgetRing(spent: unknown, budget: unknown): { percent: number; color: 'error' | 'warning' | 'primary' } {
  const b = Number(budget)
  const s = Number(spent)
  const percent = b > 0 && Number.isFinite(s) ? Math.min(100, Math.max(0, (s / b) * 100)) : 0
  return { percent, color: percent >= 90 ? 'error' : percent >= 70 ? 'warning' : 'primary' }
}

export const RING_RADIUS = 50
export const RING_CIRCUMFERENCE = 2 * Math.PI * RING_RADIUS

/** Token counts: as they are below 1,000, then one decimal with k or M. */
export function formatTokens(value: unknown): string {
  const n = Number(value) || 0
  if (Math.abs(n) >= 1_000_000) return `${(n / 1_000_000).toFixed(1)}M`
  if (Math.abs(n) >= 1_000) return `${(n / 1_000).toFixed(1)}k`
  return String(n)
}

export const percentDone = (done: unknown, total: unknown) => {
  const t = Number(total) || 0
  return t > 0 ? Math.round(((Number(done) || 0) / t) * 100) : 0
}

const STANDARD_COLUMNS = new Set(['to do', 'in progress', 'review', 'done', 'stuck'])
export const isStandardColumn = (name: unknown) =>
  STANDARD_COLUMNS.has(
    String(name ?? '')
      .trim()
      .toLowerCase(),
  )

/** Flagged only when a positive limit is exceeded. */
export const wipLimitReached = (count: number, limit: unknown) => {
  const l = Number(limit)
  return Number.isFinite(l) && l > 0 && count > l
}

export const canDeleteColumn = (column: { name?: unknown }, columnCount: number) => columnCount > 1 && !isStandardColumn(column.name)

export function cut(text: unknown, length: number, ellipsis = '…'): string {
  const s = typeof text === 'string' ? text : ''
  return s.length > length ? s.slice(0, length) + ellipsis : s
}

const camel = (s: unknown) =>
  String(s ?? '')
    .split('_')
    .filter(Boolean)
    .map((w) => w.charAt(0).toUpperCase() + w.slice(1))
    .join('')

/** "in_progress" -> "ext_agent_teams.meetingInProgress". */
export const meetingStatusKey = (status: unknown) => `ext_agent_teams.meeting${camel(status)}`
