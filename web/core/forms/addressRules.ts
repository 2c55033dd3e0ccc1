// The pure rules behind the address fields: which fields a country asks for
// and in what order (the caller's table), the UK postcode form, and the
// dialling code in front of a phone number.

/** The parts of an address a form can ask for; the caller maps each to its own field name. */
export type AddressPart = 'building' | 'line1' | 'line2' | 'city' | 'region' | 'postcode'

export interface AddressRule {
  part: AddressPart
  label: string
}

/** Rules by upper-case country code, with `*` for every other country. */
export type AddressRuleTable = Readonly<Record<string, readonly AddressRule[]>>

export function rulesFor(table: AddressRuleTable, country: unknown): readonly AddressRule[] {
  const code = typeof country === 'string' ? country.trim().toUpperCase() : ''
  if (code !== '' && Object.hasOwn(table, code)) return table[code]
  return Object.hasOwn(table, '*') ? table['*'] : []
}

/** Upper case without blanks, and from five characters on one blank before the last three. */
export function formatUkPostcode(value: unknown): string {
  const compact = (typeof value === 'string' ? value : '').replace(/\s+/g, '').toUpperCase()
  return compact.length >= 5 ? `${compact.slice(0, -3)} ${compact.slice(-3)}` : compact
}

/** A phone number as saved: one that does not start with "+" gets the dialling code and a blank in front. */
export function withDialCode(phone: unknown, dialCode: string | null | undefined): string {
  const number = (typeof phone === 'string' ? phone : '').trim()
  if (number === '' || number.startsWith('+') || !dialCode) return number
  return `${dialCode} ${number}`
}
