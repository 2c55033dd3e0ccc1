// The rules of the general section that do not need a page: typed colours,
// logo padding, the placement's side effects, text contrast, the language
// and time-zone options, pack progress and the checks before an upload.
import { isLocaleCode, LOCALE_META, SUPPORTED_LOCALES } from '@core/i18n/locales'
import { validColor } from '@core/theme/colors'

const SIX_HEX = /^#[0-9a-fA-F]{6}$/

/** Typed logo background: trimmed, "#" added; only "#" and six hex digits are saved. */
export function typedHexColour(text: unknown): string | null {
  if (typeof text !== 'string') return null
  const trimmed = text.trim()
  const value = trimmed.startsWith('#') ? trimmed : `#${trimmed}`
  return SIX_HEX.test(value) ? value : null
}

/** A picker's choice may carry an alpha pair; the stored colour never does. */
export const pickedColour = (value: string): string => value.slice(0, 7)

/** Pictures are shown only from a web address. */
export const webAddress = (value: unknown): string | null => (typeof value === 'string' && /^https?:\/\//i.test(value) ? value : null)

/** Server colours reach a style only as hex; anything else gets the default. */
export const styleColour = (value: unknown, fallback: string): string => validColor(value) ?? fallback

/** The logo background's picker swatches, a row of light, dark and neutral each. */
export const LOGO_BG_SWATCHES: readonly (readonly string[])[] = [
  ['#ffffff', '#f8fafc', '#e2e8f0'],
  ['#102b4e', '#1e293b', '#0f172a'],
  ['#000000', '#374151', '#64748b'],
]

/** The theme colours offered, by the key of their name. */
export const THEME_SWATCHES: readonly (readonly [name: string, colour: string])[] = [
  ['indigo', '#6366F1'],
  ['blue', '#3B82F6'],
  ['sky', '#0EA5E9'],
  ['cyan', '#06B6D4'],
  ['teal', '#14B8A6'],
  ['emerald', '#10B981'],
  ['green', '#22C55E'],
  ['lime', '#84CC16'],
  ['yellow', '#EAB308'],
  ['amber', '#F59E0B'],
  ['orange', '#F97316'],
  ['red', '#EF4444'],
  ['rose', '#F43F5E'],
  ['pink', '#EC4899'],
  ['fuchsia', '#D946EF'],
  ['purple', '#A855F7'],
  ['violet', '#8B5CF6'],
  ['slate', '#64748B'],
  ['zinc', '#71717A'],
  ['stone', '#78716C'],
]

/** A list cut into rows of `size`. */
export function inRows<T>(items: readonly T[], size: number): T[][] {
  const rows: T[][] = []
  for (let i = 0; i < items.length; i += size) rows.push(items.slice(i, i + size))
  return rows
}

/**
 * The sign-in screen's preview: its own background, else the top bar's
 * colour, else the sector's, else the default; its own card, else white; the
 * card's text by contrast.
 */
export function signInColours(
  tenant: Record<string, unknown>,
  barColour: unknown,
  sector: Record<string, unknown>,
): { background: string; card: string; text: string } {
  const background = styleColour(tenant.login_bg_color, styleColour(barColour, styleColour(sector.app_bar_color, '#D9CCCC')))
  const card = styleColour(tenant.login_card_color, '#ffffff')
  return { background, card, text: splashTextColour(card) }
}

/** The same colour whatever its case: a picker's echo of the stored value is no change. */
export const sameColour = (a: unknown, b: unknown): boolean =>
  typeof a === 'string' && typeof b === 'string' && a.toLowerCase() === b.toLowerCase()

export interface Padding {
  top: number
  right: number
  bottom: number
  left: number
}
export const SIDES = ['top', 'right', 'bottom', 'left'] as const

export function clampPad(value: unknown): number {
  const n = typeof value === 'number' ? value : Number.parseFloat(String(value))
  if (!Number.isFinite(n)) return 0
  return Math.min(20, Math.max(0, Math.round(n)))
}

export function clampPadding(padding: Partial<Record<keyof Padding, unknown>>): Padding {
  return { top: clampPad(padding.top), right: clampPad(padding.right), bottom: clampPad(padding.bottom), left: clampPad(padding.left) }
}

/** True when some clamped side differs from the stored one: only then is the padding saved. */
export const paddingDiffers = (next: Padding, stored: Partial<Record<keyof Padding, unknown>>): boolean =>
  SIDES.some((side) => next[side] !== clampPad(stored[side]))

/** Preview pixels for a side: value / 100 x 40. */
export const previewPad = (value: number): number => (value / 100) * 40

/** What choosing a placement also changes: the app icon rounds a square logo and pads it evenly. */
export function placementEffects(placement: string, radius: unknown): { radius: number | null; padding: Padding | null } {
  if (placement !== 'app_icon') return { radius: null, padding: null }
  const current = typeof radius === 'number' ? radius : Number(radius ?? 0)
  return { radius: !current ? 22 : null, padding: { top: 5, right: 5, bottom: 5, left: 5 } }
}

/** Black text on light backgrounds, white on dark; a background that is not "#" hex gets black. */
export function splashTextColour(background: unknown): '#000000' | '#ffffff' {
  const colour = validColor(background)
  if (!colour) return '#000000'
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16))
  return (0.299 * r + 0.587 * g + 0.114 * b) / 255 > 0.5 ? '#000000' : '#ffffff'
}

