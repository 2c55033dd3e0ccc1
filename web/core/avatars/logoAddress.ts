// A logo is shown only from an address that cannot run or leak anything:
// http(s), or a path on the page's own origin. Records are never looked up by
// domain: without its own logo a record shows its letter avatar.

export function logoAddress(value: unknown): string | null {
  if (typeof value !== 'string') return null
  const address = value.trim()
  if (address === '') return null
  // "/path" is same-origin; "//host" and "/\host" are another host.
  if (address.startsWith('/')) return /^\/[/\\]/.test(address) ? null : address
  try {
    const { protocol } = new URL(address)
    return protocol === 'https:' || protocol === 'http:' ? address : null
  } catch {
    return null
  }
}
