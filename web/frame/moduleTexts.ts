// Module texts for the frame: every module's own text files of the current
// locale, and the server's texts from /init/extension-lang. A module's texts
// never override a text the catalogue already has.
import { mergeExtensionMessages } from '../core/i18n'
import { api } from '../core/http/api'
import { logApiError } from '../core/logging/logApiError'

import type { Texts } from './moduleTextFiles'

type Files = Record<string, () => Promise<Texts>>

const isObject = (value: unknown): value is Texts => typeof value === 'object' && value !== null && !Array.isArray(value)

// The en-US files of every module; those of every locale load when the page
// is in another one.
const ENGLISH = import.meta.glob<Texts>('../modules/*/lang/en-US.json', { import: 'default' })
const everyLocale = (): Promise<Files> => import('./moduleTextFiles').then((files) => files.FILES)

function filesByLocale(files: Files): Map<string, Array<() => Promise<Texts>>> {
  const byLocale = new Map<string, Array<() => Promise<Texts>>>()
  for (const [path, load] of Object.entries(files)) {
    if (path.endsWith('.server.json') || path.includes('/_standard/') || path.includes('/_sub_extension/')) continue
    const locale = path
      .split('/')
      .pop()!
      .replace(/\.json$/, '')
    if (locale.startsWith('_')) continue
    const list = byLocale.get(locale) ?? []
    list.push(load)
    byLocale.set(locale, list)
  }
  return byLocale
}

const loads = new Map<string, Promise<void>>()

/** Loads every module's texts of a locale once (the en-US texts where the locale has none). */
export function loadModuleTexts(locale: string): Promise<void> {
  let load = loads.get(locale)
  if (!load) {
    const listed = locale === 'en-US' ? Promise.resolve(ENGLISH) : everyLocale()
    // Merged together once all have come: each merge of its own redrew every
    // view that shows a text, two dozen times over during the start.
    load = listed
      .then((found) => {
        const files = filesByLocale(found)
        const list = files.get(locale) ?? files.get('en-US') ?? []
        return Promise.all(list.map((file) => file().catch(() => null)))
      })
      .then((tables) => {
        for (const table of tables) if (table) mergeExtensionMessages(table)
      })
      // the list of files did not come: asked again on the next call
      .catch(() => void loads.delete(locale))
    loads.set(locale, load)
  }
  return load
}

export async function loadServerModuleTexts(): Promise<void> {
  try {
    const answer = await api.get('/init/extension-lang')
    const body = answer.data
    if (!isObject(body)) return
    for (const [module, texts] of Object.entries(body)) {
      if (isObject(texts)) mergeExtensionMessages({ [module]: texts })
    }
  } catch (error) {
    logApiError('Module texts failed to load:', error, 'warn')
  }
}
