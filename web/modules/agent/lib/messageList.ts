// What the chat shows of a chat's messages: no tool output, no greeting
// marker, no empty replies; a run of live-voice messages as one call; a date
// line before each day's first item.
import type { ChatMessage } from '../stores/replyStream'

export const GREETING = '__session_start__'
const VOICE_ACTIONS = '[voice actions]'

export interface VoiceEntry {
  role?: string
  content?: string
  actions?: string[]
}

export type ListItem =
  | { kind: 'date'; id: string; label: string }
  | { kind: 'message'; id: string; message: ChatMessage }
  | { kind: 'voice'; id: string; created_at: string; entries: VoiceEntry[]; turns: number; actions: number }

const meta = (m: ChatMessage) => (m.meta && typeof m.meta === 'object' ? (m.meta as Record<string, unknown>) : {})

export function isVoiceMessage(m: ChatMessage): boolean {
  return meta(m).source === 'voice' || String(m.content ?? '').startsWith(VOICE_ACTIONS) || String(m.id).startsWith('voice-')
}

function actionsOf(m: ChatMessage): string[] {
  const summary = meta(m).action_summary
  if (Array.isArray(summary) && summary.length > 0) return summary.map(String)
  const text = typeof summary === 'string' && summary.trim() ? summary : String(m.content).slice(VOICE_ACTIONS.length)
  return text
    .split('; ')
    .map((s) => s.trim())
    .filter(Boolean)
}

function shown(m: ChatMessage): boolean {
  if (m.role === 'tool' || m.content === GREETING) return false
  return !(m.role === 'assistant' && !String(m.content ?? '').trim())
}

export interface DayLabels {
  today: string
  yesterday: string
  locale?: string
}

const dayKey = (d: Date) => `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`

function dayLabel(date: Date, now: Date, labels: DayLabels): string {
  if (dayKey(date) === dayKey(now)) return labels.today
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1)
  if (dayKey(date) === dayKey(yesterday)) return labels.yesterday
  return date.toLocaleDateString(labels.locale, { weekday: 'long', year: 'numeric', month: 'long', day: 'numeric' })
}

export function buildMessageList(messages: ChatMessage[], labels: DayLabels, now = new Date()): ListItem[] {
  const items: Array<Exclude<ListItem, { kind: 'date' }>> = []
  let voice: Extract<ListItem, { kind: 'voice' }> | null = null
  for (const m of messages) {
    if (!shown(m)) continue
    if (isVoiceMessage(m)) {
      if (!voice) {
        voice = { kind: 'voice', id: `vt-${m.id}`, created_at: m.created_at, entries: [], turns: 0, actions: 0 }
        items.push(voice)
      }
      voice.created_at = m.created_at
      if (String(m.content).startsWith(VOICE_ACTIONS)) {
        const actions = actionsOf(m)
        voice.entries.push({ actions })
        voice.actions += actions.length
      } else {
        voice.entries.push({ role: m.role, content: m.content })
        voice.turns += 1
      }
      continue
    }
    voice = null
    items.push({ kind: 'message', id: String(m.id), message: m })
  }
  // date lines go in after grouping, so a call sits under the day it began
  const out: ListItem[] = []
  let lastDay: string | null = null
  for (const item of items) {
    const at = new Date(item.kind === 'voice' ? firstDate(item, messages) : item.message.created_at)
    const key: string | null = Number.isNaN(at.getTime()) ? lastDay : dayKey(at)
    if (key !== null && key !== lastDay) {
      out.push({ kind: 'date', id: `day-${key}`, label: dayLabel(at, now, labels) })
      lastDay = key
    }
    out.push(item)
  }
  return out
}

function firstDate(item: Extract<ListItem, { kind: 'voice' }>, messages: ChatMessage[]): string {
  const first = messages.find((m) => `vt-${m.id}` === item.id)
  return first?.created_at ?? item.created_at
}

const UUID = /[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/i
const ACTION_LINE = /^(.+?)\s*(?:\(([^()]*)\))?\s*(?:->|→)\s*(success|failed)\s*$/i

/** A voice action as the transcript shows it: "name (a · b)" with " — failed" for a failure; other lines as they are. */
export function formatActionLine(line: string): string {
  const m = ACTION_LINE.exec(line.trim())
  if (!m) return line
  const [, name, rawDetails, outcome] = m
  let details = (rawDetails ?? '')
    .split('; ')
    .map((d) => d.trim())
    .filter(Boolean)
  const plain = details.filter((d) => !UUID.test(d))
  if (plain.length > 0) details = plain
  const shownDetails = details.length ? ` (${details.join(' · ')})` : ''
  return `${name.trim()}${shownDetails}${outcome.toLowerCase() === 'failed' ? ' — failed' : ''}`
}

/**
 * Where a long list starts being drawn when it fills: the id of the item
 * `count` from its end, or null when all of it fits.
 */
export function newestStart(items: ListItem[], count: number): string | null {
  return items.length > count ? items[items.length - count].id : null
}

/** The items from the one with id `start` on; all of them without a start or when it is gone. */
export function itemsFrom(items: ListItem[], start: string | null): ListItem[] {
  if (start === null) return items
  const at = items.findIndex((i) => i.id === start)
  return at > 0 ? items.slice(at) : items
}

/** The start `count` items before `start`; null once that reaches the first item. */
export function earlierStart(items: ListItem[], start: string | null, count: number): string | null {
  if (start === null) return null
  const at = items.findIndex((i) => i.id === start)
  return at - count > 0 ? items[at - count].id : null
}

/** Whether `next` replaced `before` (another chat) rather than growing or reloading it: no message in common. */
export function isAnotherList(before: ListItem[], next: ListItem[]): boolean {
  const ids = new Set(before.filter((i) => i.kind === 'message').map((i) => i.id))
  return ids.size > 0 && !next.some((i) => i.kind === 'message' && ids.has(i.id))
}
