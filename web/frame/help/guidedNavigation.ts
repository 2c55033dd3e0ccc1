// Where guided help may take the user: a module (optionally one of its
// sections) or one of a few fixed places. Targets and chat actions come from
// the server's AI, so anything outside these forms is ignored; a target is
// never treated as an address or code.
import { useTabsStore } from '../stores/tabs'

const MODULE_TARGET = /^(ext_[a-z0-9_]+)(?::([a-z0-9_]+))?$/
const SETTINGS_SECTIONS: Record<string, string> = { settings: 'general', inbox: 'inbox', team: 'team' }
const FIXED_TARGETS = new Set(['settings', 'inbox', 'team', 'contacts', 'tasks', 'help'])

export const isNavigationTarget = (target: unknown): target is string =>
  typeof target === 'string' && (FIXED_TARGETS.has(target) || MODULE_TARGET.test(target))

const camelCase = (text: string) => text.replace(/_([a-z0-9])/g, (_m, c: string) => c.toUpperCase())

/** Opens the target's tab and makes it active; false when the target is not one of the allowed forms. */
export function navigateTo(target: unknown, helpTitle = 'Help'): boolean {
  if (!isNavigationTarget(target)) return false
  const tabs = useTabsStore()
  const module = MODULE_TARGET.exec(target)
  if (module) {
    const [, moduleId, section] = module
    const name = moduleId.slice('ext_'.length)
    const data: Record<string, unknown> = { extensionId: moduleId, extension_id: moduleId, entity: section ?? name }
    if (section) data.name_key = `${moduleId}.${camelCase(section)}.title`
    tabs.openTab(`native_${name}${section ? `_${section}` : ''}`, 'list', data)
    return true
  }
  if (target in SETTINGS_SECTIONS) tabs.openTab('settings', 'settings', { initialSection: SETTINGS_SECTIONS[target] })
  else if (target === 'contacts') tabs.openTab('native_contacts', 'list', {})
  else if (target === 'tasks') tabs.openTab('native_tasks', 'list', {})
  else tabs.openTab('help', 'help', { name: helpTitle })
  return true
}

export interface ChatAction {
  type?: unknown
  entity_type?: unknown
  entity_id?: unknown
  section?: unknown
}

/** The navigation target of one of the three action kinds guided help accepts, else null. */
export function actionTarget(action: ChatAction | null | undefined): string | null {
  if (!action || typeof action !== 'object') return null
  let target: unknown = null
  if (action.type === 'open_entity' && action.entity_type === 'extension_section') target = `${action.entity_id}:${action.section}`
  else if (action.type === 'open_entity' && action.entity_type === 'extension') target = action.entity_id
  else if (action.type === 'open_core_section') target = action.section
  return isNavigationTarget(target) ? target : null
}
