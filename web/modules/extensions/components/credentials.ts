// An extension's credentials schema and what the server says is saved.
export interface SchemaEntry {
  type?: string
  label?: string
  description?: string
  auth_url?: string
}
export interface SavedCredentials {
  saved_keys?: string[]
  has_credentials?: boolean
  has_user_credentials?: boolean
  user_saved_keys?: string[]
}

// Sign-in pages come from a third party's schema file: only a web address
// may reach the system browser, never javascript:, file: or an app scheme.
/** A sign-in page we may send the user to: https only (plain http for a loopback test server). */
export function signInAddress(value: unknown): string | null {
  if (typeof value !== 'string') return null
  try {
    const url = new URL(value)
    if (url.protocol === 'https:') return url.href
    if (url.protocol === 'http:' && /^(127\.0\.0\.1|localhost|\[::1\])$/.test(url.hostname) && import.meta.env.DEV) return url.href
  } catch {
    // not an address
  }
  return null
}
