// Project board rules that need no page: progress, colours, initials, open
// cards, template names, column ids and label choices. Texts come from `t`.

export type Translate = (key: string, values?: Record<string, unknown>) => string

export interface ProjectColumn {
  id: string
  name: string
  color?: string | null
  wip_limit?: number
}

export interface ProjectCard {
  id: string | number
  card_number?: number
  title?: string
  description?: string | null
  column?: string
  status?: string | null
  priority?: number | null
  due_date?: string | null
  labels?: (string | number)[]
  checklist?: { text: string; done: boolean }[]
  members?: { id: string | number; name?: string; email?: string }[]
  assignee?: { name?: string } | null
  assigned_to_agent?: boolean
  comment_count?: number
  attachment_count?: number
  cover_image_url?: string | null
  cover_color?: string | null
  archived_at?: string | null
  result_summary?: string | null
  error_message?: string | null
  [field: string]: unknown
}

export interface Project {
  id: string | number
  name?: string
  display_name?: string
  description?: string
  status?: string
  is_template?: boolean
  created_by?: string | number
  created_by_name?: string
  updated_at?: string
  cards?: ProjectCard[]
  progress?: { percent?: number; total?: number; done?: number }
  cards_count?: number
  completed_cards_count?: number
  meta?: Record<string, unknown>
  [field: string]: unknown
}

export const PROJECT_STATUS = Object.freeze({
  DRAFT: 'draft',
  ACTIVE: 'active',
  PAUSED: 'paused',
  COMPLETED: 'completed',
  CANCELLED: 'cancelled',
  ARCHIVED: 'archived',
})

export const BUILTIN_PROJECT_COLUMNS: ProjectColumn[] = [
  { id: 'todo', name: 'To Do', color: null, wip_limit: 0 },
  { id: 'in_progress', name: 'In Progress', color: null, wip_limit: 0 },
  { id: 'done', name: 'Done', color: null, wip_limit: 0 },
]
export const isBuiltinProjectColumn = (id: string) => BUILTIN_PROJECT_COLUMNS.some((c) => c.id === id)

export function projectColumns(project: Project | null): ProjectColumn[] {
  const saved = project?.meta?.board_columns
  return Array.isArray(saved) && saved.length > 0 ? (saved as ProjectColumn[]) : BUILTIN_PROJECT_COLUMNS
}

/** A new column's id: its name in lower case, runs of white space as "_". */
export const columnIdFrom = (name: string) => name.trim().toLowerCase().replace(/\s+/g, '_')

export function progressOf(project: Project, t: Translate): { done: number; total: number; percent: number; text: string; color: string } {
  const total = Number(project.progress?.total ?? project.cards_count) || 0
  const done = Number(project.progress?.done ?? project.completed_cards_count) || 0
  const percent =
    project.progress?.percent !== undefined ? Number(project.progress.percent) || 0 : total > 0 ? Math.round((done / total) * 100) : 0
  const color = percent >= 100 ? 'success' : percent >= 60 ? 'primary' : percent >= 30 ? 'warning' : 'grey'
  return { done, total, percent, text: total === 0 ? t('ext_task_manager.progressNoCards') : `${done}/${total} (${percent}%)`, color }
}

const CLOSED = ['completed', 'skipped', 'cancelled']

/** Cards still open: not closed by status and not in "done". */
export const openCards = (cards: ProjectCard[]) => cards.filter((c) => !CLOSED.includes(String(c.status)) && c.column !== 'done')

/** A template's name less a trailing "(template)", for the new project. */
export const templateBaseName = (name: unknown) => String(name ?? '').replace(/\s*\(template\)\s*$/i, '')

const codeSum = (value: unknown) => [...String(value)].reduce((n, ch) => n + ch.charCodeAt(0), 0)

const AVATAR_COLORS = ['#1976D2', '#43A047', '#E53935', '#8E24AA', '#FB8C00', '#00897B', '#5E35B1', '#3949AB']
export const avatarColor = (id: unknown) => AVATAR_COLORS[codeSum(id) % 8]
export const AGENT_COLOR = '#22c55e'

export function initials(name: unknown): string {
  const words = String(name ?? '')
    .trim()
    .split(/\s+/)
    .filter(Boolean)
  if (words.length === 0) return '??'
  if (words.length === 1) return words[0].slice(0, 2).toUpperCase()
  return (words[0][0] + words[words.length - 1][0]).toUpperCase()
}

const LABEL_FALLBACK = ['#ef5350', '#42a5f5', '#66bb6a', '#ffa726', '#ab47bc', '#26c6da', '#ec407a', '#8d6e63']
export const cardLabelColor = (id: unknown, label?: { color?: string | null }) => label?.color || LABEL_FALLBACK[codeSum(id) % 8]

