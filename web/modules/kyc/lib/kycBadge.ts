// The badge of a check on the identity-checks tab. The provider's status comes
// as a text or as an object that says whether the person is verified.
export type KycBadgeState = 'verified' | 'pending' | 'unverified'

const TEXT_STATES: Record<string, KycBadgeState> = {
  verified: 'verified',
  pending: 'pending',
  processing: 'pending',
  failed: 'unverified',
  expired: 'unverified',
}

/** The badge a status shows; null shows none. */
export function kycBadgeState(status: unknown): KycBadgeState | null {
  if (typeof status === 'string') return TEXT_STATES[status] ?? null
  if (status && typeof status === 'object' && !Array.isArray(status))
    return (status as { verified?: unknown }).verified ? 'verified' : 'pending'
  return null
}
