import { describe, expect, it } from 'vitest'
import { choicesOf, contactChoice, seedChoice, withSeed } from './contactChoices'
import { travelCardFromEvent } from '../billing/billingRules'

describe('contact choices', () => {
  it.each([
    [
      { id: 1, display_name: 'Ada', company: 'Acme', email: 'a@x' },
      { id: '1', display_name: 'Ada', subtitle: 'Acme' },
    ],
    [
      { id: 2, display_name: 'Acme', company: 'Acme', email: 'a@x' },
      { id: '2', display_name: 'Acme', subtitle: 'a@x' },
    ],
    [
      { contact_id: 'c3', id: 'ignored', name: 'Bo', phone: '+44 1' },
      { id: 'c3', display_name: 'Bo', subtitle: '+44 1' },
    ],
    [
      { id: 4, company: 'Globex' },
      { id: '4', display_name: 'Globex', subtitle: null },
    ],
    [{ id: 5 }, { id: '5', display_name: '5', subtitle: null }],
  ])('%o shows as %o', (row, shown) => {
    expect(contactChoice(row)).toMatchObject(shown)
  })

  it('drops rows without an id and reads a bare list or one in data', () => {
    expect(choicesOf([{ name: 'x' }, { id: 1, name: 'y' }]).map((c) => c.id)).toEqual(['1'])
    expect(choicesOf({ data: [{ id: 2 }] }).map((c) => c.id)).toEqual(['2'])
    expect(choicesOf(null)).toEqual([])
  })

  it('keeps the seed first unless the results hold it; no results leave the seed alone', () => {
    const seed = seedChoice({ id: 9, name: 'Seed' })!
    const found = choicesOf([{ id: 1, name: 'A' }])
    expect(withSeed(found, seed).map((c) => c.id)).toEqual(['9', '1'])
    expect(withSeed(choicesOf([{ id: 1 }, { id: 9, name: 'Seed' }]), seed).map((c) => c.id)).toEqual(['1', '9'])
    expect(withSeed([], seed).map((c) => c.display_name)).toEqual(['Seed'])
    expect(withSeed(found, seedChoice(null))).toEqual(found)
  })
})

describe('travel card from the provider event', () => {
  it('maps either spelling of each field', () => {
    expect(
      travelCardFromEvent({
        id: 'tcd_1',
        brand: 'visa',
        last_four_digits: '4242',
        expiry_month: 12,
        expiry_year: 2030,
        cardholder_name: 'Ada',
      }),
    ).toEqual({
      vendor_card_id: 'tcd_1',
      brand: 'visa',
      last4: '4242',
      expiry_month: 12,
      expiry_year: 2030,
      cardholder_name: 'Ada',
    })
    expect(travelCardFromEvent({ card_id: 'tcd_2', scheme: 'amex', last4: '0005', exp_month: '3', exp_year: '2029', name: 'Bo' })).toEqual({
      vendor_card_id: 'tcd_2',
      brand: 'amex',
      last4: '0005',
      expiry_month: 3,
      expiry_year: 2029,
      cardholder_name: 'Bo',
    })
  })

  it('gives nothing without a card id', () => {
    expect([travelCardFromEvent({ brand: 'visa' }), travelCardFromEvent(null), travelCardFromEvent('x')]).toEqual([null, null, null])
  })
})
