// What the user is looking at, sent with each message so the agent knows the
// context: the active tab as `active_entity` and the first open tabs as
// `open_tabs`. Ids travel as text.
import { i18n } from '@core/i18n'
import type { Tab } from '@frame/stores/tabs'

type Data = Record<string, unknown>

export interface ActiveEntity {
  type: string
  id: string
  display: string
  meta?: Data
  is_list_view?: boolean
  is_system_page?: boolean
}

export const OPEN_TABS_LIMIT = 20

const RECORD_TYPES = new Set(['contact', 'task', 'department', 'group_account', 'document', 'file', 'inbox', 'deal', 'agent_team'])
const LIST_VIEWS: Record<string, string> = {
  contacts: 'views.all_contacts',
  deals: 'views.all_deals',
  tasks: 'views.all_tasks',
  agents: 'views.all_agents',
}
const SYSTEM_PAGES: Record<string, [string, string]> = { welcome: ['home', 'tabs.welcome'], calendar: ['view', 'tabs.calendar'] }

const first = (...values: unknown[]): string | undefined => {
  const found = values.find((v) => (typeof v === 'string' && v !== '') || typeof v === 'number')
  return found === undefined ? undefined : String(found)
}
const pick = (data: Data, keys: string[]): Data => Object.fromEntries(keys.map((k) => [k, data[k] ?? null]))

/** The active tab as the agent reads it, or null when it names nothing. */
export function describeTab(tab: Tab | null | undefined): ActiveEntity | null {
  if (!tab?.type) return null
  const data = tab.data ?? {}
  const id = tab.resource_id ?? ''
  const t = (key: string) => i18n.global.t(key)
  switch (tab.type) {
    case 'email':
      return {
        type: 'email',
        id,
        display: first(data.subject, data.name) ?? 'Email',
        meta: pick(data, ['sender_name', 'sender_email', 'subject', 'inbox_id', 'body_preview']),
      }
    case 'slack_channel':
      return {
        type: 'slack_channel',
        id,
        display: first(data.name) ?? id,
        meta: pick(data, ['channel_id', 'workspace_id', 'workspace_name', 'channel_name', 'is_private']),
      }
    case 'slack_user':
      return {
        type: 'slack_user',
        id,
        display: first(data.display_name, data.name) ?? id,
        meta: {
          ...pick(data, ['user_id', 'workspace_id', 'workspace_name', 'display_name', 'email']),
          connection_id: data.connection_id ?? data.workspace_id ?? null,
        },
      }
  }
  if (RECORD_TYPES.has(tab.type)) return { type: tab.type, id, display: first(data.company, data.name, data.display_name) ?? id }
  if (Object.hasOwn(LIST_VIEWS, tab.type)) return { type: tab.type, id: 'list', display: t(LIST_VIEWS[tab.type]), is_list_view: true }
  if (Object.hasOwn(SYSTEM_PAGES, tab.type)) {
    const [page, key] = SYSTEM_PAGES[tab.type]
    return { type: tab.type, id: page, display: t(key), is_system_page: true }
  }
  if (!id) return null
  return { type: tab.type, id, display: first(data.name, data.title, tab.label, data.company, data.display_name) ?? id }
}

/** The first open tabs that have a type, in tab order. */
export function describeOpenTabs(
  tabs: Tab[],
  activeId: string | number | null,
): Array<{ type: string; id: string | null; display: string; active: boolean }> {
  return tabs
    .filter((tab) => tab.type)
    .slice(0, OPEN_TABS_LIMIT)
    .map((tab) => {
      const described = describeTab(tab)
      return {
        type: tab.type,
        id: tab.resource_id ? String(tab.resource_id) : null,
        display: described?.display ?? tab.type,
        active: tab.id === activeId,
      }
    })
}
