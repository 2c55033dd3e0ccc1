// Rules of the record-form, numbering and payment-account sections: schema
// keys, customer numbers, the bank-detail formatter and the masked summaries.

export interface SchemaField {
  key: string
  type: string
  required: boolean
  default?: string | boolean
  locked?: boolean
}

/** Lower case, blanks to "_", only a-z, 0-9 and "_", starting with a letter, at most 50 characters. */
export function normaliseKey(raw: string): string {
  return raw
    .toLowerCase()
    .replace(/\s/g, '_')
    .replace(/[^a-z0-9_]/g, '')
    .replace(/^[^a-z]+/, '')
    .slice(0, 50)
}

/** The loaded fields, with the always-locked keys locked as well. */
export function loadedFields(raw: unknown, alwaysLocked: readonly string[]): SchemaField[] {
  const list = Array.isArray(raw) ? raw : []
  return list
    .filter((f): f is Record<string, unknown> => !!f && typeof f === 'object' && typeof (f as { key?: unknown }).key === 'string')
    .map((f) => {
      const key = String(f.key)
      const locked = f.locked === true || alwaysLocked.includes(key)
      const type = typeof f.type === 'string' && f.type ? f.type : 'text'
      const fallback = type === 'checkbox' ? false : ''
      const value = typeof f.default === 'string' || typeof f.default === 'boolean' ? f.default : fallback
      return { key, type, required: f.required === true, locked, default: locked ? undefined : value }
    })
}

/** The stored form: locked fields carry `locked`, the others their default ("" when unset). */
export function storedSchema(fields: readonly SchemaField[]): { fields: Record<string, unknown>[] } {
  return {
    fields: fields.map((f) =>
      f.locked
        ? { key: f.key, type: f.type, required: f.required, locked: true }
        : { key: f.key, type: f.type, required: f.required, default: f.default ?? '' },
    ),
  }
}

export const DEFAULT_PREFIX = 'CUST-'

/** A stored prefix counts when it is non-blank text; a start when it is a finite number of at least 1. */
export const storedPrefix = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value : null)
export const storedStart = (value: unknown): number | null =>
  typeof value === 'number' && Number.isFinite(value) && value >= 1 ? value : null

/** What is saved for the typed values: a blank prefix is the default one, a start below 1 or not a number is 1. */
export function numberingToSave(prefix: string, start: string | number): { prefix: string; start: number } {
  const n = typeof start === 'number' ? start : Number(String(start).trim() === '' ? NaN : start)
  return { prefix: prefix.trim() === '' ? DEFAULT_PREFIX : prefix, start: Number.isFinite(n) && n >= 1 ? Math.floor(n) : 1 }
}

export const accountNumber = (prefix: string, start: number) => `${prefix}${String(start).padStart(6, '0')}`

export interface FieldFormat {
  mask?: string
  group?: number
  digits_only?: boolean
  uppercase?: boolean
}

const isDigit = (c: string) => c >= '0' && c <= '9'
const isLetter = (c: string) => /^[A-Za-z]$/.test(c)

/** Formats a typed value as the field's format says, cut to its length (a mask's length when masked). */
export function formatValue(value: string, format: FieldFormat | null | undefined, maxlength?: number): string {
  let text = value
  if (!format) return maxlength ? text.slice(0, maxlength) : text
  if (format.digits_only) text = text.replace(/[^0-9 ]/g, '')
  if (format.uppercase) text = text.toUpperCase()
  const chars = [...text].filter((c) => isDigit(c) || isLetter(c))
  if (format.mask) {
    let out = ''
    let next = 0
    for (const m of format.mask) {
      if (next >= chars.length) break
      if (m === '#' || m === 'A' || m === 'X') {
        const fits = (c: string) => (m === '#' ? isDigit(c) : m === 'A' ? isLetter(c) : true)
        while (next < chars.length && !fits(chars[next])) next += 1
        if (next >= chars.length) break
        out += chars[next++]
      } else out += m
    }
    return out.slice(0, format.mask.length)
  }
  if (format.group && format.group > 0) {
    const source = format.digits_only ? chars.filter(isDigit) : chars
    const blocks: string[] = []
    for (let i = 0; i < source.length; i += format.group) blocks.push(source.slice(i, i + format.group).join(''))
    text = blocks.join(' ')
  }
  return maxlength ? text.slice(0, maxlength) : text
}

