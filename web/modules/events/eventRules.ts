// What the events list and board derive from the loaded rows: dates against
// today, figures, colours, icons and initials.

export interface Pipeline {
  id: number | string
  name: string
  is_default?: boolean
  event_count?: number
}

export interface Stage {
  id: number | string
  pipeline_id?: number | string
  name: string
  display_order: number
  color?: string | null
  data?: { color?: string | null } | null
  is_terminal?: boolean
  completion_pct?: number
  event_count?: number
}

export interface EventEntry {
  id: number | string
  name?: string
  display_name?: string
  event_type?: string | null
  start_date?: string | null
  end_date?: string | null
  budget?: number | string | null
  remaining?: number | string | null
  currency?: string | null
  stage_id?: number | string | null
  image_url?: string | null
  owner_name?: string | null
  updated_at?: string | null
}

export interface Column {
  events: EventEntry[]
  page: number
  lastPage: number
  total: number
}

export type ListFilter = 'all' | 'upcoming' | 'past'

export const STAGE_COLORS = [
  '#F44336',
  '#E91E63',
  '#9C27B0',
  '#673AB7',
  '#3F51B5',
  '#2196F3',
  '#03A9F4',
  '#00BCD4',
  '#009688',
  '#4CAF50',
  '#8BC34A',
  '#CDDC39',
  '#FFC107',
  '#FF9800',
  '#FF5722',
  '#795548',
  '#607D8B',
  '#9E9E9E',
] as const

export const sameId = (a: unknown, b: unknown) => a != null && b != null && String(a) === String(b)

/** The board column's colour: the stage's own data colour, else its colour, else teal. */
export const boardColor = (stage: Stage) => stage.data?.color || stage.color || '#009688'
/** The colour in menus and chips. */
export const menuColor = (stage: Stage) => stage.color || '#9E9E9E'

/** Local "YYYY-MM-DD" of a moment. */
export function dayKey(at: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0')
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`
}

const dayOf = (date: string | null | undefined): string | null => (date && /^\d{4}-\d{2}-\d{2}/.test(date) ? date.slice(0, 10) : null)

const daysBetween = (from: string, to: string) => Math.round((Date.parse(`${to}T00:00:00Z`) - Date.parse(`${from}T00:00:00Z`)) / 86_400_000)

export interface Countdown {
  /** Days from today; negative when past. */
  days: number
  tone: 'past' | 'urgent' | 'soon' | 'later'
}

/** Days until the start and how close that is; null without a start date. */
export function countdown(start: string | null | undefined, today: string): Countdown | null {
  const day = dayOf(start)
  if (!day) return null
  const days = daysBetween(today, day)
  const tone = days < 0 ? 'past' : days <= 3 ? 'urgent' : days <= 14 ? 'soon' : 'later'
  return { days, tone }
}

/** The activity dot: green within 7 days of the last change, amber within 14, else red. */
export function activityTone(updatedAt: string | null | undefined, now: Date): 'green' | 'amber' | 'red' {
  const at = Date.parse(updatedAt ?? '')
  if (Number.isNaN(at)) return 'red'
  const days = (now.getTime() - at) / 86_400_000
  return days <= 7 ? 'green' : days <= 14 ? 'amber' : 'red'
}

/** The list filter; an event without a start date is still to come. */
export function filterEvents(events: EventEntry[], filter: ListFilter, today: string): EventEntry[] {
  if (filter === 'all') return events
  return events.filter((e) => {
    const day = dayOf(e.start_date)
    const upcoming = !day || day >= today
    return filter === 'upcoming' ? upcoming : !upcoming
  })
}

const amount = (value: unknown) => {
  const n = Number(value)
  return Number.isFinite(n) ? n : 0
}

export interface BoardFigures {
  total: number
  upcoming: number
  /** "YYYY-MM-DD" of the earliest start from today on, or null. */
  next: string | null
  budget: number
}

/** The board's summary over what is loaded; only dated events can be upcoming here. */
export function boardFigures(columns: Column[], today: string): BoardFigures {
  const loaded = columns.flatMap((c) => c.events)
  const coming = loaded.map((e) => dayOf(e.start_date)).filter((d): d is string => d !== null && d >= today)
  return {
    total: columns.reduce((sum, c) => sum + c.total, 0),
    upcoming: coming.length,
    next: coming.length ? coming.reduce((a, b) => (b < a ? b : a)) : null,
    budget: Math.round(loaded.reduce((sum, e) => sum + amount(e.budget), 0)),
  }
}

/** First letters of the first and last word, else the first two letters; "?" without a name. */
export function initials(name: string | null | undefined): string {
  const words = (name ?? '').trim().split(/\s+/).filter(Boolean)
  if (!words.length) return '?'
  const letters = words.length > 1 ? words[0][0] + words[words.length - 1][0] : words[0].slice(0, 2)
  return letters.toUpperCase()
}

const TYPE_ICONS: Record<string, string> = {
  conference: 'mdi-account-group',
  exhibition: 'mdi-storefront-outline',
  summit: 'mdi-summit',
  seminar: 'mdi-school-outline',
  webinar: 'mdi-monitor-account',
  tradeshow: 'mdi-store',
  wedding: 'mdi-ring',
  retreat: 'mdi-pine-tree',
  meetup: 'mdi-account-multiple-outline',
  gala: 'mdi-glass-cocktail',
  concert: 'mdi-music',
  festival: 'mdi-party-popper',
  hackathon: 'mdi-code-braces',
  fundraiser: 'mdi-hand-heart-outline',
  product_launch: 'mdi-rocket-launch-outline',
  training_event: 'mdi-human-male-board',
  custom: 'mdi-star-outline',
}

export const eventTypeIcon = (type: string | null | undefined) => TYPE_ICONS[type ?? ''] ?? 'mdi-calendar'

/** The events of a page not yet in the column, in the page's order. */
export function unseen(column: EventEntry[], page: EventEntry[]): EventEntry[] {
  const shown = new Set(column.map((e) => String(e.id)))
  return page.filter((e) => !shown.has(String(e.id)) && shown.add(String(e.id)))
}

/** Stages renumbered 1.. in the given order, as a reorder sends them. */
export const renumbered = (stages: Stage[]) => stages.map((s, i) => ({ id: s.id, display_order: i + 1 }))
