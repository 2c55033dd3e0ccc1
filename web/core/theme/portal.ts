// Which portal the page is: preferences and themes are kept per portal.
import { isDesktop } from '../bridge/native'

export type Portal = 'tenant' | 'sectors' | 'developer' | 'network' | 'build' | 'app' | (string & {})

const HOST_PORTALS = ['sectors', 'developer', 'network', 'build', 'app']

export interface SectorBranding {
  portal?: string
  default_theme?: string
  primary_color?: string
  accent_color?: string
  primary_text_color?: string
  app_bar_color?: string
  app_bar_text_color?: string
  rail_color?: string
  rail_icon_bg_color?: string
  rail_icon_color?: string
  [field: string]: unknown
}

/** The branding record the start page restored, or an empty one. */
export function sectorBranding(): SectorBranding {
  const sector = typeof window === 'undefined' ? undefined : window.__sector__
  return sector && typeof sector === 'object' ? (sector as SectorBranding) : {}
}

/**
 * The desktop page is always the tenant page: a `portal` in a workspace's
 * branding must not turn it into another portal, which signs requests
 * differently.
 */
export function resolvePortal(branding: SectorBranding = sectorBranding(), hostname = location.hostname): Portal {
  if (isDesktop) return 'tenant'
  if (typeof branding.portal === 'string' && branding.portal !== '') return branding.portal
  const host = hostname.toLowerCase()
  return HOST_PORTALS.find((portal) => host.startsWith(`${portal}.`)) ?? 'tenant'
}

/** The narrow web layout; never inside the desktop shell. */
export function isMobileLayout(): boolean {
  return !isDesktop && typeof window !== 'undefined' && window.innerWidth < 1280
}

/** Tenant, network, app and build pages take the sector's colours into their themes. */
export const takesBranding = (portal: Portal) => ['tenant', 'network', 'app', 'build'].includes(portal)
