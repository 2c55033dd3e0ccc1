// The build's progress as the dialog tells it: the planning message by the
// time planning has taken, the build clock, and the milestone the file list
// has reached.
import type { StageEntry } from '../stores/extensionBuilder'

export const PLANNING_THRESHOLDS = [0, 30_000, 75_000, 130_000]

/** The index of the last planning message whose time has come. */
export function planningStep(elapsedMs: number): number {
  let step = 0
  PLANNING_THRESHOLDS.forEach((at, i) => {
    if (elapsedMs >= at) step = i
  })
  return step
}

/** When the build last entered one of `stages`, by its history; null when not recorded. */
export function lastEntered(history: StageEntry[] | null | undefined, stages: string[]): number | null {
  for (const entry of [...(history ?? [])].reverse()) {
    if (!stages.includes(entry?.stage)) continue
    const at = Date.parse(entry.at)
    return Number.isNaN(at) ? null : at
  }
  return null
}

export function buildClockText(seconds: number): string {
  return seconds < 60 ? `${seconds}s` : `${Math.floor(seconds / 60)}m ${seconds % 60}s`
}

const MILESTONES: [string, (path: string) => boolean][] = [
  ['manifest', (p) => p.endsWith('manifest.json')],
  ['migrations', (p) => p.includes('migrations/')],
  ['ui', (p) => p === 'index.js' || p.endsWith('/index.js')],
  ['toolkit', (p) => p.endsWith('toolkit.js')],
  ['translations', (p) => p.includes('lang/')],
  ['permissions', (p) => p.endsWith('permissions.json')],
  ['docs', (p) => p.endsWith('README.md')],
]

/** The key of the last milestone the files pass; "setup" once the clock runs; else null. */
export function milestone(paths: string[], clockStarted: boolean): string | null {
  let reached: string | null = clockStarted ? 'setup' : null
  for (const [key, test] of MILESTONES) if (paths.some(test)) reached = key
  return reached
}

export const recentFile = (path: string): string => path.split('/').pop() || path
