// The billing section's own calls (the credit, card and top-up calls live in
// the tenant store). Months, dates and ids never change the path.
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf, listOf } from '@core/http/storeCalls'

export interface AutoTopup {
  enabled: boolean
  paused: boolean
  threshold_usd_cents: number
  amount_usd_cents: number
  monthly_cap_usd_cents: number | null
  auto_spend_this_month_usd_cents: number
  fx_rate?: number
}

export interface Topup {
  id: string
  created_at: string
  source: string
  status: string
  amount_local?: number
  currency?: string
}

export interface FeeRow {
  date: string
  source: string
  reference: string
  charge: number
  fee: number
}

export interface PlatformFees {
  months: string[]
  month: string
  currency?: string
  rows: FeeRow[]
  totals?: { charge?: number; fee?: number }
}

export interface UsageRow {
  entity: string
  action: string
  count: number
  cost: number
  billing_kind?: string
}

export interface EntityUsage {
  total_actions: number
  total_cost: number
  rows: UsageRow[]
}

const body = <T>(answer: { data: unknown }): T => dataOf<T>(answer.data)

export const fetchAutoTopup = async () => body<AutoTopup>(await api.get('/billing/auto-topup'))
export const saveAutoTopup = async (payload: Record<string, unknown>) => body<AutoTopup>(await api.put('/billing/auto-topup', payload))
export const fetchTopups = async (): Promise<Topup[]> =>
  listOf<Topup>(body<{ topups?: unknown }>(await api.get('/billing/topup-history'))?.topups)
export const fetchReceipt = async (id: string): Promise<Blob> =>
  (await api.get(apiPath`/billing/topup-receipt/${id}`, { responseType: 'blob' })).data as Blob
export const fetchFees = async (month?: string) =>
  body<PlatformFees>(await api.get('/billing/platform-fees', month ? { params: { month } } : undefined))
export const fetchFeesPdf = async (month: string): Promise<Blob> =>
  (await api.get('/billing/platform-fees/pdf', { params: { month }, responseType: 'blob' })).data as Blob
export const fetchEntityUsage = async (from: string, to: string) =>
  body<EntityUsage>(await api.get('/billing/entity-usage', { params: { from, to } }))

// --- travel ---------------------------------------------------------------------

export interface TravelWallet {
  currency?: string
  balance?: number
  balance_cents?: number
  available?: number
  transactions?: { id?: string; created_at?: string; description?: string; amount?: number }[]
  flights_installed?: boolean
  transfer_in?: Record<string, string | null> | null
}

export interface TravelCard {
  id: string
  brand?: string
  last4?: string
  expiry_month?: number
  expiry_year?: number
  is_default?: boolean
}

export interface SavedTravelCard {
  vendor_card_id: string
  brand: string
  last4: string
  expiry_month: number | null
  expiry_year: number | null
  cardholder_name: string | null
}

export interface PayoutSummary {
  earned_unpaid_cents: number
  pending_requested_cents: number
  requestable_cents: number
}

export interface PayoutRequest {
  id: string
  amount_cents?: number
  amount?: number
  status?: string
  created_at?: string
}

export const fetchTravelWallet = async () => body<TravelWallet>(await api.get('/billing/travel-wallet'))
export const topUpTravelWallet = async (amount_cents: number, method = 'bank') =>
  body<Record<string, unknown> | null>(await api.post('/billing/travel-wallet/topup', { amount_cents, method }))
export const fetchTravelCards = async () => listOf<TravelCard>(body(await api.get('/billing/travel-cards')))
export const fetchTravelCardKey = async (): Promise<string | null> => {
  const key = body<{ client_key?: unknown } | null>(await api.post('/billing/travel-cards/client-key', {}))?.client_key
  return typeof key === 'string' && key ? key : null
}
export const saveTravelCard = async (card: SavedTravelCard) => body<TravelCard>(await api.post('/billing/travel-cards', card))
export const defaultTravelCard = async (id: string) => api.post(apiPath`/billing/travel-cards/${id}/default`, {})
export const removeTravelCard = async (id: string) => api.delete(apiPath`/billing/travel-cards/${id}`)
export const fetchPayoutSummary = async () => body<PayoutSummary>(await api.get('/billing/travel-payouts/summary'))
export const fetchPayouts = async () => listOf<PayoutRequest>(body(await api.get('/billing/travel-payouts')))
export const requestPayout = async (amount: number, currency: string, notes: string | null) =>
  body<{ summary?: PayoutSummary } | null>(await api.post('/billing/travel-payouts/request', { amount, currency, notes }))
