// Rules of the inbox list: paging, day groups in the workspace's time zone,
// previews, folder icons and the newest-first order.
import { dateTimeFormat, resolveLocale, resolveTimezone, toDate } from '@frame/dates/formatDate'

export interface MailAddress {
  name?: string
  address?: string
}

export interface MessageSummary {
  id: string
  from?: MailAddress
  subject?: string
  bodyPreview?: string
  receivedDateTime?: string
  date?: string
  isRead?: boolean
  hasAttachments?: boolean
  folderId?: string
  [field: string]: unknown
}

export interface Pagination {
  nextPageToken?: string | null
  per_page?: number
  total?: number
}

export const PER_PAGE = 50

const receivedAt = (m: MessageSummary) => toDate(m.receivedDateTime ?? m.date)?.getTime() ?? Number.NEGATIVE_INFINITY

export function newestFirst<T extends MessageSummary>(messages: T[]): T[] {
  return [...messages].sort((a, b) => receivedAt(b) - receivedAt(a))
}

/** A next page exists with a cursor, below the total, or after a full page. */
export function hasNextPage(pagination: Pagination | null | undefined, page: number, count: number, perPage = PER_PAGE): boolean {
  if (pagination?.nextPageToken) return true
  const size = Number(pagination?.per_page) || perPage
  if (typeof pagination?.total === 'number' && page * size < pagination.total) return true
  return count >= size
}

/** "51–100 of 120", or "51–100" when the provider gives no total; empty without messages. */
export function pagingLabel(page: number, count: number, pagination: Pagination | null | undefined, perPage = PER_PAGE): string {
  if (count === 0) return ''
  const size = Number(pagination?.per_page) || perPage
  const first = (page - 1) * size + 1
  const last = first + count - 1
  return typeof pagination?.total === 'number' ? `${first}–${last} of ${pagination.total}` : `${first}–${last}`
}

export const preview = (text: unknown): string => {
  const value = typeof text === 'string' ? text : ''
  return value.length > 80 ? `${value.slice(0, 80)}...` : value
}

/** The calendar day of an instant in a zone, as "YYYY-MM-DD". */
function zonedDay(date: Date, timeZone: string): string {
  return dateTimeFormat('en-CA', { timeZone, year: 'numeric', month: '2-digit', day: '2-digit' }).format(date)
}

function dayBefore(day: string): string {
  const d = new Date(`${day}T12:00:00Z`)
  d.setUTCDate(d.getUTCDate() - 1)
  return d.toISOString().slice(0, 10)
}

export interface DayOptions {
  timezone?: string | null
  locale?: string | null
  now?: number
}

function dayMonth(date: Date, timeZone: string, locale: string, withYear: boolean): string {
  return dateTimeFormat(locale, { timeZone, day: 'numeric', month: 'short', ...(withYear ? { year: '2-digit' } : {}) }).format(date)
}

export interface DayGroup<T> {
  /** "today", "yesterday", "none", or the date as shown. */
  key: string
  label: string | null
  messages: T[]
}

/** Groups in list order; `label` is null for today, yesterday and undated, which the view names. */
export function dayGroups<T extends MessageSummary>(messages: T[], options: DayOptions = {}): DayGroup<T>[] {
  const timeZone = resolveTimezone(options.timezone)
  const locale = resolveLocale(options.locale)
  const now = new Date(options.now ?? Date.now())
  const today = zonedDay(now, timeZone)
  const yesterday = dayBefore(today)
  const groups: DayGroup<T>[] = []
  for (const message of messages) {
    const date = toDate(message.receivedDateTime ?? message.date)
    let key: string
    let label: string | null = null
    if (!date) key = 'none'
    else {
      const day = zonedDay(date, timeZone)
      if (day === today) key = 'today'
      else if (day === yesterday) key = 'yesterday'
      else {
        label = dayMonth(date, timeZone, locale, day.slice(0, 4) !== today.slice(0, 4))
        key = day
      }
    }
    const last = groups.at(-1)
    if (last?.key === key) last.messages.push(message)
    else groups.push({ key, label, messages: [message] })
  }
  return groups
}

/** The time for today, else day and short month, with a two-digit year outside this year. */
export function shortDate(value: unknown, options: DayOptions = {}): string {
  const date = toDate(value as string)
  if (!date) return ''
  const timeZone = resolveTimezone(options.timezone)
  const locale = resolveLocale(options.locale)
  const today = zonedDay(new Date(options.now ?? Date.now()), timeZone)
  const day = zonedDay(date, timeZone)
  if (day === today) return dateTimeFormat(locale, { timeZone, hour: '2-digit', minute: '2-digit' }).format(date)
  return dayMonth(date, timeZone, locale, day.slice(0, 4) !== today.slice(0, 4))
}

const FOLDER_ICONS: [string[], string][] = [
  [['inbox'], 'mdi-inbox'],
  [['sentitems', 'sent', 'sent items', 'sent mail'], 'mdi-send'],
  [['drafts', 'draft'], 'mdi-file-document-edit-outline'],
  [['deleteditems', 'deleted items', 'trash', 'bin'], 'mdi-delete-outline'],
  [['junkemail', 'junk', 'junk email', 'spam'], 'mdi-alert-octagon-outline'],
  [['archive'], 'mdi-archive-outline'],
  [['starred', 'flagged'], 'mdi-star-outline'],
  [['important'], 'mdi-label-variant-outline'],
  [['outbox'], 'mdi-tray-arrow-up'],
]

export function folderIcon(folder: { type?: string; name?: string }): string {
  for (const value of [folder.type, folder.name]) {
    const key = String(value ?? '').toLowerCase()
    const hit = FOLDER_ICONS.find(([names]) => names.includes(key))
    if (hit) return hit[1]
  }
  return 'mdi-folder-outline'
}

export function folderName(name: unknown): string {
  const text = String(name ?? '')
  return text.charAt(0).toUpperCase() + text.slice(1).toLowerCase()
}

/** Appends the later page, keeping the first copy of every id. */
export function appendUnique<T extends { id: unknown }>(list: T[], more: T[]): T[] {
  const seen = new Set(list.map((m) => String(m.id)))
  return [...list, ...more.filter((m) => !seen.has(String(m.id)) && seen.add(String(m.id)))]
}
