// The phone SDK's one audio context, shared by all its devices, plays the
// ringtone and a call's sounds. A running context costs processor time every
// second, call or none, so it runs only while some call rings, connects or
// runs: a device that only waits for calls leaves it suspended.
export interface CallAudioContext {
  readonly state: string
  suspend(): Promise<void>
  resume(): Promise<void>
}

let context: CallAudioContext | null = null
const users = new Set<object>()

function apply(): void {
  if (!context) return
  const run = users.size > 0
  if (run && context.state !== 'running') void context.resume().catch(() => {})
  if (!run && context.state === 'running') void context.suspend().catch(() => {})
}

/** The SDK's context, once a device has made it. */
export function useCallAudioContext(made: CallAudioContext | null | undefined): void {
  context = made ?? null
  apply()
}

/** `user` (a ringing or placed call's owner) needs the call sounds, or no longer does. */
export function needCallAudio(user: object, needed: boolean): void {
  if (needed) users.add(user)
  else users.delete(user)
  apply()
}
