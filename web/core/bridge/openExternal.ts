// The one way the page hands an address to the system: web addresses only.
// Another scheme (file:, vask:, a custom one) could start a local program or
// re-enter the deep-link handler. The one exception is Cursor's MCP install
// link, matched by exact prefix; the host's own check allows the same prefix.
import { openUrl } from './native'

export const CURSOR_INSTALL_PREFIX = 'cursor://anysphere.cursor-deeplink/mcp/install?'

// Only unreserved and query characters: nothing the system handler could read as a second argument.
const INSTALL_LINK_TAIL = /^[A-Za-z0-9\-._~%&=+]+$/

function isCursorInstallLink(address: string): boolean {
  return address.startsWith(CURSOR_INSTALL_PREFIX) && INSTALL_LINK_TAIL.test(address.slice(CURSOR_INSTALL_PREFIX.length))
}

export function externalAddress(address: unknown): string | null {
  if (typeof address !== 'string') return null
  if (isCursorInstallLink(address)) return address
  try {
    const url = new URL(address)
    return url.protocol === 'https:' || url.protocol === 'http:' ? url.href : null
  } catch {
    return null
  }
}

/** Opens a web address with the system handler; anything else is dropped with a warning. */
export async function openExternal(address: unknown): Promise<boolean> {
  const url = externalAddress(address)
  if (!url) {
    console.warn('Refused to open a non-web address:', typeof address === 'string' ? address.split(':')[0] + ':' : typeof address)
    return false
  }
  await openUrl(url)
  return true
}
