import { describe, expect, it } from 'vitest'
import {
  accountNumber,
  currencyCodes,
  detailFields,
  draftComplete,
  formatValue,
  loadedFields,
  maskedSummary,
  newAccountId,
  normaliseKey,
  numberingToSave,
  readerAccounts,
  storedAccount,
  storedPrefix,
  storedSchema,
  storedStart,
  swiftOffered,
  withAccount,
  type AccountDraft,
  type BankConfig,
} from './recordRules'

describe('schema keys and fields', () => {
  it.each([
    ['9My Key#', 'my_key'],
    ['  __9a', 'a'],
    ['Ünïcode Name', 'ncode_name'],
    ['x'.repeat(60), 'x'.repeat(50)],
    ['123', ''],
  ])('%j becomes %j', (raw, key) => {
    expect(normaliseKey(raw)).toBe(key)
  })

  it('locks the always-locked keys and stores locked fields without a default', () => {
    const fields = loadedFields(
      [
        { key: 'email', type: 'email', required: true, default: 'x' },
        { key: 'vip', type: 'checkbox' },
        { key: 'note', type: 'text', default: 'n', locked: false },
        { type: 'text' },
      ],
      ['email'],
    )
    expect(fields).toEqual([
      { key: 'email', type: 'email', required: true, locked: true, default: undefined },
      { key: 'vip', type: 'checkbox', required: false, locked: false, default: false },
      { key: 'note', type: 'text', required: false, locked: false, default: 'n' },
    ])
    expect(storedSchema(fields).fields).toEqual([
      { key: 'email', type: 'email', required: true, locked: true },
      { key: 'vip', type: 'checkbox', required: false, default: false },
      { key: 'note', type: 'text', required: false, default: 'n' },
    ])
  })
})

describe('customer numbering', () => {
  it.each([
    ['', '0', { prefix: 'CUST-', start: 1 }],
    ['   ', 'abc', { prefix: 'CUST-', start: 1 }],
    ['AC-', '', { prefix: 'AC-', start: 1 }],
    ['AC-', '42', { prefix: 'AC-', start: 42 }],
  ])('prefix %j and start %j save as %j', (prefix, start, expected) => {
    expect(numberingToSave(prefix, start)).toEqual(expected)
  })

  it('pads the sequence to six digits and reads only usable stored values', () => {
    expect([accountNumber('CUST-', 1), accountNumber('A', 1234567)]).toEqual(['CUST-000001', 'A1234567'])
    expect([storedPrefix(' '), storedPrefix(3), storedPrefix('X-')]).toEqual([null, null, 'X-'])
    expect([storedStart(0), storedStart(Infinity), storedStart('5'), storedStart(5)]).toEqual([null, null, null, 5])
  })
})

describe('the detail formatter', () => {
  it.each([
    ['a sort code under its mask', '123456', { mask: '##-##-##', digits_only: true }, 8, '12-34-56'],
    ['a part-typed sort code has no trailing hyphen', '1234', { mask: '##-##-##', digits_only: true }, 8, '12-34'],
    ['a mask skips what does not fit', '1a2b', { mask: '##' }, undefined, '12'],
    ['letters and either', 'ab12cd', { mask: 'AA-X#' }, undefined, 'ab-12'],
    ['an IBAN in groups of four', 'gb29nwbk60161331926819', { group: 4, uppercase: true }, 42, 'GB29 NWBK 6016 1331 9268 19'],
    ['digits only with groups drops letters', '12ab3456', { group: 3, digits_only: true }, undefined, '123 456'],
    ['digits only keeps blanks', '12 a34', { digits_only: true }, undefined, '12 34'],
    ['cut to the maximum length', 'abcdef', { uppercase: true }, 4, 'ABCD'],
  ])('%s', (_name, value, format, max, expected) => {
    expect(formatValue(value, format, max)).toBe(expected)
  })
})

const CONFIG: BankConfig = {
  groups: [
    { id: 'gb_sort_code', country_codes: ['GB'], fields: [{ key: 'sort_code', format: { mask: '##-##-##' } }, { key: 'account_number' }] },
    { id: 'iban', country_codes: ['DE'], fields: [{ key: 'iban', format: { group: 4 } }, { key: 'bic_swift' }] },
  ],
  fallback: { fields: [{ key: 'account_number' }, { key: 'bank_code' }] },
  swift_supplement: { fields: [{ key: 'swift_bic' }, { key: 'account_number' }, { key: 'intermediary_bank' }] },
  crypto: { networks: [], tokens: [], fields: [] },
}

describe('detail fields by country', () => {
  it('offers SWIFT outside the IBAN, Asian SWIFT and CLABE groups, only with a country', () => {
    expect([swiftOffered(CONFIG, 'GB'), swiftOffered(CONFIG, 'DE'), swiftOffered(CONFIG, 'ZZ'), swiftOffered(CONFIG, null)]).toEqual([
      true,
      false,
      true,
      false,
    ])
  })

  it('adds only the supplement fields the country lacks', () => {
    expect(detailFields(CONFIG, 'ZZ', true).map((f) => f.key)).toEqual(['account_number', 'bank_code', 'swift_bic', 'intermediary_bank'])
    expect(detailFields(CONFIG, 'DE', true).map((f) => f.key)).toEqual(['iban', 'bic_swift'])
  })

  it('lists the chosen country currency first, each code once', () => {
    const countries = [
      { code: 'GB', currency_code: 'GBP' },
      { code: 'DE', currency_code: 'EUR' },
      { code: 'FR', currency_code: 'EUR' },
    ]
    expect(currencyCodes(countries, 'DE')).toEqual(['EUR', 'GBP'])
  })
})

