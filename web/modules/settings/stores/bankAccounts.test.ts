// The bank-account reader against the simulator: what the settings section
// stores comes back in the readers' shape.
import { describe, expect, it } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { api } = await import('@core/http/api')
const { fetchBankAccounts } = await import('./bankAccounts')

await simulatorSuite({ signIn: true })

describe('fetchBankAccounts', () => {
  it('reads nothing stored as no accounts', async () => {
    expect(await fetchBankAccounts()).toEqual([])
  })

  it('maps the stored accounts, swift from either stored name', async () => {
    const accounts = [
      {
        id: 'ba_1',
        payment_method: 'bank_transfer',
        nickname: 'Main',
        bank_name: 'Barclays',
        currency: 'GBP',
        sort_code: '123456',
        account_number: '12345678',
        is_default: true,
      },
      {
        id: 'ba_2',
        payment_method: 'bank_transfer',
        nickname: 'EU',
        bank_name: 'Deutsche',
        currency: 'EUR',
        iban: 'DE89370400440532013000',
        bic_swift: 'DEUTDEFF',
      },
      {
        id: 'ba_3',
        payment_method: 'bank_transfer',
        nickname: 'US',
        bank_name: 'Chase',
        currency: 'USD',
        swift_bic: 'CHASUS33',
        include_swift: true,
      },
      { id: 'ba_4', payment_method: 'crypto_wallet', nickname: 'Wallet', wallet_address: '0xabc', crypto_token: 'USDC' },
    ]
    await api.put('/tenant-config/bank_accounts', { value: { accounts } })
    expect(await fetchBankAccounts()).toEqual([
      {
        id: 'ba_1',
        nickname: 'Main',
        bank_name: 'Barclays',
        currency: 'GBP',
        account_number: '12345678',
        sort_code: '123456',
        iban: null,
        swift: null,
        is_default: true,
      },
      {
        id: 'ba_2',
        nickname: 'EU',
        bank_name: 'Deutsche',
        currency: 'EUR',
        account_number: null,
        sort_code: null,
        iban: 'DE89370400440532013000',
        swift: 'DEUTDEFF',
        is_default: false,
      },
      {
        id: 'ba_3',
        nickname: 'US',
        bank_name: 'Chase',
        currency: 'USD',
        account_number: null,
        sort_code: null,
        iban: null,
        swift: 'CHASUS33',
        is_default: false,
      },
      {
        id: 'ba_4',
        nickname: 'Wallet',
        bank_name: null,
        currency: null,
        account_number: null,
        sort_code: null,
        iban: null,
        swift: null,
        is_default: false,
      },
    ])
  })
})
