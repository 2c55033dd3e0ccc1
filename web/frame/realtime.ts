// The frame's view of the page's realtime client and the channel names it
// listens on.
import { realtimeClient } from '../core/realtime/echo'

export { tenantChannel, userTenantChannel } from '../core/realtime/channelNames'

// Each handler names the payload shape of its event; the server's payloads are not typed here.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type EchoHandler = (payload: any) => void

export interface EchoChannel {
  listen(event: string, handler: EchoHandler): EchoChannel
  stopListening(event: string, handler?: EchoHandler): EchoChannel
}

export interface EchoClient {
  private(name: string): EchoChannel
  channel(name: string): EchoChannel
}

/** The running realtime client, or null before it has started. */
export function echo(): EchoClient | null {
  return realtimeClient() as unknown as EchoClient | null
}
