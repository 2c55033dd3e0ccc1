// Records and pure rules of the team boards: columns in order, the cards of a
// column, label colours, due dates and the card timeline's texts.

export interface BoardColumn {
  id: string
  name: string
  order: number
  color?: string
  wip_limit?: number | null
}

export interface ChecklistItem {
  id: string
  text: string
  done: boolean
}

export interface BoardCardRecord {
  id: number | string
  board_id: number | string
  column_id: string
  display_order: number
  title: string
  description?: string | null
  priority?: number
  due_date?: string | null
  labels?: string[]
  checklist?: ChecklistItem[]
  assigned_member_id?: string | number | null
  assigned_to_human?: boolean
  human_owner?: { name: string; avatar_url?: string | null } | null
  comment_count?: number
  link_count?: number
  attachment_count?: number
  data?: { permission_request?: { tool_label?: string } | null } | null
  activity?: CardActivity[]
}

export interface CardActivity {
  action?: string
  member_name?: string | null
  to_column?: string | null
  to_member_name?: string | null
  item_text?: string | null
  entity_type?: string | null
  text?: string | null
  timestamp?: string
}

export interface Board {
  id: number | string
  name: string
  project_id?: number | string | null
  is_active: boolean
  columns: BoardColumn[]
  cards: BoardCardRecord[]
  data?: { columns?: BoardColumn[] } | null
}

export const COLUMN_COLOURS: Record<string, string> = {
  grey: '158, 158, 158',
  blue: '33, 150, 243',
  green: '76, 175, 80',
  orange: '255, 152, 0',
  red: '244, 67, 54',
  purple: '103, 58, 183',
  teal: '0, 150, 136',
}

const LABEL_COLOURS: Record<string, string> = {
  bug: '#F44336',
  feature: '#2196F3',
  improvement: '#4CAF50',
  urgent: '#FF5722',
  research: '#9C27B0',
  design: '#E91E63',
  documentation: '#607D8B',
}
export const labelColour = (label: string) => LABEL_COLOURS[label.toLowerCase()] ?? '#9E9E9E'

export const PRIORITIES = [
  { value: 1, key: 'priorityCritical' },
  { value: 2, key: 'priorityHigh' },
  { value: 5, key: 'priorityMedium' },
  { value: 8, key: 'priorityLow' },
  { value: 10, key: 'priorityBacklog' },
]

/** A board as the page keeps it: its columns in order, from `columns` or `data.columns`. */
export function normaliseBoard(raw: Board): Board {
  const columns = (Array.isArray(raw.columns) ? raw.columns : (raw.data?.columns ?? []))
    .slice()
    .sort((a, b) => Number(a.order) - Number(b.order))
  return { ...raw, columns, cards: Array.isArray(raw.cards) ? raw.cards : [] }
}

/** The cards of one column in their order; "mine" keeps only the user's own. */
export function columnCards(board: Board, columnId: string, mine: string | null = null): BoardCardRecord[] {
  return board.cards
    .filter((c) => c.column_id === columnId && (mine === null || (c.assigned_to_human === true && String(c.assigned_member_id) === mine)))
    .sort((a, b) => Number(a.display_order) - Number(b.display_order))
}

export function checklistProgress(cards: BoardCardRecord[]): { done: number; total: number; percent: number } {
  const items = cards.flatMap((c) => c.checklist ?? [])
  const done = items.filter((i) => i.done).length
  return { done, total: items.length, percent: items.length ? Math.round((done / items.length) * 100) : 0 }
}

type T = (key: string, values?: Record<string, unknown>) => string
type D = (value: Date, options: Intl.DateTimeFormatOptions) => string

/**
 * "Today", "Tomorrow", "Yesterday", else month and day; overdue before today.
 * Counted in calendar days, a date without a time being that local day.
 */
export function dueLabel(due: unknown, now: Date, t: T, d: D): { text: string; overdue: boolean } | null {
  if (!due) return null
  const dateOnly = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(due))
  const at = dateOnly ? new Date(Number(dateOnly[1]), Number(dateOnly[2]) - 1, Number(dateOnly[3])) : new Date(String(due))
  if (Number.isNaN(at.getTime())) return null
  const day = (x: Date) => Date.UTC(x.getFullYear(), x.getMonth(), x.getDate())
  const days = Math.round((day(at) - day(now)) / 86_400_000)
  const text =
    days === 0
      ? t('ext_agent_teams.today')
      : days === 1
        ? t('ext_agent_teams.tomorrow')
        : days === -1
          ? t('ext_agent_teams.yesterday')
          : d(at, { month: 'short', day: 'numeric' })
  return { text, overdue: days < 0 }
}

/** The timeline text of one card activity. */
export function activityText(a: CardActivity, t: T): string {
  const name = a.member_name || t('ext_agent_teams.agent')
  switch (a.action) {
    case 'card_created':
      return t('ext_agent_teams.activity.created', { name })
    case 'card_moved':
      return t('ext_agent_teams.activity.moved', { name, column: a.to_column || t('ext_agent_teams.activity.column') })
    case 'card_reassigned':
      return t('ext_agent_teams.activity.reassigned', { name, member: a.to_member_name || t('ext_agent_teams.activity.anotherMember') })
    case 'checklist_item_added':
      return t('ext_agent_teams.activity.itemAdded', { name })
    case 'checklist_item_completed':
      return t('ext_agent_teams.activity.itemCompleted', { name, item: a.item_text || t('ext_agent_teams.activity.checklistItem') })
    case 'checklist_item_removed':
      return t('ext_agent_teams.activity.itemRemoved', { name })
    case 'auto_moved_to_review':
      return t('ext_agent_teams.activity.autoReview')
    case 'auto_reassigned_to_lead':
      return t('ext_agent_teams.activity.autoLead')
    case 'checklist_item_requested':
      return t('ext_agent_teams.activity.itemRequested', { name })
    case 'comment_added':
      return t('ext_agent_teams.activity.commented', { name })
    case 'entity_linked':
      return t('ext_agent_teams.activity.linked', { name, type: a.entity_type || t('ext_agent_teams.activity.entity') })
    case 'entity_auto_linked':
      return t('ext_agent_teams.activity.autoLinked', { type: a.entity_type || t('ext_agent_teams.activity.entity') })
    default:
      return a.text || `${name}: ${a.action || 'activity'}`
  }
}

/** File sizes in B, KB or MB with one decimal. */
export function fileSize(bytes: unknown): string {
  const n = Number(bytes) || 0
  if (n < 1024) return `${n} B`
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KB`
  return `${(n / 1024 / 1024).toFixed(1)} MB`
}

/** Which tab a linked record opens; null for kinds that open none. */
export function linkTab(entityType: unknown, withOutputKinds = false): string | null {
  const type = String(entityType ?? '')
  if (type === 'calendar_event') return 'calendar'
  if (['contact', 'document', 'blog_post', 'task', 'deal', 'file'].includes(type)) return type
  if (withOutputKinds && ['invoice', 'quote', 'email', 'note'].includes(type)) return 'document'
  return null
}
