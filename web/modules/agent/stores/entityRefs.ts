// Types and ids that an agent's reply hands over (entities to open, links,
// artifacts, tabs to refresh) come from model output. They later become tab
// identities and request path segments, so each one passes this check first;
// what fails it is dropped.

const SAFE_ID = /^[A-Za-z0-9_-]{1,64}$/
const TAB_TYPE = /^[a-z][a-z0-9_]{0,39}$/
const TEXT_KEY = /^[a-z][a-z0-9_]*(\.[a-z0-9_]+){0,5}$/i

/** The entity types a reply may open, as named on the wire. */
export const OPENABLE_TYPES = new Set([
  'contact',
  'task',
  'department',
  'deal',
  'extension',
  'flight',
  'flights',
  'merge_conflict',
  'contacts',
  'deals',
  'accounting',
  'flight_offer_search',
  'invoice',
  'quote',
  'document',
  'agent_teams_item',
  'blog_post_item',
  'ecommerce_label_search',
  'settings',
  'listener',
])

/** Types that entity links and artifacts may carry. */
export const LINK_TYPES = new Set([
  'contact',
  'task',
  'department',
  'deal',
  'agent_team',
  'invoice',
  'quote',
  'document',
  'file',
  'extension',
  'flight',
  'merge_conflict',
  'listener',
  'blog_post',
])

/** Settings sections a reply may open at. */
export const SETTINGS_SECTIONS = new Set([
  'general',
  'inbox',
  'team',
  'billing',
  'security',
  'branding',
  'agents',
  'notifications',
  'integrations',
])

/** An id as the server writes it: a whole number, or a short text of letters, digits, "_" and "-". */
export function safeId(value: unknown): string | null {
  if (typeof value === 'number') return Number.isSafeInteger(value) && value >= 0 ? String(value) : null
  return typeof value === 'string' && SAFE_ID.test(value) ? value : null
}

export function safeTabType(value: unknown): string | null {
  return typeof value === 'string' && TAB_TYPE.test(value) ? value : null
}

export function safeTextKey(value: unknown): string | null {
  return typeof value === 'string' && value.length <= 100 && TEXT_KEY.test(value) ? value : null
}

export interface EntityRef {
  type: string
  id: string | number
}

/**
 * The reference when both parts are safe, its id kept as given (a number
 * stays a number); null otherwise. `types` limits the type to a known set.
 */
export function entityRef(type: unknown, id: unknown, types?: ReadonlySet<string>): EntityRef | null {
  const kind = safeTabType(type)
  if (!kind || (types && !types.has(kind))) return null
  if (safeId(id) === null) return null
  return { type: kind, id: id as string | number }
}
