// The workspace sector's branding, kept so the next start can theme the page
// before any module runs. The cache names the workspace it belongs to: a
// different workspace must never start with another one's branding (its
// `portal` would even change how the page signs requests).

export const SECTOR_META_KEY = 'vask_sector_meta'

type SectorMeta = Record<string, unknown>

declare global {
  interface Window {
    __sector__?: SectorMeta
  }
}

interface CachedSector {
  workspace: string
  meta: SectorMeta
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

export function readCachedSector(): CachedSector | null {
  try {
    const parsed = JSON.parse(localStorage.getItem(SECTOR_META_KEY) ?? 'null')
    if (isObject(parsed) && typeof parsed.workspace === 'string' && isObject(parsed.meta)) {
      return { workspace: parsed.workspace, meta: parsed.meta }
    }
  } catch {
    // unreadable: treated as no cache
  }
  return null
}

export function clearSectorBranding(): void {
  try {
    localStorage.removeItem(SECTOR_META_KEY)
  } catch {
    // storage unavailable
  }
  delete window.__sector__
}

/** Drops cached branding that belongs to another workspace than `workspaceId`. */
export function keepSectorBrandingFor(workspaceId: string): void {
  let stored: string | null
  try {
    stored = localStorage.getItem(SECTOR_META_KEY)
  } catch {
    return
  }
  if (stored === null) return
  if (readCachedSector()?.workspace !== workspaceId) clearSectorBranding()
}

/** Merges the tenant's sector branding over the page's and caches it for this workspace. */
export function storeSectorBranding(workspaceId: string, sectorMeta: SectorMeta): void {
  keepSectorBrandingFor(workspaceId)
  const merged = { ...(window.__sector__ ?? {}), ...sectorMeta }
  window.__sector__ = merged
  localStorage.setItem(SECTOR_META_KEY, JSON.stringify({ workspace: workspaceId, meta: merged }))
}
