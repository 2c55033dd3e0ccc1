// What the layers above core do at two moments of the realtime client: when
// it has connected (again), and when a signed-in page should join its
// channels. Core only says when; the frame and the areas register what.
import { describeError } from '../logging/describeError'
import { hookList, runHooks } from '../hooks/orderedHooks'

export type RealtimeHook = () => void

const connectedHooks = hookList<RealtimeHook>()
const subscribeHooks = hookList<RealtimeHook>()

/** Runs `run` each time the page's realtime client has connected. */
export function onRealtimeConnected(name: string, run: RealtimeHook, order = 0): () => void {
  return connectedHooks.add(name, run, order)
}

/** Runs `run` when a token has been set while the client runs: the moment to join private channels. */
export function onRealtimeSubscribe(name: string, run: RealtimeHook, order = 0): () => void {
  return subscribeHooks.add(name, run, order)
}

const failed = (moment: string) => (name: string, error: unknown) =>
  console.error(`Realtime ${moment} hook "${name}" failed:`, describeError(error))

export function runRealtimeConnectedHooks(): void {
  runHooks(connectedHooks, failed('connected'))
}

export function runRealtimeSubscribeHooks(): void {
  runHooks(subscribeHooks, failed('subscribe'))
}
