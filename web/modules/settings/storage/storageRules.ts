// The storage bar and the purchase sum, as the meter draws and reckons them.

export interface StorageFigures {
  usage_gb?: number | null
  plan_limit_gb?: number | null
  extra_gb?: number | null
  total_limit_gb?: number | null
  over_quota?: boolean | null
  percent_used?: number | null
  measured_at?: string | null
}

export interface StorageBar {
  /** 0 to 100; empty when there is no limit. */
  value: number
  colour: 'error' | 'warning' | 'success'
  unlimited: boolean
}

export function storageBar(status: StorageFigures | null | undefined): StorageBar {
  const unlimited = status?.total_limit_gb === null || status?.total_limit_gb === undefined
  const percent = Number(status?.percent_used) || 0
  if (unlimited) return { value: 0, colour: 'success', unlimited }
  return { value: Math.min(100, Math.max(0, percent)), colour: percent > 100 ? 'error' : percent >= 80 ? 'warning' : 'success', unlimited }
}

/** Whole gigabytes of at least 1, else null. */
export function wholeGigabytes(typed: unknown): number | null {
  const n = Number(typed)
  return Number.isInteger(n) && n >= 1 ? n : null
}

/** Cost in currency units: GB x price per GB in cents / 100, kept in whole cents. */
export const storageCost = (gb: number, pricePerGbCents: number): number => (gb * Math.round(pricePerGbCents)) / 100
