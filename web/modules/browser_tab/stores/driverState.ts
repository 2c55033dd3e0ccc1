// The agent browser's state for the whole page: one copy, shared by the loop
// and the session panel, so a loop outlives the panel that started it.
import { reactive } from 'vue'

export interface BrowserTabEntry {
  id: string
  url: string
  title: string
}

export interface Bounds {
  x: number
  y: number
  width: number
  height: number
}

export const driver = reactive({
  browserTabs: [] as BrowserTabEntry[],
  activeBrowserTab: '0',
  userInControl: false,
  pausedForHuman: false,
  drivenSessionId: null as string | number | null,
  loopRunning: false,
  stopRequested: false,
  steerText: '',
  handoverReason: null as string | null,
  /** Embedded, the session dialog open and nothing lying over it: only then may views show. */
  viewsWanted: false,
  /** Bumped by every loop start; a loop whose number is no longer current does nothing more. */
  generation: 0,
})

let abortPlanning: AbortController | null = null

/** The signal the running loop's planning request is cancelled with. */
export function planningSignal(): AbortSignal {
  abortPlanning = new AbortController()
  return abortPlanning.signal
}

/** Ends the loop at its next check and cancels a planning request in flight. */
export function requestStop(): void {
  driver.stopRequested = true
  abortPlanning?.abort()
}

/** The page no longer drives that session: its loop must end too. */
export function releaseDrivenSession(): void {
  driver.drivenSessionId = null
  requestStop()
}

export const sameSession = (a: unknown, b: unknown): boolean => a !== null && a !== undefined && String(a) === String(b)

export function resetDriver(): void {
  requestStop()
  Object.assign(driver, {
    browserTabs: [],
    activeBrowserTab: '0',
    userInControl: false,
    pausedForHuman: false,
    drivenSessionId: null,
    steerText: '',
    handoverReason: null,
    viewsWanted: false,
  })
}
