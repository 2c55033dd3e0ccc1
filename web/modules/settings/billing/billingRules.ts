// The numbers and names of the billing sections. Money is worked in integer
// minor units parsed from the typed decimal, so 1.005 is never 1.00499….

/** Integer minor units (cents) of a typed decimal amount; null when it is not one. */
export function minorUnits(typed: unknown): number | null {
  const text = typeof typed === 'number' ? (Number.isFinite(typed) ? String(typed) : '') : String(typed ?? '').trim()
  const m = /^(\d*)(?:[.,](\d*))?$/.exec(text)
  if (!m || (m[1] === '' && !m[2])) return null
  const whole = Number(m[1] || '0')
  const fraction = (m[2] ?? '').padEnd(3, '0')
  // The third decimal rounds half up.
  const cents = whole * 100 + Number(fraction.slice(0, 2)) + (Number(fraction[2]) >= 5 ? 1 : 0)
  return Number.isSafeInteger(cents) ? cents : null
}

/** Cents as a decimal number with two places. */
export const fromCents = (cents: number): number => cents / 100

/** The rate as a fraction in exact ten-thousandths of a percent, for integer sums. */
const rateParts = (rate: number): number => Math.round(rate * 1_000_000)

export interface VatLines {
  creditCents: number
  vatCents: number
  totalCents: number
  /** The rate as a whole percentage. */
  percent: number
}

/** Credit, VAT rounded half up to the cent, and the total; null without a rate or an amount. */
export function vatLines(amountCents: number | null, rate: unknown): VatLines | null {
  const r = Number(rate)
  if (!(r > 0) || amountCents === null || !(amountCents > 0)) return null
  const vatCents = Math.floor((amountCents * rateParts(r) + 500_000) / 1_000_000)
  return { creditCents: amountCents, vatCents, totalCents: amountCents + vatCents, percent: Math.round(r * 100) }
}

const rateOf = (fxRate: unknown): number => (Number(fxRate) > 0 ? Number(fxRate) : 1)

/** US cents in local cents: round(usd / 100 × rate, 2 decimals). */
export const localCentsFromUsd = (usdCents: number, fxRate: unknown): number => Math.round(usdCents * rateOf(fxRate))

/** Local cents back in US cents: round(local / rate × 100). */
export const usdCentsFromLocal = (localCents: number, fxRate: unknown): number => Math.round(localCents / rateOf(fxRate))

/** "~$12.34 USD" shown beside a local amount. */
export const usdHint = (localCents: number, fxRate: unknown): string => `~$${(localCents / rateOf(fxRate) / 100).toFixed(2)} USD`

export interface PayInputs {
  paying: boolean
  cards: number
  tier: number | null
  customCents: number | null
}

/** Pay: nothing running, a card on file, and a tier or a custom amount of at least 1. */
export const canPay = ({ paying, cards, tier, customCents }: PayInputs): boolean =>
  !paying && cards > 0 && (tier !== null || (customCents !== null && customCents >= 100))

export interface ChargeInputs {
  charging: boolean
  cards: number
  amountCents: number | null
}

/** Charge: nothing running, a card on file, and at least 0.50. */
export const canCharge = ({ charging, cards, amountCents }: ChargeInputs): boolean =>
  !charging && cards > 0 && amountCents !== null && amountCents >= 50

/** Automatic recharge may be saved when off, or with a threshold and an amount of at least 1. */
export const canSaveRecharge = (enabled: boolean, thresholdCents: number | null, amountCents: number | null): boolean =>
  !enabled || ((thresholdCents ?? 0) >= 100 && (amountCents ?? 0) >= 100)

// --- months -----------------------------------------------------------------

export interface Month {
  year: number
  /** 1 to 12. */
  month: number
}

export const monthOfDate = (d: Date): Month => ({ year: d.getFullYear(), month: d.getMonth() + 1 })

const index = (m: Month) => m.year * 12 + (m.month - 1)
const fromIndex = (i: number): Month => ({ year: Math.floor(i / 12), month: (i % 12) + 1 })

export const previousMonth = (m: Month): Month => fromIndex(index(m) - 1)

