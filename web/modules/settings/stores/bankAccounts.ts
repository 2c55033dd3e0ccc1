// The workspace's bank accounts as other areas read them (invoices, account
// health): the stored list mapped to one shape, whichever SWIFT name it holds.
import { api } from '@core/http/api'
import { dataOf, reading } from '@core/http/storeCalls'
import { readerAccounts, type ReaderAccount } from '../records/recordRules'

export type { ReaderAccount as BankAccount } from '../records/recordRules'

export function fetchBankAccounts(): Promise<ReaderAccount[]> {
  return reading('load bank accounts', async () => readerAccounts(dataOf((await api.get('/tenant-config/bank_accounts')).data)))
}
