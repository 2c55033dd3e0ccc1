// The check every text catalogue passes: one file per supported locale, each
// with exactly the en-US texts, the same placeholders, no empty text.
import { SUPPORTED_LOCALES } from '../i18n/locales'

type Tree = Record<string, unknown>

function texts(tree: Tree, prefix = ''): Map<string, unknown> {
  const out = new Map<string, unknown>()
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix ? `${prefix}.${key}` : key
    if (value && typeof value === 'object' && !Array.isArray(value)) {
      for (const [k, v] of texts(value as Tree, path)) out.set(k, v)
    } else out.set(path, value)
  }
  return out
}

const placeholders = (text: unknown) =>
  [...String(text).matchAll(/\{(\w+)\}/g)]
    .map((m) => m[1])
    .sort()
    .join()

export interface CatalogueProblems {
  locales: { missing: string[]; extra: string[] }
  byLocale: Record<string, { missing: string[]; extra: string[]; placeholders: string[]; notText: string[] }>
}

/** What is wrong with a folder's catalogues, given as an eager glob of "<locale>.json" files. */
export function catalogueProblems(files: Record<string, Tree>): CatalogueProblems {
  const byName = new Map(
    Object.entries(files).map(([path, tree]) => [
      path
        .split('/')
        .pop()!
        .replace(/\.json$/, ''),
      tree,
    ]),
  )
  const present = [...byName.keys()]
  const english = texts(byName.get('en-US') ?? {})
  const byLocale: CatalogueProblems['byLocale'] = {}
  for (const locale of SUPPORTED_LOCALES) {
    const own = texts(byName.get(locale) ?? {})
    const problems = {
      missing: [...english.keys()].filter((k) => !own.has(k)),
      extra: [...own.keys()].filter((k) => !english.has(k)),
      placeholders: [...english].filter(([k, v]) => own.has(k) && placeholders(v) !== placeholders(own.get(k))).map(([k]) => k),
      notText: [...own].filter(([, v]) => typeof v !== 'string' || v === '').map(([k]) => k),
    }
    if (Object.values(problems).some((list) => list.length > 0)) byLocale[locale] = problems
  }
  return {
    locales: {
      missing: SUPPORTED_LOCALES.filter((l) => !present.includes(l)),
      extra: present.filter((l) => !(SUPPORTED_LOCALES as readonly string[]).includes(l)),
    },
    byLocale,
  }
}