export const SWATCHES = [
  '#E53935',
  '#EC407A',
  '#AB47BC',
  '#7E57C2',
  '#5C6BC0',
  '#1976D2',
  '#039BE5',
  '#00ACC1',
  '#26A69A',
  '#43A047',
  '#7CB342',
  '#C0CA33',
  '#FDD835',
  '#FFB300',
  '#FB8C00',
  '#F4511E',
  '#6D4C41',
  '#757575',
  '#546E7A',
  '#000000',
]

/** A card description as plain text: tags become text through a parsed document, blanks collapsed. */
export function plainText(html: unknown): string {
  const source = String(html ?? '')
  if (!source) return ''
  const text = new DOMParser().parseFromString(source, 'text/html').body.textContent ?? ''
  return text.replace(/\s+/g, ' ').trim()
}

export const cutText = (text: unknown, max: number) => {
  const value = String(text ?? '')
  return value.length > max ? `${value.slice(0, max)}…` : value
}

/** "just now", "{n}m ago", "{n}h ago", "{n}d ago", else the local date. */
export function commentTime(value: unknown, t: Translate, now = Date.now()): string {
  const at = new Date(String(value ?? '')).getTime()
  if (Number.isNaN(at)) return ''
  const seconds = Math.max(0, (now - at) / 1000)
  if (seconds < 60) return t('ext_task_manager.time.justNow')
  if (seconds < 3600) return t('ext_task_manager.time.minutesAgo', { n: Math.floor(seconds / 60) })
  if (seconds < 86_400) return t('ext_task_manager.time.hoursAgo', { n: Math.floor(seconds / 3600) })
  if (seconds < 7 * 86_400) return t('ext_task_manager.time.daysAgo', { n: Math.floor(seconds / 86_400) })
  return new Date(at).toLocaleDateString()
}

export interface ProjectLabel {
  id: string | number
  name: string
  color?: string | null
}

/**
 * What "Find or create…" offers for a text: the labels whose name holds it
 * (the first 12 when blank), and whether a new label of that name may be made
 * (never for a blank text, nor when a label has that name in any case).
 */
export function labelChoices(labels: ProjectLabel[], text: string): { shown: ProjectLabel[]; canCreate: boolean } {
  const query = text.trim().toLowerCase()
  if (!query) return { shown: labels.slice(0, 12), canCreate: false }
  return {
    shown: labels.filter((l) => String(l.name).toLowerCase().includes(query)),
    canCreate: !labels.some((l) => String(l.name).toLowerCase() === query),
  }
}

/** What Enter does in the label field: toggle the one match, else create; nothing for a blank text. */
export function labelOnEnter(labels: ProjectLabel[], text: string): { toggle: ProjectLabel } | { create: string } | null {
  const name = text.trim()
  if (!name) return null
  const { shown, canCreate } = labelChoices(labels, name)
  if (shown.length === 1) return { toggle: shown[0] }
  if (canCreate) return { create: name }
  const exact = labels.find((l) => String(l.name).toLowerCase() === name.toLowerCase())
  return exact ? { toggle: exact } : null
}

/** A person of the team-members answer, whichever field names it uses. */
export function personOf(row: Record<string, unknown>): { id: string | number; name: string; email: string } {
  const id = (row.id ?? row.user_id) as string | number
  return { id, name: String(row.name ?? row.full_name ?? row.email ?? id), email: String(row.email ?? '') }
}

const someText = (value: unknown): string => (typeof value === 'string' && value.trim() !== '' ? value : '')
const manifestOf = (record: Record<string, unknown> | undefined): Record<string, unknown> | undefined =>
  record?.manifest !== null && typeof record?.manifest === 'object' ? (record.manifest as Record<string, unknown>) : undefined

/**
 * An installed extension as the settings' allowed list shows it: the record's
 * own fields first, then its library entry, then either's manifest.
 */
export function allowedExtensionChoice(
  record: Record<string, unknown>,
  library?: Record<string, unknown>,
): { id: string; name: string; icon: string; color: string } {
  const id = someText(record.extension_id) || String(record.id ?? '')
  const sources = [record, library, manifestOf(record), manifestOf(library)]
  const pick = (key: string) => sources.map((source) => someText(source?.[key])).find(Boolean) ?? ''
  return {
    id,
    name: pick('name') || pick('label') || id.replace(/^ext_/, ''),
    icon: pick('icon') || 'mdi-puzzle-outline',
    color: pick('color') || 'grey',
  }
}

/** Only http(s) or same-origin addresses are used for pictures. */
export function safeImage(address: unknown): string | null {
  if (typeof address !== 'string' || address === '') return null
  try {
    const url = new URL(address, location.origin)
    return url.protocol === 'https:' || url.protocol === 'http:' ? url.href : null
  } catch {
    return null
  }
}

/** Whether a live record belongs to this project. */
export const ofProject = (record: { project_id?: unknown } | null | undefined, id: unknown) =>
  record !== null && record !== undefined && String(record.project_id) === String(id)
