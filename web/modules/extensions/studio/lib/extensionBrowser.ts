// The extension browser's list: drafts first and then by name, filtered by
// the search text and by kind, 20 rows a page.
import type { DeveloperExtension } from '../stores/developerExtension'
import type { BriefSummary } from '../stores/extensionStudio'
import { isLive } from './studioLook'

export const BROWSER_PAGE_SIZE = 20
export const BROWSER_FILTERS = ['all', 'drafts', 'published', 'in_progress'] as const
export type BrowserFilter = (typeof BROWSER_FILTERS)[number]

export type BriefLookup = (extensionId: number) => BriefSummary | null

const isDraft = (ext: DeveloperExtension) => (ext.status ?? 'draft') === 'draft'

/** Published is live; drafts and in-progress are the rest, by whether the extension is still a draft. */
export function browserKind(ext: DeveloperExtension, briefOf: BriefLookup): Exclude<BrowserFilter, 'all'> {
  if (isLive(ext, briefOf(ext.id))) return 'published'
  return isDraft(ext) ? 'drafts' : 'in_progress'
}

export interface BrowserPage {
  rows: DeveloperExtension[]
  total: number
  pages: number
  page: number
}

export function browseExtensions(
  list: DeveloperExtension[],
  briefOf: BriefLookup,
  { search, filter, page }: { search: string; filter: string; page: number },
): BrowserPage {
  const text = search.trim().toLowerCase()
  const kept = list.filter((ext) => {
    if (text && !`${ext.name ?? ''} ${ext.extension_id ?? ''}`.toLowerCase().includes(text)) return false
    return filter === 'all' || !(BROWSER_FILTERS as readonly string[]).includes(filter) || browserKind(ext, briefOf) === filter
  })
  const draftFirst = (ext: DeveloperExtension) => (browserKind(ext, briefOf) === 'drafts' ? 0 : 1)
  kept.sort((a, b) => draftFirst(a) - draftFirst(b) || (a.name ?? '').localeCompare(b.name ?? ''))
  const pages = Math.max(1, Math.ceil(kept.length / BROWSER_PAGE_SIZE))
  const at = Math.min(Math.max(1, Math.floor(page) || 1), pages)
  return { rows: kept.slice((at - 1) * BROWSER_PAGE_SIZE, at * BROWSER_PAGE_SIZE), total: kept.length, pages, page: at }
}
