// The directory registry and the fixed tables of the navigation: built-in
// defaults of the core directories, which permission key gates each one, the
// menu groups, and the kinds that are searched through a parent module.
import { reactive } from 'vue'
import type { DirectoryEntry } from './types'

export interface DirectoryType {
  name: string
  icon: string
  itemIcon: string
  color: string
  actions: string[]
  explorerActions: string[]
  explorerItemActions: string[]
  indexed: boolean
  mentions: boolean
  labelKey: string | null
  extensionId: string | null
  atCommands: unknown[]
}

type Defaults = [actions: string[], icon: string, itemIcon: string, color: string]

const BUILTIN: Record<string, Defaults> = {
  contacts: [['view', 'edit', 'delete'], 'mdi-contacts-outline', 'mdi-account', 'primary'],
  calendars: [['view'], 'mdi-calendar', 'mdi-calendar-account', 'primary'],
  tasks: [['view', 'edit', 'start', 'archive'], 'mdi-lightning-bolt-outline', 'mdi-lightning-bolt', 'secondary'],
  inbox: [['view'], 'fas fa-envelope', 'fas fa-envelope', 'info'],
  team: [['drag'], 'mdi-badge-account-outline', 'mdi-account-outline', 'info'],
  departments: [['view', 'edit', 'delete'], 'mdi-office-building-outline', 'mdi-office-building', 'warning'],
  group_accounts: [['view', 'edit', 'delete'], 'mdi-domain', 'mdi-domain', 'primary'],
  documents: [['view', 'edit', 'delete'], 'mdi-file-document-multiple-outline', 'mdi-file-document-outline', 'teal'],
  files: [['view', 'drag'], 'mdi-folder-multiple-outline', 'mdi-file-outline', 'amber'],
  deals: [['view', 'edit', 'delete'], 'mdi-handshake', 'mdi-currency-usd', 'success'],
  hr: [['view', 'edit', 'delete'], 'mdi-badge-account-horizontal', 'mdi-account-tie', 'deep-purple'],
  invoices: [['view', 'edit', 'delete'], 'mdi-file-document-outline', 'mdi-file-document', 'success'],
  quotes: [['view', 'edit', 'delete'], 'mdi-file-document-edit-outline', 'mdi-file-document-edit', 'info'],
  blog: [['view', 'edit', 'delete'], 'mdi-newspaper-variant-outline', 'mdi-newspaper-variant', 'deep-orange'],
  dialer: [['view'], 'mdi-phone-outline', 'mdi-phone', 'teal'],
  listeners: [['view', 'edit', 'delete'], 'mdi-ear-hearing', 'mdi-ear-hearing', 'deep-purple'],
  todo_lists: [['view', 'edit', 'delete'], 'mdi-checkbox-multiple-outline', 'mdi-checkbox-marked-outline', 'primary'],
}

// Kinds that search results carry even when the structure has no such directory.
const EXTRA_DISPLAY_RECORDS: Record<string, [icon: string, itemIcon: string, color: string]> = {
  flights_and_stays: ['mdi-airplane', 'mdi-airplane-takeoff', 'warning'],
  stays: ['mdi-bed', 'mdi-bed-outline', 'info'],
  invoices: ['mdi-receipt-text-outline', 'mdi-receipt-text-outline', 'primary'],
  quotes: ['mdi-file-sign', 'mdi-file-sign', 'primary'],
  jobs: ['mdi-car-wrench', 'mdi-car-wrench', 'primary'],
  job_requests: ['mdi-clipboard-list-outline', 'mdi-clipboard-list-outline', 'primary'],
  shipment_requests: ['mdi-clipboard-list-outline', 'mdi-clipboard-list-outline', 'primary'],
  vehicles: ['mdi-car', 'mdi-car-outline', 'primary'],
  parts: ['mdi-engine-outline', 'mdi-engine-outline', 'primary'],
  auto_services: ['mdi-car-cog', 'mdi-car-cog', 'primary'],
  shipments: ['mdi-truck-fast-outline', 'mdi-truck-fast-outline', 'primary'],
  consolidations: ['mdi-package-variant-closed', 'mdi-package-variant-closed', 'primary'],
}

export const DIRECTORY_PERMISSION_MAP: Readonly<Record<string, string>> = Object.freeze({
  contacts: 'component.contact',
  departments: 'component.contact',
  group_accounts: 'component.contact',
  users: 'component.contact',
  team: 'component.contact',
  tasks: 'component.task',
  documents: 'component.document',
  files: 'component.file',
  deals: 'component.deal',
  inbox: 'component.inbox',
  accounting: 'component.accounting',
  listeners: 'component.listeners',
  operations: 'component.operations',
  support: 'component.support',
  client_portals: 'component.client_portal',
})

export const HIDDEN_ROOT_DIRECTORIES: readonly string[] = Object.freeze([])

export interface VirtualChild {
  name: string
  source: string
  icon: string
  labelKey: string
  tab_type: string
  tab_resource_id: string
  tab_data: Record<string, unknown>
}

export interface MenuGroup {
  id: string
  labelKey: string
  icon: string
  children: string[]
  tab_type?: string
  tab_resource_id?: string
  tab_data?: Record<string, unknown>
  virtualChildren?: VirtualChild[]
}

