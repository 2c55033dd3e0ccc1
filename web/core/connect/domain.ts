// Workspace addresses. Whatever the user types or a link carries decides which
// server receives the probe, the sign-in and then every bearer request, so an
// address is only ever used once it is a plain host with an optional port.
import { settings } from '../config/settings'

const DNS_LABEL = /^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$/
const IPV4_PART = /^(?:25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)$/
const IPV6 = /^\[[0-9a-f:.]+\]$/

function isPort(text: string): boolean {
  if (!/^\d{1,5}$/.test(text)) return false
  const port = Number(text)
  return port >= 1 && port <= 65535
}

function isIpv6(text: string): boolean {
  if (!IPV6.test(text)) return false
  try {
    return new URL(`https://${text}/`).hostname !== ''
  } catch {
    return false
  }
}

function isHostName(text: string): boolean {
  if (text.length === 0 || text.length > 253) return false
  const labels = text.split('.')
  // A host whose last label is all digits is read as an IPv4 address by URL
  // parsers, so it must be a proper dotted quad or nothing.
  if (/^\d+$/.test(labels[labels.length - 1])) {
    return labels.length === 4 && labels.every((part) => IPV4_PART.test(part))
  }
  return labels.every((label) => DNS_LABEL.test(label))
}

/** True for `host` or `host:port` in lower case: DNS names, IPv4, bracketed IPv6. */
export function isWorkspaceHost(value: string): boolean {
  if (typeof value !== 'string' || value !== value.toLowerCase()) return false
  const bracketEnd = value.startsWith('[') ? value.indexOf(']') : -1
  let host = value
  let port: string | null = null
  if (bracketEnd > 0) {
    host = value.slice(0, bracketEnd + 1)
    const rest = value.slice(bracketEnd + 1)
    if (rest !== '') {
      if (!rest.startsWith(':')) return false
      port = rest.slice(1)
    }
    if (!isIpv6(host)) return false
  } else {
    const colon = value.indexOf(':')
    if (colon >= 0) {
      host = value.slice(0, colon)
      port = value.slice(colon + 1)
    }
    if (!isHostName(host)) return false
  }
  return port === null || isPort(port)
}

/** Lower-cases an address from a link or a record, or null when it is no plain host[:port]. */
export function cleanDomain(value: unknown): string | null {
  if (typeof value !== 'string') return null
  const domain = value.trim().toLowerCase()
  return isWorkspaceHost(domain) ? domain : null
}

/**
 * Typed text to a workspace domain: scheme and path dropped, a bare name taken
 * as a workspace under the platform's domain. Empty text gives null.
 */
export function normaliseAddress(text: string, platformDomain: string = settings.workspaceDomain): string | null {
  let value = (text ?? '').trim().toLowerCase()
  value = value.replace(/^https?:\/\//, '')
  const slash = value.indexOf('/')
  if (slash >= 0) value = value.slice(0, slash)
  if (value === '') return null
  return value.includes('.') ? value : `${value}.${platformDomain}`
}

export type TypedAddress = { domain: string } | { domain: null; invalid: boolean }

/** The workspace a typed address targets; `invalid` when it normalises to no plain host. */
export function resolveTypedAddress(text: string, platformDomain?: string): TypedAddress {
  const value = normaliseAddress(text, platformDomain)
  if (value === null) return { domain: null, invalid: false }
  return isWorkspaceHost(value) ? { domain: value } : { domain: null, invalid: true }
}

/**
 * The domain named by `domain`, or by the older `tenant` (itself the domain
 * when it holds a dot) with `host`. Returns the raw text, unchecked.
 */
export function linkDomain(params: { domain?: string | null; tenant?: string | null; host?: string | null }): string | null {
  const { domain, tenant, host } = params
  if (domain) return domain
  if (tenant && tenant.includes('.')) return tenant
  if (tenant && host) return `${tenant}.${host}`
  return null
}

/** The address a saved record shows: `domain`, else the older tenant and host. */
export function recordAddress(record: { domain?: string; tenant?: string; host?: string }): string | null {
  return linkDomain({ domain: record.domain, tenant: record.tenant, host: record.host })
}
