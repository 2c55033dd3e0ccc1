// How the frame's stores listen on the page's realtime client (laravel-echo,
// `window.Echo`). A listener is stopped by removing its own handler: other
// parts of the page listen on the same channels, so the channel stays joined.
import { useTenantStore } from '../../core/stores/tenant'
import { describeError } from '../../core/logging/describeError'

export type LivePayload = Record<string, unknown>
export type LiveHandler = (payload: LivePayload) => void

interface EchoChannel {
  listen(event: string, handler: (payload: unknown) => void): EchoChannel
  stopListening(event: string, handler?: (payload: unknown) => void): EchoChannel
  error?(handler: (error: unknown) => void): EchoChannel
}

interface EchoClient {
  private(name: string): EchoChannel
}

declare global {
  interface Window {
    Echo?: unknown
  }
}

export function realtimeClient(): EchoClient | null {
  const client = typeof window === 'undefined' ? null : (window.Echo as EchoClient | undefined)
  return client && typeof client.private === 'function' ? client : null
}

const dashed = (value: string | number) => String(value).replaceAll('.', '--')

function tenantKey(): string {
  const tenant = useTenantStore().tenant as { tenancy_db_name?: unknown; id?: unknown } | null
  const key = [tenant?.tenancy_db_name, tenant?.id].find((v) => (typeof v === 'string' && v !== '') || typeof v === 'number')
  return key === undefined ? 'unknown' : dashed(key as string | number)
}

export function tenantChannel(name: string): string {
  const key = tenantKey()
  if (key === 'unknown') console.warn(`tenantChannel: no tenant id resolvable for "${name}" — subscription will be dead until re-subscribe`)
  return `tenant.${key}.${name}`
}

export const userTenantChannel = (userId: string | number) => tenantChannel(`user.${userId}`)

/** "tenant." and the tenant id, dots as "--"; null without a tenant id. */
export function plainTenantChannel(): string | null {
  const id = (useTenantStore().tenant as { id?: unknown } | null)?.id
  return typeof id === 'string' && id !== '' ? `tenant.${dashed(id)}` : typeof id === 'number' ? `tenant.${id}` : null
}

export interface ChannelListener {
  /** Removes this listener's handlers; the channel itself is not left. */
  stop(): void
}

/**
 * Listens to several events of one private channel. A handler that throws is
 * logged and never breaks the client library.
 */
export function listenChannel(
  name: string,
  handlers: Record<string, LiveHandler>,
  onError?: (error: unknown) => void,
): ChannelListener | null {
  const client = realtimeClient()
  if (!client) return null
  const channel = client.private(name)
  if (onError) channel.error?.(onError)
  const bound = Object.entries(handlers).map(([event, handler]) => {
    const safe = (payload: unknown) => {
      try {
        handler(payload && typeof payload === 'object' ? (payload as LivePayload) : {})
      } catch (error) {
        console.error(`Realtime handler for ${event} on ${name} failed:`, describeError(error))
      }
    }
    channel.listen(event, safe)
    return [event, safe] as const
  })
  return {
    stop() {
      for (const [event, safe] of bound) channel.stopListening(event, safe)
    },
  }
}
