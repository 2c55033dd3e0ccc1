// The sections of the settings tab, in list order. A row without a component
// shows the pending panel (behind its gate) until its section lands; a row
// with a tab type opens that tab instead of showing a section.
import type { Component } from 'vue'

export type SectionLoader = () => Promise<Component | { default: Component }>

export type SectionCondition = { module: string[] } | { portal: string }

export interface SectionRow {
  id: string
  icon: string
  labelKey: string
  componentKey: string
  when?: SectionCondition
  load?: SectionLoader
  tabType?: string
}

const BILLING = 'component.settings.billing'
const API_ACCESS = 'component.settings.apiAccess'

export const SECTIONS: readonly SectionRow[] = [
  {
    id: 'billing',
    icon: 'fa:fa-regular fa-credit-card',
    labelKey: 'settings.nav.billing',
    componentKey: BILLING,
    load: () => import('../billing/BillingSettings.vue'),
  },
  {
    id: 'travel',
    icon: 'fa:fa-light fa-plane',
    labelKey: 'settings.nav.travelWallet',
    componentKey: BILLING,
    when: { module: ['ext_travel_planner', 'ext_flights_and_stays'] },
    load: () => import('../billing/TravelWalletSettings.vue'),
  },
  {
    id: 'payments',
    icon: 'fa:fa-regular fa-money-bill-wave',
    labelKey: 'settings.nav.payments',
    componentKey: BILLING,
    load: () => import('../../accounting/components/PaymentsSettings.vue'),
  },
  {
    id: 'general',
    icon: 'fa:fa-regular fa-gear',
    labelKey: 'settings.nav.general',
    componentKey: 'component.settings.general',
    load: () => import('../general/GeneralSettings.vue'),
  },
  {
    id: 'security',
    icon: 'fa:fa-regular fa-shield-check',
    labelKey: 'settings.nav.security',
    componentKey: 'component.settings.security',
    load: () => import('../security/SecuritySettings.vue'),
  },
  {
    id: 'passwords',
    icon: 'fa:fa-regular fa-key',
    labelKey: 'settings.nav.passwords',
    componentKey: 'component.settings.passwords',
    load: () => import('../passwords/PasswordVaultSettings.vue'),
  },
  {
    id: 'team',
    icon: 'fa:fa-light fa-passport',
    labelKey: 'settings.nav.team',
    componentKey: 'component.settings.team',
    load: () => import('../team/TeamSettings.vue'),
  },
  {
    id: 'inbox',
    icon: 'fa:fa-regular fa-envelope',
    labelKey: 'settings.nav.inbox',
    componentKey: 'component.settings.inbox',
    when: { portal: 'has_inbox' },
    load: () => import('../../inbox/views/InboxSettingsView.vue'),
  },
  {
    id: 'downloadApps',
    icon: 'fa:fa-regular fa-cloud-arrow-down',
    labelKey: 'settings.nav.downloadApps',
    componentKey: 'component.settings.download',
    load: () => import('../connections/DownloadAppsSettings.vue'),
  },
  {
    id: 'clientPortal',
    icon: 'mdi-monitor-dashboard',
    labelKey: 'settings.nav.clientPortal',
    componentKey: 'component.settings.clientPortal',
    when: { portal: 'has_client_portal' },
    load: () => import('../connections/ClientPortalSettings.vue'),
  },
  {
    id: 'calendars',
    icon: 'fa:fa-regular fa-calendar',
    labelKey: 'settings.nav.calendars',
    componentKey: 'component.settings.calendars',
    load: () => import('../connections/CalendarSettings.vue'),
  },
  {
    id: 'cloudAccounting',
    icon: 'fa:fa-regular fa-cloud',
    labelKey: 'settings.nav.cloudAccounting',
    componentKey: 'component.settings.cloudAccounting',
    load: () => import('../connections/CloudAccountingSettings.vue'),
  },
  {
    id: 'agent',
    icon: 'fa:fa-regular fa-robot',
    labelKey: 'settings.nav.agent',
    componentKey: 'component.settings.agent',
    load: () => import('../agent/AgentSettings.vue'),
  },
  {
    id: 'agentGovernance',
    icon: 'fa:fa-regular fa-shield-halved',
    labelKey: 'settings.nav.agentGovernance',
    componentKey: 'component.settings.agentGovernance',
    load: () => import('../agent/AgentGovernanceSettings.vue'),
  },
  {
    id: 'agentTeams',
    icon: 'fa:fa-light fa-passport',
    labelKey: 'settings.nav.agentTeams',
    componentKey: 'component.settings.agentTeams',
    when: { portal: 'has_agent_teams' },
    load: () => import('../agent/AgentTeamsDefaultsSettings.vue'),
  },
  {
    id: 'integrations',
    icon: 'mdi-swap-horizontal-bold',
    labelKey: 'settings.nav.integrations',
    componentKey: 'component.settings.integrations',
    when: { module: ['ext_mcp_gateway'] },
    tabType: 'native_mcp_gateway',
  },
  {
    id: 'groups',
    icon: 'mdi-account-key-outline',
    labelKey: 'settings.nav.groups',
    componentKey: 'component.settings.groups',
    load: () => import('../team/GroupsSettings.vue'),
  },
  {
    id: 'connectAgent',
    icon: 'mdi-robot-happy-outline',
    labelKey: 'settings.nav.connectAgent',
    componentKey: API_ACCESS,
    load: () => import('../../connect_agent/components/ConnectAgentSettings.vue'),
  },
  {
    id: 'apiAccess',
    icon: 'mdi-api',
    labelKey: 'settings.nav.apiAccess',
    componentKey: API_ACCESS,
    load: () => import('../apiAccess/ApiTokensSettings.vue'),
  },
  {
    id: 'customDomain',
    icon: 'fa:fa-solid fa-globe',
    labelKey: 'settings.nav.customDomain',
    componentKey: 'component.settings.customDomain',
    load: () => import('../domain/CustomDomainSettings.vue'),
  },
  {
    id: 'formData',
    icon: 'mdi-form-select',
    labelKey: 'settings.nav.formData',
    componentKey: 'component.settings.formData',
    load: () => import('../records/FormDataSettings.vue'),
  },
  {
    id: 'formBuilder',
    icon: 'fa:fal fa-clipboard-list',
    labelKey: 'ext_forms.settings.title',
    componentKey: 'component.settings.formBuilder',
    load: () => import('../records/FormSettingsPanel.vue'),
  },
  {
    id: 'bankAccounts',
    icon: 'mdi-bank-outline',
    labelKey: 'settings.nav.bankAccounts',
    componentKey: 'component.settings.bankAccounts',
    load: () => import('../records/BankAccountSettings.vue'),
  },
  {
    id: 'clientAccounts',
    icon: 'mdi-account-credit-card-outline',
    labelKey: 'settings.nav.clientAccounts',
    componentKey: BILLING,
    load: () => import('../clientAccounts/ClientAccountsSettings.vue'),
  },
  {
    id: 'support',
    icon: 'mdi-lifebuoy',
    labelKey: 'settings.nav.support',
    componentKey: 'component.settings.support',
    load: () => import('../connections/SupportSettings.vue'),
  },
]