export interface PackSummary {
  locale: string
  language_name?: string
  native_name?: string
  level?: string
  status?: string
}

export interface LanguageOption {
  value: string
  title: string
}

/**
 * Built-in locales, then the packs the workspace can use merged by locale
 * (platform, then network, then its own completed ones; a later one wins).
 * A locale that could not travel safely in a request path is left out.
 */
export function languageOptions(inherited: readonly PackSummary[], own: readonly PackSummary[]): LanguageOption[] {
  const builtIn = SUPPORTED_LOCALES.map((locale) => ({ value: locale, title: LOCALE_META[locale].label }))
  const merged = new Map<string, PackSummary>()
  const take = (packs: readonly PackSummary[]) => packs.forEach((pack) => isLocaleCode(pack.locale) && merged.set(pack.locale, pack))
  take(inherited.filter((p) => p.level === 'platform'))
  take(inherited.filter((p) => p.level === 'network'))
  take(own.filter((p) => p.status === 'completed').map((p) => ({ ...p, level: 'tenant' })))
  const packs = [...merged.values()].map((pack) => {
    const level = pack.level && pack.level !== 'tenant' ? ` [${pack.level}]` : ''
    const native = pack.native_name ? ` (${pack.native_name})` : ''
    return { value: pack.locale, title: `${pack.language_name ?? pack.locale}${native}${level}` }
  })
  return [...builtIn.filter((b) => !merged.has(b.value)), ...packs]
}

export const TIME_ZONES: readonly LanguageOption[] = [
  ['Pacific/Honolulu', '(UTC-10:00) Hawaii'],
  ['America/Anchorage', '(UTC-09:00) Alaska'],
  ['America/Los_Angeles', '(UTC-08:00) Pacific Time (US)'],
  ['America/Denver', '(UTC-07:00) Mountain Time (US)'],
  ['America/Chicago', '(UTC-06:00) Central Time (US)'],
  ['America/New_York', '(UTC-05:00) Eastern Time (US)'],
  ['America/Halifax', '(UTC-04:00) Atlantic Time (Canada)'],
  ['America/Sao_Paulo', '(UTC-03:00) São Paulo'],
  ['Atlantic/South_Georgia', '(UTC-02:00) Mid-Atlantic'],
  ['Atlantic/Azores', '(UTC-01:00) Azores'],
  ['Europe/London', '(UTC+00:00) London, Dublin, Lisbon'],
  ['Europe/Paris', '(UTC+01:00) Paris, Berlin, Rome, Madrid'],
  ['Europe/Helsinki', '(UTC+02:00) Helsinki, Bucharest, Cairo'],
  ['Europe/Moscow', '(UTC+03:00) Moscow, Istanbul, Riyadh'],
  ['Asia/Dubai', '(UTC+04:00) Dubai, Baku'],
  ['Asia/Karachi', '(UTC+05:00) Karachi, Tashkent'],
  ['Asia/Kolkata', '(UTC+05:30) Mumbai, New Delhi'],
  ['Asia/Dhaka', '(UTC+06:00) Dhaka, Almaty'],
  ['Asia/Bangkok', '(UTC+07:00) Bangkok, Jakarta'],
  ['Asia/Shanghai', '(UTC+08:00) Beijing, Singapore, Perth'],
  ['Asia/Tokyo', '(UTC+09:00) Tokyo, Seoul'],
  ['Australia/Sydney', '(UTC+10:00) Sydney, Melbourne'],
  ['Pacific/Noumea', '(UTC+11:00) Solomon Islands'],
  ['Pacific/Auckland', '(UTC+12:00) Auckland, Fiji'],
].map(([value, title]) => ({ value, title }))

/** The offered zones, with a current zone outside them kept as an extra option so the select never reads empty. */
export function timeZoneOptions(current: string | null | undefined): LanguageOption[] {
  if (!current || TIME_ZONES.some((z) => z.value === current)) return [...TIME_ZONES]
  return [...TIME_ZONES, { value: current, title: current }]
}

/** round(translated / total x 100); 0 while the total is unknown. */
export function packPercent(translated: unknown, total: unknown): number {
  const t = Number(translated)
  const n = Number(total)
  if (!Number.isFinite(t) || !Number.isFinite(n) || n <= 0) return 0
  return Math.round((t / n) * 100)
}

export const MAX_UPLOAD_BYTES = 2 * 1024 * 1024
const LOGO_TYPES = ['image/png', 'image/jpeg', 'image/svg+xml', 'image/webp']

export type UploadKind = 'logo' | 'icon'

