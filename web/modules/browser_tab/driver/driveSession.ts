// Starts the loop for a session and deals with its end: an end without the
// planner's done leaves the server session paused, with the reason shown,
// instead of "running" with nothing driving it.
import { reactive } from 'vue'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { describeError } from '@core/logging/describeError'
import { cutAddresses } from '@core/logging/redact'
import { runDesktopBrowserLoop, type LoopOptions } from './desktopLoop'

export interface LoopEnd {
  sessionId: string | number
  /** steps: every pass used; failed: the loop broke off with `detail`. */
  kind: 'steps' | 'failed'
  steps: number
  detail: string
}

/** The last loop's end without done, for the panel's notice; null once seen. */
export const loopEnd = reactive({ current: null as LoopEnd | null })

export type PausedHook = (sessionId: string | number) => void

export async function driveSession(sessionId: string | number, options: LoopOptions, onPaused?: PausedHook): Promise<boolean> {
  const steps = options.maxSteps ?? 40
  let end: LoopEnd | null = null
  try {
    const result = await runDesktopBrowserLoop(sessionId, options)
    if (result.done) return true
    if (!result.stopped) end = { sessionId, kind: 'steps', steps, detail: '' }
  } catch (error) {
    const detail = cutAddresses(describeError(error))
    console.warn('[AgentBrowser] desktop loop ended', detail)
    end = { sessionId, kind: 'failed', steps, detail }
  }
  if (end) {
    loopEnd.current = end
    try {
      await api.post(apiPath`/agent-browser/sessions/${sessionId}/control`, { action: 'pause' })
      onPaused?.(sessionId)
    } catch (error) {
      console.warn('[AgentBrowser] control failed', describeError(error))
    }
  }
  return false
}
