// The developer's revenue: the summary by extension, the monthly chart, the
// balance and the payouts.
import { defineStore } from 'pinia'
import { api } from '@core/http/api'
import { dataOf, listOf } from '@core/http/storeCalls'
import { errorPayload } from '@core/http/serverError'
import { logApiError } from '@core/logging/logApiError'
import { onSessionEnd } from '@core/session/lifecycle'

export interface RevenueBalance {
  total_usd_cents: number
  payable_usd_cents: number
  pending_payout_usd_cents: number
}

export interface ExtensionRevenue {
  transactions: number
  total_revenue_usd_cents: number
  developer_share_usd_cents: number
}

export interface ChartMonth {
  month: string
  label: string
  revenue_usd_cents: number
  revenue_usd: number
}

export interface Payout {
  id: number | string
  created_at: string
  amount_usd_cents: number
  status: 'requested' | 'approved' | 'sent' | 'rejected' | string
  payment_reference: string | null
}

const text = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null)
const serverMessage = (error: unknown): string | null => text(errorPayload(error)?.message)

export const useDeveloperRevenueStore = defineStore('developerRevenue', {
  state: () => ({
    summary: null as { balance?: RevenueBalance; by_extension?: Record<string, ExtensionRevenue> } | null,
    chartData: [] as ChartMonth[],
    transactions: [] as unknown[],
    balance: null as RevenueBalance | null,
    payouts: [] as Payout[],
    loading: false,
    saving: false,
    error: null as string | null,
  }),
  actions: {
    async load<T>(what: string, fallback: string, run: () => Promise<T>): Promise<T | null> {
      this.loading = true
      try {
        return await run()
      } catch (error) {
        logApiError(`Failed to load ${what}:`, error)
        this.error = serverMessage(error) ?? fallback
        return null
      } finally {
        this.loading = false
      }
    },

    fetchSummary(months = 12) {
      return this.load('revenue summary', 'Failed to load revenue summary', async () => {
        const data = dataOf<NonNullable<typeof this.summary>>((await api.get('/developer/revenue', { params: { months } })).data)
        this.summary = data ?? null
        if (data?.balance) this.balance = data.balance
        return data
      })
    },

    fetchChart(months = 12) {
      return this.load('revenue chart', 'Failed to load chart data', async () => {
        this.chartData = listOf<ChartMonth>(dataOf((await api.get('/developer/revenue/chart', { params: { months } })).data))
        return this.chartData
      })
    },

    fetchTransactions(page = 1) {
      return this.load('transactions', 'Failed to load transactions', async () => {
        this.transactions = listOf(dataOf((await api.get('/developer/revenue/transactions', { params: { page } })).data))
        return this.transactions
      })
    },

    fetchBalance() {
      return this.load('balance', 'Failed to load balance', async () => {
        this.balance = dataOf<RevenueBalance>((await api.get('/developer/revenue/balance')).data)
        return this.balance
      })
    },

    fetchPayouts() {
      return this.load('payouts', 'Failed to load payout history', async () => {
        this.payouts = listOf<Payout>(dataOf((await api.get('/developer/revenue/payouts')).data))
        return this.payouts
      })
    },

    async requestPayout(notes = '') {
      this.saving = true
      try {
        return (await api.post('/developer/revenue/payout', { notes })).data
      } catch (error) {
        const payload = errorPayload(error)
        const nested = payload?.error && typeof payload.error === 'object' ? text((payload.error as { message?: unknown }).message) : null
        this.error = nested ?? text(payload?.message) ?? 'Payout request failed'
        throw error
      } finally {
        this.saving = false
      }
    },
  },
})

onSessionEnd('developerRevenue', () => useDeveloperRevenueStore().$reset())
