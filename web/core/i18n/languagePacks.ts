// A workspace's own language pack for a locale the page has no catalogue for:
// up to three levels (platform, network, tenant), each a core table and flat
// tables of further sources, merged in that order. The locale and source names
// are encoded into the request path, so neither can change which path is asked.
import { api } from '../http/api'
import { describeError } from '../logging/describeError'
import { clean, deepMerge, isPlainObject, unflatten, type MessageTree } from './messageTables'
import { isLocaleCode } from './locales'
import { apiPath } from '../http/apiPath'

const LEVELS = ['platform', 'network', 'tenant'] as const
type Level = (typeof LEVELS)[number]

function sourcesOf(manifest: unknown): string[] | null {
  if (!isPlainObject(manifest) || !Array.isArray(manifest.sources)) return null
  return manifest.sources.filter((s): s is string => typeof s === 'string' && s !== '')
}

async function fileData(locale: string, source: string, level: Level): Promise<unknown> {
  const answer = await api.get(apiPath`/language-packs/${locale}/file/${source}`, { params: { level } })
  return answer.data?.data
}

async function levelTable(locale: string, level: Level, sources: string[]): Promise<MessageTree> {
  let table: MessageTree = {}
  if (sources.includes('core')) {
    try {
      const core = clean(await fileData(locale, 'core', level))
      if (isPlainObject(core)) table = core
    } catch (error) {
      console.warn(`Failed to load ${level} core lang pack for ${locale}`, describeError(error))
    }
  }
  for (const source of sources) {
    if (source === 'core') continue
    try {
      const data = await fileData(locale, source, level)
      if (isPlainObject(data)) table = deepMerge(unflatten(data), table)
    } catch (error) {
      console.warn(`Failed to load ${level} ext lang pack ${source} for ${locale}`, describeError(error))
    }
  }
  return table
}

const nonEmpty = (tree: MessageTree): MessageTree | null => (Object.keys(tree).length > 0 ? tree : null)

export async function loadCustomLanguagePack(locale: string): Promise<MessageTree | null> {
  if (!isLocaleCode(locale)) return null
  let cascade: unknown
  try {
    cascade = (await api.get(apiPath`/language-packs/${locale}/cascade-manifest`)).data?.data
  } catch {
    try {
      const sources = sourcesOf((await api.get(apiPath`/language-packs/${locale}/manifest`)).data?.data)
      return sources ? nonEmpty(await levelTable(locale, 'tenant', sources)) : null
    } catch {
      return null
    }
  }
  if (!isPlainObject(cascade)) return null
  let merged: MessageTree = {}
  let anyLevel = false
  for (const level of LEVELS) {
    const sources = sourcesOf(cascade[level])
    if (!sources) continue
    anyLevel = true
    merged = deepMerge(await levelTable(locale, level, sources), merged)
  }
  return anyLevel ? nonEmpty(merged) : null
}
