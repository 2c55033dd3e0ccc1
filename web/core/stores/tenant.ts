// The signed-in state of the page: the user's token, the user and the
// workspace's tenant record. The token lives in memory only.
import { defineStore } from 'pinia'
import { globalClient } from '../http/globalClient'
import { describeError } from '../logging/describeError'
import { useTabsStore } from '../../frame/stores/tabs'
import { useExplorerStore } from '../../frame/stores/explorer'

export interface TenantUser {
  id: number | string
  name?: string
  email?: string
  language?: string | null
  is_admin?: boolean
  [field: string]: unknown
}

export interface TenantRecord {
  id?: string
  name?: string
  language?: string | null
  sector_meta?: Record<string, unknown> | null
  [field: string]: unknown
}

/** Keys of other areas' stores, removed whenever a session is set aside. */
const SESSION_STORAGE_KEYS = ['agent', 'tabs', 'contacts', 'explorer', 'extensions']

interface TenantState {
  token: string | null
  user: TenantUser | null
  tenant: TenantRecord | null
  language: string
  timezone: string | null
  creditBalance: Record<string, unknown> | null
  creditBalanceFetched: boolean
  accountStatus: Record<string, unknown> | null
  portalConfig: Record<string, unknown> | null
  showRechargeModal: boolean
  screenLocked: boolean
}

function removeKeys(keys: string[]): void {
  for (const key of keys) {
    try {
      localStorage.removeItem(key)
    } catch {
      // storage unavailable: nothing to remove
    }
  }
}

function clearSessionState(store: TenantState): void {
  useTabsStore().$reset()
  useExplorerStore().$reset()
  store.creditBalance = null
  store.accountStatus = null
  store.portalConfig = null
  store.creditBalanceFetched = false
  store.screenLocked = false
}

export const useTenantStore = defineStore('tenant', {
  state: (): TenantState => ({
    token: null,
    user: null,
    tenant: null,
    language: 'en-US',
    timezone: null,
    creditBalance: null,
    creditBalanceFetched: false,
    accountStatus: null,
    portalConfig: null,
    showRechargeModal: false,
    screenLocked: false,
  }),

  getters: {
    isAuthorised: (state) => Boolean(state.token),
    isAdmin: (state) => state.user?.is_admin === true,
    currentLanguage: (state): string => {
      const chosen = state.user?.language || state.tenant?.language || state.language
      return chosen ? chosen.replace('_', '-') : 'en-US'
    },
  },

  actions: {
    setToken(token: string | null) {
      this.token = token
    },

    setUser(user: TenantUser | null | undefined) {
      if (!user || user.id === undefined || user.id === null) {
        console.error('Tenant store: setUser called with invalid user object (no id). Ignoring.')
        return
      }
      this.user = user
    },

    setTenant(tenant: TenantRecord) {
      this.tenant = structuredClone(tenant)
    },

    async fetchTenant(): Promise<TenantRecord | null> {
      try {
        const answer = await globalClient.get('/api/tenant')
        this.tenant = answer.data
        return answer.data
      } catch (error) {
        console.error('Failed to fetch tenant data:', describeError(error))
        return null
      }
    },

    prepareForNewSession() {
      clearSessionState(this)
      removeKeys(['tenant', ...SESSION_STORAGE_KEYS])
    },

    /** Ends the sign-in; the tenant record and its storage key stay. */
    logout() {
      clearSessionState(this)
      this.token = null
      this.user = null
      this.language = 'en-US'
      removeKeys(SESSION_STORAGE_KEYS)
    },
  },

  // The workspace's secrets (token, portal configuration) never reach storage.
  persist: {
    key: 'tenant',
    pick: ['user', 'tenant', 'language', 'timezone', 'creditBalance', 'screenLocked'],
  },
})