describe('payment accounts', () => {
  it.each([
    ['sort code', { sort_code: '123456', account_number: '12345678' }, '123456 / ****5678'],
    ['IBAN', { iban: 'GB29NWBK60161331926819' }, 'GB29****6819'],
    ['ABA', { routing_number: '021000021', account_number: '99887766' }, 'ABA 021000021 / ****7766'],
    ['BSB', { bsb: '062000', account_number: '12345678' }, 'BSB 062000 / ****5678'],
    ['CLABE', { clabe: '032180000118359719' }, 'CLABE ****9719'],
    ['IFSC', { ifsc: 'HDFC0000001', account_number: '5012' }, 'IFSC HDFC0000001 / ****5012'],
    ['SWIFT', { swift_bic: 'DEUTDEFF' }, 'SWIFT DEUTDEFF'],
    ['bank name', { bank_name: 'Mutual' }, 'Mutual'],
    ['wallet', { payment_method: 'crypto_wallet', wallet_address: '0x1234567890abcdef', crypto_token: 'USDC' }, '0x1234…cdef'],
    ['wallet without an address', { payment_method: 'crypto_wallet', crypto_token: 'USDC' }, 'USDC'],
  ])('the %s summary', (_name, account, expected) => {
    expect(maskedSummary(account)).toBe(expected)
  })

  it('makes ids of the time and six random base-36 characters', () => {
    const id = newAccountId(36 ** 3, (b) => b.fill(255).map((_, i) => (i === 0 ? 255 : i)))
    // 255 is above the fair range and is drawn again from the next bytes
    expect(id).toMatch(/^ba_1000_[0-9a-z]{6}$/)
    expect(newAccountId()).not.toBe(newAccountId())
  })

  const draft = (over: Partial<AccountDraft>): AccountDraft => ({
    payment_method: 'bank_transfer',
    nickname: ' Main ',
    account_holder_name: 'Acme Ltd',
    is_default: false,
    country: 'GB',
    currency: 'GBP',
    account_type: 'business',
    bank_name: 'Barclays',
    include_swift: false,
    details: {},
    crypto_network: null,
    crypto_token: null,
    crypto_token_custom: '',
    wallet_address: '',
    wallet_memo: '',
    ...over,
  })

  it('stores formatted details bare and leaves empty ones out', () => {
    const fields = CONFIG.groups[0].fields
    const stored = storedAccount(draft({ details: { sort_code: '12-34-56', account_number: '' } }), fields, 'ba_1')
    expect(stored).toEqual({
      id: 'ba_1',
      payment_method: 'bank_transfer',
      nickname: 'Main',
      account_holder_name: 'Acme Ltd',
      is_default: false,
      country: 'GB',
      currency: 'GBP',
      account_type: 'business',
      bank_name: 'Barclays',
      sort_code: '123456',
    })
  })

  it.each([
    ['a bank account without a bank name', draft({ bank_name: ' ' }), false],
    ['a complete bank account', draft({}), true],
    ['a wallet without an address', draft({ payment_method: 'crypto_wallet', crypto_network: 'ethereum', crypto_token: 'USDC' }), false],
    [
      'a complete wallet',
      draft({ payment_method: 'crypto_wallet', crypto_network: 'ethereum', crypto_token: 'USDC', wallet_address: '0xabc' }),
      true,
    ],
  ])('%s is complete: %s', (_name, d, complete) => {
    expect(draftComplete(d)).toBe(complete)
  })

  it('keeps exactly one default when a second account is saved as default', () => {
    const list = [
      { id: 'a', is_default: true },
      { id: 'b', is_default: false },
    ]
    const next = withAccount(list, { id: 'c', is_default: true })
    expect(next.map((a) => [a.id, a.is_default])).toEqual([
      ['a', false],
      ['b', false],
      ['c', true],
    ])
    expect(
      withAccount(next, { id: 'a', is_default: false })
        .filter((a) => a.is_default)
        .map((a) => a.id),
    ).toEqual(['c'])
  })

  it('gives readers swift from either stored name, swift_bic first', () => {
    const value = {
      accounts: [
        { id: 'a', nickname: 'A', bic_swift: 'DEUTDEFF', is_default: true },
        { id: 'b', swift_bic: 'BARCGB22', bic_swift: 'OTHER' },
        { id: 'c', payment_method: 'crypto_wallet', wallet_address: '0x1' },
      ],
    }
    expect(readerAccounts(value).map((a) => [a.id, a.swift, a.is_default, a.bank_name])).toEqual([
      ['a', 'DEUTDEFF', true, null],
      ['b', 'BARCGB22', false, null],
      ['c', null, false, null],
    ])
    expect(readerAccounts(null)).toEqual([])
  })
})
