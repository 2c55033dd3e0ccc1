// A channel joined at sign-in hears events before the views that want them
// have bound their listeners (the frame loads after the session starts). For a
// while after the join its events are kept, and a listener bound later gets
// those that came before it, in order, so none of the first pushes is lost.
import { onSessionEnd, SessionOrder } from '../session/lifecycle'

export const HOLD_MS = 30_000
const MAX_HELD = 200

interface PusherChannel {
  bind_global(callback: (event: string, data: unknown) => void): unknown
  unbind_global(callback?: (event: string, data: unknown) => void): unknown
}

interface Held {
  event: string
  payload: unknown
  seq: number
}

interface Hold {
  events: Held[]
  open: boolean
}

const holds = new WeakMap<object, Hold>()
// The running holds' ends, so a session's end can end them at once.
const ends = new Set<() => void>()
let seq = 0

const isPusherChannel = (value: unknown): value is PusherChannel =>
  !!value && typeof (value as PusherChannel).bind_global === 'function' && typeof (value as PusherChannel).unbind_global === 'function'

/** Starts keeping a newly joined channel's events; a channel already kept is left as it is. */
export function holdEvents(channel: { subscription?: unknown }): void {
  if (holds.has(channel)) return
  const subscription = channel.subscription
  if (!isPusherChannel(subscription)) return
  const hold: Hold = { events: [], open: true }
  holds.set(channel, hold)
  const keep = (event: string, payload: unknown) => {
    if (event.startsWith('pusher:') || event.startsWith('pusher_internal:')) return
    hold.events.push({ event, payload, seq: ++seq })
    if (hold.events.length > MAX_HELD) hold.events.shift()
  }
  subscription.bind_global(keep)
  const end = () => {
    clearTimeout(timer)
    ends.delete(end)
    hold.open = false
    hold.events = []
    subscription.unbind_global(keep)
  }
  const timer = setTimeout(end, HOLD_MS)
  ends.add(end)
}

/** Ends every hold now: the channels they kept belong to a session that has ended. */
export function endHolds(): void {
  for (const end of [...ends]) end()
}

/** A mark of "now": events kept after it are ones the listener hears itself. */
export const holdMark = (): number => seq

/**
 * The kept events named `event` (as listened to, with its leading dot) that came
 * before `mark`, oldest first.
 */
export function heldBefore(channel: object, event: string, mark: number): unknown[] {
  const hold = holds.get(channel)
  if (!hold?.open || !event.startsWith('.')) return []
  const name = event.slice(1)
  return hold.events.filter((e) => e.event === name && e.seq <= mark).map((e) => e.payload)
}

onSessionEnd('held realtime events', endHolds, SessionOrder.frame)
