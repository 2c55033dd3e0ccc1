// The rules of the number set-up: which countries come first and which need
// business details, the registration authorities and address labels by
// country, where the wizard starts, and what the provider's answers mean.
import type { AddressPart } from '@core/forms/addressRules'

export const FIRST_COUNTRIES = ['GB', 'US', 'CA', 'AU', 'IE', 'NZ', 'DE', 'FR', 'ES', 'IT', 'NL'] as const

const NEEDS_DETAILS = new Set(
  'GB DE FR ES IT NL BE AT CH SE NO DK FI IE PT PL CZ GR HU RO BG HR SK SI LT LV EE AU NZ JP KR ZA BR MX IN'.split(' '),
)

const upper = (code: unknown) => (typeof code === 'string' ? code.trim().toUpperCase() : '')

/** Whether a number in this country needs a regulatory bundle of business details. */
export const needsBusinessDetails = (country: unknown) => NEEDS_DETAILS.has(upper(country))

export interface CountryRow {
  code: string
  name: string
}

/** The priority countries in their order, then every other one by name. */
export function orderCountries<T extends CountryRow>(countries: readonly T[]): { first: T[]; rest: T[] } {
  const byCode = new Map(countries.map((c) => [upper(c.code), c]))
  const first = FIRST_COUNTRIES.map((code) => byCode.get(code)).filter((c): c is T => c !== undefined)
  const rest = countries
    .filter((c) => !(FIRST_COUNTRIES as readonly string[]).includes(upper(c.code)))
    .sort((a, b) => String(a.name).localeCompare(String(b.name)))
  return { first, rest }
}

export interface Authority {
  value: string
  /** Text key under `ext_dialer.wizard.authority`. */
  key: string
}

const AUTHORITIES: Record<string, Authority> = {
  GB: { value: 'UK:CRN', key: 'ukCrn' },
  US: { value: 'US:EIN', key: 'usEin' },
  CA: { value: 'CA:CBN', key: 'caCbn' },
  AU: { value: 'AU:ACN', key: 'auAcn' },
  DE: { value: 'DE:HRB', key: 'deHrb' },
  FR: { value: 'FR:SIREN', key: 'frSiren' },
  IE: { value: 'IE:CRO', key: 'ieCro' },
}

/** The authorities offered for a country: its own, if any, then "Other". */
export function authoritiesFor(country: unknown): Authority[] {
  const code = upper(country)
  const own = AUTHORITIES[code]
  const other = { value: 'OTHER', key: code === 'GB' ? 'otherSoleTrader' : 'other' }
  return own ? [own, other] : [other]
}

export const defaultAuthority = (country: unknown) => authoritiesFor(country)[0].value

const NUMBER_EXAMPLES = ['GB', 'US', 'AU', 'DE']

/** The text key (under `ext_dialer.wizard.example`) of a country's example registration number, when it has one. */
export const registrationExampleKey = (country: unknown): string | null =>
  NUMBER_EXAMPLES.includes(upper(country)) ? upper(country) : null

/** Address rows as text keys under `ext_dialer.wizard.address`; `*` for every other country. */
export const ADDRESS_LABEL_KEYS: Readonly<Record<string, readonly { part: AddressPart; key: string }[]>> = {
  US: [
    { part: 'building', key: 'apartment' },
    { part: 'line1', key: 'streetAddress' },
    { part: 'city', key: 'city' },
    { part: 'region', key: 'state' },
    { part: 'postcode', key: 'zip' },
  ],
  CA: [
    { part: 'building', key: 'apartment' },
    { part: 'line1', key: 'streetAddress' },
    { part: 'city', key: 'city' },
    { part: 'region', key: 'province' },
    { part: 'postcode', key: 'postalCode' },
  ],
  GB: [
    { part: 'building', key: 'buildingNumber' },
    { part: 'line1', key: 'street' },
    { part: 'city', key: 'townCity' },
    { part: 'postcode', key: 'postcode' },
  ],
  IE: [
    { part: 'building', key: 'buildingNumber' },
    { part: 'line1', key: 'street' },
    { part: 'city', key: 'townCity' },
    { part: 'region', key: 'county' },
    { part: 'postcode', key: 'postcode' },
  ],
  AU: [
    { part: 'building', key: 'unit' },
    { part: 'line1', key: 'street' },
    { part: 'city', key: 'suburbCity' },
    { part: 'region', key: 'state' },
    { part: 'postcode', key: 'postcode' },
  ],
  DE: [
    { part: 'building', key: 'deNumber' },
    { part: 'line1', key: 'deStreet' },
    { part: 'city', key: 'deCity' },
    { part: 'postcode', key: 'dePostcode' },
  ],
  FR: [
    { part: 'building', key: 'frNumber' },
    { part: 'line1', key: 'frStreet' },
    { part: 'city', key: 'frCity' },
    { part: 'postcode', key: 'frPostcode' },
  ],
  '*': [
    { part: 'building', key: 'buildingNumber' },
    { part: 'line1', key: 'street' },
    { part: 'city', key: 'city' },
    { part: 'region', key: 'region' },
    { part: 'postcode', key: 'postcode' },
  ],
}

