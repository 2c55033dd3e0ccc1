// The task view's rules that need no page: failure texts, budget suggestion,
// dates, sizes, board columns and colours. Texts come from `t`.

export type Translate = (key: string, values?: Record<string, unknown>) => string

export interface BoardColumn {
  id: string
  name: string
  order?: number
  color?: string
  wip_limit?: number | null
}

export interface TaskStep {
  id: string | number
  step_number?: number
  title?: string
  description?: string | null
  description_html?: string | null
  status?: string
  column?: string
  order?: number
  priority?: number
  due_date?: string | null
  labels?: string[]
  checklist?: ChecklistItem[]
  result_summary?: string | null
  error_message?: string | null
  depends_on?: (string | number)[]
  started_at?: string | null
  completed_at?: string | null
  iteration_count?: number
  cost_usd_cents?: number
  meta?: {
    links?: StepLink[]
    attachments?: { id: string | number; filename?: string; size?: number }[]
    activity?: { action?: string; detail?: string; at?: string }[]
    kits?: string[]
    [field: string]: unknown
  }
  [field: string]: unknown
}

export interface ChecklistItem {
  id: string
  text: string
  done: boolean
}

export interface StepLink {
  id: string
  entity_type: string
  entity_id: string | number
  display_name: string
}

export const BUILTIN_COLUMN_IDS = ['todo', 'in_progress', 'done']

export const BUILTIN_COLUMNS: BoardColumn[] = [
  { id: 'todo', name: 'To Do', order: 0, color: 'grey', wip_limit: null },
  { id: 'in_progress', name: 'In Progress', order: 1, color: 'orange', wip_limit: null },
  { id: 'done', name: 'Done', order: 2, color: 'green', wip_limit: null },
]

export const COLUMN_COLORS: Record<string, [number, number, number]> = {
  grey: [158, 158, 158],
  blue: [33, 150, 243],
  green: [76, 175, 80],
  orange: [255, 152, 0],
  red: [244, 67, 54],
  purple: [103, 58, 183],
  teal: [0, 150, 136],
}

/** rgb() of a column colour, an unknown one as grey; `alpha` gives rgba(). */
export function columnColor(color: unknown, alpha?: number): string {
  const [r, g, b] = COLUMN_COLORS[String(color)] ?? COLUMN_COLORS.grey
  return alpha === undefined ? `rgb(${r}, ${g}, ${b})` : `rgba(${r}, ${g}, ${b}, ${alpha})`
}

const LABEL_COLORS: Record<string, string> = {
  bug: '#F44336',
  feature: '#2196F3',
  improvement: '#4CAF50',
  urgent: '#FF5722',
  research: '#9C27B0',
  design: '#E91E63',
  documentation: '#607D8B',
}

export const labelColor = (label: unknown) => LABEL_COLORS[String(label).toLowerCase()] ?? '#9E9E9E'

/** The task's columns (saved ones, else the built-in three), left to right. */
export function boardColumns(meta: { board_columns?: unknown } | null | undefined): BoardColumn[] {
  const saved = Array.isArray(meta?.board_columns) ? (meta.board_columns as BoardColumn[]) : []
  const list = saved.length > 0 ? saved : BUILTIN_COLUMNS
  return [...list].sort((a, b) => (Number(a.order) || 0) - (Number(b.order) || 0))
}

/** The steps one column shows, by their order. */
export const stepsInColumn = (steps: TaskStep[], columnId: string) =>
  steps.filter((s) => s.column === columnId).sort((a, b) => (Number(a.order) || 0) - (Number(b.order) || 0))

export const isBuiltinColumn = (id: string) => BUILTIN_COLUMN_IDS.includes(id)

/** Delete is for user columns only, and never the last column. */
export const canDeleteColumn = (column: BoardColumn, columns: BoardColumn[]) => !isBuiltinColumn(column.id) && columns.length > 1

const ENDED = ['completed', 'failed', 'cancelled']

export const columnsEditable = (task: { status?: unknown; is_template?: unknown } | null) =>
  Boolean(task) && (task!.is_template === true || ['draft', 'paused'].includes(String(task!.status)))

export const cardsMovable = (task: { status?: unknown } | null) => Boolean(task) && !ENDED.includes(String(task!.status))

const money = (value: unknown) => (Number(value) || 0).toFixed(2)
const thousands = (value: unknown) => Math.round(Number(value) || 0).toLocaleString('en-US')