/** A formatted value as stored: no blanks, no "-". */
export const unformatted = (value: string) => value.replace(/[\s-]/g, '')

export interface BankField {
  key: string
  label_key?: string
  label?: string
  placeholder_key?: string
  placeholder?: string
  maxlength?: number
  full?: boolean
  type?: string
  options?: { value: string; label_key?: string; label?: string }[]
  format?: FieldFormat
}

export interface BankGroup {
  id: string
  country_codes: string[]
  fields: BankField[]
  bank_name_hint_key?: string
}

export interface BankConfig {
  groups: BankGroup[]
  fallback: { fields: BankField[] }
  swift_supplement: { fields: BankField[] }
  crypto: { networks: { value: string; label?: string }[]; tokens: { value: string; label?: string }[]; fields: BankField[] }
}

const NO_SWIFT_TOGGLE = ['iban', 'asia_swift', 'mx_clabe']

export const groupOf = (config: BankConfig, country: string | null) =>
  country ? (config.groups.find((g) => Array.isArray(g.country_codes) && g.country_codes.includes(country)) ?? null) : null

/** Whether the SWIFT supplement may be added for this country. */
export function swiftOffered(config: BankConfig, country: string | null): boolean {
  if (!country) return false
  const group = groupOf(config, country)
  return !group || !NO_SWIFT_TOGGLE.includes(group.id)
}

/** The detail fields for a country, with the supplement's new fields when SWIFT is on. */
export function detailFields(config: BankConfig, country: string | null, includeSwift: boolean): BankField[] {
  const fields = [...(groupOf(config, country)?.fields ?? config.fallback?.fields ?? [])]
  if (includeSwift && swiftOffered(config, country))
    for (const f of config.swift_supplement?.fields ?? []) if (!fields.some((x) => x.key === f.key)) fields.push(f)
  return fields
}

export type Account = Record<string, unknown> & { id?: string; is_default?: boolean; payment_method?: string }

const last4 = (value: unknown) => String(value ?? '').slice(-4)
const has = (value: unknown) => typeof value === 'string' && value !== ''

/** The account's line in the list, by the first detail it has. */
export function maskedSummary(a: Account): string {
  if (a.payment_method === 'crypto_wallet') {
    const address = String(a.wallet_address ?? '')
    if (address) return address.length > 10 ? `${address.slice(0, 6)}…${address.slice(-4)}` : address
    return String(a.crypto_token === 'OTHER' ? (a.crypto_token_custom ?? '') : (a.crypto_token ?? ''))
  }
  if (has(a.sort_code)) return `${a.sort_code} / ****${last4(a.account_number)}`
  if (has(a.iban)) return `${String(a.iban).slice(0, 4)}****${last4(a.iban)}`
  if (has(a.routing_number)) return `ABA ${a.routing_number} / ****${last4(a.account_number)}`
  if (has(a.bsb)) return `BSB ${a.bsb} / ****${last4(a.account_number)}`
  if (has(a.clabe)) return `CLABE ****${last4(a.clabe)}`
  if (has(a.ifsc)) return `IFSC ${a.ifsc} / ****${last4(a.account_number)}`
  if (has(a.swift_bic)) return `SWIFT ${a.swift_bic}`
  return String(a.bank_name ?? '')
}

const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz'

/** "ba_" + the time in base 36 + "_" + six random base-36 characters from the platform's random source. */
export function newAccountId(now = Date.now(), random: (bytes: Uint8Array) => Uint8Array = (b) => crypto.getRandomValues(b)): string {
  const bytes = random(new Uint8Array(6))
  // 252 is the largest multiple of 36 below 256: reject above it so every character is equally likely.
  let tail = ''
  let pool = [...bytes]
  while (tail.length < 6) {
    if (pool.length === 0) pool = [...random(new Uint8Array(6))]
    const b = pool.shift()!
    if (b < 252) tail += BASE36[b % 36]
  }
  return `ba_${now.toString(36)}_${tail}`
}

