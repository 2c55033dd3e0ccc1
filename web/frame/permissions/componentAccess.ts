// Whether the signed-in user may use a component: god mode passes every check.
import { useTenantStore } from '../../core/stores/tenant'

export function hasComponentAccess(key: string): boolean {
  const user = useTenantStore().user
  if (!user) return false
  if (user.has_god_mode === true) return true
  return Array.isArray(user.component_access) && user.component_access.includes(key)
}
