// Whether the page runs on one of Apple's systems, where shortcuts use the
// Command key; elsewhere they use Control.
export function isApplePlatform(): boolean {
  const host = typeof window !== 'undefined' ? window.__VASK_OS__?.platform : undefined
  if (host) return host === 'macos' || host === 'ios'
  return typeof navigator !== 'undefined' && /Mac|iPhone|iPad/.test(navigator.platform ?? '')
}
