// Texts the panel shows for sessions, steps and tabs, built from server
// records; every one is shown as text, never as markup.

export interface StepRecord {
  code?: string | null
  kind?: string | null
  label?: string | null
  detail?: string | null
  t?: string | number | null
  ms?: number | null
}

export interface CostFields {
  cost_usd_cents?: number | null
  cost_local?: { formatted?: string | null } | null
}

export const BUDGET_CENTS = 500

const dollars = (cents: number) => '$' + (cents / 100).toFixed(2)
const centsOf = (s: CostFields) => (Number.isFinite(Number(s.cost_usd_cents)) ? Number(s.cost_usd_cents) : 0)

/** The cost in the workspace's currency when given, else in dollars. */
export function costText(session: CostFields): string {
  const local = session.cost_local?.formatted
  return typeof local === 'string' && local ? local : dollars(centsOf(session))
}

export interface Budget {
  text: string
  percent: number
  high: boolean
}

export function budgetOf(session: CostFields): Budget {
  const cents = centsOf(session)
  const percent = Math.min(100, Math.round((cents / BUDGET_CENTS) * 100))
  return { text: `${dollars(cents)} / ${dollars(BUDGET_CENTS)} · ${percent}%`, percent, high: percent >= 80 }
}

/** The workspace's credit balance, or "—" without one. */
export function balanceText(balance: { currency_symbol?: string | null; balance_local?: number | null } | null | undefined): string {
  if (!balance || typeof balance.balance_local !== 'number' || !Number.isFinite(balance.balance_local)) return '—'
  return (balance.currency_symbol || '$') + Number(balance.balance_local).toFixed(2)
}

export type Translate = { t: (key: string) => string; te: (key: string) => boolean }

export function stepLabel(step: StepRecord, { t, te }: Translate): string {
  if (step.code) {
    const key = `ext_browser_tab.step_${step.code}`
    return te(key) ? t(key) : t('ext_browser_tab.step_working')
  }
  return String(step.label ?? '')
}

/** A tab chip: its title, else its host without "www.", else its address, else "—". */
export function chipLabel(tab: { url?: string; title?: string }): string {
  if (tab.title) return tab.title
  if (tab.url) {
    try {
      const host = new URL(tab.url).hostname.replace(/^www\./, '')
      if (host) return host
    } catch {
      // not an address: shown as it is
    }
    return tab.url
  }
  return '—'
}

export function dockTask(task: string | null | undefined): string {
  const text = String(task ?? '')
  return text.length > 28 ? text.slice(0, 28) + '…' : text
}

export interface ChatMessage {
  from: 'user' | 'agent'
  text: string
}

/** The chat of a session: steers as the user's words, messages and blocks as the agent's; the last 30. */
export function chatOf(steps: StepRecord[] | null | undefined, translate: Translate): ChatMessage[] {
  const out: ChatMessage[] = []
  for (const step of steps ?? []) {
    if (step.code === 'user_steer') out.push({ from: 'user', text: String(step.detail ?? '') })
    else if (step.code === 'agent_say') out.push({ from: 'agent', text: String(step.detail ?? '') })
    else if (step.kind === 'blocked' || step.code === 'needs_human')
      out.push({ from: 'agent', text: String(step.detail || stepLabel(step, translate)) })
  }
  return out.slice(-30)
}

/** Hours, minutes and seconds of a step's time stamp. */
export function clockOf(t: unknown): string {
  const d = new Date(typeof t === 'number' ? t : String(t ?? ''))
  if (Number.isNaN(d.getTime())) return ''
  return [d.getHours(), d.getMinutes(), d.getSeconds()].map((n) => String(n).padStart(2, '0')).join(':')
}
