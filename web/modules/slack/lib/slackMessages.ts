// Slack messages as the views show them: which are shown, oldest first, and
// which join the one before them under one header.
export interface SlackFile {
  id: string
  name?: string
  filetype?: string
  mimetype?: string
  size?: number
  thumb_url?: string | null
  download_url?: string | null
}

export interface SlackMessage {
  ts: string
  user_id?: string
  user_name?: string
  user_avatar?: string
  text?: string
  subtype?: string | null
  files?: SlackFile[]
  blocks?: unknown[]
}

export interface ShownMessage {
  message: SlackMessage
  /** False when it joins the previous message of the same member. */
  header: boolean
  /** A day separator's day (local midnight, ms) when the day changes here. */
  day: number | null
}

/** Messages of the same member this close (seconds) share one header. */
export const GROUP_SECONDS = 300

export const isShownMessage = (message: SlackMessage): boolean => !message.subtype || message.subtype === 'me_message'

export const tsSeconds = (ts: string): number => Number.parseFloat(ts) || 0

const dayOf = (seconds: number): number => {
  const date = new Date(seconds * 1000)
  date.setHours(0, 0, 0, 0)
  return date.getTime()
}

/** The shown messages oldest first, each with its header and day separator. */
export function groupMessages(messages: readonly SlackMessage[]): ShownMessage[] {
  const sorted = messages.filter(isShownMessage).sort((a, b) => tsSeconds(a.ts) - tsSeconds(b.ts))
  let previous: SlackMessage | null = null
  let previousDay: number | null = null
  return sorted.map((message) => {
    const day = dayOf(tsSeconds(message.ts))
    const sameDay = day === previousDay
    const joins =
      previous !== null &&
      sameDay &&
      (previous.user_id ?? '') === (message.user_id ?? '') &&
      tsSeconds(message.ts) - tsSeconds(previous.ts) <= GROUP_SECONDS
    previous = message
    previousDay = day
    return { message, header: !joins, day: sameDay ? null : day }
  })
}

/** Member id to the name seen in the messages, for mentions. */
export function memberNames(messages: readonly SlackMessage[]): Map<string, string> {
  const names = new Map<string, string>()
  for (const m of messages) if (m.user_id && m.user_name && !names.has(m.user_id)) names.set(m.user_id, m.user_name)
  return names
}

/** Merges a page of messages into the list: one entry per `ts`, the newer copy kept. */
export function mergeMessages(list: readonly SlackMessage[], more: readonly SlackMessage[]): SlackMessage[] {
  const byTs = new Map<string, SlackMessage>()
  for (const m of [...list, ...more]) if (!byTs.has(m.ts)) byTs.set(m.ts, m)
  return [...byTs.values()]
}

export type DayLabel = { key: 'today' | 'yesterday' } | { date: Date }

/** "Today", "Yesterday", or the day itself for the caller to write out. */
export function dayLabel(day: number, now = new Date()): DayLabel {
  const today = new Date(now)
  today.setHours(0, 0, 0, 0)
  const yesterday = new Date(today)
  yesterday.setDate(today.getDate() - 1)
  if (day === today.getTime()) return { key: 'today' }
  if (day === yesterday.getTime()) return { key: 'yesterday' }
  return { date: new Date(day) }
}

export const isToday = (seconds: number, now = new Date()): boolean => dayOf(seconds) === dayOf(now.getTime() / 1000)
