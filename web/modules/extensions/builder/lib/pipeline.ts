// Where a build stands on the toolbar's seven steps. Statuses between steps
// show as the step they belong to; a security review without an audit running
// in the dialog is already on its way to deploying.

export const PIPELINE = ['drafting', 'planning', 'plan_review', 'building', 'security_review', 'deploying', 'deployed'] as const

export type PipelineStep = (typeof PIPELINE)[number]
export type StepState = 'done' | 'active' | 'pending'

export function pipelineStep(status: string, auditRunning: boolean): string {
  if (status === 'approved' || status === 'build_paused') return 'building'
  if (status === 'session_complete' || status === 'rejected') return 'security_review'
  if (status === 'security_review' && !auditRunning) return 'deploying'
  return status
}

/** Each step's state; a status off the pipeline leaves every step pending. */
export function pipelineStates(status: string, auditRunning: boolean): { step: PipelineStep; state: StepState }[] {
  const at = PIPELINE.indexOf(pipelineStep(status, auditRunning) as PipelineStep)
  return PIPELINE.map((step, i) => ({ step, state: at < 0 || i > at ? 'pending' : i === at ? 'active' : 'done' }))
}
