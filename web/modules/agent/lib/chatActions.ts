// What the chat opens when the user follows a record from a reply: a link in
// the text, a button under it, an artifact. Types and ids are model output,
// so each is checked before it names a tab or a request path.
import { useTabsStore } from '@frame/stores/tabs'
import { useContactsStore } from '@modules/contacts/stores/contacts'
import { logApiError } from '@core/logging/logApiError'
import { entityRef } from '../stores/entityRefs'

export const CLOSE_FULLSCREEN_EVENT = 'close-chat-fullscreen'
const closeFullscreen = () => window.dispatchEvent(new CustomEvent(CLOSE_FULLSCREEN_EVENT))

function openContact(id: string | number) {
  void useContactsStore()
    .openContact(id)
    .catch((error) => logApiError('Failed to open contact:', error))
}

/** A `wvo://type/id` link clicked in a reply's text. */
export function openReplyLink(type: string, id: string): void {
  const ref = entityRef(type, id)
  if (!ref) return
  if (ref.type === 'contact') openContact(ref.id)
  else if (['task', 'department', 'invoice', 'quote'].includes(ref.type))
    useTabsStore().openTab(ref.type, String(ref.id), { id: ref.id, name: '', displayName: '' })
  else console.log('Agent: no tab for a link of type', ref.type)
  closeFullscreen()
}

export interface EntityLinkButton {
  type: string
  id: string | number
  display?: string
  data?: Record<string, unknown>
}

/** Links that are also offered to the input as a mention. */
export const MENTIONABLE_LINKS = new Set(['contact', 'task', 'department', 'group_account', 'team_member', 'agent_team'])

const LIST_TABS: Record<string, string> = { contacts: 'native_contacts', tasks: 'native_tasks', deals: 'native_deals' }

/** An entity button under a reply. */
export function openEntityLink(link: EntityLinkButton): void {
  const tabs = useTabsStore()
  const name = link.display ?? ''
  if (LIST_TABS[link.type]) {
    const tab = tabs.getTab(LIST_TABS[link.type], 'list')
    if (tab) tabs.setActiveTab(tab.id)
    closeFullscreen()
    return
  }
  if (link.type === 'accounting') {
    const tab = tabs.getTab('native_accounting', 'list')
    if (tab) tabs.setActiveTab(tab.id)
    else tabs.openTab('native_accounting', 'list', {})
    closeFullscreen()
    return
  }
  const ref = entityRef(link.type, link.id)
  if (!ref) return
  if (ref.type === 'contact') openContact(ref.id)
  else if (ref.type === 'task' || ref.type === 'department') tabs.openTab(ref.type, String(ref.id), { id: ref.id, name, displayName: name })
  else if (['agent_team', 'invoice', 'quote', 'document'].includes(ref.type)) tabs.openTab(ref.type, String(ref.id), { id: ref.id, name })
  else console.log('Agent: no tab for an entity link of type', ref.type)
  closeFullscreen()
}

/** An artifact button under a reply. */
export function openArtifact(artifact: Record<string, unknown>): void {
  const ref = entityRef(artifact.type, artifact.id)
  if (!ref) return
  const tabs = useTabsStore()
  const name = typeof artifact.name === 'string' ? artifact.name : ''
  if (['invoice', 'quote', 'document'].includes(ref.type)) tabs.openTab(ref.type, String(ref.id), { id: ref.id, name })
  else if (ref.type === 'contact') openContact(ref.id)
  else if (ref.type === 'file') {
    const filename = typeof artifact.filename === 'string' && artifact.filename ? artifact.filename : name
    tabs.openTab('file', String(ref.id), { id: ref.id, name: filename })
  } else {
    console.log('Agent: no tab for an artifact of type', ref.type)
    return
  }
  closeFullscreen()
}

export interface Rate {
  carrier_code?: unknown
  carrier_logo?: unknown
  service_name?: unknown
  delivery_days?: unknown
  currency?: unknown
  price?: unknown
}

/** The message a rate's buy button sends. */
export function purchaseText(rate: Rate, index: number): string {
  const carrier = rate.carrier_code ? String(rate.carrier_code) : '?'
  const service = rate.service_name ? String(rate.service_name) : '?'
  const currency = rate.currency ? String(rate.currency) : 'USD'
  const price = Number(rate.price)
  return `Purchase shipping label rate #${index + 1}: ${carrier} ${service} at ${currency} ${Number.isFinite(price) ? price.toFixed(2) : '?'}`
}

/** The initials of the user's avatar: first letters of the name's first two words, else the e-mail's first two characters. */
export function userInitials(name: unknown, email: unknown): string {
  const words = String(name ?? '')
    .trim()
    .split(/\s+/)
    .filter(Boolean)
  if (words.length)
    return words
      .slice(0, 2)
      .map((w) => w[0])
      .join('')
      .toUpperCase()
  const mail = String(email ?? '').trim()
  return mail ? mail.slice(0, 2).toUpperCase() : '?'
}
