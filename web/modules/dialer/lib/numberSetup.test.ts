import { describe, expect, it } from 'vitest'
import {
  authoritiesFor,
  bundleReview,
  containsDigits,
  mobileBundlePending,
  monthlyPrice,
  orderCountries,
  prefillDetails,
  provisionOutcome,
  startingAccent,
  startingStep,
  usableNumbers,
  withWebScheme,
  type StartFacts,
} from './numberSetup'

describe('countries', () => {
  it('the priority ones in their order, then the rest by name', () => {
    const list = ['FR', 'ZA', 'US', 'AT', 'GB', 'BE', 'NL'].map((code) => ({
      code,
      name: { ZA: 'South Africa', AT: 'Austria', BE: 'Belgium' }[code] ?? code,
    }))
    const { first, rest } = orderCountries(list)
    expect([first.map((c) => c.code), rest.map((c) => c.code)]).toEqual([
      ['GB', 'US', 'FR', 'NL'],
      ['AT', 'BE', 'ZA'],
    ])
  })

  it.each([
    ['GB', ['UK:CRN', 'OTHER'], 'otherSoleTrader'],
    ['us', ['US:EIN', 'OTHER'], 'other'],
    ['IE', ['IE:CRO', 'OTHER'], 'other'],
    ['ES', ['OTHER'], 'other'],
  ])('%s offers %j', (country, values, otherKey) => {
    const offered = authoritiesFor(country)
    expect(offered.map((a) => a.value)).toEqual(values)
    expect(offered.at(-1)?.key).toBe(otherKey)
  })
})

describe('typed values', () => {
  it.each([
    ['0161', '161'],
    ['00 12-3', '123'],
    ['abc', ''],
    ['7700', '7700'],
  ])('"contains" %j is sent as %j', (typed, sent) => {
    expect(containsDigits(typed)).toBe(sent)
  })

  it.each([
    ['acme.test', 'https://acme.test'],
    ['http://acme.test', 'http://acme.test'],
    ['HTTPS://acme.test', 'HTTPS://acme.test'],
    ['  ', ''],
  ])('website %j is submitted as %j', (typed, sent) => {
    expect(withWebScheme(typed)).toBe(sent)
  })

  it('prefills from the workspace and splits the user name when needed', () => {
    const details = prefillDetails(
      'GB',
      { name: 'Acme', vat_number: 'GB123', website: 'acme.test' },
      { name: 'Ada Mary Staff', email: 'ada@acme.test' },
    )
    expect(details).toMatchObject({
      company_name: 'Acme',
      registration_number: 'GB123',
      registration_authority: 'UK:CRN',
      business_type: 'Limited',
      rep_first_name: 'Ada',
      rep_last_name: 'Mary Staff',
      rep_email: 'ada@acme.test',
      country_code: 'GB',
    })
  })
})

describe('where the wizard opens', () => {
  const facts = (over: Partial<StartFacts>): StartFacts => ({
    setUp: false,
    hasNumber: false,
    compliancePassed: false,
    bundleInReview: false,
    smsIntent: false,
    hasMessagingNumber: false,
    ...over,
  })
  it.each([
    ['nothing done', {}, 1],
    ['a bundle in review', { bundleInReview: true }, 1],
    ['compliance passed, no number', { compliancePassed: true }, 2],
    ['a number, not set up', { hasNumber: true, compliancePassed: true }, 3],
    ['set up', { setUp: true, hasNumber: true }, null],
    ['texts asked for, set up without a messaging number', { setUp: true, hasNumber: true, smsIntent: true }, 3],
    ['texts asked for, already with one', { setUp: true, hasNumber: true, smsIntent: true, hasMessagingNumber: true }, null],
  ])('%s: step %s', (_, over, step) => {
    expect(startingStep(facts(over))).toBe(step)
  })

  it.each([
    ['approved', 'approved'],
    ['twilio-approved', 'approved'],
    ['compliant', 'approved'],
    ['rejected', 'rejected'],
    ['pending-review', 'in_review'],
    [undefined, 'in_review'],
  ])('bundle status %s is %s', (status, review) => {
    expect(bundleReview(status)).toBe(review)
  })

  it.each([
    [[], false],
    [[{ number_type: 'Mobile', country: 'GB', approved: false }], true],
    [
      [
        { number_type: 'Mobile', country: 'gb', approved: false },
        { number_type: 'Mobile', country: 'GB', approved: true },
      ],
      false,
    ],
    [[{ number_type: 'Local', country: 'GB', approved: false }], false],
    [[{ number_type: 'Mobile', country: 'IE', approved: false }], false],
  ])('bundles %j leave a GB mobile bundle pending: %s', (bundles, pending) => {
    expect(mobileBundlePending(bundles, 'GB')).toBe(pending)
  })
})

describe('numbers and their price', () => {
  const offered = [
    { phone_number: '+1', capabilities: { voice: true, sms: false } },
    { phone_number: '+2', capabilities: { voice: false, SMS: true } },
    { phone_number: '+3', capabilities: {} },
  ]
  it('offers only what the number is bought for', () => {
    expect([
      usableNumbers(offered, 'Local').map((n) => n.phone_number),
      usableNumbers(offered, 'Mobile').map((n) => n.phone_number),
    ]).toEqual([['+1'], ['+2']])
  })

  it.each([
    [
      { local: { amount: 1.6, symbol: '£' }, retail_usd_cents: 300 },
      { amount: 1.6, symbol: '£' },
    ],
    [{ retail_usd_cents: 350 }, { amount: 3.5, symbol: '$' }],
    [{}, { amount: 2, symbol: '$' }],
    [null, { amount: 2, symbol: '$' }],
  ])('pricing %j is %j a month', (pricing, price) => {
    expect(monthlyPrice(pricing)).toEqual(price)
  })

  it.each([
    [
      { success: true, number: { phone_number: '+449' } },
      { kind: 'done', number: '+449' },
    ],
    [{ success: true }, { kind: 'done', number: '+440' }],
    [
      { pending_review: true, message: 'In review' },
      { kind: 'review', message: 'In review' },
    ],
    [
      { error: 'insufficient_credits', message: 'Short.', required_formatted: '£1.60' },
      { kind: 'credit', message: 'Short.', required: '£1.60', balance: '$0.00' },
    ],
    [{ error: 'bundle_pending' }, { kind: 'bundle_pending' }],
    [{ error: 'bundle_required', success: false }, { kind: 'bundle_required' }],
    [
      { success: false, error: 'number_taken', message: 'Taken.' },
      { kind: 'error', message: 'Taken.' },
    ],
    [null, { kind: 'error', message: '' }],
  ])('provisioning answer %j', (answer, outcome) => {
    expect(provisionOutcome(answer, '+440')).toEqual(outcome)
  })
})

describe('the voice filter', () => {
  it.each([
    ['GB', ['american', 'british'], 'british'],
    ['NZ', ['australian'], 'australian'],
    ['CA', ['british'], null],
    ['FR', ['french'], null],
  ])('in %s with %j starts on %s', (country, accents, start) => {
    expect(startingAccent(country, accents)).toBe(start)
  })
})