export interface AccountDraft {
  id?: string
  payment_method: 'bank_transfer' | 'crypto_wallet'
  nickname: string
  account_holder_name: string
  is_default: boolean
  country: string | null
  currency: string | null
  account_type: 'business' | 'personal'
  bank_name: string
  include_swift: boolean
  details: Record<string, string>
  crypto_network: string | null
  crypto_token: string | null
  crypto_token_custom: string
  wallet_address: string
  wallet_memo: string
}

/** Whether the draft holds what saving needs. */
export function draftComplete(d: AccountDraft): boolean {
  const filled = (v: unknown) => typeof v === 'string' && v.trim() !== ''
  if (d.payment_method === 'crypto_wallet')
    return filled(d.crypto_network) && filled(d.crypto_token) && filled(d.wallet_address) && filled(d.account_holder_name)
  return filled(d.country) && filled(d.currency) && filled(d.bank_name) && filled(d.account_holder_name)
}

/** The account as stored: only non-empty details, formatted ones without blanks and "-". */
export function storedAccount(d: AccountDraft, fields: readonly BankField[], id: string): Account {
  const out: Account = {
    id,
    payment_method: d.payment_method,
    nickname: d.nickname.trim(),
    account_holder_name: d.account_holder_name.trim(),
    is_default: d.is_default,
  }
  if (d.payment_method === 'crypto_wallet') {
    Object.assign(out, { crypto_network: d.crypto_network, crypto_token: d.crypto_token, wallet_address: d.wallet_address.trim() })
    if (d.crypto_token === 'OTHER' && d.crypto_token_custom.trim()) out.crypto_token_custom = d.crypto_token_custom.trim()
    if (d.wallet_memo.trim()) out.wallet_memo = d.wallet_memo.trim()
    return out
  }
  Object.assign(out, { country: d.country, currency: d.currency, account_type: d.account_type, bank_name: d.bank_name.trim() })
  if (d.include_swift) out.include_swift = true
  for (const f of fields) {
    const raw = (d.details[f.key] ?? '').trim()
    const value = f.format ? unformatted(raw) : raw
    if (value) out[f.key] = value
  }
  return out
}

/** The list with `saved` put in place (or added); a default account clears every other default. */
export function withAccount(list: readonly Account[], saved: Account): Account[] {
  const found = list.some((a) => a.id === saved.id)
  const next = found ? list.map((a) => (a.id === saved.id ? saved : a)) : [...list, saved]
  return saved.is_default ? next.map((a) => (a.id === saved.id ? a : { ...a, is_default: false })) : next
}

/** The currency codes of the country list, the chosen country's first. */
export function currencyCodes(countries: readonly { code: string; currency_code?: string }[], country: string | null): string[] {
  const codes = [...new Set(countries.map((c) => c.currency_code).filter((c): c is string => !!c))]
  const first = countries.find((c) => c.code === country)?.currency_code
  return first ? [first, ...codes.filter((c) => c !== first)] : codes
}

export interface ReaderAccount {
  id: string
  nickname: string
  bank_name: string | null
  currency: string | null
  account_number: string | null
  sort_code: string | null
  iban: string | null
  swift: string | null
  is_default: boolean
}

/** The accounts as other areas read them: `swift` from `swift_bic`, else `bic_swift`. */
export function readerAccounts(value: unknown): ReaderAccount[] {
  const list = (value as { accounts?: unknown } | null)?.accounts
  if (!Array.isArray(list)) return []
  const text = (v: unknown) => (typeof v === 'string' && v !== '' ? v : null)
  return list
    .filter((a): a is Account => !!a && typeof a === 'object')
    .map((a) => ({
      id: String(a.id ?? ''),
      nickname: String(a.nickname ?? ''),
      bank_name: text(a.bank_name),
      currency: text(a.currency),
      account_number: text(a.account_number),
      sort_code: text(a.sort_code),
      iban: text(a.iban),
      swift: text(a.swift_bic) ?? text(a.bic_swift),
      is_default: a.is_default === true,
    }))
}
