// The page's one i18n instance. en-US is part of the entry module and is the
// fallback; the other catalogues are separate assets loaded when a locale is
// chosen. Module texts and server texts are merged in through the helpers
// below, which never let a table reach Object.prototype.
import { toRaw, watch, type WatchStopHandle } from 'vue'
import { createI18n } from 'vue-i18n'
import enUS from './locales/en-US.json'
import { DEFAULT_LOCALE, isLocaleCode, isSupportedLocale } from './locales'
import { PLURAL_RULES } from './pluralRules'
import { flatten, isPlainObject, mergeInto, unflatten, type MessageTree } from './messageTables'
import { loadCustomLanguagePack } from './languagePacks'
import { isDesktop } from '../bridge/native'
import { workspaceOrigin } from '../http/globalClient'
import { api } from '../http/api'
import { apiPath } from '../http/apiPath'
import { describeError } from '../logging/describeError'

export { DEFAULT_LOCALE, LOCALE_META, SUPPORTED_LOCALES, type SupportedLocale } from './locales'
export { loadCustomLanguagePack } from './languagePacks'

type Catalogue = typeof enUS

export const i18n = createI18n<[Catalogue], string, false>({
  legacy: false,
  locale: DEFAULT_LOCALE,
  fallbackLocale: DEFAULT_LOCALE,
  messages: { [DEFAULT_LOCALE]: enUS } as Record<string, Catalogue>,
  pluralRules: PLURAL_RULES,
  missingWarn: false,
  fallbackWarn: false,
  // Messages are only ever rendered as text, which Vue escapes; escaping the
  // parameters as well would show server text such as "Smith & Co" as
  // "Smith &amp; Co". Markup in a message is still warned about.
  escapeParameter: false,
  warnHtmlMessage: true,
})

export const t: typeof i18n.global.t = i18n.global.t

// Every catalogue but en-US becomes its own asset, fetched on first use.
const builtIn = import.meta.glob<{ default: MessageTree }>(['./locales/*.json', '!./locales/en-US.json'])

function builtInLoader(locale: string): (() => Promise<{ default: MessageTree }>) | undefined {
  return isSupportedLocale(locale) ? builtIn[`./locales/${locale}.json`] : undefined
}

// --- locales ------------------------------------------------------------------

export function currentLocale(): string {
  return i18n.global.locale.value
}

function catalogueOf(locale: string): MessageTree {
  const messages = i18n.global.getLocaleMessage(locale) as unknown
  return isPlainObject(messages) ? messages : {}
}

function storeCatalogue(locale: string, catalogue: MessageTree): void {
  i18n.global.setLocaleMessage(locale, catalogue as unknown as Catalogue)
}

async function loadCatalogue(locale: string): Promise<MessageTree | null> {
  const loader = builtInLoader(locale)
  if (loader) return (await loader()).default
  // No workspace yet inside the shell: a pack request would reach the page's own assets.
  if (isLocaleCode(locale) && (!isDesktop || workspaceOrigin())) {
    const pack = await loadCustomLanguagePack(locale)
    if (pack) return pack
  }
  return null
}

const loading = new Map<string, Promise<void>>()

// The widget library's texts follow this locale (see the theme set-up).
function makeCurrent(locale: string): Promise<void> {
  i18n.global.locale.value = locale
  return Promise.resolve()
}

/** Makes a locale current, loading its catalogue first when needed; an unknown one leaves en-US. */
export function preloadLocale(locale: string | null | undefined = DEFAULT_LOCALE): Promise<void> {
  if (!locale || locale === DEFAULT_LOCALE) return makeCurrent(DEFAULT_LOCALE)
  if (i18n.global.availableLocales.includes(locale)) return makeCurrent(locale)
  const pending = loading.get(locale)
  if (pending) return pending
  const run = (async () => {
    try {
      const catalogue = await loadCatalogue(locale)
      if (!catalogue) {
        console.warn(`Locale ${locale} not found, falling back to ${DEFAULT_LOCALE}`)
        makeCurrent(DEFAULT_LOCALE)
        return
      }
      storeCatalogue(locale, catalogue)
      makeCurrent(locale)
    } catch (error) {
      console.warn(`Failed to preload locale ${locale}, using ${DEFAULT_LOCALE}`, describeError(error))
    } finally {
      loading.delete(locale)
    }
  })()
  loading.set(locale, run)
  return run
}

// --- module and server texts ---------------------------------------------------

// Catalogues that are this page's own copies, which merges may change in place.
const ownCopies = new WeakSet<object>()

// Only the table's own keys are visited: a copy of the whole catalogue per
// module file cost more than every other text step together. The first merge
// into a locale copies its catalogue once, so the bundled one stays as built.
// A new top level (a shallow copy) tells the views that show a merged text;
// a merge that changes no text (a module's own loader after the frame's)
// leaves the catalogue as it is, so nothing is drawn again.
function mergeIntoCurrent(table: Record<string, unknown>, replace: boolean): void {
  const locale = currentLocale() || DEFAULT_LOCALE
  const stored = toRaw(i18n.global.getLocaleMessage(locale)) as unknown
  if (!isPlainObject(stored) || !i18n.global.availableLocales.includes(locale)) return storeCatalogue(locale, unflatten(table))
  const messages = ownCopies.has(stored) ? stored : structuredClone(stored)
  ownCopies.add(messages)
  if (!mergeInto(messages, unflatten(table), replace)) return
  const next = { ...messages }
  ownCopies.add(next)
  storeCatalogue(locale, next)
}

/** Merges a module's texts into the current locale; texts already there win. */
export function mergeExtensionMessages(table: unknown): void {
  if (isPlainObject(table)) mergeIntoCurrent(table, false)
}

/** Merges texts into the current locale, replacing what is there. */
export function mergeLangOverrides(table: unknown): void {
  if (isPlainObject(table)) mergeIntoCurrent(table, true)
}

/** A module's texts in the current locale as flat "ext_<module>.<path>" keys, or null. */
export function getPreloadedExtensionMessages(moduleKey: string): Record<string, unknown> | null {
  const key = moduleKey.startsWith('ext_') ? moduleKey : `ext_${moduleKey}`
  const catalogue = catalogueOf(currentLocale())
  const texts = Object.prototype.hasOwnProperty.call(catalogue, key) ? catalogue[key] : undefined
  if (!isPlainObject(texts) || Object.keys(texts).length === 0) return null
  return flatten(texts, key)
}

type TextTable = Record<string, unknown> | null | undefined

const ownText = (table: TextTable, key: string): unknown =>
  table && Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined

/** A translate function for a runtime extension: its overrides, its own texts, the page's, the key. */
export function createExtensionTranslator(texts: TextTable, overrides: TextTable = null): (key: string) => string {
  return (key) => {
    const found = ownText(overrides, key) ?? ownText(texts, key) ?? ownText(catalogueOf(currentLocale()), key)
    return typeof found === 'string' ? found : key
  }
}

interface LanguageSource {
  currentLanguage: string
  token?: string | null
}

/**
 * Follows a store's language: loads and applies each new one and, for a
 * signed-in store, merges the workspace's overrides for it.
 */
export function setupLanguageWatcher(store: LanguageSource): WatchStopHandle {
  return watch(
    () => store.currentLanguage,
    async (language) => {
      if (!language) return
      await preloadLocale(language)
      if (!store.token || !isLocaleCode(language)) return
      try {
        const answer = await api.get(apiPath`/lang-overrides/${language}`)
        mergeLangOverrides(answer.data?.data)
      } catch (error) {
        console.warn('Failed to load sector lang overrides for locale', describeError(error))
      }
    },
    { immediate: true },
  )
}
