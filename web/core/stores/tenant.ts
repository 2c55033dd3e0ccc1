// The signed-in state of the page: the user's token, the user, the
// workspace's tenant record, language, credit balance and account status, the
// user's realtime channels, and the billing and payments calls of the settings
// and top-up views. The token lives in memory only.
import { defineStore } from 'pinia'
import { globalClient } from '../http/globalClient'
import { describeError } from '../logging/describeError'
import { removeStoredKeys } from '../localKeys'
import { leaveAllChannels, realtimeClient } from '../realtime/echo'
import { runRealtimeSubscribeHooks } from '../realtime/realtimeHooks'
import { resetLayoutToDefaults } from '../theme/layoutPreferences'
import { subscribeCreditChannel, subscribeStorageChannel, subscribeUserChannel, resetChannelFlags } from './tenantChannels'
import { onSessionEnd, runSessionEndHooks } from '../session/lifecycle'
import { apiPath } from '../http/apiPath'

export interface TenantUser {
  id: number | string
  name?: string
  email?: string
  email_verified_at?: string | null
  language?: string | null
  is_admin?: boolean
  permissions?: string[]
  component_access?: string[]
  [field: string]: unknown
}

export interface TenantRecord {
  id?: string
  tenancy_db_name?: string | null
  name?: string
  language?: string | null
  currency?: string | null
  currency_symbol?: string | null
  sector_meta?: Record<string, unknown> | null
  [field: string]: unknown
}

export interface CreditBalance {
  balance_usd_cents: number
  balance_local: number
  currency: string
  currency_symbol: string
  [field: string]: unknown
}

export interface StorageStatus {
  over_quota?: boolean
  usage_gb?: number
  total_limit_gb?: number
  percent_used?: number
}

export interface AccountStatus {
  suspended?: boolean
  ai_enabled?: boolean
  can_toggle_ai?: boolean
  storage_over_quota?: boolean
  storage?: StorageStatus | null
  [field: string]: unknown
}

export interface PaymentMethods {
  methods: Record<string, unknown>[]
  default_id: string | null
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
  creditBalance: CreditBalance | null
  creditBalanceFetched: boolean
  accountStatus: AccountStatus | null
  countryCode: string
  currencySupported: boolean
  hasTenantFxRate: boolean
  portalConfig: Record<string, unknown> | null
  showRechargeModal: boolean
  rechargePrefillUsdCents: number | null
  screenLocked: boolean
}

/** Leaves the realtime channels and clears what belongs to one session only. */
function clearSessionState(store: TenantState): void {
  leaveAllChannels()
  resetChannelFlags()
  runSessionEndHooks()
  store.creditBalance = null
  store.accountStatus = null
  store.portalConfig = null
  store.creditBalanceFetched = false
  store.screenLocked = false
  // an open top-up belongs to the session that asked for it
  store.showRechargeModal = false
  store.rechargePrefillUsdCents = null
  resetLayoutToDefaults()
}

/** The answer's `data` field, as every billing and payments call returns it. */
async function dataOf<T = unknown>(request: Promise<{ data: { data?: T } | null }>): Promise<T> {
  const answer = await request
  return answer.data?.data as T
}

const get = <T = unknown>(path: string, params?: Record<string, unknown>) =>
  dataOf<T>(globalClient.get(path, params ? { params } : undefined))
const post = <T = unknown>(path: string, body: unknown = {}) => dataOf<T>(globalClient.post(path, body))
const put = <T = unknown>(path: string, body: unknown) => dataOf<T>(globalClient.put(path, body))
const del = <T = unknown>(path: string) => dataOf<T>(globalClient.delete(path))

/** Runs a fetch-style call, logging a failure with its text and giving the fallback. */
async function orFallback<T, F>(call: () => Promise<T>, failureText: string, fallback: F): Promise<T | F> {
  try {
    return await call()
  } catch (error) {
    console.error(failureText, describeError(error))
    return fallback
  }
}

