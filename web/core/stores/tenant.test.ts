import { beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { FakeHost } from '../testing/fakeHost'
import { requestsTo } from '../testing/simulator'

vi.mock('../page', () => ({ reloadPage: vi.fn() }))

const withNotifications = () =>
  new FakeHost({
    'plugin:notification|is_permission_granted': () => true,
    'plugin:notification|notify': () => null,
  })

withNotifications().install()
const { globalClient } = await import('../http/globalClient')
const { initEchoRuntime, realtimeState, loadRealtimeLibrary } = await import('../realtime/echo')
await loadRealtimeLibrary()
const { useTenantStore } = await import('./tenant')
const { useTabsStore } = await import('../../frame/stores/tabs')
const { useDashboardStore } = await import('../../frame/stores/dashboard')
const { FORCE_LOGOUT_KEY } = await import('./tenantChannels')
const { signInTo } = await import('../testing/session')
const { simulatorSuite } = await import('../testing/simulatorSuite')

const suite = await simulatorSuite({ simulator: { wsScheme: 'http' }, host: withNotifications, clearStorage: true })
const { sim, acme } = suite

beforeEach(() => {
  sessionStorage.clear()
})

describe('derived values', () => {
  it.each([
    [{ language: 'pt_BR' }, null, 'en-US', 'pt-BR'],
    [{ language: null }, { language: 'de_DE' }, 'en-US', 'de-DE'],
    [{}, {}, 'fr-FR', 'fr-FR'],
    [null, null, '', 'en-US'],
  ])('user %j, tenant %j and chosen %j give the language %s', (user, tenant, language, expected) => {
    const store = useTenantStore()
    store.$patch((state) => {
      state.user = user && { id: 1, ...user }
      state.tenant = tenant
      state.language = language
    })
    expect(store.currentLanguage).toBe(expected)
  })

  it('default the money and account figures until the server says otherwise', () => {
    const store = useTenantStore()
    const figures = () => [
      store.currency,
      store.currencySymbol,
      store.balanceLocal,
      store.balanceCurrencySymbol,
      store.aiEnabled,
      store.accountSuspended,
      store.storageStatus,
    ]
    expect(figures()).toEqual(['USD', '$', 0, '$', true, false, null])
    store.$patch({
      tenant: { id: 't', currency: 'GBP', currency_symbol: '£' },
      creditBalance: { balance_usd_cents: 100, balance_local: 0.79, currency: 'GBP', currency_symbol: '£' },
      accountStatus: { ai_enabled: false, suspended: true, storage: { over_quota: true } },
    })
    expect(figures()).toEqual(['GBP', '£', 0.79, '£', false, true, { over_quota: true }])
  })
})

describe('sign-in state', () => {
  it('refuses a user without an id and keeps the previous one', () => {
    const store = useTenantStore()
    store.setUser({ id: 7, name: 'Ada' })
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    store.setUser({ name: 'Nobody' } as never)
    expect(store.user).toEqual({ id: 7, name: 'Ada' })
    expect(error).toHaveBeenCalledWith('Tenant store: setUser called with invalid user object (no id). Ignoring.')
  })

  it('never writes the token or the portal configuration to storage', async () => {
    const store = useTenantStore()
    store.setToken('secret-token')
    store.setUser({ id: 7, name: 'Ada' })
    store.setPortalConfig({ mapbox_token: 'pk.secret-map' })
    store.setTimezone('Europe/London')
    await nextTick()
    const saved = localStorage.getItem('tenant')!
    expect(JSON.parse(saved)).toMatchObject({ user: { id: 7 }, timezone: 'Europe/London' })
    expect(saved).not.toMatch(/secret/)
  })

  it.each([
    ['logout', { token: null, user: null, tenant: { id: 'acme.test' }, language: 'en-US' }, ['tenant']],
    [
      'clearAuth',
      { token: null, user: null, tenant: null, language: 'fr-FR' },
      ['tenant', 'agent', 'tabs', 'contacts', 'explorer', 'extensions'],
    ],
    ['prepareForNewSession', { token: 'tok', user: { id: 7 }, tenant: { id: 'acme.test' }, language: 'fr-FR' }, []],
  ] as const)('%s leaves %j and the storage keys %j', (action, left, keptKeys) => {
    const store = useTenantStore()
    store.$patch({ token: 'tok', user: { id: 7 }, tenant: { id: 'acme.test' }, language: 'fr-FR', screenLocked: true })
    store.$patch({
      creditBalance: { balance_usd_cents: 1, balance_local: 1, currency: 'USD', currency_symbol: '$' },
      creditBalanceFetched: true,
    })
    store.requestRecharge(500)
    useTabsStore().openTab('settings', 'settings')
    const dashboard = useDashboardStore()
    dashboard.$patch({ loaded: true, widgets: [{ id: 'agents', type: 'agents', colSpan: 4, position: 0 }] })
    vi.useFakeTimers()
    dashboard.markChanged()
    for (const key of ['agent', 'tabs', 'contacts', 'explorer', 'extensions']) localStorage.setItem(key, '{}')
    store[action]()
    // The next user of this page neither sees this layout nor has it saved over theirs.
    expect([dashboard.loaded, dashboard.widgets]).toEqual([false, []])
    expect(vi.getTimerCount()).toBe(0)
    vi.useRealTimers()
    expect({ token: store.token, user: store.user, tenant: store.tenant, language: store.language }).toEqual(left)
    expect([store.creditBalance, store.creditBalanceFetched, store.screenLocked, store.isAuthorised]).toEqual([
      null,
      false,
      false,
      left.token !== null,
    ])
    // the next user does not find the last one's top-up open
    expect([store.showRechargeModal, store.rechargePrefillUsdCents]).toEqual([false, null])
    expect(useTabsStore().tabs).toEqual([])
    const stored = ['tenant', 'agent', 'tabs', 'contacts', 'explorer', 'extensions'].filter((k) => localStorage.getItem(k) !== null)
    expect(stored).toEqual(keptKeys)
  })
})

describe('billing', () => {
  beforeEach(() => signInTo(sim, acme))

  it('loads the balance, tops it up and buys storage with the workspace token', async () => {
    const store = useTenantStore()
    const balance = await store.fetchBalance()
    expect(balance).toMatchObject({ currency: 'GBP', currency_symbol: '£' })
    expect(store.creditBalanceFetched).toBe(true)
    store.setAccountStatus({ storage_over_quota: true })

    const topup = (await store.chargeTopup({ data: { amount_local: 10, currency: 'GBP' } }))!
    expect(store.creditBalance).toMatchObject({ balance_usd_cents: topup.balance_usd_cents, balance_local: topup.balance_local })
    expect(store.accountStatus).toEqual(topup.account_status)

    store.setAccountStatus({ storage_over_quota: true })
    const bought = (await store.purchaseStorage({ gb_amount: 5, currency: 'GBP' }))!
    expect(store.accountStatus).toMatchObject({ storage_over_quota: false, storage: bought.storage })
    expect(store.creditBalance!.balance_usd_cents).toBe(bought.balance_usd_cents)
    expect(await store.fetchStripeKey()).toMatch(/^pk_test_/)

    const log = [...(await requestsTo(sim, '/api/billing/checkout')), ...(await requestsTo(sim, '/api/billing/storage/purchase'))]
    expect(log.map((r) => [r.status, r.bearer, r.body])).toEqual([
      [200, true, { amount_local: 10, currency: 'GBP' }],
      [200, true, { gb_amount: 5, currency: 'GBP' }],
    ])
  })

  it.each([
    ['fetchBalance', '/api/billing/balance', 'Failed to fetch balance:', null],
    ['fetchPaymentMethods', '/api/billing/payment-methods', 'Failed to fetch payment methods:', { methods: [], default_id: null }],
    ['fetchStripeKey', '/api/billing/stripe-key', 'Failed to fetch Stripe key:', null],
    ['fetchRechargeOptions', '/api/billing/recharge-options', 'Failed to fetch recharge options:', null],
  ] as const)('%s failing logs and gives its fallback', async (action, path, text, fallback) => {
    await sim.control('POST', '/control/faults', { path, status: 500, body: { message: 'Server Error' } })
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    expect(await useTenantStore()[action]()).toEqual(fallback)
    expect(logged).toHaveBeenCalledWith(text, `GET ${path} → 500: Request failed with status code 500`)
  })

  it('rejects an action-style call to its caller', async () => {
    const error = await useTenantStore()
      .chargeTopup({ data: { amount_local: -1 } })
      .catch((e) => e)
    expect(error.response).toMatchObject({ status: 422 })
  })

  it('takes streamed balances rounded to cents, or loads the balance when none is known', async () => {
    const store = useTenantStore()
    const { data } = (await globalClient.get('/api/billing/balance')).data
    await store.updateBalanceFromSSE({ remaining_balance_usd_cents: 1, remaining_balance_local: 99 })
    expect(store.creditBalance).toEqual(data)
    await store.updateBalanceFromSSE({ remaining_balance_usd_cents: 1234, remaining_balance_local: 9.87654 })
    expect(store.creditBalance).toMatchObject({ balance_usd_cents: 1234, balance_local: 9.88 })
    await store.updateBalanceFromSSE({ remaining_balance_local: 1 })
    expect(store.creditBalance!.balance_local).toBe(9.88)
  })
})

describe('realtime events', () => {
  async function listening(): Promise<void> {
    await signInTo(sim, acme)
    initEchoRuntime((acme as unknown as { reverb: Record<string, unknown> }).reverb)
    await vi.waitFor(() => expect(realtimeState.value).toBe('connected'), { timeout: 5000 })
    useTenantStore().subscribeToUserChannel()
    await vi.waitFor(
      async () => {
        const socket = (await sim.control('GET', `/control/sockets/${window.Echo!.socketId()}`)) as { channels: string[] }
        expect(socket.channels).toHaveLength(3)
      },
      { timeout: 5000 },
    )
  }

  const push = (channel: string, event: string, data?: unknown) => sim.control('POST', '/control/events', { channel, event, data })
  const USER = 'private-tenant.acme_db.user.7'

  it.each([
    [{ message: 'Your role changed.' }, 'Your role changed.'],
    [{}, 'Your permissions have been updated. Please log in again.'],
  ])('force.logout %j ends the sign-in and keeps the message for the sign-in screen', async (data, message) => {
    await listening()
    const store = useTenantStore()
    await push(USER, '.force.logout', data)
    await vi.waitFor(() => expect(store.isAuthorised).toBe(false))
    expect([store.user, store.tenant]).toEqual([null, null])
    expect(sessionStorage.getItem(FORCE_LOGOUT_KEY)).toBe(message)
    // Its channels are left, the connection stays.
    await vi.waitFor(async () => {
      const socket = (await sim.control('GET', `/control/sockets/${window.Echo!.socketId()}`)) as { channels: string[] }
      expect(socket.channels).toEqual([])
    })
  })

  it('permissions.updated replaces the user’s permissions in a new user record', async () => {
    await listening()
    const store = useTenantStore()
    const before = store.user
    await push(USER, '.permissions.updated', { permissions: ['deals.view'] })
    await vi.waitFor(() => expect(store.user?.permissions).toEqual(['deals.view']))
    expect(store.user).not.toBe(before)
    expect(store.user).toMatchObject({ id: 7, component_access: [] })
  })

  it('credit.balance.changed creates the balance when none is known, then updates it', async () => {
    await listening()
    const store = useTenantStore()
    await push('private-credit-balance.acme--test', '.credit.balance.changed', { balance_usd_cents: 500 })
    await vi.waitFor(() =>
      expect(store.creditBalance).toEqual({ balance_usd_cents: 500, balance_local: 0, currency: 'USD', currency_symbol: '$' }),
    )
    expect(store.creditBalanceFetched).toBe(true)
    await push('private-credit-balance.acme--test', '.credit.balance.changed', {
      balance_usd_cents: 700,
      balance_local: '5.53',
      currency: 'GBP',
      currency_symbol: '£',
    })
    await vi.waitFor(() =>
      expect(store.creditBalance).toEqual({ balance_usd_cents: 700, balance_local: 5.53, currency: 'GBP', currency_symbol: '£' }),
    )
  })

  it('storage.quota.changed updates a known account status', async () => {
    await listening()
    const store = useTenantStore()
    store.setAccountStatus({ storage_over_quota: false, storage: { over_quota: false, usage_gb: 1, total_limit_gb: 10, percent_used: 10 } })
    await push('private-tenant.acme--test', '.storage.quota.changed', {
      over_quota: true,
      usage_gb: 11,
      total_limit_gb: 10,
      percent_used: 110,
    })
    await vi.waitFor(() =>
      expect(store.accountStatus).toEqual({
        storage_over_quota: true,
        storage: { over_quota: true, usage_gb: 11, total_limit_gb: 10, percent_used: 110 },
      }),
    )
  })

  it('calendar.reminder_due shows one notification, however often the channel is subscribed', async () => {
    await listening()
    useTenantStore().subscribeToUserChannel()
    await push(USER, '.calendar.reminder_due', { event: { title: 'Stand-up' }, minutes_before: 5 })
    await push(USER, '.calendar.reminder_due', { event: {}, minutes_before: 0 })
    await push(USER, '.calendar.reminder_due', { event: { title: 'Review' }, minutes_before: 1 })
    await vi.waitFor(() => expect(suite.host.callsOf('plugin:notification|notify')).toHaveLength(3))
    expect(suite.host.callsOf('plugin:notification|notify')).toEqual([
      { title: 'Stand-up', body: 'Starts in 5 minutes', sound: 'default' },
      { title: 'Upcoming meeting', body: 'Starting now', sound: 'default' },
      { title: 'Review', body: 'Starts in 1 minute', sound: 'default' },
    ])
  })
})
