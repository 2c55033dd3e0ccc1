import { beforeEach, describe, expect, it } from 'vitest'
import { createApp, h, nextTick } from 'vue'
import { createVuetify } from 'vuetify'
import { freshPinia } from '../../core/testing/pinia'
import { i18n } from '../../core/i18n'
import { useTenantStore } from '../../core/stores/tenant'
import { componentNameOf, usePermissions } from './usePermissions'
import PermissionGate from './PermissionGate.vue'
import { TAB_ROWS } from '../host/tabRegistry'

beforeEach(() => {
  localStorage.clear()
  freshPinia()
})

const signIn = (user: Record<string, unknown>) => useTenantStore().setUser({ id: 7, ...user })

describe('permission helpers', () => {
  it.each([
    // user, check, key(s), answer
    [{ permissions: ['tasks.edit'] }, 'hasPermission', 'tasks.edit', true],
    [{ permissions: ['tasks.edit'] }, 'hasPermission', 'tasks.delete', false],
    [{}, 'hasPermission', 'tasks.edit', false],
    [{ permissions: 'tasks.edit' }, 'hasPermission', 'tasks.edit', false],
    [{ component_access: ['component.deal'] }, 'hasComponentAccess', 'component.deal', true],
    [{ component_access: ['component.deal'] }, 'hasComponentAccess', 'component.deal.view', false],
    [{ has_god_mode: true }, 'hasComponentAccess', 'component.anything', true],
    [{ has_god_mode: true }, 'hasPermission', 'anything', true],
    [{ permissions: ['a', 'b'] }, 'hasAllPermissions', ['a', 'b'], true],
    [{ permissions: ['a'] }, 'hasAllPermissions', ['a', 'b'], false],
    [{ permissions: ['a'] }, 'hasAnyPermission', ['a', 'b'], true],
    [{ permissions: [] }, 'hasAnyPermission', ['a', 'b'], false],
    [{ has_god_mode: true }, 'hasAnyPermission', [], true],
  ] as const)('%j: %s(%j) is %s', (user, check, keys, answer) => {
    signIn(user)
    const permissions = usePermissions() as unknown as Record<string, (k: unknown) => boolean>
    expect(permissions[check](keys)).toBe(answer)
  })

  it('reads the flags with their defaults and follows a live change of the lists', () => {
    const permissions = usePermissions()
    expect([permissions.hasGodMode.value, permissions.role.value, permissions.canCreateTokens.value]).toEqual([false, 'member', false])
    signIn({ role: 'owner', is_master_user: true, component_access: [] })
    expect([permissions.isMasterUser.value, permissions.role.value, permissions.canCreateTokens.value]).toEqual([true, 'owner', true])
    expect(permissions.hasComponentAccess('component.contact')).toBe(false)
    const tenant = useTenantStore()
    tenant.setUser({ ...tenant.user!, component_access: ['component.contact'] })
    expect(permissions.hasComponentAccess('component.contact')).toBe(true)
  })

  it.each([
    ['component.contact', 'Contact'],
    ['component.deal.view', 'Deal.view'],
    ['custom', 'Custom'],
  ])('a gate without a label names %s as %s', (key, name) => {
    expect(componentNameOf(key)).toBe(name)
  })
})

describe('the permission gate', () => {
  function gate(props: Record<string, unknown>, vuetify = createVuetify()): HTMLElement {
    const root = document.createElement('div')
    const app = createApp({
      render: () => h(PermissionGate, props as never, { default: () => h('p', { 'data-testid': 'inside' }, 'panel') }),
    })
    app.use(vuetify).use(i18n).mount(root)
    return root
  }
  const inside = (root: HTMLElement) => root.querySelector('[data-testid="inside"]') !== null

  it('shows the panel to a user with the key, and the access-denied panel with the label to others', async () => {
    signIn({ component_access: ['component.contact'] })
    expect(inside(gate({ permissionKey: 'component.contact' }))).toBe(true)
    const denied = gate({ permissionKey: 'component.deal.view', permissionLabel: 'Deal' })
    expect(inside(denied)).toBe(false)
    expect(denied.textContent).toContain('Access Restricted')
    expect(denied.querySelector('[data-testid="access-denied-name"]')?.textContent).toBe('Deal')
    const tenant = useTenantStore()
    tenant.setUser({ ...tenant.user!, component_access: ['component.contact', 'component.deal.view'] })
    await nextTick()
    expect(inside(denied)).toBe(true)
  })

  it('lets a god-mode user through the gate of every tab type', () => {
    signIn({ has_god_mode: true, component_access: [] })
    const gated = [...TAB_ROWS.values()].filter((row) => row.key !== null)
    expect(gated.length).toBeGreaterThan(200)
    const vuetify = createVuetify()
    const refused = gated.filter((row) => {
      const root = gate({ permissionKey: row.key, permissionLabel: row.name }, vuetify)
      return !inside(root) || root.querySelector('[data-testid="access-denied"]') !== null
    })
    expect(refused.map((row) => row.type)).toEqual([])
  })
})
