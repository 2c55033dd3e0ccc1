// Phone numbers typed into the phone dialog: the international form shown
// before dialling and used for texts, the mobile length check of the
// workspace's country, SMS segments and the guessed line type.

export const CALLING_CODES: Record<string, string> = {
  GB: '44',
  US: '1',
  CA: '1',
  IE: '353',
  FR: '33',
  DE: '49',
  ES: '34',
  IT: '39',
  PT: '351',
  NL: '31',
  BE: '32',
  AT: '43',
  CH: '41',
  PL: '48',
  SE: '46',
  NO: '47',
  DK: '45',
  FI: '358',
  EE: '372',
  LV: '371',
  LT: '370',
  GR: '30',
  SK: '421',
  SI: '386',
  CZ: '420',
  JP: '81',
  AU: '61',
  NZ: '64',
  BR: '55',
  MX: '52',
}

const codeOf = (country: string | null | undefined) => (country ? CALLING_CODES[country.toUpperCase()] : undefined)

/** The number in international form, or null when it cannot be told. */
export function normalisePhone(typed: string, country: string | null | undefined): string | null {
  const cleaned = typed.replace(/[\s\-().]/g, '')
  if (cleaned.startsWith('+')) {
    const digits = cleaned.slice(1).replace(/\D/g, '')
    return digits ? `+${digits}` : null
  }
  const digits = cleaned.replace(/\D/g, '')
  if (digits.startsWith('00') && digits.length - 2 > 8) return `+${digits.slice(2)}`
  const code = codeOf(country)
  if (!code || digits.length < 7) return null
  if (digits.startsWith('0')) return `+${code}${digits.slice(1)}`
  if (digits.startsWith(code) && digits.length - code.length >= 9) return `+${digits}`
  return `+${code}${digits}`
}

// Digits after the country code a mobile has. GB checks only national parts
// starting with 7, IE only those starting with 8 (its mobiles are 08x).
const MOBILE_LENGTHS: Record<string, { lengths: number[]; prefix?: string }> = {
  GB: { lengths: [10], prefix: '7' },
  IE: { lengths: [9], prefix: '8' },
  FR: { lengths: [9] },
  ES: { lengths: [9] },
  IT: { lengths: [10] },
  DE: { lengths: [10, 11] },
  NL: { lengths: [9] },
  AU: { lengths: [9] },
  NZ: { lengths: [8, 9, 10] },
  PT: { lengths: [9] },
}

/** Whether an international number of the workspace's country looks a digit short or long for a mobile. */
export function mobileLengthLooksWrong(international: string | null, country: string | null | undefined): boolean {
  const rule = country ? MOBILE_LENGTHS[country.toUpperCase()] : undefined
  const code = codeOf(country)
  if (!rule || !code || !international?.startsWith(`+${code}`)) return false
  const national = international.slice(code.length + 1)
  if (rule.prefix && !national.startsWith(rule.prefix)) return false
  return !rule.lengths.includes(national.length)
}

/** Text segments: 160 characters each, 70 when any character is outside ASCII. */
export function smsSegments(text: string): number {
  if (text.length === 0) return 0
  // eslint-disable-next-line no-control-regex
  const ascii = /^[\x00-\x7f]*$/.test(text)
  return Math.ceil(text.length / (ascii ? 160 : 70))
}

export type LineType = 'mobile' | 'landline' | 'unknown'

// National prefixes of mobiles per calling code.
const MOBILE_PREFIXES: Record<string, RegExp> = {
  '44': /^7[1-9]/,
  '353': /^8[3-9]/,
  '33': /^[67]/,
  '34': /^[67]/,
  '49': /^1[5-7]/,
  '39': /^3/,
  '31': /^6/,
  '61': /^4/,
  '64': /^2/,
  '351': /^9/,
}
const LINE_CODES = Object.keys(MOBILE_PREFIXES).sort((a, b) => b.length - a.length)

/** The line type guessed from an international number. */
export function lineType(international: string | null): LineType {
  if (!international || international.length < 8 || !international.startsWith('+')) return 'unknown'
  const digits = international.slice(1)
  const code = LINE_CODES.find((c) => digits.startsWith(c))
  if (!code) return 'unknown'
  return MOBILE_PREFIXES[code].test(digits.slice(code.length)) ? 'mobile' : 'landline'
}

/** Seconds as the recent calls show them: "2m 5s", "45s". */
export function recentDuration(seconds: number | null | undefined): string | null {
  const total = Math.floor(Number(seconds) || 0)
  if (total <= 0) return null
  const m = Math.floor(total / 60)
  return m > 0 ? `${m}m ${total % 60}s` : `${total}s`
}
