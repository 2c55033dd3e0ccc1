// The paths an extension frame's requests may take. The frame names only a
// path under the proxy's base; the page builds the address, adds the bearer
// itself and refuses anything that could leave the base or reach a route that
// hands out credentials.
import { REFUSED_LAST_SEGMENTS, REFUSED_PREFIXES } from './refusedPaths'

export class RefusedRequest extends Error {
  constructor(reason: string) {
    super(`Request refused: ${reason}`)
    this.name = 'RefusedRequest'
  }
}

export const MAX_PATH_LENGTH = 2048
export const PROXY_METHODS = ['get', 'post', 'put', 'patch', 'delete'] as const
export type ProxyMethod = (typeof PROXY_METHODS)[number]

// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/

function decoded(text: string): string {
  try {
    return decodeURIComponent(text)
  } catch {
    throw new RefusedRequest('malformed escape')
  }
}

/**
 * The path as the page will send it under `base` ("/api" or
 * "/api/developer/proxy"), with "/" in front; throws RefusedRequest for
 * anything else.
 */
export function checkProxyPath(path: unknown, base: string, origin: string): string {
  if (typeof path !== 'string' || path === '' || path.length > MAX_PATH_LENGTH) throw new RefusedRequest('path')
  if (/^[a-z][a-z0-9+.-]*:/i.test(path)) throw new RefusedRequest('scheme')
  if (path.startsWith('//') || path.includes('\\') || path.includes('#') || CONTROL.test(path)) throw new RefusedRequest('path')
  const full = path.startsWith('/') ? path : `/${path}`
  const query = full.indexOf('?')
  const pathname = query === -1 ? full : full.slice(0, query)
  const plain = decoded(pathname)
  if (plain.includes('\\') || CONTROL.test(plain)) throw new RefusedRequest('path')
  const segments = plain.slice(1).split('/')
  if (segments.some((s) => s === '.' || s === '..')) throw new RefusedRequest('dot segment')
  const rest = plain.slice(1).toLowerCase()
  if (REFUSED_PREFIXES.some((prefix) => rest.startsWith(prefix))) throw new RefusedRequest('protected route')
  const last = segments
    .filter((s) => s !== '')
    .pop()
    ?.toLowerCase()
  if (last !== undefined && REFUSED_LAST_SEGMENTS.includes(last)) throw new RefusedRequest('protected route')
  let url: URL
  try {
    url = new URL(origin + base + full)
  } catch {
    throw new RefusedRequest('path')
  }
  if (url.origin !== new URL(origin).origin || !url.pathname.startsWith(`${base}/`)) throw new RefusedRequest('path')
  return full
}

/** Request headers a frame may set; the bearer is never one of them. */
const HEADERS: Record<string, (value: string) => boolean> = {
  accept: () => true,
  'content-type': (v) => /^(application\/json|multipart\/form-data)\b/i.test(v),
  'if-match': () => true,
  'if-none-match': () => true,
}

export function allowedHeaders(headers: unknown): Record<string, string> {
  const out: Record<string, string> = {}
  if (!headers || typeof headers !== 'object') return out
  for (const [name, value] of Object.entries(headers)) {
    const check = HEADERS[name.toLowerCase()]
    if (check && typeof value === 'string' && !CONTROL.test(value) && check(value)) out[name.toLowerCase()] = value
  }
  return out
}
