import { describe, expect, it } from 'vitest'
import { campaignBrief, campaignObjective, campaignRequest, type BriefForm } from './campaignRequest'
import { dealsForCalling, type CallableDeal } from './dealsForCalling'
import { reportFigures } from './reportFigures'

const form = (fields: Partial<BriefForm> = {}): BriefForm => ({
  objective: 'Book a demo',
  successCriteria: '',
  talkingPoints: '',
  rules: '',
  pronunciations: [],
  objections: [],
  escalation: '',
  maxAttempts: null,
  budgetDollars: null,
  perCallMaxMinutes: 10,
  ...fields,
})

describe('the campaign’s objective and brief', () => {
  it('joins the parts on their own lines and leaves blank lines and empty parts out', () => {
    const brief = form({ talkingPoints: 'Price\n\n  \nDelivery  \n', rules: 'No discounts', successCriteria: '' })
    expect(campaignObjective(brief)).toBe('Book a demo\nCover: Price; Delivery\nNever break: No discounts')
    expect(campaignBrief(brief, ['Lead']).talking_points).toEqual(['Price', 'Delivery'])
  })

  it('stops at 1000 characters', () => {
    expect(campaignObjective(form({ objective: 'x'.repeat(990), talkingPoints: 'a long point' }))).toHaveLength(1000)
  })

  it('keeps only complete pronunciation and objection pairs', () => {
    const brief = campaignBrief(
      form({
        pronunciations: [
          { word: 'Vask', say_as: 'vahsk' },
          { word: 'Acme', say_as: ' ' },
        ],
        objections: [
          { if: 'Too expensive', then: 'Offer the small plan' },
          { if: '', then: 'Orphan answer' },
        ],
      }),
      [],
    )
    expect(brief.pronunciations).toEqual([{ word: 'Vask', say_as: 'vahsk' }])
    expect(brief.objections).toEqual([{ if: 'Too expensive', then: 'Offer the small plan' }])
  })

  it.each([
    [
      { budgetDollars: 12.345, perCallMaxMinutes: 90 },
      { max_cost_usd_cents: 1235, per_call_max_minutes: 60 },
    ],
    [
      { budgetDollars: 0, perCallMaxMinutes: '' },
      { max_cost_usd_cents: null, per_call_max_minutes: null },
    ],
  ])('budget and call length %j go as %j', (fields, expected) => {
    const request = campaignRequest(form(fields), {
      items: [{ phone_number: '+441', deal_id: 7 }],
      tools: { 'deals.move': true },
      stageNames: [],
      purpose: 'Outbound campaign',
    })
    expect(request).toMatchObject({ ...expected, name: 'Book a demo', items: [{ phone_number: '+441', deal_id: '7' }] })
  })
})

describe('deals for calling', () => {
  const now = Date.parse('2026-03-10T12:00:00Z')
  const deal = (id: string, fields: Partial<CallableDeal> = {}): CallableDeal => ({
    id,
    key_contacts: [{ phone: '' }, { phone: `+44${id}` }],
    ...fields,
  })

  it('skips deals without a phone, counts callbacks still to come as waiting and leaves out deals called the maximum, never-called first', () => {
    const picked = dealsForCalling(
      [
        deal('1', { last_called_at: '2026-03-09T09:00:00Z', call_count: 1 }),
        deal('2', { key_contacts: [{ phone: null }] }),
        deal('3', { next_callback_at: '2026-03-11T09:00:00Z' }),
        deal('4', { call_count: 2, last_called_at: '2026-03-01T09:00:00Z' }),
        deal('5'),
        deal('6', { next_callback_at: '2026-03-09T09:00:00Z', last_called_at: '2026-03-02T09:00:00Z', call_count: 1 }),
      ],
      { now, maxAttempts: 2 },
    )
    expect(picked.items.map((i) => [i.deal_id, i.phone_number])).toEqual([
      ['5', '+445'],
      ['6', '+446'],
      ['1', '+441'],
    ])
    expect([picked.skipped, picked.waiting, picked.maxedOut]).toEqual([1, 1, 1])
  })

  it('without a maximum calls a deal however often it was called', () => {
    expect(dealsForCalling([deal('4', { call_count: 9 })], { now }).items).toHaveLength(1)
  })
})

describe('the report', () => {
  it('shows a negative net in the error colour and no ROI as a dash', () => {
    const figures = reportFigures({
      activity: { total_calls: 12, connect_rate: 41.66, avg_duration_seconds: 125, agent_calls: 10, human_calls: 2 },
      financial: { total_spend_cents: 4550, avg_cost_per_call_cents: 379 },
      profitability: { deals_touched: 8, deals_won: 1, win_rate: 12.5, won_value: 0, net_profit: -120, roi: null },
    })
    expect(figures).toMatchObject({
      connectRate: '41.7%',
      avgDuration: '2m 5s',
      agentHuman: '10 / 2',
      spend: '$45.50',
      avgCost: '$3.79',
      dealsWon: '1 (12.5%)',
      netProfit: '-$120.00',
      netColor: 'error',
      roi: '—',
    })
    expect(reportFigures({ profitability: { net_profit: 0, roi: 2.5 } })).toMatchObject({ netColor: 'success', roi: '2.5×' })
  })
})
