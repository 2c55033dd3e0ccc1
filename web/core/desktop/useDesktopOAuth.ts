// Starts an outside service's OAuth sign-in in the system browser, marked so
// the workspace server ends it with the program's oauth-complete link.
import { isDesktop, nativeErrorMessage, openUrl } from '../bridge/native'

export { isDesktop }

// The same rule the host applies to every address it opens.
const OPENABLE = /^((mailto:\w+)|(tel:\w+)|(https?:\/\/\w+)).+/

/** The address with `desktop=osx` set, or null when it may not be opened. */
export function desktopOAuthAddress(address: string): string | null {
  if (!OPENABLE.test(address)) return null
  try {
    const url = new URL(address)
    if (url.protocol !== 'https:' && url.protocol !== 'http:') return null
    url.searchParams.set('desktop', 'osx')
    return url.toString()
  } catch {
    return null
  }
}

export async function oauthRedirect(address: string | null | undefined): Promise<void> {
  if (!address) return
  if (isDesktop) {
    const marked = desktopOAuthAddress(address)
    if (!marked) {
      console.warn('OAuth address refused: not a web address')
      return
    }
    try {
      await openUrl(marked)
    } catch (error) {
      console.error('OAuth open failed:', nativeErrorMessage(error))
    }
    return
  }
  // A plain browser follows the address itself; only web addresses, never script.
  if (!/^https?:\/\//i.test(address)) {
    console.warn('OAuth address refused: not a web address')
    return
  }
  window.location.assign(address)
}

export function useDesktopOAuth() {
  return { oauthRedirect, isDesktop }
}

export default useDesktopOAuth
