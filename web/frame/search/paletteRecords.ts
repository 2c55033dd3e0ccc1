// The palette's records mode: entries from the loaded indexes, or from the
// server's search when the index is served a page at a time, with the
// workspace's installed modules.
import type { SearchableEntityType } from '../stores/explorer'
import type { DirectoryType } from '../stores/explorer/directoryTypes'
import type { SearchResult } from '../stores/explorer/searchResults'
import type { DisplayEntry, ExplorerIndex } from '../stores/explorer/types'
import type { SearchHit } from './resultTabs'

export const MAX_RECORDS = 20

export interface PaletteRecord {
  id: string
  title: string
  subtitle: string
  icon: string
  /** The directory (kind) of the record. */
  type: string
  resourceId: string
  countryCode?: string | null
  flag?: string
  itemType?: string
}

export interface InstalledModule {
  extension_id: string
  title: string
}

export interface RecordSources {
  types: SearchableEntityType[]
  indexes: Record<string, ExplorerIndex>
  directoryTypes: Record<string, DirectoryType>
  modules: InstalledModule[]
  hasComponentAccess(key: string): boolean
  t(key: string): string
  te(key: string): boolean
}

const SUBTITLE_KEYS: Record<string, string> = {
  contacts: 'contacts.contact',
  tasks: 'common.task',
  departments: 'departments.department',
  team: 'team.teamMember',
  documents: 'documents.document',
  files: 'files.file',
  extensions: 'sidebar.integrations',
}

/** The permission each kind of server result needs. */
const KIND_ACCESS: Record<string, string> = {
  contacts: 'component.contact',
  departments: 'component.contact',
  tasks: 'component.task',
  documents: 'component.document',
  files: 'component.file',
  team: 'component.settings.team',
}

export function flagOf(code: unknown): string {
  return typeof code === 'string' && /^[A-Za-z]{2}$/.test(code)
    ? String.fromCodePoint(...[...code.toUpperCase()].map((c) => 127397 + c.charCodeAt(0)))
    : ''
}

function subtitleOf(kind: string, sources: RecordSources): string {
  const key = SUBTITLE_KEYS[kind]
  return key && sources.te(key) ? sources.t(key) : kind
}

const isFolder = (entry: DisplayEntry) => entry.type === 'folder' || entry.is_folder === true

function recordOf(kind: string, entry: DisplayEntry, icon: string, sources: RecordSources): PaletteRecord {
  const folder = isFolder(entry)
  return {
    id: `${kind}-${entry.id}`,
    title: String(entry.display_name ?? entry.name ?? entry.title ?? entry.id),
    subtitle: subtitleOf(kind, sources),
    icon: folder ? 'mdi-folder-outline' : icon,
    type: kind,
    resourceId: String(entry.id),
    countryCode: (entry.country_code as string | undefined) ?? null,
    flag: flagOf(entry.country_code),
    itemType: folder ? 'folder' : undefined,
  }
}

function moduleRecords(text: string, sources: RecordSources, matchId: boolean): PaletteRecord[] {
  const needle = text.trim().toLowerCase()
  return sources.modules
    .filter((m) => !needle || m.title.toLowerCase().includes(needle) || (matchId && m.extension_id.toLowerCase().includes(needle)))
    .map((m) => ({
      id: `extensions-${m.extension_id}`,
      title: m.title,
      subtitle: subtitleOf('extensions', sources),
      icon: 'mdi-puzzle-outline',
      type: 'extensions',
      resourceId: m.extension_id,
    }))
}

/** Records of the loaded indexes whose title or subtitle holds the text. */
export function localRecords(text: string, sources: RecordSources): PaletteRecord[] {
  const needle = text.trim().toLowerCase()
  const records: PaletteRecord[] = []
  for (const type of sources.types) {
    for (const entry of sources.indexes[type.key]?.items ?? []) records.push(recordOf(type.key, entry, type.icon, sources))
  }
  const all = [...records, ...moduleRecords('', sources, false)]
  return all
    .filter((r) => !needle || r.title.toLowerCase().includes(needle) || r.subtitle.toLowerCase().includes(needle))
    .slice(0, MAX_RECORDS)
}

/** The server's results the user may open, after the matching modules. */
export function serverRecords(text: string, results: SearchResult[], sources: RecordSources): PaletteRecord[] {
  const allowed = results.filter((r) => {
    const key = KIND_ACCESS[r._directory]
    return !key || sources.hasComponentAccess(key)
  })
  const records = allowed.map((r) => recordOf(r._directory, r, r._icon, sources))
  return [...moduleRecords(text, sources, true), ...records].slice(0, MAX_RECORDS)
}

/** A palette record as a search hit, for the table of tabs. */
export function hitOf(record: PaletteRecord): SearchHit {
  return { id: record.resourceId, display_name: record.title, _directory: record.type, type: record.itemType ?? record.type }
}