/** The text key of the reason an upload is refused before sending, or null. */
export function uploadRefusal(file: { size: number; type: string }, kind: UploadKind): string | null {
  const types = kind === 'icon' ? ['image/png'] : LOGO_TYPES
  if (!types.includes(file.type)) return kind === 'icon' ? 'settings.general.iconType' : 'settings.general.logoType'
  if (file.size > MAX_UPLOAD_BYTES) return kind === 'icon' ? 'settings.general.iconTooLarge' : 'settings.general.logoTooLarge'
  return null
}

/** The account-closure phrase, compared trimmed and lower-cased. */
export const DELETION_PHRASE = 'delete my account'
export const confirmsDeletion = (typed: string): boolean => typed.trim().toLowerCase() === DELETION_PHRASE

export interface LegalField {
  key: string
  label_key?: string
  placeholder?: string
  maxlength?: number
  multiline?: boolean
}

export interface LegalFieldSet {
  groups?: { country_codes?: string[]; fields?: LegalField[] }[]
  fallback?: { fields?: LegalField[] }
  universal?: LegalField[]
}

const fieldList = (value: unknown): LegalField[] =>
  Array.isArray(value) ? value.filter((f): f is LegalField => Boolean(f) && typeof (f as LegalField).key === 'string') : []

/** The country's group, else the fallback, then the universal fields; none without a country. */
export function legalFieldsFor(set: LegalFieldSet | null | undefined, countryCode: unknown): LegalField[] {
  if (typeof countryCode !== 'string' || !countryCode || !set) return []
  const code = countryCode.toUpperCase()
  const group = (set.groups ?? []).find((g) => (g.country_codes ?? []).some((c) => String(c).toUpperCase() === code))
  return [...fieldList(group ? group.fields : set.fallback?.fields), ...fieldList(set.universal)]
}

/** The label key's text, else the key with blanks for underscores and each word capitalised. */
export function legalLabel(field: LegalField, t: (key: string) => string, te: (key: string) => boolean): string {
  if (field.label_key && te(field.label_key)) return t(field.label_key)
  return field.key
    .split('_')
    .filter(Boolean)
    .map((word) => word.charAt(0).toUpperCase() + word.slice(1))
    .join(' ')
}

/** Identifiers the letterhead shows apart; the others go into the footer line. */
export const CONTACT_KEYS = ['phone', 'overseas_phone', 'email', 'website']

/** "Label: value" for each filled identifier, the registered office first on one line, "  |  " between. */
export function footerLine(fields: readonly LegalField[], values: Record<string, unknown>, labelOf: (field: LegalField) => string): string {
  const filled = fields.filter(
    (f) => !CONTACT_KEYS.includes(f.key) && typeof values[f.key] === 'string' && (values[f.key] as string).trim(),
  )
  const ordered = [...filled.filter((f) => f.key === 'registered_office'), ...filled.filter((f) => f.key !== 'registered_office')]
  return ordered
    .map((f) => {
      const value = (values[f.key] as string).trim()
      return `${labelOf(f)}: ${
        f.key === 'registered_office'
          ? value
              .split(/\r?\n/)
              .filter((l) => l.trim())
              .join(', ')
          : value
      }`
    })
    .join('  |  ')
}

export interface TermsDocument {
  title: string
  sections: { heading: string; body: string }[]
}

const textOf = (value: unknown): string => (typeof value === 'string' ? value : '')

/**
 * The account-closure terms from an outside address: https only, and never
 * with the workspace's bearer or cookies.
 */
export async function fetchTermsDocument(url: unknown, fetcher: typeof fetch = fetch): Promise<TermsDocument> {
  let address: URL
  try {
    address = new URL(String(url))
  } catch {
    throw new Error('The terms address is not valid.')
  }
  if (address.protocol !== 'https:') throw new Error('The terms address must use https.')
  const answer = await fetcher(address.href, {
    credentials: 'omit',
    referrerPolicy: 'no-referrer',
    headers: { Accept: 'application/json' },
  })
  if (!answer.ok) throw new Error(`The terms document answered ${answer.status}.`)
  const body = (await answer.json()) as { title?: unknown; sections?: unknown }
  const sections = Array.isArray(body?.sections) ? body.sections : []
  return {
    title: textOf(body?.title),
    sections: sections.map((s: { heading?: unknown; body?: unknown }) => ({ heading: textOf(s?.heading), body: textOf(s?.body) })),
  }
}

/** What a typed screen colour sends: null when cleared, the "#" colour when valid, else nothing. */
export function colourToSend(typed: unknown): string | null | undefined {
  const text = typeof typed === 'string' ? typed.trim() : ''
  if (text === '') return null
  return validColor(text.startsWith('#') ? text : `#${text}`) ?? undefined
}

/** "Metric" or "Imperial", a middle dot, "Kilometres" or "Miles"; the radius unit defaults to kilometres. */
export function measurementKeys(system: unknown, radius: unknown): [string, string] | null {
  if (system !== 'metric' && system !== 'imperial') return null
  const unit =
    typeof radius === 'string' && radius.toUpperCase() === 'MILES'
      ? 'miles'
      : typeof radius === 'string' && radius.toUpperCase() === 'MI'
        ? 'miles'
        : 'kilometres'
  return [`settings.general.measure.${system}`, `settings.general.measure.${unit}`]
}
