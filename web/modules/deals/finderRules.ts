// The deal finder's brief and figures: the form's defaults, what a brief
// posts, the spend line and a candidate's website host.
export type CriterionKind = 'string' | 'phone' | 'url' | 'address' | 'number' | 'boolean'

export interface Criterion {
  label: string
  kind: CriterionKind
  mandatory: boolean
  weight: number
}

export interface FinderBrief {
  name: string
  target_audience: string
  industry: string
  country: string
  region: string
  info_types: string[]
  notes: string
  pipeline_id: string | number | null
  stage_id: string | number | null
  target_count: number
  budget: number
  min_confidence: number
  criteria: Criterion[]
}

export interface Finder {
  id: number | string
  name: string
  status: string
  is_template?: boolean
  target_count?: number | null
  found_count?: number | null
  evaluated_count?: number | null
  spent_cents?: number | null
  budget_cents?: number | null
  [field: string]: unknown
}

export const newCriterion = (mandatory = false): Criterion => ({ label: '', kind: 'string', mandatory, weight: 5 })

export function defaultBrief(pipelineId: FinderBrief['pipeline_id'], stageId: FinderBrief['stage_id']): FinderBrief {
  return {
    name: '',
    target_audience: '',
    industry: '',
    country: '',
    region: '',
    info_types: [],
    notes: '',
    pipeline_id: pipelineId,
    stage_id: stageId,
    target_count: 10,
    budget: 5,
    min_confidence: 70,
    criteria: [newCriterion(true)],
  }
}

const str = (v: unknown) => (typeof v === 'string' ? v : v == null ? '' : String(v))

/** A template's fields as a brief to start from. */
export function briefFromTemplate(template: Finder): FinderBrief {
  const criteria = Array.isArray(template.criteria) ? (template.criteria as Partial<Criterion>[]) : []
  return {
    name: str(template.name),
    target_audience: str(template.target_audience),
    industry: str(template.industry),
    country: str(template.country),
    region: str(template.region),
    info_types: Array.isArray(template.info_types) ? template.info_types.map(str) : [],
    notes: str(template.notes),
    pipeline_id: (template.pipeline_id as FinderBrief['pipeline_id']) ?? null,
    stage_id: (template.stage_id as FinderBrief['stage_id']) ?? null,
    target_count: Number(template.target_count) || 10,
    budget: Math.round((Number(template.budget_cents) || 0) / 100),
    min_confidence: Number(template.min_confidence ?? 70),
    criteria: criteria.length
      ? criteria.map((c) => ({
          label: str(c.label),
          kind: (c.kind as CriterionKind) ?? 'string',
          mandatory: c.mandatory === true,
          weight: Number(c.weight) || 5,
        }))
      : [newCriterion(true)],
  }
}

export const canSaveBrief = (brief: FinderBrief) => brief.name.trim() !== '' && brief.criteria.some((c) => c.label.trim() !== '')

const trimmed = (v: string) => v.trim() || null

/** What submitting the brief posts, as a run or as a template. */
export function briefPayload(brief: FinderBrief, asTemplate: boolean) {
  return {
    name: trimmed(brief.name),
    target_audience: trimmed(brief.target_audience),
    industry: trimmed(brief.industry),
    country: trimmed(brief.country),
    region: trimmed(brief.region),
    info_types: brief.info_types.map((i) => i.trim()).filter(Boolean),
    notes: trimmed(brief.notes),
    pipeline_id: brief.pipeline_id,
    stage_id: brief.stage_id,
    target_count: Number(brief.target_count),
    budget_cents: Math.round(Number(brief.budget) * 100),
    min_confidence: Number(brief.min_confidence),
    criteria: brief.criteria.filter((c) => c.label.trim() !== '').map((c) => ({ ...c, label: c.label.trim() })),
    is_template: asTemplate,
    start: !asTemplate,
  }
}

const dollars = (cents: number) => `$ ${(cents / 100).toFixed(2)}`

/** "$ 1.23 / $ 5.00", or only the spend without a budget. */
export function spendText(spentCents: unknown, budgetCents: unknown): string {
  const spent = dollars(Number(spentCents) || 0)
  return budgetCents == null || budgetCents === '' ? spent : `${spent} / ${dollars(Number(budgetCents) || 0)}`
}

/** The website's host without a leading "www."; "" when there is none. */
export function websiteHost(url: unknown): string {
  if (typeof url !== 'string' || !url.trim()) return ''
  try {
    return new URL(/^[a-z][a-z0-9+.-]*:\/\//i.test(url) ? url : `https://${url}`).hostname.replace(/^www\./i, '')
  } catch {
    return url
  }
}

export const isRunning = (f: Finder) => f.status === 'running'

/** The actions a finder offers in its status. */
export function finderActions(f: Finder): ('start' | 'pause' | 'resume' | 'cancel')[] {
  if (f.status === 'draft') return ['start', 'cancel']
  if (f.status === 'running') return ['pause', 'cancel']
  if (f.status === 'paused') return ['resume', 'cancel']
  return []
}

export const CANDIDATE_STATUSES = ['pending', 'qualified', 'promoted', 'rejected', 'duplicate', 'error'] as const

export function candidateColour(status: string): string | undefined {
  if (status === 'promoted' || status === 'qualified') return 'success'
  if (status === 'rejected' || status === 'duplicate') return 'grey'
  if (status === 'error') return 'error'
  return undefined
}