const STOP_REASONS = ['cost_limit', 'token_limit', 'iteration_limit', 'time_limit', 'consecutive_failures', 'user_cancelled']

/** The failed header's title by stop reason. */
export function stopTitle(reason: unknown, symbol: string, budget: unknown, t: Translate): string {
  if (!STOP_REASONS.includes(String(reason))) return t('tasks.stop.other')
  return t(`tasks.stop.${reason}`, { amount: `${symbol}${money(budget)}` })
}

export interface TaskUsage {
  estimated_cost_usd?: number
  total_tokens?: number
  iterations?: number
}

/** What was used before a limit stopped the task; empty for other reasons. */
export function usageLine(reason: unknown, usage: TaskUsage | null | undefined, symbol: string, t: Translate): string {
  if (!['cost_limit', 'token_limit', 'iteration_limit', 'time_limit'].includes(String(reason))) return ''
  const values = {
    cost: `${symbol}${money(usage?.estimated_cost_usd)}`,
    tokens: thousands(usage?.total_tokens),
    steps: Number(usage?.iterations) || 0,
  }
  return t(`tasks.usage.${reason}`, values)
}

export const stopTone = (reason: unknown) => (reason === 'cost_limit' || reason === 'time_limit' ? 'warning' : 'error')

const KNOWN_REASONS = ['iteration_limit', 'cost_limit', 'token_limit', 'time_limit', 'circuit_breaker']

/** A failed task's error message as the header shows it. */
export function cleanErrorMessage(message: unknown, t: Translate): string {
  const text = String(message ?? '')
  const lower = text.toLowerCase()
  const known = KNOWN_REASONS.find((reason) => lower.includes(reason))
  if (known) return t(`tasks.reasons.${known}`)
  const prefixed = /^(Stopped:|Error:)\s*/.exec(text)
  if (prefixed) return text.slice(prefixed[0].length).replace(/_/g, ' ')
  return text.length > 200 ? `${text.slice(0, 200)}...` : text
}

/** Increase & Retry's first amount: twice the budget, at least one more, in cents. */
export function suggestedBudget(amount: unknown): number {
  const current = Number(amount)
  if (!Number.isFinite(current)) return 2
  return Math.round(Math.max(current * 2, current + 1) * 100) / 100
}

const SHORT_MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec']

/** "5-Mar" within a year, else "Mar 2025". */
export function creationDate(value: unknown, now = new Date()): string {
  const date = new Date(String(value ?? ''))
  if (Number.isNaN(date.getTime())) return ''
  const month = SHORT_MONTHS[date.getMonth()]
  const days = (now.getTime() - date.getTime()) / 86_400_000
  return days <= 365 ? `${date.getDate()}-${month}` : `${month} ${date.getFullYear()}`
}

/** "Today", "Tomorrow", "Yesterday" or "Mar 5"; `past` when the day is gone. */
export function dueLabel(value: unknown, t: Translate, now = new Date()): { text: string; past: boolean } | null {
  if (!value) return null
  const text = String(value)
  const date = /^\d{4}-\d{2}-\d{2}$/.test(text) ? new Date(`${text}T00:00:00`) : new Date(text)
  if (Number.isNaN(date.getTime())) return null
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate())
  const day = new Date(date.getFullYear(), date.getMonth(), date.getDate())
  const diff = Math.ceil((day.getTime() - today.getTime()) / 86_400_000)
  const words: Record<number, string> = { 0: 'tasks.due.today', 1: 'tasks.due.tomorrow', [-1]: 'tasks.due.yesterday' }
  return { text: words[diff] ? t(words[diff]) : `${SHORT_MONTHS[day.getMonth()]} ${day.getDate()}`, past: diff < 0 }
}

/** Bytes in B, KB, MB or GB, base 1024, one decimal. */
export function fileSize(bytes: unknown): string {
  let value = Number(bytes) || 0
  if (value <= 0) return '0 B'
  const units = ['B', 'KB', 'MB', 'GB']
  let unit = 0
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024
    unit += 1
  }
  return unit === 0 ? `${value} B` : `${value.toFixed(1)} ${units[unit]}`
}

