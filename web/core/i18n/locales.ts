// The interface languages, in the order the language pickers list them.
export const DEFAULT_LOCALE = 'en-US'

export const SUPPORTED_LOCALES = [
  'en-US',
  'en-GB',
  'de-DE',
  'es-ES',
  'es-419',
  'fr-FR',
  'it-IT',
  'ja-JP',
  'pt-BR',
  'nl-NL',
  'el-GR',
  'fi-FI',
  'et-EE',
  'lv-LV',
  'lt-LT',
  'sk-SK',
  'sl-SI',
  'pt-PT',
] as const

export type SupportedLocale = (typeof SUPPORTED_LOCALES)[number]

export const LOCALE_META: Record<SupportedLocale, { label: string; native: string }> = {
  'en-US': { label: 'English (US)', native: 'English (US)' },
  'en-GB': { label: 'English (UK)', native: 'English (UK)' },
  'de-DE': { label: 'German', native: 'Deutsch' },
  'es-ES': { label: 'Spanish (Spain)', native: 'Español (España)' },
  'es-419': { label: 'Spanish (Latin America)', native: 'Español (Latinoamérica)' },
  'fr-FR': { label: 'French', native: 'Français' },
  'it-IT': { label: 'Italian', native: 'Italiano' },
  'ja-JP': { label: 'Japanese', native: '日本語' },
  'pt-BR': { label: 'Portuguese (Brazil)', native: 'Português (Brasil)' },
  'nl-NL': { label: 'Dutch', native: 'Nederlands' },
  'el-GR': { label: 'Greek', native: 'Ελληνικά' },
  'fi-FI': { label: 'Finnish', native: 'Suomi' },
  'et-EE': { label: 'Estonian', native: 'Eesti' },
  'lv-LV': { label: 'Latvian', native: 'Latviešu' },
  'lt-LT': { label: 'Lithuanian', native: 'Lietuvių' },
  'sk-SK': { label: 'Slovak', native: 'Slovenčina' },
  'sl-SI': { label: 'Slovene', native: 'Slovenščina' },
  'pt-PT': { label: 'Portuguese (Portugal)', native: 'Português (Portugal)' },
}

export const isSupportedLocale = (locale: string): locale is SupportedLocale => (SUPPORTED_LOCALES as readonly string[]).includes(locale)

// Locale codes as they may appear in a request path; anything else (a "/",
// "..", "?") is never sent.
const LOCALE_CODE = /^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$/

export const isLocaleCode = (locale: unknown): locale is string => typeof locale === 'string' && LOCALE_CODE.test(locale)
