// The call centre's report as it reads: rates in %, durations in minutes and
// seconds, money in dollars, the net profit coloured by its sign and the ROI
// as a multiple or a dash.
export interface CallReport {
  activity?: { total_calls?: number; connect_rate?: number; avg_duration_seconds?: number; agent_calls?: number; human_calls?: number }
  financial?: { total_spend_cents?: number; avg_cost_per_call_cents?: number }
  profitability?: {
    deals_touched?: number
    deals_won?: number
    win_rate?: number
    won_value?: number
    net_profit?: number
    roi?: number | null
  }
}

const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0)
export const dollars = (amount: number) => `${amount < 0 ? '-' : ''}$${Math.abs(amount).toFixed(2)}`
const percent = (rate: number) => `${Math.round(rate * 10) / 10}%`

export function reportFigures(report: CallReport) {
  const a = report.activity ?? {}
  const f = report.financial ?? {}
  const p = report.profitability ?? {}
  const seconds = Math.round(num(a.avg_duration_seconds))
  const net = num(p.net_profit)
  const roi = p.roi
  return {
    totalCalls: String(num(a.total_calls)),
    connectRate: percent(num(a.connect_rate)),
    avgDuration: `${Math.floor(seconds / 60)}m ${seconds % 60}s`,
    agentHuman: `${num(a.agent_calls)} / ${num(a.human_calls)}`,
    spend: dollars(num(f.total_spend_cents) / 100),
    avgCost: dollars(num(f.avg_cost_per_call_cents) / 100),
    dealsTouched: String(num(p.deals_touched)),
    dealsWon: `${num(p.deals_won)} (${percent(num(p.win_rate))})`,
    wonValue: dollars(num(p.won_value)),
    netProfit: dollars(net),
    netColor: net < 0 ? 'error' : 'success',
    roi: typeof roi === 'number' && Number.isFinite(roi) ? `${Math.round(roi * 100) / 100}×` : '—',
  }
}