export interface VisibilityInputs {
  installedIds: readonly string[]
  portalConfig: Record<string, unknown> | null
  hasComponentAccess: (key: string) => boolean
}

function conditionHolds(when: SectionCondition | undefined, inputs: VisibilityInputs): boolean {
  if (!when) return true
  if ('module' in when) return when.module.some((id) => inputs.installedIds.includes(id))
  return inputs.portalConfig?.[when.portal] === true
}

/** The rows the user may open, in list order. */
export function visibleSections(inputs: VisibilityInputs, rows: readonly SectionRow[] = SECTIONS): SectionRow[] {
  return rows.filter((row) => conditionHolds(row.when, inputs) && inputs.hasComponentAccess(row.componentKey))
}

/** The sections an installed extension brings: unknown until the installed list has come in. */
export const EXTENSION_SECTION_IDS: readonly string[] = SECTIONS.filter((row) => row.when && 'module' in row.when).map((row) => row.id)

/**
 * The section to show: the one asked for while it is visible, else the first
 * visible one. One of `pending` (sections that may still appear) is kept.
 */
export function settledSection(selected: string, visibleIds: readonly string[], pending: readonly string[] = []): string {
  if (visibleIds.length === 0 || visibleIds.includes(selected) || pending.includes(selected)) return selected
  return visibleIds[0]
}

/** Up to two letters: each word's first of the name, else of the e-mail address. */
export function initialsOf(name: unknown, email: unknown): string {
  const source = typeof name === 'string' && name.trim() ? name : typeof email === 'string' ? email : ''
  return source
    .split(/\s+/)
    .filter(Boolean)
    .map((word) => word.charAt(0))
    .join('')
    .toUpperCase()
    .slice(0, 2)
}

export const ROLE_LABEL_KEYS: Record<string, string> = {
  master: 'settings.team.roles.master',
  owner: 'settings.team.roles.owner',
  super_admin: 'settings.team.roles.super_admin',
  member: 'settings.team.roles.member',
  client: 'settings.team.roles.client',
}

/** A role's label: a missing role reads as a member; one without a text shows as it stands. */
export function roleLabel(role: unknown, t: (key: string) => string): string {
  const name = typeof role === 'string' && role ? role : 'member'
  const key = ROLE_LABEL_KEYS[name]
  return key ? t(key) : name
}
