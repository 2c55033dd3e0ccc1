// What the budget section derives from the event's budget answer.

export interface BudgetCategory {
  spent: number
  allocated: number | null
  over: boolean
  pct_of_spend: number
}

export interface Budget {
  budget: number | null
  supplier_costs: number
  travel_costs: number
  attendee_allowances: number
  total_costs: number
  remaining: number | null
  by_category: Partial<Record<BudgetCategoryKey, BudgetCategory>>
  by_traveller: { name: string; allowance: number; pct_of_budget: number }[]
  by_budget_code: { code: string; spent: number }[]
}

export type BudgetCategoryKey = 'travel' | 'food' | 'accommodation' | 'other'
export const BUDGET_CATEGORIES: BudgetCategoryKey[] = ['travel', 'food', 'accommodation', 'other']

const num = (v: unknown) => (Number.isFinite(Number(v)) ? Number(v) : 0)

/** Committed over budget as a whole percent, and its tone: amber above 80, red above 100; null without a budget. */
export function utilisation(budget: Budget): { pct: number; bar: number; tone: 'ok' | 'warn' | 'over' } | null {
  const total = num(budget.budget)
  if (total <= 0) return null
  const pct = Math.round((num(budget.total_costs) / total) * 100)
  return { pct, bar: Math.min(100, pct), tone: pct > 100 ? 'over' : pct > 80 ? 'warn' : 'ok' }
}

export interface CategoryRow {
  key: BudgetCategoryKey
  spent: number
  target: number | null
  /** The bar: spent against the target (at most full), else the share of all spending. */
  bar: number
  over: boolean
}

/** The categories with spending or a target. */
export function categoryRows(budget: Budget): CategoryRow[] {
  return BUDGET_CATEGORIES.flatMap((key) => {
    const c = budget.by_category?.[key]
    const spent = num(c?.spent)
    const target = c?.allocated === null || c?.allocated === undefined ? null : num(c.allocated)
    if (spent <= 0 && !(target && target > 0)) return []
    const bar = target && target > 0 ? Math.min(100, (spent / target) * 100) : num(c?.pct_of_spend)
    return [{ key, spent, target, bar, over: Boolean(c?.over) || (target !== null && target > 0 && spent > target) }]
  })
}

/** Targets typed by the user: blank or non-numeric leaves a category without one. */
export function parseTargets(typed: Partial<Record<BudgetCategoryKey, string>>): Partial<Record<BudgetCategoryKey, number>> {
  const out: Partial<Record<BudgetCategoryKey, number>> = {}
  for (const key of BUDGET_CATEGORIES) {
    const text = (typed[key] ?? '').trim()
    const n = Number(text)
    if (text !== '' && Number.isFinite(n)) out[key] = n
  }
  return out
}

/** The donut's parts: suppliers, travel, allowances and what is left (never below 0). */
export const spendSeries = (b: Budget) => [
  num(b.supplier_costs),
  num(b.travel_costs),
  num(b.attendee_allowances),
  Math.max(0, num(b.remaining)),
]

export const hasSpend = (b: Budget) => num(b.supplier_costs) > 0 || num(b.travel_costs) > 0 || num(b.attendee_allowances) > 0

/** An amount in the currency; a currency the formatter refuses shows its code and the number. */
export function money(value: unknown, currency: string, locale: string): string {
  try {
    return new Intl.NumberFormat(locale, { style: 'currency', currency }).format(num(value))
  } catch {
    return `${currency} ${num(value)}`
  }
}
