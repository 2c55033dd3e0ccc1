// The page's one i18n instance. en-US is built in and is also the fallback.
import { createI18n } from 'vue-i18n'
import enUS from './locales/en-US.json'

export const DEFAULT_LOCALE = 'en-US'

type Catalogue = typeof enUS

export const i18n = createI18n<[Catalogue], string, false>({
  legacy: false,
  locale: DEFAULT_LOCALE,
  fallbackLocale: DEFAULT_LOCALE,
  messages: { [DEFAULT_LOCALE]: enUS } as Record<string, Catalogue>,
  // Messages are only ever rendered as text, which Vue escapes; escaping the
  // parameters as well would show server text such as "Smith & Co" as
  // "Smith &amp; Co". Markup in a message is still warned about.
  escapeParameter: false,
  warnHtmlMessage: true,
})

const catalogues: Record<string, () => Promise<Catalogue>> = {
  [DEFAULT_LOCALE]: async () => enUS,
}

/** Loads a locale's catalogue and makes it current; an unknown locale falls back to en-US. */
export async function preloadLocale(locale: string = DEFAULT_LOCALE): Promise<void> {
  const target = locale in catalogues ? locale : DEFAULT_LOCALE
  if (!i18n.global.availableLocales.includes(target)) {
    i18n.global.setLocaleMessage(target, await catalogues[target]())
  }
  i18n.global.locale.value = target
}

export const t: typeof i18n.global.t = i18n.global.t