export const MENU_GROUPS: readonly MenuGroup[] = Object.freeze([
  {
    id: 'customers_suppliers',
    labelKey: 'contacts.title',
    icon: 'fa:fa-light fa-address-card',
    children: ['customers', 'suppliers', 'group_accounts'],
    tab_type: 'native_contacts',
    tab_resource_id: 'list',
    virtualChildren: [
      {
        name: 'customers',
        source: 'contacts',
        icon: 'mdi-account-cash-outline',
        labelKey: 'contacts.customers',
        tab_type: 'native_contacts',
        tab_resource_id: 'customers',
        tab_data: { contactType: 'customer' },
      },
      {
        name: 'suppliers',
        source: 'contacts',
        icon: 'mdi-truck-outline',
        labelKey: 'contacts.suppliers',
        tab_type: 'native_contacts',
        tab_resource_id: 'suppliers',
        tab_data: { contactType: 'supplier' },
      },
    ],
  },
  { id: 'users_group', labelKey: 'common.groupUsers', icon: 'mdi-account-multiple-outline', children: ['team', 'departments', 'users'] },
  {
    id: 'agents_group',
    labelKey: 'common.groupAgents',
    icon: 'mdi-robot-outline',
    children: ['tasks', 'listeners', 'agent_teams', 'dialer', 'browser_sessions'],
  },
  { id: 'sales_marketing', labelKey: 'common.groupSalesMarketing', icon: 'mdi-chart-line', children: ['deals', 'marketing', 'blog'] },
])

/** Kinds searched through a parent module, with the text key of their title. */
export const SUB_ENTITIES: Readonly<Record<string, { parent: string; labelKey: string }>> = Object.freeze({
  shipments: { parent: 'haulmesh', labelKey: 'ext_haulmesh.shipments.title' },
  shipment_requests: { parent: 'haulmesh', labelKey: 'ext_haulmesh.requests.title' },
  consolidations: { parent: 'haulmesh', labelKey: 'ext_haulmesh.consolidations.title' },
  jobs: { parent: 'wrenvo', labelKey: 'ext_wrenvo.jobs.title' },
  job_requests: { parent: 'wrenvo', labelKey: 'ext_wrenvo.jobRequests.title' },
  vehicles: { parent: 'wrenvo', labelKey: 'ext_wrenvo.vehicles.title' },
  parts: { parent: 'wrenvo', labelKey: 'ext_wrenvo.parts.title' },
  auto_services: { parent: 'wrenvo', labelKey: 'ext_wrenvo.autoServices.title' },
  trade_jobs: { parent: 'trades', labelKey: 'ext_trades.jobs.title' },
  trade_job_requests: { parent: 'trades', labelKey: 'ext_trades.jobRequests.title' },
  trade_properties: { parent: 'trades', labelKey: 'ext_trades.properties.title' },
  trade_assets: { parent: 'trades', labelKey: 'ext_trades.assets.title' },
  trade_parts: { parent: 'trades', labelKey: 'ext_trades.parts.title' },
  trade_services: { parent: 'trades', labelKey: 'ext_trades.services.title' },
  invoices: { parent: 'accounting', labelKey: 'ext_accounting.invoices' },
  quotes: { parent: 'accounting', labelKey: 'ext_accounting.quotes' },
  stays: { parent: 'flights_and_stays', labelKey: 'ext_flights_and_stays.staysTitle' },
})

/** The display record of every directory the workspace has; rebuilt after each load. */
export const DIRECTORY_TYPES: Record<string, DirectoryType> = reactive({})

const list = (value: unknown): string[] | null => (Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : null)

const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null)

/** The display record of one structure entry: its own fields, else the built-in defaults. */
export function displayRecordOf(entry: DirectoryEntry): DirectoryType {
  const [actions, icon, itemIcon, color] = BUILTIN[entry.name] ?? [['view'], 'mdi-folder', 'mdi-file', 'primary']
  return {
    name: entry.name,
    icon: text(entry.icon) ?? icon,
    itemIcon: text(entry.item_icon) ?? itemIcon,
    color: text(entry.color) ?? color,
    actions: list(entry.actions) ?? [...actions],
    explorerActions: list(entry.explorer_actions) ?? [],
    explorerItemActions: list(entry.explorer_item_actions) ?? [],
    indexed: entry.indexed === true,
    mentions: entry.mentions === true,
    labelKey: text(entry.label_key),
    extensionId: text(entry.extension_id),
    atCommands: Array.isArray(entry.at_commands) ? entry.at_commands : [],
  }
}

/** A display record for a kind that is not in the structure, or null when it is unknown. */
export function extraDisplayRecord(name: string): DirectoryType | null {
  const extra = EXTRA_DISPLAY_RECORDS[name]
  if (!extra) return null
  const [icon, itemIcon, color] = extra
  return { ...displayRecordOf({ name }), icon, itemIcon, color }
}

export function rebuildDirectoryTypes(structure: DirectoryEntry[]): void {
  clearDirectoryTypes()
  for (const entry of structure) DIRECTORY_TYPES[entry.name] = displayRecordOf(entry)
}

export function setDirectoryType(entry: DirectoryEntry): void {
  DIRECTORY_TYPES[entry.name] = displayRecordOf(entry)
}

export function removeDirectoryType(name: string): void {
  delete DIRECTORY_TYPES[name]
}

export function clearDirectoryTypes(): void {
  for (const name of Object.keys(DIRECTORY_TYPES)) delete DIRECTORY_TYPES[name]
}
