// Account-health figures the contact and group-account views show.

/** The share of the credit limit in use: |balance| / limit × 100, rounded, at most 100; 0 without a positive limit. */
export function creditUtilisation(balance: unknown, limit: unknown): number {
  const used = Math.abs(Number(balance))
  const cap = Number(limit)
  if (!Number.isFinite(cap) || cap <= 0 || !Number.isFinite(used)) return 0
  return Math.min(100, Math.round((used / cap) * 100))
}

/** The gauge turns to the error colour above 80. */
export const utilisationColour = (percent: number): 'error' | 'primary' => (percent > 80 ? 'error' : 'primary')