const publishableKey = (answer: { publishable_key?: unknown } | null | undefined): string | null =>
  typeof answer?.publishable_key === 'string' && answer.publishable_key !== '' ? answer.publishable_key : null

const REALTIME_SUBSCRIBE_AFTER_TOKEN_MS = 3000
const REALTIME_SUBSCRIBE_AFTER_USER_MS = 150

// Channel subscriptions waiting for their moment; a session's end drops them.
const subscriptions = new Set<ReturnType<typeof setTimeout>>()
function subscribeLater(subscribe: () => void, ms: number): void {
  const timer = setTimeout(() => {
    subscriptions.delete(timer)
    subscribe()
  }, ms)
  subscriptions.add(timer)
}
onSessionEnd('tenant channel subscriptions', () => {
  for (const timer of subscriptions) clearTimeout(timer)
  subscriptions.clear()
})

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
    countryCode: 'GB',
    currencySupported: true,
    hasTenantFxRate: true,
    portalConfig: null,
    showRechargeModal: false,
    rechargePrefillUsdCents: null,
    screenLocked: false,
  }),

  getters: {
    isAuthorised: (state) => Boolean(state.token),
    isVerified: (state) => Boolean(state.user?.email_verified_at),
    isAdmin: (state) => state.user?.is_admin === true,
    currentLanguage: (state): string => {
      const chosen = state.user?.language || state.tenant?.language || state.language
      return chosen ? chosen.replace('_', '-') : 'en-US'
    },
    currency: (state): string => state.tenant?.currency || 'USD',
    currencySymbol: (state): string => state.tenant?.currency_symbol || '$',
    accountSuspended: (state) => state.accountStatus?.suspended === true,
    aiEnabled: (state) => state.accountStatus?.ai_enabled !== false,
    canToggleAi: (state) => state.accountStatus?.can_toggle_ai !== false,
    balanceLocal: (state): number => state.creditBalance?.balance_local ?? 0,
    balanceCurrency: (state): string => state.creditBalance?.currency || 'USD',
    balanceCurrencySymbol: (state): string => state.creditBalance?.currency_symbol || '$',
    storageOverQuota: (state) => state.accountStatus?.storage_over_quota === true,
    storageStatus: (state): StorageStatus | null => state.accountStatus?.storage ?? null,
  },

  actions: {
    setToken(token: string | null) {
      this.token = token
      if (token && realtimeClient()) {
        subscribeLater(() => {
          if (!this.token || !realtimeClient()) return
          runRealtimeSubscribeHooks()
          this.subscribeToUserChannel()
        }, REALTIME_SUBSCRIBE_AFTER_TOKEN_MS)
      }
    },

    setUser(user: TenantUser | null | undefined) {
      if (!user || user.id === undefined || user.id === null) {
        console.error('Tenant store: setUser called with invalid user object (no id). Ignoring.')
        return
      }
      this.user = user
      if (this.token && realtimeClient()) {
        subscribeLater(() => {
          if (this.token) this.subscribeToUserChannel()
        }, REALTIME_SUBSCRIBE_AFTER_USER_MS)
      }
    },

    setTenant(tenant: TenantRecord) {
      this.tenant = structuredClone(tenant)
      if (this.token && realtimeClient()) {
        this.subscribeToCreditBalanceChannel()
        this.subscribeToStorageChannel()
      }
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

    setLanguage(language: string) {
      this.language = language
    },
    setTimezone(timezone: string | null) {
      this.timezone = timezone
    },
    setPortalConfig(config: Record<string, unknown> | null) {
      this.portalConfig = config
    },
    setCreditBalance(balance: CreditBalance | null) {
      this.creditBalance = balance
    },
    setAccountStatus(status: AccountStatus | null) {
      this.accountStatus = status
    },

    /** Opens the credit top-up dialog, optionally with an amount to prefill. */
    requestRecharge(prefillUsdCents: number | null = null) {
      this.rechargePrefillUsdCents = prefillUsdCents
      this.showRechargeModal = true
    },

    async detectLanguage() {
      if (this.user?.language || this.tenant?.language || this.language !== 'en-US') return
      try {
        const answer = await globalClient.get('/api/language/detect')
        const language = answer.data?.language
        if (typeof language === 'string' && language !== '') this.language = language
      } catch {
        // the chosen language stays
      }
    },

    async updateBalanceFromSSE(data: { remaining_balance_usd_cents?: unknown; remaining_balance_local?: unknown }) {
      if (data?.remaining_balance_usd_cents === undefined || data.remaining_balance_usd_cents === null) return
      if (!this.creditBalance) {
        await this.fetchBalance()
        return
      }
      this.creditBalance.balance_usd_cents = Number(data.remaining_balance_usd_cents)
      if (data.remaining_balance_local !== undefined && data.remaining_balance_local !== null) {
        this.creditBalance.balance_local = Math.round(Number(data.remaining_balance_local) * 100) / 100
      }
    },

    // --- realtime -----------------------------------------------------------

    subscribeToUserChannel() {
      if (!subscribeUserChannel(this)) return
      this.subscribeToCreditBalanceChannel()
      this.subscribeToStorageChannel()
    },

    subscribeToCreditBalanceChannel() {
      subscribeCreditChannel(this)
    },

    subscribeToStorageChannel() {
      subscribeStorageChannel(this)
    },

    // --- ending a sign-in ---------------------------------------------------

    /** The server ended the sign-in: nothing of the session stays. */
    clearAuth() {
      clearSessionState(this)
      this.token = null
      this.user = null
      this.tenant = null
    },

    prepareForNewSession() {
      clearSessionState(this)
      removeStoredKeys(['tenant', ...SESSION_STORAGE_KEYS])
    },

    /** Ends the sign-in; the tenant record and its storage key stay. */
    logout() {
      clearSessionState(this)
      this.token = null
      this.user = null
      this.language = 'en-US'
      removeStoredKeys(SESSION_STORAGE_KEYS)
    },

    // --- billing ------------------------------------------------------------

    async fetchBalance(): Promise<CreditBalance | null> {
      return orFallback(
        async () => {
          const balance = await get<CreditBalance>('/api/billing/balance')
          this.creditBalance = balance ?? null
          this.creditBalanceFetched = true
          return this.creditBalance
        },
        'Failed to fetch balance:',
        null,
      )
    },

    fetchRechargeOptions() {
      return orFallback(() => get('/api/billing/recharge-options'), 'Failed to fetch recharge options:', null)
    },

    async chargeTopup(payload: { data?: unknown }) {
      const result = await post<Record<string, unknown> | null>('/api/billing/checkout', payload?.data ?? {})
      if (result && typeof result.balance_usd_cents === 'number' && this.creditBalance) {
        this.creditBalance.balance_usd_cents = result.balance_usd_cents
        if (result.balance_local !== undefined) this.creditBalance.balance_local = Number(result.balance_local)
      }
      if (result && result.account_status && typeof result.account_status === 'object') {
        this.accountStatus = result.account_status as AccountStatus
      }
      return result
    },

    fetchStorageStatus() {
      return orFallback(() => get('/api/billing/storage'), 'Failed to fetch storage status:', null)
    },

    async purchaseStorage({ gb_amount, currency }: { gb_amount: number; currency: string }) {
      const result = await post<Record<string, unknown> | null>('/api/billing/storage/purchase', { gb_amount, currency })
      if (!result) return result
      const status = result.account_status as AccountStatus | undefined
      if (this.accountStatus) {
        if (status && status.storage_over_quota !== undefined) this.accountStatus.storage_over_quota = status.storage_over_quota
        if (result.storage && typeof result.storage === 'object') this.accountStatus.storage = result.storage as StorageStatus
      }
      if (this.creditBalance && typeof result.balance_usd_cents === 'number') {
        this.creditBalance.balance_usd_cents = result.balance_usd_cents
        if (result.balance_local !== undefined && result.balance_local !== null) {
          this.creditBalance.balance_local = Number(result.balance_local)
        }
      }
      return result
    },

    fetchStripeKey(): Promise<string | null> {
      return orFallback(async () => publishableKey(await get('/api/billing/stripe-key')), 'Failed to fetch Stripe key:', null)
    },

    fetchPaymentMethods(): Promise<PaymentMethods> {
      return orFallback(() => get<PaymentMethods>('/api/billing/payment-methods'), 'Failed to fetch payment methods:', {
        methods: [],
        default_id: null,
      })
    },

    createSetupIntent: () => post('/api/billing/setup-intent'),
    confirmPaymentMethod: (payload: { data?: unknown }) => post('/api/billing/confirm-payment-method', payload?.data ?? {}),
    removePaymentMethod: (payload: { data?: unknown }) => post('/api/billing/remove-payment-method', payload?.data ?? {}),

    // --- payments and payouts -------------------------------------------------

    fetchPaymentsStatus: () => get('/api/payments/status'),
    createPaymentsAccount: () => post('/api/payments/create-account'),
    refreshPaymentsLink: () => post('/api/payments/refresh-link'),
    getPaymentsDashboardLink: () => get('/api/payments/dashboard-link'),
    disconnectPayments: () => post('/api/payments/disconnect'),
    fetchPayoutBalance: () => get('/api/payouts/balance'),

    // --- client accounts ------------------------------------------------------

    fetchClientAccounts: () => get('/api/client-accounts'),
    createClientAccount: (body: unknown) => post('/api/client-accounts', body),
    fetchClientAccount: async (account: string | number) => get(apiPath`/api/client-accounts/${account}`),
    updateClientAccount: async (account: string | number, body: unknown) => put(apiPath`/api/client-accounts/${account}`, body),
    deleteClientAccount: async (account: string | number) => del(apiPath`/api/client-accounts/${account}`),
    fetchClientAccountPaymentMethods: async (account: string | number) => get(apiPath`/api/client-accounts/${account}/payment-methods`),
    createClientAccountSetupIntent: async (account: string | number) => post(apiPath`/api/client-accounts/${account}/setup-intent`),
    confirmClientAccountMethod: async (account: string | number, body: unknown) =>
      post(apiPath`/api/client-accounts/${account}/confirm-method`, body),
    removeClientAccountMethod: async (account: string | number, body: unknown) =>
      post(apiPath`/api/client-accounts/${account}/remove-method`, body),
    chargeClientAccount: async (account: string | number, body: unknown) => post(apiPath`/api/client-accounts/${account}/charge`, body),
    fetchClientAccountCharges: async (account: string | number, page = 1) =>
      get(apiPath`/api/client-accounts/${account}/charges`, { page }),

    // --- the client's own billing (client portal) -------------------------------

    fetchClientBilling: () => get('/api/client/billing'),
    setupClientBillingProfile: (body: unknown) => post('/api/client/billing/setup-profile', body),
    fetchClientBillingStripeKey(): Promise<string | null> {
      return orFallback(
        async () => publishableKey(await get('/api/client/billing/stripe-key')),
        'Failed to fetch client billing Stripe key:',
        null,
      )
    },
    fetchClientBillingPaymentMethods: () => get('/api/client/billing/payment-methods'),
    createClientBillingSetupIntent: () => post('/api/client/billing/setup-intent'),
    confirmClientBillingMethod: (body: unknown) => post('/api/client/billing/confirm-method', body),
    removeClientBillingMethod: (body: unknown) => post('/api/client/billing/remove-method', body),
    fetchClientBillingCharges: (page = 1) => get('/api/client/billing/charges', { page }),
  },

  // The workspace's secrets (token, portal configuration) never reach storage.
  persist: {
    key: 'tenant',
    pick: ['user', 'tenant', 'language', 'timezone', 'creditBalance', 'screenLocked'],
  },
})

export type TenantStore = ReturnType<typeof useTenantStore>
