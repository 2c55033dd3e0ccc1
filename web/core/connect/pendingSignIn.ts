// The one sign-in this page has started in the system browser. A token link is
// only trusted as the answer to it: same domain, once, and not too late, so a
// link some other page fires at the app cannot sign it in to a workspace.

/** How long a started sign-in waits for its token link. */
export const PENDING_SIGN_IN_TTL_MS = 10 * 60 * 1000

interface PendingSignIn {
  domain: string
  startedAt: number
}

let pending: PendingSignIn | null = null
let now: () => number = () => Date.now()

export function beginPendingSignIn(domain: string): void {
  pending = { domain: domain.toLowerCase(), startedAt: now() }
}

export function clearPendingSignIn(): void {
  pending = null
}

/** The domain whose sign-in is awaited, or null (none, or expired). */
export function pendingSignInDomain(): string | null {
  if (pending && now() - pending.startedAt > PENDING_SIGN_IN_TTL_MS) pending = null
  return pending?.domain ?? null
}

/**
 * True when a token link for `domain` answers the pending sign-in. A true
 * answer ends the pending sign-in, so the same answer is never accepted twice.
 */
export function acceptSignInAnswer(domain: string): boolean {
  const awaited = pendingSignInDomain()
  if (awaited === null || awaited !== domain.toLowerCase()) return false
  pending = null
  return true
}

/** Replaces the clock; for tests. */
export function setPendingSignInClock(clock: () => number): void {
  now = clock
}
