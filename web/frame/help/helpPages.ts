// The built-in help pages: one Markdown file per interface language and page,
// each opening with a front-matter block of "key: value" lines.
import { DEFAULT_LOCALE } from '../../core/i18n'

export interface HelpPage {
  slug: string
  titleKey: string | null
  staticTitle: string
  icon: string
  order: number
  extension: string | null
  body: string
}

const files = import.meta.glob<string>('./pages/*/*.md', { query: '?raw', import: 'default' })

const PATH = /^\.\/pages\/([^/]+)\/([^/]+)\.md$/

/** Locale -> page slug -> loader. */
const byLocale = new Map<string, Map<string, () => Promise<string>>>()
for (const [path, load] of Object.entries(files)) {
  const match = PATH.exec(path)
  if (!match) continue
  const [, locale, slug] = match
  if (!byLocale.has(locale)) byLocale.set(locale, new Map())
  byLocale.get(locale)!.set(slug, load)
}

export const helpLocales = (): string[] => [...byLocale.keys()].sort()

/** The interface language when it has pages, else en-US. */
export function helpLocaleFor(locale: string): string {
  return byLocale.has(locale) ? locale : DEFAULT_LOCALE
}

export function parseFrontMatter(text: string): { fields: Record<string, string>; body: string } {
  const normalised = text.replace(/^\uFEFF/, '').replace(/\r\n?/g, '\n')
  const match = /^---\n([\s\S]*?)\n---\n?/.exec(normalised)
  if (!match) return { fields: {}, body: normalised }
  const fields: Record<string, string> = {}
  for (const line of match[1].split('\n')) {
    const pair = /^\s*([A-Za-z_][\w-]*)\s*:\s*(.*?)\s*$/.exec(line)
    if (pair) fields[pair[1]] = pair[2]
  }
  return { fields, body: normalised.slice(match[0].length) }
}

export function toHelpPage(slug: string, text: string): HelpPage {
  const { fields, body } = parseFrontMatter(text)
  const order = Number.parseInt(fields.order ?? '', 10)
  return {
    slug,
    titleKey: fields.titleKey || null,
    staticTitle: fields.title || slug,
    icon: fields.icon || 'mdi-file-document-outline',
    order: Number.isFinite(order) ? order : 99,
    extension: fields.extension || null,
    body,
  }
}

/** All pages of a language (en-US when it has none), sorted by their order. */
export async function loadHelpPages(locale: string): Promise<HelpPage[]> {
  const loaders = byLocale.get(helpLocaleFor(locale)) ?? new Map()
  const pages = await Promise.all([...loaders].map(async ([slug, load]) => toHelpPage(slug, await load())))
  return pages.sort((a, b) => a.order - b.order || a.slug.localeCompare(b.slug))
}

/** Pages without a module, or whose module is installed. */
export const visiblePages = (pages: HelpPage[], installed: (moduleId: string) => boolean): HelpPage[] =>
  pages.filter((p) => !p.extension || installed(p.extension))

export function searchPages(pages: HelpPage[], query: string, title: (p: HelpPage) => string): HelpPage[] {
  const needle = query.trim().toLowerCase()
  if (!needle) return pages
  return pages.filter((p) => title(p).toLowerCase().includes(needle) || p.body.toLowerCase().includes(needle))
}
