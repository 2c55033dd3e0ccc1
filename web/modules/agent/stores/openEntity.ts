// Which tab a reply opens for an entity it touched. The type and id arrive
// checked (entityRefs); the data is shown, never used as an address.
import { useTabsStore } from '@frame/stores/tabs'
import { useExplorerStore } from '@frame/stores/explorer'
import { useContactsStore } from '@modules/contacts/stores/contacts'
import { logApiError } from '@core/logging/logApiError'
import { OPENABLE_TYPES, SETTINGS_SECTIONS, entityRef, safeTextKey } from './entityRefs'

type Data = Record<string, unknown>
const isObject = (v: unknown): v is Data => typeof v === 'object' && v !== null && !Array.isArray(v)

interface Opening {
  id: string | number
  data: Data
  streaming: boolean
}

const LIST_TABS: Record<string, string> = { contacts: 'native_contacts', deals: 'native_deals', accounting: 'native_accounting' }

const tabs = () => useTabsStore()
const open = (type: string, resourceId: string | number, data: Data) => tabs().openTab(type, String(resourceId), data)
const hasData = (data: Data) => Object.keys(data).length > 0
const named = (data: Data, name = data.name) => ({ id: data.id, name: typeof name === 'string' ? name : '' })

function openList(type: string, { data, streaming }: Opening): void {
  const store = tabs()
  const existing = store.getTab(type, 'list')
  if (!existing) {
    open(type, 'list', data)
    return
  }
  store.updateTabData(existing.id, { ...(existing.data ?? {}), ...data })
  if (!streaming) store.setActiveTab(existing.id)
}

const OPENERS: Record<string, (opening: Opening) => void> = {
  contact({ id, data, streaming }) {
    if (hasData(data)) open('contact', id, data)
    else if (streaming) open('contact', id, {})
    else
      void useContactsStore()
        .openContact(id)
        .catch((error) => logApiError('Failed to open contact:', error))
  },
  task({ id, data, streaming }) {
    if (streaming) open('task', id, data)
    else open('task', id, { id, name: data.name, displayName: data.name })
  },
  department: ({ id, data }) => open('department', id, data),
  deal: ({ id, data }) => open('deal', id, data),
  extension: ({ id, data }) => open('extension', id, data),
  flight: ({ id, data }) => open('flight', id, data),
  flights: ({ id, data }) => open('flight', id, data),
  merge_conflict: ({ id }) => open('merge_conflict', id, {}),
  contacts: (opening) => openList(LIST_TABS.contacts, opening),
  deals: (opening) => openList(LIST_TABS.deals, opening),
  accounting: (opening) => openList(LIST_TABS.accounting, opening),
  // The flight search area applies `search_params` itself once it exists; here the tab opens.
  flight_offer_search({ data }) {
    const store = tabs()
    if (store.getTab('flight_offer_search', 'search')) open('flight_offer_search', 'search', data)
    else open('flight_offer_search', 'search', { name_key: 'ext_flights_and_stays.searchFlights', ...data })
  },
  invoice: ({ id, data }) => open('invoice', id, { id, name: named(data).name }),
  quote: ({ id, data }) => open('quote', id, { id, name: named(data).name }),
  document: ({ id, data }) => open('document', id, { id, name: named(data).name }),
  agent_teams_item({ id, data }) {
    open('agent_team', id, { id, name: named(data).name })
    void useExplorerStore().refreshIndex('agent_teams')
  },
  blog_post_item({ id, data }) {
    const title = typeof data.title === 'string' && data.title ? data.title : named(data).name
    open('blog_post', id, { id, name: title, displayName: title, status: data.status })
  },
  ecommerce_label_search: ({ id, data }) => open('ecommerce_label_search', id, data),
  settings({ id, data }) {
    const section = typeof data.initialSection === 'string' && SETTINGS_SECTIONS.has(data.initialSection) ? data.initialSection : null
    open('settings', id ?? 'settings', { name_key: safeTextKey(data.name_key) ?? 'settings.title', initialSection: section })
  },
  listener: ({ id, data }) => open('listener', id, { id, name: named(data).name }),
}

/** Opens the tab for a checked entity; false for a type without one. */
export function openEntityTab(type: string, id: string | number, data: Data, streaming: boolean): boolean {
  if (!Object.hasOwn(OPENERS, type)) return false
  OPENERS[type]({ id, data, streaming })
  return true
}

/**
 * Opens the record a voice tool result names, through the same checks as a
 * reply's: a known type and a safe id, else nothing but the warning.
 */
export function openEntityResult(result: Data): boolean {
  const ref = entityRef(result.entity_type, result.entity_id)
  if (!ref || !OPENABLE_TYPES.has(ref.type)) {
    console.warn('Invalid open_entity action:', 'unsafe entity type or id')
    return false
  }
  return openEntityTab(ref.type, ref.id, isObject(result.entity_data) ? result.entity_data : {}, false)
}
