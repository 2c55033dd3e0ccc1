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
  | { status: 'found'; branding: WorkspaceBranding }
  | { status: 'not-found' }
  | { status: 'unreachable' }

/** GET https://<domain>/api/tenant without a token: is there a workspace at that address? */
export async function probeWorkspace(domain: string): Promise<ProbeResult> {
  let answer: Response
  try {
    answer = await fetch(`https://${domain}/api/tenant`, { headers: { Accept: 'application/json' } })
  } catch {
    return { status: 'unreachable' }
  }
  if (!answer.ok) return { status: 'not-found' }
  let body: unknown
  try {
    body = await answer.json()
  } catch {
    body = null
  }
  return { status: 'found', branding: body && typeof body === 'object' ? (body as WorkspaceBranding) : {} }
}

export function signInAddress(domain: string): string {
  return `https://${domain}/login?desktop=osx`
}

/** Records the pending sign-in, then opens the workspace's sign-in page in the system browser. */
export async function startBrowserSignIn(domain: string): Promise<void> {
  beginPendingSignIn(domain)
  await openUrl(signInAddress(domain))
}
