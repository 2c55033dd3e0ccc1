// How the frame's stores listen on the page's realtime client. A listener is
// stopped by removing its own handlers: other parts of the page listen on the
// same channels, so the channel stays joined.
import { useTenantStore } from '../../core/stores/tenant'
import { listenPrivate, realtimeClient, type RealtimeHandler } from '../../core/realtime/echo'
import { plainTenantChannel as plainChannelOf, tenantChannel, userTenantChannel } from '../../core/realtime/channelNames'

export { realtimeClient, tenantChannel, userTenantChannel }

export type LivePayload = Record<string, unknown>
export type LiveHandler = RealtimeHandler

/** "tenant." and the tenant id, dots as "--"; null without a tenant id. */
export function plainTenantChannel(): string | null {
  return plainChannelOf(useTenantStore().tenant?.id as string | number | null | undefined)
}

export interface ChannelListener {
  /** Removes this listener's handlers; the channel itself is not left. */
  stop(): void
}

/** Listens to several events of one private channel; null without a realtime client. */
export function listenChannel(
  name: string,
  handlers: Record<string, LiveHandler>,
  onError?: (error: unknown) => void,
): ChannelListener | null {
  const client = realtimeClient()
  if (!client) return null
  if (onError) client.private(name).error(onError)
  const stops = Object.entries(handlers).map(([event, handler]) => listenPrivate(name, event, handler))
  return {
    stop() {
      for (const stop of stops) stop()
    },
  }
}
