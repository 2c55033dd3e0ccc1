import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { freshPinia } from '../testing/pinia'
import { useTenantStore } from '../stores/tenant'
import { creditBalanceChannel, plainTenantChannel, tenantChannel, userTenantChannel } from './channelNames'

beforeEach(() => {
  localStorage.clear()
  freshPinia()
  delete window.__tenant__
})
afterEach(() => vi.restoreAllMocks())

describe('channel names', () => {
  it.each([
    ['the channel key, dots written "--"', { id: 'globex.test', tenancy_db_name: 'globex.eu.db' }, null, 'globex--eu--db'],
    ['the tenant id without a channel key', { id: 'acme.test', tenancy_db_name: null }, null, 'acme--test'],
    ['the page tenant without a tenant record', null, { id: 'page.tenant' }, 'page--tenant'],
  ])('use %s', (_case, tenant, pageTenant, key) => {
    if (tenant) useTenantStore().setTenant(tenant)
    if (pageTenant) window.__tenant__ = pageTenant
    expect(tenantChannel('tasks')).toBe(`tenant.${key}.tasks`)
    expect(userTenantChannel(7)).toBe(`tenant.${key}.user.7`)
  })

  it('fall back to "unknown" with a warning when no tenant is known', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    expect(tenantChannel('tasks')).toBe('tenant.unknown.tasks')
    expect(warn).toHaveBeenCalledWith('tenantChannel: no tenant id resolvable for "tasks" — subscription will be dead until re-subscribe')
  })

  it('of the plain tenant and credit channels come from the id, never the channel key', () => {
    expect(plainTenantChannel('globex.test')).toBe('tenant.globex--test')
    expect(creditBalanceChannel('globex.test')).toBe('credit-balance.globex--test')
    expect([plainTenantChannel(null), creditBalanceChannel(undefined), plainTenantChannel('')]).toEqual([null, null, null])
  })
})
