// Where a bundle or side file is fetched from, decided by parsing the address
// against the workspace origin rather than by its first characters: "//host"
// and "HTTPS://host" are other hosts too.

export type BundleAddress =
  { kind: 'api'; path: string } | { kind: 'external'; url: string } | { kind: 'refused'; reason: 'scheme' | 'address' }

export function classifyAddress(address: unknown, workspaceOrigin: string): BundleAddress {
  if (typeof address !== 'string' || address.trim() === '') return { kind: 'refused', reason: 'address' }
  let url: URL
  try {
    url = new URL(address, workspaceOrigin)
  } catch {
    return { kind: 'refused', reason: 'address' }
  }
  if (url.origin === new URL(workspaceOrigin).origin) {
    // The shared client adds "/api" itself; a same-origin address outside it is no bundle of ours.
    if (url.pathname.startsWith('/api/')) return { kind: 'api', path: url.pathname.slice(4) + url.search }
    if (!/^[a-z][a-z0-9+.-]*:|^\/\//i.test(address.trim())) return { kind: 'api', path: url.pathname + url.search }
    return { kind: 'refused', reason: 'address' }
  }
  if (url.protocol === 'https:') return { kind: 'external', url: url.href }
  return { kind: 'refused', reason: 'scheme' }
}
