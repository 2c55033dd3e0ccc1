// Where a brief of the build service stands: the seven steps of its road, the
// step each status falls on, and the label and colour of its status chip.
// A status the studio does not know keeps its own text and a plain chip.

export const PIPELINE_STEPS = ['drafting', 'planning', 'plan_review', 'building', 'security_review', 'deploying', 'deployed'] as const
export type PipelineStep = (typeof PIPELINE_STEPS)[number]

const ON_STEP: Record<string, PipelineStep> = {
  approved: 'building',
  build_paused: 'building',
  ai_approved: 'security_review',
  pending_publish: 'security_review',
  rejected: 'drafting',
}

/** The step's index, or -1 for a status off the road. */
export function pipelineIndex(status: string | null | undefined): number {
  if (!status) return -1
  return PIPELINE_STEPS.indexOf((ON_STEP[status] ?? status) as PipelineStep)
}

/** Statuses with a label of their own (catalogue key under "studioAgent.status."). */
export const LABELLED_STATUSES = [
  'drafting',
  'planning',
  'plan_review',
  'approved',
  'building',
  'build_paused',
  'security_review',
  'ai_approved',
  'pending_publish',
  'deploying',
  'deployed',
  'rejected',
] as const

const COLOURS: Record<string, string> = {
  drafting: 'info',
  planning: 'warning',
  plan_review: 'warning',
  approved: 'primary',
  building: 'primary',
  build_paused: 'error',
  security_review: 'secondary',
  ai_approved: 'secondary',
  pending_publish: 'secondary',
  deploying: 'primary',
  deployed: 'success',
  rejected: 'error',
}

export const statusColour = (status: string | null | undefined): string | undefined => (status ? COLOURS[status] : undefined)

/**
 * The chip's text: the record's own label, else the studio's for a known
 * status (through `label`), else the status itself.
 */
export function statusText(
  brief: { status?: unknown; status_label?: unknown } | null | undefined,
  label: (status: string) => string,
): string {
  if (typeof brief?.status_label === 'string' && brief.status_label.trim()) return brief.status_label
  const status = typeof brief?.status === 'string' ? brief.status : ''
  return (LABELLED_STATUSES as readonly string[]).includes(status) ? label(status) : status
}

/** A pause for cost rather than for a failure. */
export function pausedForCost(brief: { status_reason?: unknown; cost_estimate?: unknown } | null | undefined): boolean {
  const reason = typeof brief?.status_reason === 'string' ? brief.status_reason : ''
  const estimate = brief?.cost_estimate as { cost_ceiling_exceeded?: unknown } | null | undefined
  return reason.startsWith('cost_ceiling_exceeded') || Boolean(estimate?.cost_ceiling_exceeded)
}
