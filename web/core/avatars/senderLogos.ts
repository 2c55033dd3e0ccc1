// Logos of mail senders, found by the sender's mail domain. They are asked
// only of the logo address the workspace configures, never of a public
// favicon service: without one a sender keeps its letter avatar. Found logos
// are kept for a week, per workspace, since each has its own logo address.
import { ref } from 'vue'
import { useTenantStore } from '../stores/tenant'
import { logoAddress } from './logoAddress'

export const SENDER_LOGOS_KEY = 'vask_sender_logos'
export const SENDER_LOGO_TTL_MS = 604_800_000
const LOOKUP_TIMEOUT_MS = 5000
const LOGO_SIZE = 128
// A first label that names a mail service rather than the company.
const SERVICE_LABELS = new Set(['email', 'mail', 'notifications', 'noreply', 'notify', 'bounce', 'bounces', 'mailer', 'postmaster'])

/** The domain whose logo stands for an address, or null without an at-sign. */
export function senderDomain(address: unknown): string | null {
  if (typeof address !== 'string') return null
  const at = address.lastIndexOf('@')
  if (at < 0) return null
  const domain = address
    .slice(at + 1)
    .trim()
    .toLowerCase()
  if (!domain) return null
  const labels = domain.split('.')
  return labels.length > 2 && SERVICE_LABELS.has(labels[0]) ? labels.slice(1).join('.') : domain
}

interface Entry {
  url: string
  ts: number
}
type Cache = Record<string, Record<string, Entry>>

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)

function readCache(): Cache {
  try {
    const parsed = JSON.parse(localStorage.getItem(SENDER_LOGOS_KEY) ?? '{}')
    return isObject(parsed) ? (parsed as Cache) : {}
  } catch {
    return {}
  }
}

function writeCache(cache: Cache): void {
  try {
    localStorage.setItem(SENDER_LOGOS_KEY, JSON.stringify(cache))
  } catch {
    // a full storage only costs a lookup next time
  }
}

/** The workspace's logo address, when it is one a page may load images from. */
export function logoLookupBase(config: Record<string, unknown> | null | undefined): string | null {
  const address = logoAddress(config?.domain_logo_url)
  return address ? address.replace(/\/+$/, '') : null
}

/** Loads an image; true when it loaded within the time. */
export type ImageProbe = (url: string, timeoutMs: number) => Promise<boolean>

const probeImage: ImageProbe = (url, timeoutMs) =>
  new Promise((resolve) => {
    const image = new Image()
    image.referrerPolicy = 'no-referrer'
    const timer = setTimeout(() => {
      image.onload = image.onerror = null
      image.src = ''
      resolve(false)
    }, timeoutMs)
    image.onload = () => {
      clearTimeout(timer)
      resolve(true)
    }
    image.onerror = () => {
      clearTimeout(timer)
      resolve(false)
    }
    image.src = url
  })

// Callers asking for the same domain at once share one lookup.
const lookups = new Map<string, Promise<string | null>>()

export function useSenderLogos(probe: ImageProbe = probeImage) {
  const tenant = useTenantStore()
  const logoUrl = ref<string | null>(null)
  const workspace = () => String(tenant.tenant?.id ?? '')

  function getDomainLogoUrl(address: unknown): string | null {
    const domain = senderDomain(address)
    const ws = workspace()
    if (!domain || !ws) return null
    const cache = readCache()
    const entries = cache[ws]
    const entry = isObject(entries) ? entries[domain] : undefined
    if (!isObject(entry)) return null
    if (typeof entry.url === 'string' && typeof entry.ts === 'number' && Date.now() - entry.ts < SENDER_LOGO_TTL_MS) {
      return logoAddress(entry.url)
    }
    delete entries[domain]
    writeCache(cache)
    return null
  }

  const hasDomainLogo = (address: unknown) => getDomainLogoUrl(address) !== null

  function lookUp(ws: string, domain: string, base: string): Promise<string | null> {
    const key = `${ws}\n${domain}`
    let lookup = lookups.get(key)
    if (!lookup) {
      const url = `${base}/${encodeURIComponent(domain)}?size=${LOGO_SIZE}`
      lookup = probe(url, LOOKUP_TIMEOUT_MS)
        .then((loaded) => {
          if (!loaded) return null
          const cache = readCache()
          cache[ws] = { ...(isObject(cache[ws]) ? cache[ws] : {}), [domain]: { url, ts: Date.now() } }
          writeCache(cache)
          return url
        })
        .catch(() => null)
        .finally(() => lookups.delete(key))
      lookups.set(key, lookup)
    }
    return lookup
  }

  async function resolveLogo(address: unknown): Promise<string | null> {
    const cached = getDomainLogoUrl(address)
    const domain = senderDomain(address)
    const base = logoLookupBase(tenant.portalConfig)
    const ws = workspace()
    const found = cached ?? (domain && base && ws ? await lookUp(ws, domain, base) : null)
    logoUrl.value = found
    return found
  }

  /** The logos of many senders, each domain asked once, all awaited together. */
  async function resolveLogos(addresses: unknown[]): Promise<Map<string, string>> {
    const distinct = [...new Set(addresses.filter((a): a is string => typeof a === 'string' && a !== ''))]
    const found = await Promise.all(distinct.map(async (address) => [address, await resolveLogo(address)] as const))
    return new Map(found.filter((pair): pair is readonly [string, string] => pair[1] !== null))
  }

  return { logoUrl, resolveLogo, resolveLogos, hasDomainLogo, getDomainLogoUrl }
}
