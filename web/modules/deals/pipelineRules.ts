// The pipeline board's rules, shared by deals and hiring: card initials and
// activity, stage tints, column and board totals, paging without duplicates,
// finder progress and the whole-list stage saves.

export type Id = string | number

export interface Stage {
  id: Id
  pipeline_id: Id
  name: string
  color?: string | null
  text_color?: string | null
  win_probability?: number | null
  display_order: number
  is_terminal?: boolean
  data?: Record<string, unknown> | null
}

export interface Pipeline {
  id: Id
  name: string
  is_default?: boolean
  currency?: string | null
  data?: Record<string, unknown> | null
}

/** A card on the board and a row of the list: a deal or a candidate. */
export interface PipelineCard {
  id: Id
  name?: string | null
  display_name?: string | null
  company?: string | null
  role_title?: string | null
  value?: number | string | null
  pipeline_id?: Id | null
  stage_id?: Id | null
  is_active?: boolean
  updated_at?: string | null
  created_at?: string | null
  [field: string]: unknown
}

export interface Column {
  cards: PipelineCard[]
  /** 0 before the first page has loaded. */
  page: number
  lastPage: number
  total: number
  loading: boolean
}

export const sameId = (a: unknown, b: unknown) => a != null && b != null && String(a) === String(b)

export const emptyColumn = (): Column => ({ cards: [], page: 0, lastPage: 1, total: 0, loading: false })

/** The display name, else the name, else the company: two letters, "·" when there is none. */
export function cardInitials(card: Pick<PipelineCard, 'display_name' | 'name' | 'company'>): string {
  const source = [card.display_name, card.name, card.company].find((s) => typeof s === 'string' && s.trim()) ?? ''
  const words = source.trim().split(/\s+/).filter(Boolean)
  if (!words.length) return '·'
  const letters = words.length > 1 ? words[0][0] + words[words.length - 1][0] : words[0].slice(0, 2)
  return letters.toUpperCase()
}

export type ActivityKind = 'recent' | 'days' | 'overdue' | 'none'
export interface Activity {
  kind: ActivityKind
  color: 'success' | 'warning' | 'error'
  days: number | null
}

const DAY_MS = 86_400_000

/** Green under 7 days since the last update, amber under 14 (with the days), else red. */
export function activityOf(updatedAt: string | null | undefined, now: number = Date.now()): Activity {
  const at = updatedAt ? Date.parse(updatedAt) : NaN
  if (!Number.isFinite(at)) return { kind: 'none', color: 'error', days: null }
  const days = Math.max(0, Math.floor((now - at) / DAY_MS))
  if (days < 7) return { kind: 'recent', color: 'success', days }
  if (days < 14) return { kind: 'days', color: 'warning', days }
  return { kind: 'overdue', color: 'error', days }
}

/** A badge background: the stage colour at 22 % over transparency. */
export const stageTint = (color: string | null | undefined) => `color-mix(in srgb, ${color || '#9E9E9E'} 22%, transparent)`

const amount = (value: unknown) => {
  const n = Number(value)
  return value == null || value === '' || !Number.isFinite(n) ? 0 : n
}

export interface ColumnFigures {
  count: number
  value: number
  weighted: number
}

/** The header of a column: the server's count, the loaded values and their weight. */
export function columnFigures(column: Column | undefined, probability: number): ColumnFigures {
  const value = (column?.cards ?? []).reduce((sum, c) => sum + amount(c.value), 0)
  return { count: column?.total ?? 0, value, weighted: (value * amount(probability)) / 100 }
}

export function boardFigures(figures: ColumnFigures[]): ColumnFigures {
  return figures.reduce((all, f) => ({ count: all.count + f.count, value: all.value + f.value, weighted: all.weighted + f.weighted }), {
    count: 0,
    value: 0,
    weighted: 0,
  })
}

/** The cards of a page not yet in the column, in the page's order. */
export function unseen(column: PipelineCard[], page: PipelineCard[]): PipelineCard[] {
  const shown = new Set(column.map((c) => String(c.id)))
  return page.filter((c) => !shown.has(String(c.id)) && shown.add(String(c.id)))
}

/** Found against the target, as a whole percentage up to 100; 0 without a target. */
export function finderProgress(found: unknown, target: unknown): number {
  const goal = amount(target)
  if (goal <= 0) return 0
  return Math.min(100, Math.round((amount(found) / goal) * 100))
}

/** The deals stage save: every stage with its position and the defaults filled in. */
export function dealStagesPayload(stages: Stage[]) {
  return {
    stages: stages.map((s, i) => ({
      id: s.id,
      name: s.name,
      color: s.color || '#9E9E9E',
      text_color: s.text_color || '#FFFFFF',
      win_probability: amount(s.win_probability),
      display_order: i,
      is_terminal: Boolean(s.is_terminal),
    })),
  }
}

/** The hiring stage save: the probability lives in the stage's data as `hire_probability`. */
export function candidateStagesPayload(stages: Stage[]) {
  return {
    stages: stages.map((s, i) => {
      const data = s.data ?? {}
      return {
        id: s.id,
        name: s.name,
        data: {
          ...data,
          name: s.name,
          color: s.color || (data.color as string) || '#9E9E9E',
          hire_probability: amount(data.hire_probability),
        },
        display_order: i,
        is_terminal: Boolean(s.is_terminal),
      }
    }),
  }
}
