// Session start and end hooks. Core knows nothing of the layers above it: the
// frame and each area register what they must do when a session starts or
// ends, and core runs the registrations.
//
// Order: by `order` (lower first), then by registration. The frame's own
// stores use the `SessionOrder` values below; an area leaves `order` out and
// runs after the frame. A hook that throws is logged and the rest still run.
import { describeError } from '../logging/describeError'
import { hookList, runHooks } from '../hooks/orderedHooks'

export type SessionHook = () => void

export const SessionOrder = {
  /** The tab list: first, so nothing below syncs a half-cleared list. */
  tabs: 10,
  explorer: 20,
  dashboard: 30,
  frame: 50,
  /** Areas (agent, files, calendar, ...) unless they ask otherwise. */
  area: 100,
} as const

const startHooks = hookList<SessionHook>()
const endHooks = hookList<SessionHook>()

/** Runs `run` when a signed-in session has started (user and workspace known). */
export function onSessionStart(name: string, run: SessionHook, order: number = SessionOrder.area): () => void {
  return startHooks.add(name, run, order)
}

/** Runs `run` whenever a session's state is dropped: sign-out, forced sign-out, or before a new session. */
export function onSessionEnd(name: string, run: SessionHook, order: number = SessionOrder.area): () => void {
  return endHooks.add(name, run, order)
}

const failed = (phase: string) => (name: string, error: unknown) =>
  console.warn(`Session ${phase} hook "${name}" failed:`, describeError(error))

export function runSessionStartHooks(): void {
  runHooks(startHooks, failed('start'))
}

export function runSessionEndHooks(): void {
  runHooks(endHooks, failed('end'))
}

/** The registered names in run order, for tests and diagnostics. */
export function sessionEndHookNames(): string[] {
  return endHooks.inOrder().map((hook) => hook.name)
}
