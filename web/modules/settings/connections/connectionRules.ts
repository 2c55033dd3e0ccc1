// Rules of the calendars, cloud accounting, client portal and app download
// sections: relative sync times, failure texts, version order and addresses.

export type Ago = { unit: 'now' } | { unit: 'minutes' | 'hours' | 'days'; count: number }

/** How long ago: under a minute is now, then whole minutes, hours, days. */
export function syncedAgo(at: string | null | undefined, now = Date.now()): Ago | null {
  if (!at) return null
  const then = Date.parse(at)
  if (!Number.isFinite(then)) return null
  const minutes = Math.floor(Math.max(0, now - then) / 60_000)
  if (minutes < 1) return { unit: 'now' }
  if (minutes < 60) return { unit: 'minutes', count: minutes }
  if (minutes < 60 * 24) return { unit: 'hours', count: Math.floor(minutes / 60) }
  return { unit: 'days', count: Math.floor(minutes / (60 * 24)) }
}

export interface CalendarRecord {
  id: string
  name: string
  color: string
  provider: string
  is_default: boolean
  last_synced_at: string | null
}

const COLOR = /^#[0-9a-fA-F]{6}$/

/** A calendar read from the record or its `data`, with the defaults. */
export function calendarOf(raw: unknown): CalendarRecord | null {
  if (!raw || typeof raw !== 'object') return null
  const outer = raw as Record<string, unknown>
  const r = (outer.data && typeof outer.data === 'object' ? outer.data : outer) as Record<string, unknown>
  if (r.id === undefined || r.id === null) return null
  return {
    id: String(r.id),
    name: typeof r.name === 'string' && r.name ? r.name : 'Calendar',
    color: typeof r.color === 'string' && COLOR.test(r.color) ? r.color : '#4285F4',
    provider: typeof r.provider === 'string' && r.provider ? r.provider : 'internal',
    is_default: r.is_default === true,
    last_synced_at: typeof r.last_synced_at === 'string' ? r.last_synced_at : null,
  }
}

/** The server's `error`, else its `message`, else the module's text, else the fixed text. */
export function failureText(error: unknown, moduleText: string | null, fallback: string): string {
  const body = (error as { response?: { data?: Record<string, unknown> } })?.response?.data
  const pick = (v: unknown) => (typeof v === 'string' && v.trim() ? v : null)
  return (
    pick(body?.error) ?? pick((body?.error as { message?: unknown } | undefined)?.message) ?? pick(body?.message) ?? moduleText ?? fallback
  )
}

/** Compares dotted versions part by part by each part's leading digits; a missing or non-numeric part is 0. */
export function compareVersions(a: string, b: string): number {
  const parts = (v: string) =>
    String(v ?? '')
      .trim()
      .replace(/^v/i, '')
      .split('.')
  const num = (p: string | undefined) => {
    const m = /^\d+/.exec(p ?? '')
    return m ? Number(m[0]) : 0
  }
  const x = parts(a)
  const y = parts(b)
  for (let i = 0; i < Math.max(x.length, y.length); i += 1) {
    const d = num(x[i]) - num(y[i])
    if (d !== 0) return Math.sign(d)
  }
  return 0
}

export type Platform = 'mac' | 'win' | 'linux' | null

export function platformOf(text: string): Platform {
  const p = text.toLowerCase()
  if (p.includes('mac')) return 'mac'
  if (p.includes('win')) return 'win'
  if (p.includes('linux')) return 'linux'
  return null
}

/**
 * Whether to offer the update banner: only in the desktop program on a
 * computer with a download of its own, and only for an older version. On
 * Linux the program's own update screens cover it.
 */
export function showUpdateBanner(opts: { desktop: boolean; platform: Platform; installed: string | null; latest: unknown }): boolean {
  if (!opts.desktop || !opts.installed || typeof opts.latest !== 'string' || !opts.latest) return false
  if (opts.platform !== 'mac' && opts.platform !== 'win') return false
  return compareVersions(opts.installed, opts.latest) < 0
}

/** The address to give the mobile apps: the tenant's domain, its fqdn, the API host, the page host; never "localhost". */
export function workspaceAddress(tenant: Record<string, unknown> | null, apiBase: string | null, pageHost: string): string {
  const text = (v: unknown) => (typeof v === 'string' && v.trim() ? v.trim() : null)
  const hostOf = (url: string | null) => {
    if (!url) return null
    try {
      return new URL(url).hostname
    } catch {
      return null
    }
  }
  const notLocal = (h: string | null) => (h && h !== 'localhost' ? h : null)
  return text(tenant?.domain) ?? text(tenant?.fqdn) ?? notLocal(hostOf(apiBase)) ?? notLocal(pageHost) ?? ''
}

/** "Create new" needs a module to install and room for another portal. */
export const canCreatePortal = (installed: number, available: number, allowMultiple: boolean) =>
  available > 0 && (installed === 0 || allowMultiple)
