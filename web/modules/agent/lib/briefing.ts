// The briefing's side of a planner chat: the draft and verdict as the
// agent fills them, and what its reply stream changes.

export type BriefingType = 'task' | 'team'
export type Criterion = string | { id?: string | number; text: string }

export interface BriefingDraft {
  name: string
  objective: string
  acceptance_criteria: Criterion[]
  budget_usd: number | null
  allowed_extensions: string[]
  max_rework_rounds: number
  notes: string
  members?: Array<{ role_title?: string; specialty?: string; kits?: string[] }>
  methodology?: string | null
  initial_deliverable?: string
  [field: string]: unknown
}

export interface Feasibility {
  achievable: 'yes' | 'partial' | 'no' | string
  explanation?: string
  missing_capabilities?: Array<{ capability?: string; name?: string }>
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)

export function freshDraft(type: BriefingType): BriefingDraft {
  const draft: BriefingDraft = {
    name: '',
    objective: '',
    acceptance_criteria: [],
    budget_usd: null,
    allowed_extensions: [],
    max_rework_rounds: 3,
    notes: '',
  }
  return type === 'team' ? { ...draft, members: [], methodology: null, initial_deliverable: '' } : draft
}

/** The draft with the fields an answer or event brought; anything not an object changes nothing. */
export function mergeDraft(draft: BriefingDraft, incoming: unknown): BriefingDraft {
  return isObject(incoming) ? { ...draft, ...incoming } : draft
}

export const verdictOf = (value: unknown): Feasibility | null =>
  isObject(value) && typeof value.achievable === 'string' ? (value as unknown as Feasibility) : null

export const criterionText = (c: Criterion) => (typeof c === 'string' ? c : String(c?.text ?? ''))

/** An objective, a criterion and a verdict that says it can be done, at least in part. */
export function readyToCommit(draft: BriefingDraft, verdict: Feasibility | null): boolean {
  return (
    draft.objective.trim() !== '' &&
    draft.acceptance_criteria.some((c) => criterionText(c).trim() !== '') &&
    (verdict?.achievable === 'yes' || verdict?.achievable === 'partial')
  )
}

export const VERDICT_LOOK: Record<string, { color: string; key: string }> = {
  yes: { color: 'success', key: 'briefing.verdictYes' },
  partial: { color: 'warning', key: 'briefing.verdictPartial' },
  no: { color: 'error', key: 'briefing.verdictNo' },
}

/** An extension's module id as shown: without "ext_" and with blanks for underscores. */
export const extensionLabel = (id: string) => id.replace(/^ext_/, '').replace(/_/g, ' ')

export interface StreamChanges {
  draft?: unknown
  verdict?: Feasibility | null
  reloadState?: boolean
  committed?: { task_id: unknown; project_id: unknown; name?: unknown }
  content?: string
  finished?: boolean
}

/** What one event of the planner chat's stream changes. */
export function briefingEvent(event: Record<string, unknown>): StreamChanges {
  switch (event.type) {
    case 'briefing_draft':
      return isObject(event.draft) ? { draft: event.draft } : {}
    case 'briefing_feasibility':
      return event.verdict !== undefined ? { verdict: verdictOf(event.verdict) } : {}
    case 'tool_result': {
      if (event.tool !== 'proposeBrief' && event.tool !== 'assessFeasibility') return {}
      const result = isObject(event.result) ? event.result : {}
      const changes: StreamChanges = {}
      if (isObject(result.draft)) changes.draft = result.draft
      if (result.verdict !== undefined) changes.verdict = verdictOf(result.verdict)
      if (!('draft' in changes) && !('verdict' in changes)) changes.reloadState = true
      return changes
    }
    case 'briefing_committed':
      return { committed: { task_id: event.task_id ?? null, project_id: event.project_id ?? null, name: event.name } }
    case 'content':
      return typeof event.content === 'string' ? { content: event.content } : {}
    case 'finish':
      return { finished: true }
    default:
      return {}
  }
}
