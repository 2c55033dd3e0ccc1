// Run and node states as the run views show them.
import type { ListenerRun, NodeState } from './stores/listeners'

export const RUN_STATUS_COLORS: Record<string, string> = {
  pending: 'grey',
  running: 'info',
  completed: 'success',
  failed: 'error',
  cancelled: 'warning',
  timed_out: 'error',
  completed_with_errors: 'warning',
}

export const runStatusColor = (status: string): string => RUN_STATUS_COLORS[status] ?? 'grey'

/** "completed_with_errors" for a completed run with a failed step; "pending" without a status. */
export function effectiveRunStatus(run: ListenerRun | null | undefined, states: Record<string, NodeState> = {}): string {
  const status = typeof run?.status === 'string' && run.status !== '' ? run.status : 'pending'
  if (status === 'completed' && Object.values(states).some((s) => s?.status === 'failed')) return 'completed_with_errors'
  return status
}

/** A step's state as shown: "started" reads as running. */
export function shownNodeStatus(status: unknown): string {
  if (status === 'started') return 'running'
  return typeof status === 'string' && ['pending', 'running', 'completed', 'failed', 'skipped'].includes(status) ? status : 'pending'
}

export const isLive = (status: unknown) => status === 'running' || status === 'pending'
