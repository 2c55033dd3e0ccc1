// Module texts: the page's own per-module text files, loaded per locale, and
// the server's texts from /init/extension-lang. A module's texts never
// override a text the catalogue already has.
import { i18n } from '../core/i18n'
import { api } from '../core/http/api'
import { logApiError } from '../core/logging/logApiError'

type Texts = Record<string, unknown>

const isObject = (value: unknown): value is Texts => typeof value === 'object' && value !== null && !Array.isArray(value)

function unflatten(texts: Texts): Texts {
  const out: Texts = {}
  for (const [key, value] of Object.entries(texts)) {
    const path = key.split('.')
    let node = out
    for (const part of path.slice(0, -1)) node = (isObject(node[part]) ? node[part] : (node[part] = {})) as Texts
    const last = path[path.length - 1]
    node[last] = isObject(value) ? mergeUnder(unflatten(value), isObject(node[last]) ? (node[last] as Texts) : {}) : value
  }
  return out
}

/** `over` wins wherever both have a text. */
function mergeUnder(base: Texts, over: Texts): Texts {
  const out: Texts = { ...base }
  for (const [key, value] of Object.entries(over)) {
    out[key] = isObject(value) && isObject(out[key]) ? mergeUnder(out[key] as Texts, value) : value
  }
  return out
}

export function mergeModuleTexts(texts: unknown, locale = String(i18n.global.locale.value || 'en-US')): void {
  if (!isObject(texts)) return
  const current = i18n.global.getLocaleMessage(locale) as Texts
  i18n.global.setLocaleMessage(locale, mergeUnder(unflatten(texts), current) as never)
}

// "<module>/lang/<locale>.json" of every module of the page.
const FILES = import.meta.glob<Texts>('../modules/*/lang/*.json', { import: 'default' })

function filesByLocale(): Map<string, Array<() => Promise<Texts>>> {
  const byLocale = new Map<string, Array<() => Promise<Texts>>>()
  for (const [path, load] of Object.entries(FILES)) {
    if (path.endsWith('.server.json') || path.includes('/_standard/') || path.includes('/_sub_extension/')) continue
    const locale = path.split('/').pop()!.replace(/\.json$/, '')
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
    const files = filesByLocale()
    const list = files.get(locale) ?? files.get('en-US') ?? []
    load = Promise.all(list.map((file) => file().then((texts) => mergeModuleTexts(texts, locale)).catch(() => {}))).then(() => {})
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
      if (isObject(texts)) mergeModuleTexts({ [module]: texts })
    }
  } catch (error) {
    logApiError('Module texts failed to load:', error, 'warn')
  }
}
