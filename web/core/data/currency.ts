// Money as the views show it: "EUR €12.50", or the amount alone without a code.
const symbols = new Map<string, string>()

/** The narrow symbol of a currency; empty when the platform writes it only as its code. */
export function currencySymbol(code: string | null | undefined): string {
  if (!code) return ''
  const upper = code.toUpperCase()
  const known = symbols.get(upper)
  if (known !== undefined) return known
  let symbol: string
  try {
    const parts = new Intl.NumberFormat('en', { style: 'currency', currency: upper, currencyDisplay: 'narrowSymbol' }).formatToParts(0)
    const part = parts.find((p) => p.type === 'currency')?.value ?? ''
    symbol = part === upper ? '' : part
  } catch {
    symbol = ''
  }
  symbols.set(upper, symbol)
  return symbol
}

export function formatCurrency(amount: number | string | null | undefined, code?: string | null, decimals = 2): string {
  if (amount === null || amount === undefined || amount === '') return ''
  const number = Number(amount)
  if (!Number.isFinite(number)) return ''
  const value = number.toFixed(decimals)
  return code ? `${code} ${currencySymbol(code)}${value}` : value
}
