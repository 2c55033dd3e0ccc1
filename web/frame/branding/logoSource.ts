// Which picture stands for the workspace: its own logo, else the sector's
// icon or logo, else the product mark. Only web addresses are used as
// image sources.

export type LogoSize = 'sm' | 'md' | 'lg' | 'xl' | 'xxl' | number

export const LOGO_SIZES = { sm: 24, md: 32, lg: 48, xl: 64, xxl: 128 } as const
export const WORKSPACE_LOGO_PX = 210

export type LogoChoice = { kind: 'image'; url: string; from: 'tenant' | 'sector' } | { kind: 'mark' } | { kind: 'none' }

type Fields = Record<string, unknown> | null | undefined

export function imageAddress(value: unknown): string | null {
  if (typeof value !== 'string' || value.trim() === '') return null
  const text = value.trim()
  if (text.startsWith('/') && !text.startsWith('//')) return text
  try {
    const url = new URL(text)
    return url.protocol === 'https:' || url.protocol === 'http:' ? url.href : null
  } catch {
    return null
  }
}

export interface LogoInputs {
  tenant: Fields
  sector: Fields
  /** On workspace pages the tenant's own logo comes first. */
  onWorkspace: boolean
  preferIcon: boolean
  /** The tenant's logo failed to load even after the record was fetched again. */
  tenantLogoBroken: boolean
}

export function chooseLogo({ tenant, sector, onWorkspace, preferIcon, tenantLogoBroken }: LogoInputs): LogoChoice {
  const own = onWorkspace && !tenantLogoBroken ? imageAddress(tenant?.logo_url) : null
  if (own) return { kind: 'image', url: own, from: 'tenant' }
  if (onWorkspace && tenant?.hide_logo === true && !imageAddress(tenant?.logo_url)) return { kind: 'none' }
  const icon = preferIcon ? imageAddress(sector?.icon_url) : null
  if (icon) return { kind: 'image', url: icon, from: 'sector' }
  const sectorLogo = imageAddress(sector?.logo_url)
  if (sectorLogo) return { kind: 'image', url: sectorLogo, from: 'sector' }
  return { kind: 'mark' }
}

/** Pixels for a named or numeric size; without one a workspace logo takes the tenant's size. */
export function logoPixels(size: LogoSize | undefined, tenant: Fields): number {
  if (typeof size === 'number' && Number.isFinite(size) && size > 0) return size
  if (typeof size === 'string' && size in LOGO_SIZES) return LOGO_SIZES[size]
  const own = Number(tenant?.logo_size)
  return Number.isFinite(own) && own > 0 ? own : WORKSPACE_LOGO_PX
}

/** The app icon of a tenant: its 192 px favicon, else the 512 px one. */
export function appIconAddress(tenant: Fields): string | null {
  const urls = tenant?.favicon_urls
  if (!urls || typeof urls !== 'object') return null
  const map = urls as Record<string, unknown>
  return imageAddress(map['192']) ?? imageAddress(map['512'])
}
