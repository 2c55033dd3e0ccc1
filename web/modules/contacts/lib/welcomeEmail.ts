// The welcome e-mail of a contact type: one subject and body per locale, the
// default locale's used where a locale has none of its own.

export interface WelcomeEmailConfig {
  enabled: boolean
  subject: string
  html: string
  default_locale: string
  supported_locales?: string[] | null
  locales: Record<string, { subject?: string; html?: string }>
}

export const FALLBACK_LOCALES = Object.freeze(['en-US', 'en-GB', 'de-DE', 'it-IT', 'fr-FR', 'es-ES', 'es-419', 'pt-BR', 'ja-JP'])

export const PLACEHOLDERS = Object.freeze(['{{name}}', '{{company}}', '{{contact_name}}'])

export function localeChoices(config: Pick<WelcomeEmailConfig, 'supported_locales'>): string[] {
  const given = Array.isArray(config.supported_locales) ? config.supported_locales.filter((l) => typeof l === 'string' && l !== '') : []
  return given.length > 0 ? given : [...FALLBACK_LOCALES]
}

export type LocaleStatus = 'default' | 'customized' | 'fallback'

export function localeStatus(config: Pick<WelcomeEmailConfig, 'default_locale' | 'locales'>, locale: string): LocaleStatus {
  if (locale === config.default_locale) return 'default'
  const own = config.locales?.[locale]?.html
  return typeof own === 'string' && own !== '' ? 'customized' : 'fallback'
}

/** What the editor shows for a locale: its own texts, else the default locale's. */
export function draftFor(config: WelcomeEmailConfig, locale: string): { subject: string; html: string } {
  const own = config.locales?.[locale]
  const base = config.locales?.[config.default_locale] ?? { subject: config.subject, html: config.html }
  return { subject: own?.subject ?? base.subject ?? '', html: own?.html ?? base.html ?? '' }
}

/** The test request's body: empty fields are left out. */
export function testBody(locale: string, subject: string, html: string): Record<string, string> {
  return Object.fromEntries(Object.entries({ locale, subject, html }).filter(([, v]) => v !== ''))
}
