// An outbound calling campaign as the call centre launches it: the brief's
// lines and pairs cleaned of blanks, the objective text the agent reads, and
// the request itself.
export interface BriefForm {
  objective: string
  successCriteria: string
  talkingPoints: string
  rules: string
  pronunciations: Array<{ word: string; say_as: string }>
  objections: Array<{ if: string; then: string }>
  escalation: string
  maxAttempts: number | null
  budgetDollars: number | null
  perCallMaxMinutes: number | string | null
}

export const OBJECTIVE_MAX = 1000
export const NAME_MAX = 200

/** The non-blank lines of a text, trimmed. */
export const linesOf = (text: string): string[] =>
  text
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '')

const pairs = <T extends Record<string, string>>(list: T[], keys: Array<keyof T>): T[] =>
  list
    .map((pair) => Object.fromEntries(keys.map((k) => [k, String(pair[k] ?? '').trim()])) as T)
    .filter((pair) => keys.every((k) => pair[k] !== ''))

/** The objective, then what to cover, what never to break and when it is done, each on its own line; at most 1000 characters. */
export function campaignObjective(form: BriefForm): string {
  const points = linesOf(form.talkingPoints)
  const rules = linesOf(form.rules)
  const done = linesOf(form.successCriteria)
  const parts = [
    form.objective.trim(),
    points.length ? `Cover: ${points.join('; ')}` : '',
    rules.length ? `Never break: ${rules.join('; ')}` : '',
    done.length ? `Done when: ${done.join('; ')}` : '',
  ].filter((part) => part !== '')
  return parts.join('\n').slice(0, OBJECTIVE_MAX)
}

export function campaignBrief(form: BriefForm, stageNames: string[]) {
  return {
    goal: form.objective.trim(),
    success_criteria: linesOf(form.successCriteria),
    talking_points: linesOf(form.talkingPoints),
    hard_stops: linesOf(form.rules),
    allowed_stage_moves: [...stageNames],
    pronunciations: pairs(form.pronunciations, ['word', 'say_as']),
    objections: pairs(form.objections, ['if', 'then']),
    escalation: form.escalation.trim(),
    max_attempts: form.maxAttempts ?? null,
  }
}

function perCallMinutes(value: number | string | null): number | null {
  if (value === null || value === '') return null
  const n = Math.round(Number(value))
  return Number.isFinite(n) ? Math.min(60, Math.max(1, n)) : null
}

export function campaignRequest(
  form: BriefForm,
  {
    items,
    tools,
    stageNames,
    purpose,
  }: {
    items: Array<{ phone_number: string; deal_id: string | number }>
    tools: Record<string, boolean>
    stageNames: string[]
    purpose: string
  },
) {
  const budget = Math.round((Number(form.budgetDollars) || 0) * 100)
  return {
    name: form.objective.trim().slice(0, NAME_MAX),
    purpose,
    objective: campaignObjective(form),
    brief: campaignBrief(form, stageNames),
    items: items.map((item) => ({ phone_number: item.phone_number, deal_id: String(item.deal_id) })),
    enabled_tools: { ...tools },
    max_cost_usd_cents: budget > 0 ? budget : null,
    per_call_max_minutes: perCallMinutes(form.perCallMaxMinutes),
  }
}
