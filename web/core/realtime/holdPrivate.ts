// Views that share a private channel. A per-record channel (`contact.<id>`,
// `deal.<id>`, ...) is counted per holder and left only when its last holder
// lets go; tenant channels are shared with the frame and the other areas and
// are never left by a view (session end leaves everything).
import { listenPrivate, realtimeClient, type RealtimeHandler } from './echo'
import { onSessionEnd } from '../session/lifecycle'

export interface ChannelHold {
  /** Adds a handler; the returned function removes this handler only. */
  listen(event: string, handler: RealtimeHandler): () => void
  /** Removes this holder's handlers and lets go of the channel; once is enough. */
  release(): void
}

const holders = new Map<string, number>()
// A hold from an ended session must not count against the next one's.
let session = 0

onSessionEnd('channel holds', () => {
  holders.clear()
  session += 1
})

const isTenantChannel = (channel: string) => channel.startsWith('tenant.')

export function holdPrivate(channel: string): ChannelHold {
  holders.set(channel, (holders.get(channel) ?? 0) + 1)
  const stops = new Set<() => void>()
  const heldIn = session
  let held = true
  return {
    listen(event, handler) {
      if (!held) return () => {}
      const stop = listenPrivate(channel, event, handler)
      const remove = () => {
        if (stops.delete(remove)) stop()
      }
      stops.add(remove)
      return remove
    },
    release() {
      if (!held) return
      held = false
      for (const remove of [...stops]) remove()
      if (heldIn !== session) return
      const left = (holders.get(channel) ?? 1) - 1
      if (left > 0) return void holders.set(channel, left)
      holders.delete(channel)
      if (!isTenantChannel(channel)) realtimeClient()?.leaveChannel(`private-${channel}`)
    },
  }
}
