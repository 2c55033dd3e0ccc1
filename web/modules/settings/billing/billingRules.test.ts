import { describe, expect, it } from 'vitest'
import {
  canCharge,
  canPay,
  canSaveRecharge,
  feesFileName,
  localCentsFromUsd,
  localeMoney,
  minorUnits,
  moneyText,
  monthRange,
  nextMonth,
  previousMonth,
  receiptFileName,
  usdCentsFromLocal,
  usdHint,
  vatLines,
} from './billingRules'

describe('money', () => {
  it.each([
    ['1.005', 101],
    ['0.5', 50],
    ['10', 1000],
    ['0.49', 49],
    ['12,34', 1234],
    [2.675, 268],
    ['', null],
    ['abc', null],
    ['-1', null],
    ['1.2.3', null],
  ])('%s is %s cents', (typed, cents) => {
    expect(minorUnits(typed)).toBe(cents)
  })

  it.each([
    // amount, rate, VAT, total, percent
    ['1.005', 0.2, 20, 121, 20],
    ['0.5', 0.2, 10, 60, 20],
    ['10', 0.2, 200, 1200, 20],
    ['0.03', 0.5, 2, 5, 50],
    ['0.25', 0.175, 4, 29, 18],
  ])('VAT on %s at %s is %s cents, total %s', (amount, rate, vat, total, percent) => {
    expect(vatLines(minorUnits(amount), rate)).toEqual({ creditCents: minorUnits(amount), vatCents: vat, totalCents: total, percent })
  })

  it('shows no VAT lines without a rate or an amount', () => {
    expect([vatLines(1000, 0), vatLines(1000, null), vatLines(0, 0.2), vatLines(null, 0.2)]).toEqual([null, null, null, null])
  })

  it('converts between local and US cents at the rate, 1 when absent', () => {
    expect(usdCentsFromLocal(1000, 0.8)).toBe(1250)
    expect(usdCentsFromLocal(2000, 0.8)).toBe(2500)
    expect(localCentsFromUsd(1250, 0.8)).toBe(1000)
    expect(localCentsFromUsd(1001, 0.79)).toBe(791)
    expect(usdCentsFromLocal(1000, undefined)).toBe(1000)
    expect(usdHint(1000, 0.79)).toBe('~$12.66 USD')
  })

  it('formats charges with a symbol for three currencies, else the code', () => {
    expect([moneyText(1200, 'usd'), moneyText(1200, 'GBP'), moneyText(5, 'eur'), moneyText(1200, 'sek')]).toEqual([
      '$12.00',
      '£12.00',
      '€0.05',
      'SEK 12.00',
    ])
    expect(localeMoney(3.5, 'XXXX', 'en-GB')).toBe('XXXX 3.50')
    expect(localeMoney(3.5, undefined, 'en-GB')).toBe('£3.50')
  })
})

describe('buttons', () => {
  it.each([
    [{ paying: false, cards: 0, tier: 10, customCents: null }, false],
    [{ paying: false, cards: 1, tier: null, customCents: 50 }, false],
    [{ paying: false, cards: 1, tier: null, customCents: 100 }, true],
    [{ paying: false, cards: 1, tier: 10, customCents: null }, true],
    [{ paying: true, cards: 1, tier: 10, customCents: null }, false],
    [{ paying: false, cards: 1, tier: null, customCents: null }, false],
  ])('pay with %o is %s', (inputs, enabled) => {
    expect(canPay(inputs)).toBe(enabled)
  })

  it.each([
    [{ charging: false, cards: 1, amountCents: 49 }, false],
    [{ charging: false, cards: 1, amountCents: 50 }, true],
    [{ charging: false, cards: 0, amountCents: 50 }, false],
    [{ charging: true, cards: 1, amountCents: 50 }, false],
    [{ charging: false, cards: 1, amountCents: null }, false],
  ])('charge with %o is %s', (inputs, enabled) => {
    expect(canCharge(inputs)).toBe(enabled)
  })

  it('saves automatic recharge when off, or with both amounts of at least 1', () => {
    expect([
      canSaveRecharge(false, null, null),
      canSaveRecharge(true, 100, 100),
      canSaveRecharge(true, 99, 100),
      canSaveRecharge(true, 100, null),
    ]).toEqual([true, true, false, false])
  })
})

describe('month stepper', () => {
  const today = new Date(2026, 11, 16)

  it('never passes the current month', () => {
    expect(nextMonth({ year: 2026, month: 12 }, today)).toEqual({ year: 2026, month: 12 })
    expect(nextMonth({ year: 2026, month: 11 }, today)).toEqual({ year: 2026, month: 12 })
  })

  it('goes back across a year', () => {
    expect(previousMonth({ year: 2026, month: 1 })).toEqual({ year: 2025, month: 12 })
  })

  it.each([
    [
      { year: 2026, month: 12 },
      { from: '2026-12-01', to: '2026-12-16' },
    ],
    [
      { year: 2026, month: 11 },
      { from: '2026-11-01', to: '2026-11-30' },
    ],
    [
      { year: 2024, month: 2 },
      { from: '2024-02-01', to: '2024-02-29' },
    ],
  ])('%o spans %o', (month, range) => {
    expect(monthRange(month, today)).toEqual(range)
  })
})

describe('download names', () => {
  it.each([
    ['tu_1001', 'vat-receipt-tu_1001.pdf'],
    ['../../etc/passwd', 'vat-receipt-etcpasswd.pdf'],
    ['a b/c\\d<e>', 'vat-receipt-abcde.pdf'],
    [42, 'vat-receipt-42.pdf'],
    ['//', null],
  ])('receipt %s is saved as %s', (id, name) => {
    expect(receiptFileName(id)).toBe(name)
  })

  it.each([
    ['2026-11', 'platform-fees-2026-11.pdf'],
    ['2026-13', null],
    ['2026-1', null],
    ['../2026-11', null],
  ])('fees of %s are saved as %s', (month, name) => {
    expect(feesFileName(month)).toBe(name)
  })
})
