// The loader every business module uses for its own texts: one file per
// locale in the module's `lang` folder, merged into the current locale (never
// over texts already there) once per locale, again whenever the locale
// changes. A module passes its files as a lazy glob:
//
//   export const useTradesLang = defineModuleTexts('trades',
//     import.meta.glob(['../lang/*.json', '!../lang/_*.json', '!../lang/*.server.json']))
import { watch } from 'vue'
import { DEFAULT_LOCALE } from './locales'
import { i18n, mergeExtensionMessages } from './index'
import { describeError } from '../logging/describeError'

export type ModuleTextFiles = Record<string, () => Promise<unknown>>

const FALLBACKS = [DEFAULT_LOCALE, 'en-GB']

/** "<locale>.json" files only: not "_notes.json", not the server's "<locale>.server.json". */
function byLocale(files: ModuleTextFiles): Map<string, () => Promise<unknown>> {
  const out = new Map<string, () => Promise<unknown>>()
  for (const [path, load] of Object.entries(files)) {
    const name = path.split('/').pop() ?? ''
    if (name.startsWith('_') || !name.endsWith('.json') || name.endsWith('.server.json')) continue
    out.set(name.slice(0, -'.json'.length), load)
  }
  return out
}

const tableOf = (module: unknown): unknown =>
  module && typeof module === 'object' && 'default' in module ? (module as { default: unknown }).default : module

/** Returns the module's loader: it resolves once the current locale's texts are merged. */
export function defineModuleTexts(moduleKey: string, files: ModuleTextFiles): () => Promise<void> {
  const tables = byLocale(files)
  const done = new Map<string, Promise<void>>()
  let watching = false

  function loadFor(locale: string): Promise<void> {
    let run = done.get(locale)
    if (run) return run
    const source = [locale, ...FALLBACKS].find((code) => tables.has(code))
    run = source
      ? tables.get(source)!()
          .then((module) => {
            // The locale moved on meanwhile: merge when it comes back.
            if (i18n.global.locale.value !== locale) done.delete(locale)
            else mergeExtensionMessages(tableOf(module))
          })
          .catch((error) => {
            done.delete(locale)
            console.error(`Failed to load ${moduleKey} texts for ${locale}:`, describeError(error))
          })
      : Promise.resolve()
    done.set(locale, run)
    return run
  }

  return () => {
    if (!watching) {
      watching = true
      watch(i18n.global.locale, (locale) => void loadFor(locale))
    }
    return loadFor(i18n.global.locale.value)
  }
}