/** The business-detail field each address part writes. */
export const ADDRESS_FIELD_NAMES = {
  country: 'country_code',
  building: 'building_number',
  line1: 'street_name',
  city: 'town_city',
  region: 'region',
  postcode: 'postcode',
} as const

const AREA_CODE_LABELS: Record<string, string> = {
  GB: 'std',
  DE: 'de',
  FR: 'fr',
  ES: 'es',
  IT: 'it',
  NL: 'nl',
  BE: 'be',
}

/** Only US and Canadian searches take an area code. */
export const hasAreaCode = (country: unknown) => ['US', 'CA'].includes(upper(country))
/** The text key (under `ext_dialer.wizard.areaCode`) naming the area code in a country. */
export const areaCodeLabelKey = (country: unknown) => AREA_CODE_LABELS[upper(country)] ?? 'area'

/** The digits a number should contain, without leading zeros. */
export const containsDigits = (typed: unknown) =>
  String(typed ?? '')
    .replace(/\D/g, '')
    .replace(/^0+/, '')

/** A website as submitted: one without a web scheme gets the secure one. */
export function withWebScheme(site: unknown): string {
  const value = String(site ?? '').trim()
  if (value === '' || /^https?:\/\//i.test(value)) return value
  return `https://${value}`
}

export interface BusinessDetails {
  company_name: string
  building_number: string
  street_name: string
  town_city: string
  region: string
  postcode: string
  country_code: string
  registration_authority: string
  registration_number: string
  website: string
  business_type: string
  rep_first_name: string
  rep_last_name: string
  rep_email: string
  rep_phone: string
}

export const REQUIRED_DETAILS: (keyof BusinessDetails)[] = [
  'company_name',
  'registration_authority',
  'registration_number',
  'website',
  'street_name',
  'town_city',
  'postcode',
  'rep_first_name',
  'rep_last_name',
  'rep_email',
  'rep_phone',
]

export const missingDetails = (details: BusinessDetails) => REQUIRED_DETAILS.filter((key) => String(details[key] ?? '').trim() === '')

const str = (value: unknown) => (typeof value === 'string' ? value : value == null ? '' : String(value))

/** Business details prefilled from the workspace and the signed-in user. */
export function prefillDetails(
  country: string,
  tenant: Record<string, unknown> | null,
  user: Record<string, unknown> | null,
): BusinessDetails {
  const t = tenant ?? {}
  const u = user ?? {}
  const [firstFromName = '', ...rest] = str(u.name).trim().split(/\s+/)
  return {
    company_name: str(t.company_name) || str(t.name),
    building_number: str(t.building_number),
    street_name: str(t.street_name) || str(t.address_line_1) || str(t.address),
    town_city: str(t.town_city) || str(t.city),
    region: str(t.region) || str(t.state),
    postcode: str(t.postcode) || str(t.postal_code),
    country_code: country,
    registration_authority: defaultAuthority(country),
    registration_number: str(t.registration_number) || str(t.vat_number),
    website: str(t.website),
    business_type: str(t.business_type) || 'Limited',
    rep_first_name: str(u.first_name) || firstFromName,
    rep_last_name: str(u.last_name) || rest.join(' '),
    rep_email: str(u.email),
    rep_phone: str(u.phone),
  }
}

export type WizardStep = 1 | 2 | 3

export interface StartFacts {
  setUp: boolean
  hasNumber: boolean
  compliancePassed: boolean
  bundleInReview: boolean
  smsIntent: boolean
  hasMessagingNumber: boolean
}

/** Where the wizard opens; null shows the settings. */
export function startingStep(f: StartFacts): WizardStep | null {
  if (f.smsIntent && f.setUp && !f.hasMessagingNumber) return 3
  if (f.setUp) return null
  if (f.hasNumber) return 3
  if (f.compliancePassed) return 2
  return 1
}

export type BundleReview = 'approved' | 'rejected' | 'in_review'

export function bundleReview(status: unknown): BundleReview {
  if (status === 'approved' || status === 'twilio-approved' || status === 'compliant') return 'approved'
  if (status === 'rejected') return 'rejected'
  return 'in_review'
}

export interface Bundle {
  number_type?: string
  country?: string
  approved?: boolean
}

/** Some mobile bundles for the country, none approved. */
export function mobileBundlePending(bundles: readonly Bundle[], country: string): boolean {
  const mine = bundles.filter((b) => b.number_type === 'Mobile' && upper(b.country) === upper(country))
  return mine.length > 0 && !mine.some((b) => b.approved === true)
}

export interface AvailableNumber {
  phone_number: string
  friendly_name?: string
  capabilities?: { voice?: boolean; sms?: boolean; SMS?: boolean }
}

export type NumberType = 'Local' | 'Mobile'

/** Only numbers that can do what they are bought for: calls for a voice number, texts for a text number. */
export function usableNumbers(numbers: readonly AvailableNumber[], type: NumberType): AvailableNumber[] {
  return numbers.filter((n) => (type === 'Local' ? n.capabilities?.voice === true : (n.capabilities?.sms ?? n.capabilities?.SMS) === true))
}

export interface Pricing {
  local?: { amount?: unknown; symbol?: unknown } | null
  retail_usd_cents?: unknown
}

/** The monthly price: in local money when given, else the retail price in dollars (2.00 by default). */
export function monthlyPrice(pricing: Pricing | null | undefined): { amount: number; symbol: string } {
  const local = Number(pricing?.local?.amount)
  if (pricing?.local?.amount != null && Number.isFinite(local))
    return { amount: local, symbol: typeof pricing.local.symbol === 'string' ? pricing.local.symbol : '$' }
  const cents = Number(pricing?.retail_usd_cents)
  return { amount: pricing?.retail_usd_cents != null && Number.isFinite(cents) ? cents / 100 : 2, symbol: '$' }
}

export type ProvisionOutcome =
  | { kind: 'done'; number: string }
  | { kind: 'review'; message: string }
  | { kind: 'credit'; message: string; required: string; balance: string }
  | { kind: 'bundle_pending' }
  | { kind: 'bundle_required' }
  | { kind: 'error'; message: string }

/** What a provisioning answer (or a refusal's body) means for the wizard. */
export function provisionOutcome(answer: unknown, chosen: string): ProvisionOutcome {
  const a = (answer && typeof answer === 'object' ? answer : {}) as Record<string, unknown>
  const message = str(a.message)
  if (a.error === 'insufficient_credits')
    return {
      kind: 'credit',
      message,
      required: str(a.required_formatted) || str(a.required),
      balance: str(a.balance_formatted) || '$0.00',
    }
  if (a.error === 'bundle_pending') return { kind: 'bundle_pending' }
  if (a.error === 'bundle_required') return { kind: 'bundle_required' }
  if (a.pending_review === true) return { kind: 'review', message }
  if (a.success === true) {
    const number = a.number && typeof a.number === 'object' ? str((a.number as Record<string, unknown>).phone_number) : str(a.number)
    return { kind: 'done', number: number || chosen }
  }
  return { kind: 'error', message: message || str(a.error) }
}

const FLAG_ACCENTS: Record<string, string> = {
  GB: 'british',
  IE: 'irish',
  US: 'american',
  CA: 'american',
  AU: 'australian',
  NZ: 'australian',
  IN: 'indian',
  ZA: 'south african',
}

/** The accent the voice filter starts on: the country's, when some voice has it. */
export function startingAccent(country: unknown, accents: readonly string[]): string | null {
  const wanted = FLAG_ACCENTS[upper(country)]
  return wanted && accents.some((a) => a.toLowerCase() === wanted) ? wanted : null
}
