// The dashboard's widget components by type, each loaded on first use. Areas
// that have not shipped their widget yet show the shell's empty state; a
// widget whose code fails to load renders an empty element.
import { defineAsyncComponent, defineComponent, h, type Component } from 'vue'
import { BUILTIN_IDS } from './builtinWidgets'

const Empty = defineComponent({ name: 'EmptyWidget', render: () => h('div') })

const pending = () => import('./PendingWidget.vue')

/** Built-in types whose widget belongs to an area that registers its loader here. */
const LOADERS: Record<string, () => Promise<{ default: Component }>> = {
  ...Object.fromEntries([...BUILTIN_IDS].map((id) => [id, pending])),
  files: () => import('../../modules/files/components/FilesWidget.vue'),
  documents: () => import('../../modules/documents/components/DocumentsWidget.vue'),
  agents: () => import('../../modules/agent/components/AgentWidget.vue'),
  contacts: () => import('../../modules/contacts/components/ContactsWidget.vue'),
  departments: () => import('../../modules/contacts/components/RecordIndexWidget.vue'),
  group_accounts: () => import('../../modules/contacts/components/RecordIndexWidget.vue'),
  team: () => import('../../modules/contacts/components/TeamWidget.vue'),
  deals: () => import('../../modules/deals/components/DealsWidget.vue'),
  inbox: () => import('../../modules/inbox/components/InboxWidget.vue'),
  tasks: () => import('../../modules/tasks/components/TasksWidget.vue'),
  calendar_events: () => import('../../modules/calendar/components/CalendarEventsWidget.vue'),
}

const cache = new Map<string, Component>()

export function widgetComponent(type: string): Component {
  const cached = cache.get(type)
  if (cached) return cached
  const loader = LOADERS[type] ?? (() => import('./GenericExtensionWidget.vue'))
  const component = defineAsyncComponent({ loader, errorComponent: Empty })
  cache.set(type, component)
  return component
}
