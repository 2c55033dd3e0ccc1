// The prepared listeners the example gallery and the help's tutorials offer.
// Their texts are module messages: help_tutorial_<key>_title and _brief.

export interface ListenerExample {
  key: string
  icon: string
  trigger: 'entity_event' | 'schedule' | 'api_route'
}

export const LISTENER_EXAMPLES: readonly ListenerExample[] = [
  { key: 'welcome', icon: 'mdi-account-plus', trigger: 'entity_event' },
  { key: 'digest', icon: 'mdi-calendar-clock', trigger: 'schedule' },
  { key: 'invoice', icon: 'mdi-file-alert-outline', trigger: 'api_route' },
  { key: 'deal', icon: 'mdi-handshake-outline', trigger: 'entity_event' },
  { key: 'lowstock', icon: 'mdi-package-variant', trigger: 'entity_event' },
  { key: 'review', icon: 'mdi-star-outline', trigger: 'entity_event' },
  { key: 'followup', icon: 'mdi-account-clock-outline', trigger: 'entity_event' },
  { key: 'weekly', icon: 'mdi-chart-line', trigger: 'schedule' },
]

export const exampleTitleKey = (key: string) => `ext_agent_listeners.help_tutorial_${key}_title`
export const exampleBriefKey = (key: string) => `ext_agent_listeners.help_tutorial_${key}_brief`
