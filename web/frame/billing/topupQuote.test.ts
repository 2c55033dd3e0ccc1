import { describe, expect, it } from 'vitest'
import { balanceTone, cardExpiry, chosenCard, prefillAmount, roundMoney, usdEquivalent, vatQuote } from './topupQuote'
import { paymentMethodId } from './stripeJs'

describe('top-up numbers', () => {
  it.each([
    [1250, 0.79, 10],
    [1000, 1, 10],
    [1000, null, 10],
    [1001, 1, 11],
    [500, 0.92, 5],
  ])('a prefill of %i US cents at %s is %i local units', (cents, rate, amount) => expect(prefillAmount(cents, rate)).toBe(amount))

  it.each([
    [25, 0.2, { credit: 25, vat: 5, total: 30, percent: 20 }],
    [10.05, 0.2, { vat: 2.01, total: 12.06 }],
    [1.005, 1, { vat: 1.01 }],
    [100, 0.0775, { vat: 7.75, total: 107.75, percent: 7.75 }],
  ])('%s at a VAT rate of %s quotes %o', (amount, rate, quote) => expect(vatQuote(amount, rate)).toMatchObject(quote))

  it.each([[0], [null], [undefined]])('no quote without a VAT rate (%s)', (rate) => expect(vatQuote(25, rate)).toBeNull())

  it('rounds money as decimals', () => {
    expect(roundMoney(1.005)).toBe(1.01)
    expect(roundMoney(2.675)).toBe(2.68)
    expect(usdEquivalent(10, 0.79)).toBe('12.66')
  })

  it.each([
    [0, 'error'],
    [-5, 'error'],
    [null, 'error'],
    [99, 'warning'],
    [100, null],
  ])('a balance of %s cents is shown as %s', (cents, tone) => expect(balanceTone(cents)).toBe(tone))

  it('shows the default card, else the first, with a two-digit month', () => {
    const cards = [
      { id: 'a', last4: '1111', exp_month: 3, exp_year: 2030 },
      { id: 'b', is_default: true, exp_month: 11, exp_year: 2031 },
    ]
    expect(chosenCard(cards)?.id).toBe('b')
    expect(chosenCard([cards[0]])?.id).toBe('a')
    expect(chosenCard([])).toBeNull()
    expect(cardExpiry(cards[0])).toBe('03/2030')
  })

  it.each([
    [{ payment_method: 'pm_1' }, 'pm_1'],
    [{ payment_method: { id: 'pm_2' } }, 'pm_2'],
    [{ payment_method: null }, null],
    [null, null],
  ])('a set-up %o gives the payment method %s', (setup, id) => expect(paymentMethodId(setup)).toBe(id))
})
