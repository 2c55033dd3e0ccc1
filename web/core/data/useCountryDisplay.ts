// Country names and flags in the user's language, from the platform's own
// region names.
import { regionalIndicatorFlag } from './regionalIndicator'

const FALLBACK_COUNTRIES = [
  'GB',
  'IE',
  'FR',
  'DE',
  'ES',
  'IT',
  'NL',
  'BE',
  'PT',
  'PL',
  'SE',
  'DK',
  'NO',
  'FI',
  'CH',
  'US',
  'CA',
  'MX',
  'BR',
  'CO',
  'PE',
  'EC',
  'CR',
  'GT',
  'HN',
  'NI',
  'SV',
  'PA',
  'ET',
  'KE',
  'RW',
  'BI',
  'UG',
  'TZ',
  'CD',
  'ID',
  'VN',
  'IN',
  'CN',
  'PH',
  'PG',
  'MY',
  'JP',
  'KR',
  'AU',
  'NZ',
  'ZA',
  'AE',
  'SA',
]

export interface CountryEntry {
  code: string
  name: string
  flag: string
}

export const flagEmoji = (code: string | null | undefined): string => regionalIndicatorFlag(code)

function regionNames(locale: string): Intl.DisplayNames | null {
  try {
    return typeof Intl.DisplayNames === 'function' ? new Intl.DisplayNames([locale], { type: 'region' }) : null
  } catch {
    return null
  }
}

/** Two-letter regions the platform lists; the fixed list where it lists none. */
function regionCodes(): string[] {
  try {
    const list = (Intl as unknown as { supportedValuesOf?: (key: string) => string[] }).supportedValuesOf?.('region')
    const codes = (list ?? []).filter((code) => /^[A-Z]{2}$/.test(code))
    if (codes.length > 0) return codes
  } catch {
    // the platform cannot list regions
  }
  return FALLBACK_COUNTRIES
}

let cachedCodes: string[] | null = null

export function useCountryDisplay(locale?: string) {
  const chosen = locale || (typeof navigator !== 'undefined' ? navigator.language : '') || 'en'
  const names = regionNames(chosen)

  function countryName(code: string | null | undefined): string {
    const upper = String(code ?? '').toUpperCase()
    if (!upper) return ''
    try {
      return names?.of(upper) ?? upper
    } catch {
      return upper
    }
  }

  function allCountries(): CountryEntry[] {
    cachedCodes ??= regionCodes()
    const collator = new Intl.Collator(chosen)
    return cachedCodes
      .map((code) => ({ code, name: countryName(code), flag: flagEmoji(code) }))
      .sort((a, b) => collator.compare(a.name, b.name))
  }

  return { flagEmoji, countryName, allCountries }
}

export default useCountryDisplay
