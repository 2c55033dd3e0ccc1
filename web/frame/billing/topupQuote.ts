// The numbers of the credit top-up dialog. Money is rounded as decimal text,
// not as binary fractions (1.005 rounds to 1.01).
export const roundMoney = (value: number): number => Number(Math.round(Number(`${value}e2`)) + 'e-2')

/** A prefill in US cents as whole local units, rounded up. */
export function prefillAmount(usdCents: number, fxRate: number | null | undefined): number {
  const rate = Number(fxRate) > 0 ? Number(fxRate) : 1
  return Math.ceil(Number(((usdCents / 100) * rate).toFixed(6)))
}

export interface VatQuote {
  credit: number
  vat: number
  total: number
  /** The rate as a percentage with at most two decimals. */
  percent: number
}

export function vatQuote(amount: number, rate: number | null | undefined): VatQuote | null {
  if (!(Number(rate) > 0) || !(amount > 0)) return null
  const vat = roundMoney(amount * Number(rate))
  return { credit: amount, vat, total: roundMoney(amount + vat), percent: Number((Number(rate) * 100).toFixed(2)) }
}

export function usdEquivalent(amount: number, fxRate: number | null | undefined): string {
  const rate = Number(fxRate) > 0 ? Number(fxRate) : 1
  return (amount / rate).toFixed(2)
}

export type BalanceTone = 'error' | 'warning' | null

export function balanceTone(usdCents: number | null | undefined): BalanceTone {
  const cents = Number(usdCents ?? 0)
  if (cents <= 0) return 'error'
  if (cents < 100) return 'warning'
  return null
}

export interface SavedCard {
  id?: string
  brand?: string
  last4?: string
  exp_month?: number
  exp_year?: number
  is_default?: boolean
}

/** The default saved card, else the first. */
export const chosenCard = (methods: SavedCard[] | null | undefined): SavedCard | null =>
  methods?.find((m) => m.is_default) ?? methods?.[0] ?? null

export const cardExpiry = (card: SavedCard): string => `${String(card.exp_month ?? '').padStart(2, '0')}/${card.exp_year ?? ''}`
