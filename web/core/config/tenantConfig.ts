// The page asset /tenant-config.json: generic in a build that serves any
// workspace, or naming the one workspace a single-workspace build may use.
import { linkDomain } from '../connect/domain'

export interface TenantConfig {
  generic?: boolean
  name?: string
  domain?: string
  tenant?: string
  host?: string
  primary_color?: string
  logo_placement?: string
}

export async function readTenantConfig(): Promise<TenantConfig | null> {
  const answer = await fetch('/tenant-config.json', { cache: 'no-store' })
  if (!answer.ok) throw new Error(`tenant-config.json: ${answer.status}`)
  const config = await answer.json()
  return config && typeof config === 'object' ? (config as TenantConfig) : null
}

export function isGenericConfig(config: TenantConfig | null): boolean {
  return !config || config.generic === true || config.tenant === 'tenant'
}

/** The workspace domain this build is locked to, or null for a generic build. */
export function lockedDomainOf(config: TenantConfig | null): string | null {
  if (!config || isGenericConfig(config)) return null
  const domain = config.domain || (config.tenant && config.host ? linkDomain({ tenant: config.tenant, host: config.host }) : null)
  return domain ? domain.toLowerCase() : null
}
