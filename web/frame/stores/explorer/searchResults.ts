// Flattens the per-kind lists of a search answer into one list, each result
// tagged with the directory it belongs to and that directory's look.
import { DIRECTORY_TYPES, extraDisplayRecord } from './directoryTypes'
import type { DisplayEntry } from './types'

/** Answer key to the directory its results belong to. */
export const SEARCH_RESULT_DIRECTORIES: Readonly<Record<string, string>> = Object.freeze({
  contacts: 'contacts',
  tasks: 'tasks',
  deals: 'deals',
  hr: 'hr',
  documents: 'documents',
  files: 'files',
  chat_uploads: 'files',
  departments: 'departments',
  teams: 'team',
  agent_teams: 'agent_teams',
  agent_team_projects: 'agent_teams',
  flights_and_stays: 'flights_and_stays',
  flight_stays: 'stays',
  blog_posts: 'blog',
  ecommerce_labels: 'ecommerce_labels',
  customer_service: 'customer_service',
  todo_lists: 'todo_lists',
  invoices: 'invoices',
  quotes: 'quotes',
  haulmesh_shipments: 'shipments',
  haulmesh_shipment_requests: 'shipment_requests',
  haulmesh_consolidations: 'consolidations',
  wrenvo_jobs: 'jobs',
  wrenvo_job_requests: 'job_requests',
  wrenvo_vehicles: 'vehicles',
  wrenvo_parts: 'parts',
  wrenvo_services: 'auto_services',
})

export interface SearchResult extends DisplayEntry {
  type: string
  /** The directory of the result, or the "ext:<module>" key of a module's results. */
  _directory: string
  /** The answer list the result came from. */
  _source: string
  _icon: string
  _color: string
}

const MODULE_PREFIX = 'ext:'

function tagged(items: unknown, source: string, directory: string, icon: string, color: string, ownLook: boolean): SearchResult[] {
  if (!Array.isArray(items)) return []
  return items
    .filter((item): item is DisplayEntry => typeof item === 'object' && item !== null)
    .map((item) => ({
      ...item,
      type: typeof item.type === 'string' && item.type !== '' ? item.type : source === 'chat_uploads' ? 'chat_upload' : directory,
      _directory: directory,
      _source: source,
      _icon: ownLook && typeof item.icon === 'string' ? item.icon : icon,
      _color: ownLook && typeof item.color === 'string' ? item.color : color,
    }))
}

export function mapSearchResults(answer: Record<string, unknown> | null | undefined): SearchResult[] {
  if (!answer || typeof answer !== 'object') return []
  const results: SearchResult[] = []
  for (const [source, directory] of Object.entries(SEARCH_RESULT_DIRECTORIES)) {
    if (!(source in answer)) continue
    const look = DIRECTORY_TYPES[directory] ?? extraDisplayRecord(directory)
    if (!look) continue
    results.push(...tagged(answer[source], source, directory, look.itemIcon, look.color, false))
  }
  for (const [source, items] of Object.entries(answer)) {
    if (source.startsWith(MODULE_PREFIX)) results.push(...tagged(items, source, source, 'mdi-puzzle-outline', 'primary', true))
  }
  return results
}
