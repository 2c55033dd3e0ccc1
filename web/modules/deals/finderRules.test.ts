import { describe, expect, it } from 'vitest'
import { briefFromTemplate, briefPayload, canSaveBrief, defaultBrief, finderActions, spendText, websiteHost } from './finderRules'

describe('deal finder', () => {
  it('starts a brief from the defaults with one mandatory criterion', () => {
    const brief = defaultBrief(1, 101)
    expect([brief.target_count, brief.budget, brief.min_confidence, brief.criteria]).toEqual([
      10,
      5,
      70,
      [{ label: '', kind: 'string', mandatory: true, weight: 5 }],
    ])
    expect(canSaveBrief(brief)).toBe(false)
    expect(canSaveBrief({ ...brief, name: 'x', criteria: [{ ...brief.criteria[0]!, label: ' ' }] })).toBe(false)
    expect(canSaveBrief({ ...brief, name: 'x', criteria: [{ ...brief.criteria[0]!, label: 'Phone' }] })).toBe(true)
  })

  it('posts trimmed texts, blanks as null, the budget in cents and labelled criteria only', () => {
    const brief = {
      ...defaultBrief(1, 101),
      name: ' Bakers ',
      industry: '  ',
      info_types: [' email ', ''],
      budget: 12.345,
      criteria: [
        { label: ' Phone ', kind: 'phone' as const, mandatory: true, weight: 5 },
        { label: ' ', kind: 'string' as const, mandatory: false, weight: 5 },
      ],
    }
    const run = briefPayload(brief, false)
    expect(run).toMatchObject({
      name: 'Bakers',
      industry: null,
      info_types: ['email'],
      budget_cents: 1235,
      is_template: false,
      start: true,
    })
    expect(run.criteria).toEqual([{ label: 'Phone', kind: 'phone', mandatory: true, weight: 5 }])
    expect(briefPayload(brief, true)).toMatchObject({ is_template: true, start: false })
  })

  it('copies a template, its budget in whole dollars', () => {
    expect(
      briefFromTemplate({ id: 3, name: 'Dentists', status: 'draft', budget_cents: 1250, target_count: 25, criteria: [] }),
    ).toMatchObject({
      name: 'Dentists',
      budget: 13,
      target_count: 25,
      criteria: [{ mandatory: true }],
    })
  })

  it.each([
    [123, 500, '$ 1.23 / $ 5.00'],
    [50, null, '$ 0.50'],
    [null, 0, '$ 0.00 / $ 0.00'],
  ])('spend %s of %s reads %s', (spent, budget, shown) => expect(spendText(spent, budget)).toBe(shown))

  it.each([
    ['https://www.pipeandco.test/x', 'pipeandco.test'],
    ['drainkings.test', 'drainkings.test'],
    [null, ''],
  ])('website %s shows as %s', (url, host) => expect(websiteHost(url)).toBe(host))

  it.each([
    ['draft', ['start', 'cancel']],
    ['running', ['pause', 'cancel']],
    ['paused', ['resume', 'cancel']],
    ['completed', []],
  ])('a %s finder offers %j', (status, actions) => expect(finderActions({ id: 1, name: '', status })).toEqual(actions))
})
