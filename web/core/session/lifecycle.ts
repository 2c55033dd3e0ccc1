// Session start and end hooks. Core knows nothing of the layers above it: the
// frame and each area register what they must do when a session starts or
// ends, and core runs the registrations.
//
// Order: by `order` (lower first), then by registration. The frame's own
// stores use the `SessionOrder` values below; an area leaves `order` out and
// runs after the frame. A hook that throws is logged and the rest still run.
import { describeError } from '../logging/describeError'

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

interface Registration {
  name: string
  order: number
  seq: number
  run: SessionHook
}

const startHooks: Registration[] = []
const endHooks: Registration[] = []
let seq = 0

function register(list: Registration[], name: string, run: SessionHook, order: number): () => void {
  const entry: Registration = { name, order, seq: seq++, run }
  list.push(entry)
  list.sort((a, b) => a.order - b.order || a.seq - b.seq)
  return () => {
    const at = list.indexOf(entry)
    if (at >= 0) list.splice(at, 1)
  }
}

function runAll(list: Registration[], phase: string): void {
  for (const entry of [...list]) {
    try {
      entry.run()
    } catch (error) {
      console.warn(`Session ${phase} hook "${entry.name}" failed:`, describeError(error))
    }
  }
}

/** Runs `run` when a signed-in session has started (user and workspace known). */
export function onSessionStart(name: string, run: SessionHook, order: number = SessionOrder.area): () => void {
  return register(startHooks, name, run, order)
}

/** Runs `run` whenever a session's state is dropped: sign-out, forced sign-out, or before a new session. */
export function onSessionEnd(name: string, run: SessionHook, order: number = SessionOrder.area): () => void {
  return register(endHooks, name, run, order)
}

export function runSessionStartHooks(): void {
  runAll(startHooks, 'start')
}

export function runSessionEndHooks(): void {
  runAll(endHooks, 'end')
}

/** The registered names in run order, for tests and diagnostics. */
export function sessionEndHookNames(): string[] {
  return endHooks.map((entry) => entry.name)
}
