// Account-health figures the contact and group-account views show, and the
// rules for what a health save sends.
import { formatCurrency } from '@core/data/currency'

/** The share of the credit limit in use: |balance| / limit × 100, rounded, at most 100; 0 without a positive limit. */
export function creditUtilisation(balance: unknown, limit: unknown): number {
  const used = Math.abs(Number(balance))
  const cap = Number(limit)
  if (!Number.isFinite(cap) || cap <= 0 || !Number.isFinite(used)) return 0
  return Math.min(100, Math.round((used / cap) * 100))
}

/** The gauge turns to the error colour above 80. */
export const utilisationColour = (percent: number): 'error' | 'primary' => (percent > 80 ? 'error' : 'primary')

export const CUSTOMER_FIELDS = ['account_type', 'account_currency', 'settlement_bank_id', 'credit_limit', 'invoice_terms'] as const
export const SUPPLIER_FIELDS = ['supplier_credit_facility', 'supplier_currency', 'supplier_invoice_terms'] as const
/** Figures the server works out; a save never sends them. */
export const COMPUTED_FIELDS = ['balance', 'total_invoices_due', 'supplier_balance'] as const
export const HEALTH_FIELDS = [...CUSTOMER_FIELDS, ...SUPPLIER_FIELDS] as const

export const INVOICE_TERMS = [
  'net_7',
  'net_14',
  'net_30',
  'net_45',
  'net_60',
  'net_90',
  'eom',
  'eom_15',
  'eom_30',
  'mfi',
  'cod',
  'pia',
  'due_on_receipt',
] as const

export type Health = Record<string, unknown>

/** What a health save sends: the editable fields only, numbers as numbers and blanks as null. */
export function healthPayload(health: Health, { kyc = false } = {}): Record<string, unknown> {
  const out: Record<string, unknown> = kyc ? { kyc_status: health.kyc_status ?? null } : {}
  for (const key of HEALTH_FIELDS) {
    const value = health[key]
    if (key === 'credit_limit' || key === 'supplier_credit_facility') {
      const n = value === '' || value === null || value === undefined ? null : Number(value)
      out[key] = n === null || Number.isFinite(n) ? n : null
    } else out[key] = value === '' || value === undefined ? null : value
  }
  return out
}

interface Charts {
  aging?: { current?: unknown; days_30?: unknown; days_60_plus?: unknown }
  payment_trend?: { amounts?: unknown }
}
const chartsOf = (health: Health | null | undefined): Charts => ((health?._meta as { charts?: Charts } | undefined)?.charts ?? {}) as Charts
const number = (v: unknown) => (Number.isFinite(Number(v)) ? Number(v) : 0)

/** Invoice aging as current, 30 days and 60 days or more; null without the server's figures. */
export function agingValues(health: Health | null | undefined): [number, number, number] | null {
  const aging = chartsOf(health).aging
  if (!aging) return null
  return [number(aging.current), number(aging.days_30), number(aging.days_60_plus)]
}

export const KYC_STATUSES = ['approved', 'in_progress', 'pending'] as const

/** Whether the server sent the payment trend at all. */
export const hasTrend = (health: Health | null | undefined): boolean => Array.isArray(chartsOf(health).payment_trend?.amounts)

/** The last six payments; six zeros unless the server gave exactly six. */
export function trendValues(health: Health | null | undefined): number[] {
  const amounts = chartsOf(health).payment_trend?.amounts
  return Array.isArray(amounts) && amounts.length === 6 ? amounts.map(number) : [0, 0, 0, 0, 0, 0]
}

/** Money in the first currency given, else GBP; an empty value shows "—". */
export function moneyText(amount: unknown, ...currencies: Array<string | null | undefined>): string {
  if (amount === null || amount === undefined || amount === '') return '—'
  const code = currencies.find((c) => typeof c === 'string' && c.trim() !== '') ?? 'GBP'
  return formatCurrency(amount as number | string, code) || '—'
}

export type InvoiceFilter = 'all' | 'unpaid' | 'paid' | 'void'
/** The status query of a filter; none for all. */
export function invoiceStatusParam(filter: InvoiceFilter): string | undefined {
  return { all: undefined, unpaid: 'awaiting_approval,awaiting_payment', paid: 'paid', void: 'void' }[filter]
}

const STATUS_COLOURS: Record<string, string> = {
  draft: 'default',
  awaiting_approval: 'warning',
  awaiting_payment: 'info',
  paid: 'success',
  applied: 'success',
  overdue: 'error',
  void: 'grey',
}
export const invoiceStatusColour = (status: unknown): string => STATUS_COLOURS[String(status)] ?? 'default'
