// Which tab a search result opens. The palette and the search panel share
// the table; team members open nothing, and an unknown kind is reported.

export interface SearchHit {
  id: string | number
  display_name?: string
  name?: string
  title?: string
  type?: string
  _directory?: string
  reference?: string
  agent_id?: string | number
  is_template?: boolean
  [field: string]: unknown
}

export interface ResultTab {
  type: string
  resourceId: string
  data: Record<string, unknown>
}

const MODULE_PREFIX = 'ext:'

export function resultName(hit: SearchHit): string {
  return String(hit.display_name ?? hit.name ?? hit.title ?? hit.id)
}

const record =
  (type: string) =>
  (hit: SearchHit): ResultTab => ({
    type,
    resourceId: String(hit.id),
    data: { id: hit.id, name: resultName(hit), displayName: resultName(hit) },
  })

const isFolder = (hit: SearchHit) => hit.type === 'folder' || hit.itemType === 'folder' || hit.is_folder === true

const shipping =
  (type: string) =>
  (hit: SearchHit): ResultTab => ({
    type,
    resourceId: String(hit.id),
    data: { id: hit.id, name: resultName(hit), reference: hit.reference ?? resultName(hit), extension_id: 'ext_haulmesh' },
  })

// Kind (the result's directory) to its tab.
const OPENERS: Record<string, (hit: SearchHit) => ResultTab | null> = {
  contacts: (hit) => ({ type: 'contact', resourceId: String(hit.id), data: { name: resultName(hit) } }),
  tasks: record('task'),
  departments: record('department'),
  deals: record('deal'),
  hr: record('hiring_candidate'),
  group_accounts: record('group_account'),
  invoices: record('invoice'),
  quotes: record('quote'),
  documents: (hit) =>
    isFolder(hit)
      ? { type: 'document_index', resourceId: String(hit.id), data: { id: hit.id, name: resultName(hit), docType: 'folder' } }
      : record('document')(hit),
  files: (hit) =>
    hit.type === 'chat_upload'
      ? hit.agent_id !== undefined && hit.agent_id !== null
        ? { type: 'agents', resourceId: String(hit.agent_id), data: { name: resultName(hit) } }
        : null
      : isFolder(hit)
        ? { type: 'file_dropper', resourceId: String(hit.id), data: { name: resultName(hit), folder_id: hit.id } }
        : record('file')(hit),
  shipments: shipping('haulmesh_shipment_item'),
  consolidations: shipping('haulmesh_consolidation_item'),
  shipment_requests: shipping('native_haulmesh_shipment_requests'),
  jobs: record('wrenvo_job_item'),
  job_requests: record('wrenvo_job_request_item'),
  vehicles: record('native_wrenvo_vehicles'),
  parts: record('wrenvo_part_item'),
  auto_services: record('native_wrenvo_auto_services'),
  flights_and_stays: record('flight'),
  stays: record('stay'),
  blog: record('blog_post'),
  ecommerce_labels: record('ecommerce_label'),
  customer_service: record('customer_service_ticket'),
  todo_lists: record('todo_list_item'),
  agent_teams: record('agent_team'),
  calendar_events: record('calendar_event'),
  extensions: (hit) => ({ type: 'extension', resourceId: String(hit.id), data: { name: resultName(hit) } }),
  team: () => null,
}

/** The result's kind: its directory, else its type. */
export function resultKind(hit: SearchHit): string {
  return String(hit._directory ?? hit.type ?? '')
}

/**
 * The tab a result opens; null for kinds that open nothing (team members);
 * undefined for a kind this table does not know.
 */
export function resultTab(hit: SearchHit): ResultTab | null | undefined {
  const kind = resultKind(hit)
  if (kind.startsWith(MODULE_PREFIX)) {
    const moduleId = kind.slice(MODULE_PREFIX.length)
    return { type: 'extension', resourceId: moduleId, data: { record_id: hit.id, name: resultName(hit) } }
  }
  const open = OPENERS[kind]
  return open ? open(hit) : undefined
}
