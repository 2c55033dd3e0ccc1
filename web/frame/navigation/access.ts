// The signed-in user's access to the frame's views.
import { useTenantStore } from '../../core/stores/tenant'

const listOf = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v) => typeof v === 'string') : [])

/** True with god mode, else when the user's component access holds the key. */
export function hasComponentAccess(key: string): boolean {
  const user = useTenantStore().user
  return user?.has_god_mode === true || listOf(user?.component_access).includes(key)
}
