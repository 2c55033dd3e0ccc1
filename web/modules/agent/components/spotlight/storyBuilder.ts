// The builder's rules, apart from its view: the throttle's range, the
// domain limit and the configuration a run starts with.
import type { StoryConfig, StoryOptions, StoryTemplate } from '../../stores/generativeUI'

export interface BuilderForm {
  guidance: string
  domains: string[]
  budgetCents: number
  marketAnalysis: boolean
  preset: string
  from: string | null
  to: string | null
  predictions: boolean
  horizon: string
  excluded: StoryConfig['excluded']
  templateId: string | number | null
}

export const GUIDANCE_MAX = 500
export const MATCH_MAX = 300
export const BUDGET_STEP = 5
export const DEFAULT_BUDGET = 50

export const emptyForm = (): BuilderForm => ({
  guidance: '',
  domains: [],
  budgetCents: DEFAULT_BUDGET,
  marketAnalysis: false,
  preset: 'month',
  from: null,
  to: null,
  predictions: false,
  horizon: 'quarter',
  excluded: [],
  templateId: null,
})

/** The throttle's range in cents: up to the balance when it is known, never below the minimum. */
export function budgetRange(options: Pick<StoryOptions, 'budget'>, balanceCents: number | null): { min: number; max: number } {
  const min = options.budget.min
  const max = balanceCents === null ? options.budget.max : Math.min(options.budget.max, Math.max(min, balanceCents))
  return { min, max }
}

/** Toggles a domain; a domain past the limit is not added. */
export function toggleDomain(domains: string[], key: string, max: number): string[] {
  if (domains.includes(key)) return domains.filter((d) => d !== key)
  return domains.length >= max ? domains : [...domains, key]
}

export function applyTemplate(template: StoryTemplate): BuilderForm {
  const c = template.config ?? {}
  return {
    ...emptyForm(),
    domains: Array.isArray(c.extension_ids) ? [...c.extension_ids] : [],
    budgetCents: typeof c.budget_cents === 'number' ? c.budget_cents : DEFAULT_BUDGET,
    marketAnalysis: c.market_analysis === true,
    preset: c.date_range?.preset ?? 'month',
    from: c.date_range?.from ?? null,
    to: c.date_range?.to ?? null,
    predictions: c.projections?.enabled === true,
    horizon: c.projections?.horizon ?? 'quarter',
    excluded: Array.isArray(c.excluded) ? c.excluded.map((x) => ({ ...x })) : [],
    templateId: template.id,
  }
}

/** The unique domains of matched prompts, at most `max`. */
export function matchedDomains(prompts: unknown, known: Record<string, unknown>, max: number): string[] {
  const out: string[] = []
  for (const p of Array.isArray(prompts) ? prompts : []) {
    const id =
      p && typeof p === 'object' ? ((p as Record<string, unknown>).extensionId ?? (p as Record<string, unknown>).extension_id) : undefined
    if (typeof id === 'string' && Object.hasOwn(known, id) && !out.includes(id)) out.push(id)
    if (out.length >= max) break
  }
  return out
}

export function runConfig(form: BuilderForm, domains: string[]): StoryConfig {
  const guidance = form.guidance.trim()
  return {
    extension_ids: domains,
    ...(guidance ? { guidance } : {}),
    budget_cents: form.budgetCents,
    market_analysis: form.marketAnalysis,
    date_range: { preset: form.preset, from: form.preset === 'range' ? form.from : null, to: form.preset === 'range' ? form.to : null },
    projections: { enabled: form.predictions, horizon: form.horizon },
    excluded: form.excluded,
    template_id: form.templateId,
  }
}

export const dollars = (cents: number | null | undefined) => `$${((cents ?? 0) / 100).toFixed(2)}`
