// Listening on the workspace's private channels through the page's realtime
// client (`window.Echo`). Each listener removes only its own handler and never
// leaves the channel: other areas share it.
import { useTenantStore } from '../../core/stores/tenant'

interface EchoChannel {
  listen(event: string, handler: (payload: unknown) => void): EchoChannel
  stopListening(event: string, handler?: (payload: unknown) => void): EchoChannel
}

interface EchoClient {
  private(name: string): EchoChannel
}

function echo(): EchoClient | null {
  const client = (window as unknown as { Echo?: EchoClient }).Echo
  return client && typeof client.private === 'function' ? client : null
}

const dashed = (text: string) => text.replaceAll('.', '--')

/** The plain tenant channel: built from the tenant's id, not its channel key. */
export function plainTenantChannel(): string | null {
  const id = useTenantStore().tenant?.id
  return id ? `tenant.${dashed(String(id))}` : null
}

/** The signed-in user's own channel. */
export function userChannel(): string | null {
  const tenant = useTenantStore().tenant
  const userId = useTenantStore().user?.id
  const key = tenant?.tenancy_db_name ?? tenant?.id
  if (!key || userId === undefined || userId === null) return null
  return `tenant.${dashed(String(key))}.user.${userId}`
}

export type StopListening = () => void

/** Listens for one event on a private channel; without a realtime client or channel it does nothing. */
export function listenPrivate(channel: string | null, event: string, handler: (payload: unknown) => void): StopListening {
  const client = echo()
  if (!client || !channel) return () => {}
  const subscription = client.private(channel)
  subscription.listen(event, handler)
  return () => {
    subscription.stopListening(event, handler)
  }
}
