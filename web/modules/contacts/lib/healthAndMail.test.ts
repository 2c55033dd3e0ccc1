import { describe, expect, it } from 'vitest'
import { agingValues, healthPayload, invoiceStatusColour, invoiceStatusParam, moneyText, trendValues } from './accountHealth'
import { appendNew, mailDate, mailSender, mailSubject, mailTab } from './contactEmails'

describe('a health save', () => {
  it('sends the editable fields only, limits as numbers and blanks as null', () => {
    const payload = healthPayload({
      account_type: 'approved_credit',
      credit_limit: '2500',
      supplier_credit_facility: '',
      invoice_terms: 'eom',
      settlement_bank_id: undefined,
      balance: -600,
      total_invoices_due: 10,
      supplier_balance: 5,
      _meta: { charts: {} },
      kyc_status: 'approved',
    })
    expect(payload).toEqual({
      account_type: 'approved_credit',
      account_currency: null,
      settlement_bank_id: null,
      credit_limit: 2500,
      invoice_terms: 'eom',
      supplier_credit_facility: null,
      supplier_currency: null,
      supplier_invoice_terms: null,
    })
  })

  it('sends a group account’s KYC status, and only for a group account', () => {
    expect(healthPayload({ kyc_status: 'approved' }, { kyc: true }).kyc_status).toBe('approved')
    expect(healthPayload({}, { kyc: true }).kyc_status).toBeNull()
    expect(healthPayload({ kyc_status: 'approved' })).not.toHaveProperty('kyc_status')
  })

  it('sends an unreadable limit as none rather than NaN', () => {
    expect(healthPayload({ credit_limit: 'abc' }).credit_limit).toBeNull()
  })
})

describe('health figures', () => {
  it.each([
    [{ _meta: { charts: { payment_trend: { amounts: [1, 2, 3, 4, 5, 6] } } } }, [1, 2, 3, 4, 5, 6]],
    [{ _meta: { charts: { payment_trend: { amounts: [1, 2, 3] } } } }, [0, 0, 0, 0, 0, 0]],
    [{ _meta: { charts: { payment_trend: { amounts: [1, 'x', 3, 4, 5, 6] } } } }, [1, 0, 3, 4, 5, 6]],
    [{}, [0, 0, 0, 0, 0, 0]],
  ])('trend of %j is %j', (health, values) => {
    expect(trendValues(health)).toEqual(values)
  })

  it.each([
    [{ _meta: { charts: { aging: { current: 5, days_30: '2', days_60_plus: null } } } }, [5, 2, 0]],
    [{ _meta: {} }, null],
    [null, null],
  ])('aging of %j is %j', (health, values) => {
    expect(agingValues(health)).toEqual(values)
  })

  it.each([
    [[12.5, 'EUR', 'GBP'], 'EUR €12.50'],
    [[12.5, null, '', 'USD'], 'USD $12.50'],
    [[12.5], 'GBP £12.50'],
    [[null, 'EUR'], '—'],
    [['', 'EUR'], '—'],
    [['abc', 'EUR'], '—'],
  ])('money %j reads %j', ([amount, ...codes], text) => {
    expect(moneyText(amount, ...(codes as string[]))).toBe(text)
  })

  it.each([
    ['all', undefined],
    ['unpaid', 'awaiting_approval,awaiting_payment'],
    ['paid', 'paid'],
    ['void', 'void'],
  ] as const)('the %s filter asks for status %j', (filter, status) => {
    expect(invoiceStatusParam(filter)).toBe(status)
  })

  it.each([
    ['draft', 'default'],
    ['awaiting_approval', 'warning'],
    ['awaiting_payment', 'info'],
    ['paid', 'success'],
    ['applied', 'success'],
    ['overdue', 'error'],
    ['void', 'grey'],
    ['unheard_of', 'default'],
  ])('status %s is coloured %s', (status, colour) => {
    expect(invoiceStatusColour(status)).toBe(colour)
  })
})

describe('a contact’s mails', () => {
  it.each([
    [{ id: 1, from_name: 'Ben', from_email: 'ben@x.test', from: 'raw' }, 'Ben'],
    [{ id: 1, from_name: ' ', from_email: 'ben@x.test' }, 'ben@x.test'],
    [{ id: 1, from: 'Raw <raw@x.test>' }, 'Raw <raw@x.test>'],
    [{ id: 1 }, '—'],
  ])('sender of %j is %j', (mail, sender) => {
    expect(mailSender(mail)).toBe(sender)
  })

  it('cuts subjects at 80 characters', () => {
    expect(mailSubject({ id: 1, subject: 'x'.repeat(80) })).toBe('x'.repeat(80))
    expect(mailSubject({ id: 1, subject: 'x'.repeat(81) })).toBe(`${'x'.repeat(80)}…`)
    expect(mailSubject({ id: 1 })).toBe('')
  })

  const now = new Date(2025, 5, 15, 12, 0)
  it.each([
    [new Date(2025, 5, 15, 9, 5).toISOString(), '09:05 AM'],
    [new Date(2025, 0, 3, 9, 5).toISOString(), 'Jan 3'],
    [new Date(2024, 11, 31, 9, 5).toISOString(), 'Dec 31, 2024'],
    ['not a date', ''],
    [undefined, ''],
  ])('%s reads %j', (value, text) => {
    expect(mailDate(value, 'en-US', now)).toBe(text)
  })

  it('opens its email tab by the provider’s id, falling back to the row id', () => {
    expect(mailTab({ id: 7, inbox_id: 3, folder_id: 'INBOX', subject: 'Hi', from_name: 'Ben', body_preview: 'p' })).toEqual({
      resourceId: '7',
      data: {
        inboxId: 3,
        messageId: '7',
        subject: 'Hi',
        name: 'Hi',
        senderName: 'Ben',
        senderEmail: '',
        bodyPreview: 'p',
        folderId: 'INBOX',
      },
    })
  })

  it('a further page appends only the mails not shown yet, in order', () => {
    const shown = [{ id: 1 }, { id: '2' }]
    expect(appendNew(shown, [{ id: 2 }, { id: 3 }, { id: '1' }, { id: 4 }]).map((m) => m.id)).toEqual([1, '2', 3, 4])
    expect(appendNew([], [{ id: 5 }])).toEqual([{ id: 5 }])
  })
})
