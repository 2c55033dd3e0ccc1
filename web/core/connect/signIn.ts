// The public side of a workspace before any sign-in: the tenant probe, and the
// sign-in page opened in the system browser.
import { beginPendingSignIn } from './pendingSignIn'
import { openUrl } from '../bridge/native'

export interface WorkspaceBranding {
  name?: string
  company_name?: string
  bar_color?: string
  primary_color?: string
  logo_url?: string
  logo_placement?: string
}

export type ProbeResult =
  { status: 'found'; branding: WorkspaceBranding } | { status: 'not-found' } | { status: 'unreachable' } | { status: 'cancelled' }

/** A server that never answers counts as unreachable after this long. */
export const PROBE_TIMEOUT_MS = 15_000

/**
 * GET https://<domain>/api/tenant without a token: is there a workspace at that
 * address? `signal` lets the caller give up (the user typed on or started over).
 */
export async function probeWorkspace(
  domain: string,
  { signal, timeoutMs = PROBE_TIMEOUT_MS }: { signal?: AbortSignal; timeoutMs?: number } = {},
): Promise<ProbeResult> {
  if (signal?.aborted) return { status: 'cancelled' }
  const request = new AbortController()
  const cancel = () => request.abort()
  signal?.addEventListener('abort', cancel, { once: true })
  const timer = setTimeout(cancel, timeoutMs)
  try {
    let answer: Response
    try {
      answer = await fetch(`https://${domain}/api/tenant`, {
        headers: { Accept: 'application/json' },
        signal: request.signal,
      })
    } catch {
      return signal?.aborted ? { status: 'cancelled' } : { status: 'unreachable' }
    }
    if (!answer.ok) return { status: 'not-found' }
    let body: unknown = null
    try {
      body = await answer.json()
    } catch {
      if (signal?.aborted) return { status: 'cancelled' }
      if (request.signal.aborted) return { status: 'unreachable' }
      body = null
    }
    return { status: 'found', branding: body && typeof body === 'object' ? (body as WorkspaceBranding) : {} }
  } finally {
    clearTimeout(timer)
    signal?.removeEventListener('abort', cancel)
  }
}

export function signInAddress(domain: string): string {
  return `https://${domain}/login?desktop=osx`
}

/** Records the pending sign-in, then opens the workspace's sign-in page in the system browser. */
export async function startBrowserSignIn(domain: string): Promise<void> {
  beginPendingSignIn(domain)
  await openUrl(signInAddress(domain))
}
