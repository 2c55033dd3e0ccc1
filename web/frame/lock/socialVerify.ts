// Re-verifying a social sign-in from the lock screen. Only the two known
// providers, only an https address from the server, and inside the desktop
// window it opens in the system browser rather than leaving the page.
import { api } from '../../core/http/api'
import { isDesktop, openUrl } from '../../core/bridge/native'

export const SOCIAL_PROVIDERS = { google: 'Google', x: 'X' } as const
export type SocialProvider = keyof typeof SOCIAL_PROVIDERS

export const isSocialProvider = (value: unknown): value is SocialProvider =>
  typeof value === 'string' && Object.hasOwn(SOCIAL_PROVIDERS, value)

export function httpsAddress(value: unknown): string | null {
  if (typeof value !== 'string') return null
  try {
    const url = new URL(value)
    return url.protocol === 'https:' ? url.href : null
  } catch {
    return null
  }
}

/** True when the verification page was opened. */
export async function verifyWithProvider(
  provider: SocialProvider,
  go: (address: string) => void = (a) => window.location.assign(a),
): Promise<boolean> {
  if (!isSocialProvider(provider)) return false
  try {
    const answer = await api.get(`/auth/social/${provider}/redirect`)
    const address = httpsAddress(answer.data?.redirect_url)
    if (!address) {
      console.warn('Social verification: refused a non-https address')
      return false
    }
    if (isDesktop) await openUrl(address)
    else go(address)
    return true
  } catch {
    return false
  }
}
