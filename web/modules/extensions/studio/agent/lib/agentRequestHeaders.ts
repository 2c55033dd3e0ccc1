// What the agent's message stream carries besides the stream's own headers:
// the bearer `api` would send (the workspace sign-in, else the developer's)
// and, in a browser page holding the server's cookie, its anti-forgery token.
import { isDesktop } from '@core/bridge/native'
import { useTenantStore } from '@core/stores/tenant'
import { developerBearer } from '../../stores/developerBearer'

export function agentBearer(): string | null {
  return useTenantStore().token || developerBearer()
}

/** The URL-decoded "XSRF-TOKEN" cookie; the desktop page's origin never holds the server's cookies. */
export function xsrfToken(cookies: string = typeof document === 'undefined' ? '' : document.cookie): string | null {
  if (isDesktop) return null
  for (const part of cookies.split(';')) {
    const at = part.indexOf('=')
    if (at < 0 || part.slice(0, at).trim() !== 'XSRF-TOKEN') continue
    try {
      return decodeURIComponent(part.slice(at + 1).trim())
    } catch {
      return null
    }
  }
  return null
}

export function agentStreamHeaders(): Record<string, string> {
  const token = xsrfToken()
  return token === null ? {} : { 'X-XSRF-TOKEN': token }
}
