// The signed-in user's realtime channels and what their events change in the
// tenant store. Each channel is joined at most once until the channels are
// left; every handler only updates the store.
import { notify } from '../desktop/useDesktopNotifications'
import { describeError } from '../logging/describeError'
import { t } from '../i18n'
import { listenPrivate, realtimeClient } from '../realtime/echo'
import { creditBalanceChannel, plainTenantChannel, userTenantChannel } from '../realtime/channelNames'
import type { AccountStatus, CreditBalance, TenantStore } from './tenant'

export const FORCE_LOGOUT_KEY = 'force_logout_message'
export const DEFAULT_FORCE_LOGOUT_MESSAGE = 'Your permissions have been updated. Please log in again.'

type Subscription = 'user' | 'credit' | 'storage'

// Per client: a replaced client has joined nothing yet.
const joined = new WeakMap<object, Set<Subscription>>()

/** True the first time a subscription is asked for on the running client. */
function firstTime(kind: Subscription): boolean {
  const client = realtimeClient()
  if (!client) return false
  let kinds = joined.get(client)
  if (!kinds) joined.set(client, (kinds = new Set()))
  if (kinds.has(kind)) return false
  kinds.add(kind)
  return true
}

/** Forgets what the running client has joined, once its channels are left. */
export function resetChannelFlags(): void {
  const client = realtimeClient()
  if (client) joined.delete(client)
}

const list = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v) => typeof v === 'string') : [])

const numberOr = (value: unknown, fallback: number): number => {
  const n = Number(value)
  return value === undefined || value === null || value === '' || Number.isNaN(n) ? fallback : n
}

function showReminder(payload: Record<string, unknown>): void {
  const event = payload.event as { title?: unknown } | undefined
  const title = typeof event?.title === 'string' && event.title !== '' ? event.title : t('desktop.reminder.title')
  const minutes = Number(payload.minutes_before)
  const body = minutes > 0 ? t('desktop.reminder.startsIn', { n: minutes }, minutes) : t('desktop.reminder.startingNow')
  notify(title, body, { sound: true }).catch((error: unknown) =>
    console.error('Failed to dispatch calendar reminder notification:', describeError(error)),
  )
}

/** Joins the user's own channel; false when there is no client or no user yet. */
export function subscribeUserChannel(store: TenantStore): boolean {
  const userId = store.user?.id
  if (!realtimeClient() || userId === undefined || userId === null) return false
  if (!firstTime('user')) return true
  const channel = userTenantChannel(userId)

  listenPrivate(channel, '.force.logout', (payload) => {
    const message = typeof payload.message === 'string' && payload.message !== '' ? payload.message : DEFAULT_FORCE_LOGOUT_MESSAGE
    try {
      sessionStorage.setItem(FORCE_LOGOUT_KEY, message)
    } catch {
      // the sign-in still ends
    }
    store.clearAuth()
  })

  listenPrivate(channel, '.permissions.updated', (payload) => {
    if (!store.user) return
    store.user = { ...store.user, permissions: list(payload.permissions), component_access: list(payload.component_access) }
  })

  listenPrivate(channel, '.calendar.reminder_due', showReminder)
  return true
}

export function subscribeCreditChannel(store: TenantStore): void {
  const channel = creditBalanceChannel(store.tenant?.id)
  if (!channel || !firstTime('credit')) return
  listenPrivate(channel, '.credit.balance.changed', (payload) => {
    const known = store.creditBalance
    if (known) {
      known.balance_usd_cents = numberOr(payload.balance_usd_cents, known.balance_usd_cents)
      if (payload.balance_local !== undefined && payload.balance_local !== null) {
        known.balance_local = Number(payload.balance_local)
      }
      if (typeof payload.currency_symbol === 'string') known.currency_symbol = payload.currency_symbol
      if (typeof payload.currency === 'string') known.currency = payload.currency
    } else {
      const created: CreditBalance = {
        balance_usd_cents: numberOr(payload.balance_usd_cents, 0),
        balance_local: numberOr(payload.balance_local, 0),
        currency: typeof payload.currency === 'string' ? payload.currency : 'USD',
        currency_symbol: typeof payload.currency_symbol === 'string' ? payload.currency_symbol : '$',
      }
      store.creditBalance = created
    }
    store.creditBalanceFetched = true
  })
}

export function subscribeStorageChannel(store: TenantStore): void {
  const channel = plainTenantChannel(store.tenant?.id)
  if (!channel || !firstTime('storage')) return
  listenPrivate(channel, '.storage.quota.changed', (payload) => {
    const status: AccountStatus | null = store.accountStatus
    if (!status) return
    status.storage_over_quota = payload.over_quota === true
    if (status.storage && typeof status.storage === 'object') {
      status.storage.over_quota = payload.over_quota === true
      status.storage.usage_gb = payload.usage_gb as number
      status.storage.total_limit_gb = payload.total_limit_gb as number
      status.storage.percent_used = payload.percent_used as number
    }
  })
}
