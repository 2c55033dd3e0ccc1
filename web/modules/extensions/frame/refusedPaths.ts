// Workspace routes an extension frame may never call through its proxy: each
// answers a credential or changes how the user signs in. Matched on the path
// after the proxy's base, percent-decoded and case-insensitive. An area that
// adds a route of this kind adds it here.

/** Refused when the path begins with one of these. */
export const REFUSED_PREFIXES: readonly string[] = [
  'auth/',
  'login',
  'logout',
  'broadcasting/',
  'user/password',
  'user/profile',
  'user/security/',
  'passkeys',
  'developer/settings/',
  'tenant/security-settings',
]

/** Refused when the path's last segment is one of these. */
export const REFUSED_LAST_SEGMENTS: readonly string[] = ['quick-setup']