/** The next month, or the same one when that would pass the current month. */
export const nextMonth = (m: Month, today: Date): Month => (index(m) >= index(monthOfDate(today)) ? m : fromIndex(index(m) + 1))

export const isCurrentMonth = (m: Month, today: Date): boolean => index(m) >= index(monthOfDate(today))

const pad = (n: number) => String(n).padStart(2, '0')
const isoDate = (y: number, m: number, d: number) => `${y}-${pad(m)}-${pad(d)}`

/** The range of a month: its first day to today (current month) or to its last day. */
export function monthRange(m: Month, today: Date): { from: string; to: string } {
  const last = new Date(m.year, m.month, 0).getDate()
  const to = isCurrentMonth(m, today) ? isoDate(today.getFullYear(), today.getMonth() + 1, today.getDate()) : isoDate(m.year, m.month, last)
  return { from: isoDate(m.year, m.month, 1), to }
}

export const monthKey = (m: Month): string => `${m.year}-${pad(m.month)}`

// --- names ------------------------------------------------------------------

const MONTH_KEY = /^\d{4}-(0[1-9]|1[0-2])$/

export const isMonthKey = (value: unknown): value is string => typeof value === 'string' && MONTH_KEY.test(value)

/** A file-name part reduced to letters, digits, dot, underscore and hyphen. */
export const fileNamePart = (value: unknown): string => String(value ?? '').replace(/[^A-Za-z0-9._-]/g, '')

export const receiptFileName = (id: unknown): string | null => {
  const part = fileNamePart(id).replace(/^\.+/, '')
  return part ? `vat-receipt-${part}.pdf` : null
}

export const feesFileName = (month: unknown): string | null => (isMonthKey(month) ? `platform-fees-${month}.pdf` : null)

// --- money text -------------------------------------------------------------

const SYMBOLS: Record<string, string> = { USD: '$', GBP: '£', EUR: '€' }

/** "$12.00" for the three known currencies, else "SEK 12.00". */
export function moneyText(cents: number, currency: unknown): string {
  const code = String(currency ?? 'USD').toUpperCase()
  const amount = (cents / 100).toFixed(2)
  return SYMBOLS[code] ? `${SYMBOLS[code]}${amount}` : `${code} ${amount}`
}

export const currencySymbol = (currency: unknown): string => {
  const code = String(currency ?? '').toUpperCase()
  return SYMBOLS[code] ?? code
}

/** An amount in the currency by the browser's locale; the code, a blank and two decimals when that fails. */
export function localeMoney(amount: number, currency: unknown, locale: string): string {
  const code = typeof currency === 'string' && currency ? currency.toUpperCase() : 'GBP'
  try {
    return new Intl.NumberFormat(locale, { style: 'currency', currency: code }).format(amount)
  } catch {
    return `${code} ${amount.toFixed(2)}`
  }
}

// --- travel cards -------------------------------------------------------------

const firstOf = (source: Record<string, unknown>, ...keys: string[]): unknown =>
  keys.map((k) => source[k]).find((v) => v !== undefined && v !== null && v !== '')

/** The card the provider's save event describes, in the fields the server takes; null without an id. */
export function travelCardFromEvent(detail: unknown): {
  vendor_card_id: string
  brand: string
  last4: string
  expiry_month: number | null
  expiry_year: number | null
  cardholder_name: string | null
} | null {
  if (!detail || typeof detail !== 'object') return null
  const d = detail as Record<string, unknown>
  const id = firstOf(d, 'id', 'card_id')
  if (typeof id !== 'string' && typeof id !== 'number') return null
  const number = (v: unknown) => (Number.isFinite(Number(v)) && v !== undefined && v !== null ? Number(v) : null)
  const name = firstOf(d, 'cardholder_name', 'name')
  return {
    vendor_card_id: String(id),
    brand: String(firstOf(d, 'brand', 'scheme') ?? ''),
    last4: String(firstOf(d, 'last_four_digits', 'last4') ?? ''),
    expiry_month: number(firstOf(d, 'expiry_month', 'exp_month')),
    expiry_year: number(firstOf(d, 'expiry_year', 'exp_year')),
    cardholder_name: typeof name === 'string' ? name : null,
  }
}
