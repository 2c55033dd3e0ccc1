// The title a tab shows in the bar. Module texts may not have arrived yet:
// a title that is still a module text key shows as a pending marker.
import type { Tab } from '../stores/tabs'

export interface Translator {
  t: (key: string, values?: Record<string, unknown>) => string
  te: (key: string) => boolean
}

/** Returned for a title whose module texts are not loaded yet; the bar draws three dots. */
export const PENDING_TITLE = '\u2026pending'

const UNTRANSLATED = /^ext_[a-z_]+\./

const str = (value: unknown): string | null =>
  typeof value === 'string' && value !== '' ? value : typeof value === 'number' ? String(value) : null

function first(...values: unknown[]): string | null {
  for (const value of values) {
    const text = str(value)
    if (text) return text
  }
  return null
}

function titleCase(type: string): string {
  return type
    .replace(/^native_/, '')
    .replace(/^ext_/, '')
    .split('_')
    .filter(Boolean)
    .map((w) => w.charAt(0).toUpperCase() + w.slice(1))
    .join(' ')
}

export function tabTitle(tab: Tab, { t, te }: Translator, labelKeys: Record<string, string> = {}): string {
  const d = tab.data ?? {}
  const known = (key: string, fallback: string) => (te(key) ? t(key) : fallback)
  const text = (key: string): string => (te(key) ? t(key) : key)
  let title: string | null = null
  switch (tab.type) {
    case 'settings':
      title = known('settings.title', 'Settings')
      break
    case 'help':
      title = known('help.title', 'Help')
      break
    case 'task':
      title = first(d.displayName, d.name) ?? known('tasks.task', 'Task')
      break
    case 'contact':
      title = first(d.company, d.name, d.displayName, d.display_name) ?? known('contacts.contact', 'Contact')
      break
    case 'inbox':
      title = first(d.email, d.displayName) ?? known('label_inbox', 'Inbox')
      break
    case 'compose':
      title = first(d.subject) ?? known('label_new_email', 'New email')
      break
    case 'email':
      title = first(d.subject, d.name) ?? known('label_email', 'Email')
      break
    case 'deal': {
      const name = first(d.name, d.displayName)
      title = name ? (te('tabs.dealTitle') ? t('tabs.dealTitle', { name }) : `Deal: ${name}`) : text('ext_deals.deal')
      break
    }
    case 'extension': {
      const id = tab.resource_id.startsWith('ext_') ? tab.resource_id : `ext_${tab.resource_id}`
      title = te(`${id}.title`) ? t(`${id}.title`) : (first(d.name) ?? tab.resource_id)
      break
    }
  }
  if (title === null) {
    const nameKey = str(d.name_key)
    const native = tab.type.startsWith('native_')
    if (nameKey) title = text(nameKey)
    else if (native && labelKeys[tab.type]) title = text(labelKeys[tab.type])
    else title = first(d.displayName, d.name)
    if (title === null && native) {
      const key = `ext_${tab.type.slice('native_'.length)}.title`
      if (te(key)) title = t(key)
    }
    if (title === null && te(`${tab.resource_id}.title`)) title = t(`${tab.resource_id}.title`)
    if (title === null && te(`ext_${tab.resource_id}.title`)) title = t(`ext_${tab.resource_id}.title`)
    title ??= titleCase(tab.type)
  }
  return UNTRANSLATED.test(title) ? PENDING_TITLE : title
}
