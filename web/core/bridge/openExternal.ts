// The one way the page hands an address to the system: web addresses only.
// Another scheme (file:, vask:, a custom one) could start a local program or
// re-enter the deep-link handler.
import { openUrl } from './native'

export function externalAddress(address: unknown): string | null {
  if (typeof address !== 'string') return null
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