export function fileIcon(name: unknown): string {
  const ext =
    String(name ?? '')
      .split('.')
      .pop()
      ?.toLowerCase() ?? ''
  const icons: Record<string, string> = {
    pdf: 'mdi-file-pdf-box',
    doc: 'mdi-file-word-box',
    docx: 'mdi-file-word-box',
    xls: 'mdi-file-excel-box',
    xlsx: 'mdi-file-excel-box',
    csv: 'mdi-file-delimited-outline',
    json: 'mdi-code-json',
    md: 'mdi-language-markdown-outline',
    txt: 'mdi-file-document-outline',
    png: 'mdi-file-image-outline',
    jpg: 'mdi-file-image-outline',
    jpeg: 'mdi-file-image-outline',
  }
  return icons[ext] ?? 'mdi-file-outline'
}

/** "sendDraft" as "Send Draft". */
export function toolLabel(tool: string): string {
  const words = tool.replace(/[_-]+/g, ' ').replace(/([a-z0-9])([A-Z])/g, '$1 $2')
  return words.charAt(0).toUpperCase() + words.slice(1)
}

export const cut = (text: unknown, max: number) => {
  const value = String(text ?? '')
  return value.length > max ? `${value.slice(0, max)}...` : value
}

/** Step priorities; `key` names the text under tasks.priorities. */
export const PRIORITIES = [
  { value: 1, key: 'critical' },
  { value: 2, key: 'high' },
  { value: 5, key: 'medium' },
  { value: 8, key: 'low' },
  { value: 10, key: 'backlog' },
]

/** The share of the budget spent, capped at 100, and the ring's colour. */
export function budgetShare(spent: unknown, budget: unknown): { percent: number; color: string } {
  const limit = Number(budget) || 0
  const percent = limit > 0 ? Math.min(100, ((Number(spent) || 0) / limit) * 100) : 0
  return { percent, color: percent >= 90 ? '#F44336' : percent >= 70 ? '#FFC107' : 'primary' }
}

/** A step counts as done when completed or sitting in "done". */
export const stepDone = (step: TaskStep) => step.status === 'completed' || step.column === 'done'

/** Budget presets; `key` names the text under tasks.settings.presets. */
export const BUDGET_PRESETS = [
  { key: 'micro', amount: 1 },
  { key: 'small', amount: 3 },
  { key: 'moderate', amount: 5 },
  { key: 'medium', amount: 10 },
  { key: 'large', amount: 25 },
]

/** The budget field's start: the limits' cap, else the budget, else 5. */
export function budgetOf(meta: Record<string, unknown> | null | undefined): number {
  const limits = meta?.limits as { max_cost_usd?: unknown } | undefined
  const budget = meta?.budget as { amount_usd?: unknown } | undefined
  const cap = Number(limits?.max_cost_usd)
  if (limits?.max_cost_usd !== undefined && Number.isFinite(cap)) return cap
  const amount = Number(budget?.amount_usd)
  if (budget?.amount_usd !== undefined && Number.isFinite(amount)) return amount
  return 5
}

/** The task meta with a new budget, as settings and Increase & Retry save it. */
export function withBudget(meta: Record<string, unknown> | null | undefined, amount: number): Record<string, unknown> {
  const limits = (meta?.limits && typeof meta.limits === 'object' ? meta.limits : {}) as Record<string, unknown>
  return { ...(meta ?? {}), budget: { type: 'fixed', amount_usd: amount }, limits: { ...limits, max_cost_usd: amount } }
}

const GATED_TOOLS = ['sendDraft', 'forwardEmail', 'replyEmail', 'deleteContact', 'deleteCalendarEvent', 'deleteDocument']

export const gatedToolName = (tool: string, t: Translate) => (GATED_TOOLS.includes(tool) ? t(`tasks.tools.${tool}`) : toolLabel(tool))

/** Counts the dashboard widget shows over the task index: no status counts as draft. */
export function widgetCounts(items: { status?: unknown }[]): Record<'draft' | 'running' | 'paused' | 'completed' | 'failed', number> {
  const counts = { draft: 0, running: 0, paused: 0, completed: 0, failed: 0 }
  for (const item of items) {
    const status = item.status === undefined || item.status === null || item.status === '' ? 'draft' : String(item.status)
    if (status in counts) counts[status as keyof typeof counts] += 1
  }
  return counts
}

/** A tab type for a linked record's plural type key. */
export const LINK_TAB_TYPES: Record<string, string> = {
  contacts: 'contact',
  documents: 'document',
  blog_posts: 'blog_post',
  calendar_events: 'calendar_event',
  tasks: 'task',
  deals: 'deal',
  files: 'file',
}
