// Every permission check of the signed-in interface. The lists live on the
// tenant store's user and are replaced live by the server, so every answer
// here is reactive.
import { computed } from 'vue'
import { useTenantStore } from '../../core/stores/tenant'

const listOf = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v) => typeof v === 'string') : [])

export function usePermissions() {
  const tenant = useTenantStore()
  const user = computed(() => tenant.user)

  const hasGodMode = computed(() => user.value?.has_god_mode === true)
  const isMasterUser = computed(() => user.value?.is_master_user === true)
  const isSuperAdmin = computed(() => user.value?.is_super_admin === true)
  const role = computed(() => (typeof user.value?.role === 'string' && user.value.role ? user.value.role : 'member'))

  function hasPermission(key: string): boolean {
    return hasGodMode.value || listOf(user.value?.permissions).includes(key)
  }

  function hasComponentAccess(key: string): boolean {
    return hasGodMode.value || listOf(user.value?.component_access).includes(key)
  }

  return {
    hasGodMode,
    isMasterUser,
    isSuperAdmin,
    role,
    canManageTeam: hasGodMode,
    canManagePermissions: hasGodMode,
    canCreateTokens: computed(() => user.value !== null && user.value !== undefined),
    hasPermission,
    hasComponentAccess,
    hasAllPermissions: (keys: string[]) => hasGodMode.value || keys.every(hasPermission),
    hasAnyPermission: (keys: string[]) => hasGodMode.value || keys.some(hasPermission),
  }
}

/** The name a gate shows without a label: "component.contact" gives "Contact". */
export function componentNameOf(key: string): string {
  const name = key.replace(/^component\./, '')
  return name.charAt(0).toUpperCase() + name.slice(1)
}
