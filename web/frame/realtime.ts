// The frame's view of the page's realtime client (`window.Echo`, laravel-echo
// on the Pusher protocol) and of the channel names it listens on.
import { useTenantStore } from '../core/stores/tenant'

export type EchoHandler = (payload: any) => void

export interface EchoChannel {
  listen(event: string, handler: EchoHandler): EchoChannel
  stopListening(event: string, handler?: EchoHandler): EchoChannel
}

export interface EchoClient {
  private(name: string): EchoChannel
  channel(name: string): EchoChannel
}

declare global {
  interface Window {
    Echo?: EchoClient | null
    __tenant__?: { id?: string } | null
  }
}

/** The running realtime client, or null before it has started. */
export function echo(): EchoClient | null {
  return (typeof window !== 'undefined' && window.Echo) || null
}

const dashed = (text: string) => text.replace(/\./g, '--')

function tenantKey(): string {
  const tenant = useTenantStore().tenant
  const key = tenant?.tenancy_db_name ?? tenant?.id ?? (typeof window !== 'undefined' ? window.__tenant__?.id : undefined)
  return key ? dashed(String(key)) : 'unknown'
}

/** A private channel of the signed-in workspace: "tenant.<key>.<name>". */
export function tenantChannel(name: string): string {
  const key = tenantKey()
  if (key === 'unknown') {
    console.warn(`tenantChannel: no tenant id resolvable for "${name}" — subscription will be dead until re-subscribe`)
  }
  return `tenant.${key}.${name}`
}

export function userTenantChannel(userId: string | number): string {
  return tenantChannel(`user.${userId}`)
}
