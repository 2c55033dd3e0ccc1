// Names of the workspace's private channels. Dots inside a tenant's key or id
// are written "--", so the dots of a name only ever separate its parts.
import { useTenantStore } from '../stores/tenant'

declare global {
  interface Window {
    __tenant__?: { id?: string | number | null } | null
  }
}

const dashed = (value: string | number): string => String(value).replaceAll('.', '--')

const present = (value: unknown): value is string | number => (typeof value === 'string' && value !== '') || typeof value === 'number'

/** The tenant part of channel names: `tenancy_db_name`, else the id, else the page's tenant, else "unknown". */
export function tenantKey(): string {
  const tenant = useTenantStore().tenant
  const candidates = [tenant?.tenancy_db_name, tenant?.id, typeof window === 'undefined' ? undefined : window.__tenant__?.id]
  const key = candidates.find(present)
  return key === undefined ? 'unknown' : dashed(key)
}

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

/** "tenant." + the tenant id, without suffix; null without a tenant id. */
export function plainTenantChannel(tenantId: string | number | null | undefined): string | null {
  return present(tenantId) ? `tenant.${dashed(tenantId)}` : null
}

export function creditBalanceChannel(tenantId: string | number | null | undefined): string | null {
  return present(tenantId) ? `credit-balance.${dashed(tenantId)}` : null
}
