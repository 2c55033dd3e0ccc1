// Local storage for one workspace and user. After a switch of workspace the
// page reloads with the other workspace's session; chat ids and chips stored
// by the first must not come back in the second, so each entry carries the
// workspace and user it belongs to and is dropped when they differ.
import { useTenantStore } from '@core/stores/tenant'

export interface Scope {
  workspace: string
  user: string
}

/** The signed-in workspace and user, or null before a session has started. */
export function currentScope(): Scope | null {
  const tenant = useTenantStore()
  const workspace = tenant.tenant?.id
  const user = tenant.user?.id
  if (workspace === undefined || workspace === null || user === undefined || user === null) return null
  return { workspace: String(workspace), user: String(user) }
}

/** The stored value when it was stored for this scope; anything else is removed. */
export function readScoped<T>(key: string, scope: Scope | null): T | null {
  let raw: string | null
  try {
    raw = localStorage.getItem(key)
  } catch {
    return null
  }
  if (raw === null) return null
  try {
    const entry = JSON.parse(raw) as { scope?: Scope; value?: T }
    if (scope && entry?.scope?.workspace === scope.workspace && entry.scope.user === scope.user && 'value' in entry) {
      return entry.value as T
    }
  } catch {
    // unreadable: dropped below
  }
  try {
    localStorage.removeItem(key)
  } catch {
    // nothing to remove
  }
  return null
}

/** Stores a value for this scope; without a scope nothing is stored. */
export function writeScoped(key: string, scope: Scope | null, value: unknown): void {
  if (!scope) return
  localStorage.setItem(key, JSON.stringify({ scope, value }))
}
