import { describe, expect, it } from 'vitest'
import { personAction, personChip, personLine, preselected, senderKind, type PersonResult } from './contactIdentity'

const date = (value: string | null | undefined) => (value ? value.slice(0, 10) : '')
const result = (fields: Partial<PersonResult>): PersonResult => ({ ref: 'contact', ...fields })

describe('a person’s identity result', () => {
  it.each([
    [undefined, 'none', 'never', {}, 'start'],
    [result({ status: 'pending', requested_at: '2025-03-01T09:00:00Z' }), 'linkReady', 'created', { on: '2025-03-01' }, 'resend'],
    [
      result({ status: 'pending', sent_at: '2025-03-02T09:00:00Z', sent_from: 'inbox-1', sent_from_address: 'grace@acme.test' }),
      'linkSent',
      'sent',
      { on: '2025-03-02', from: 'grace@acme.test' },
      'resend',
    ],
    [result({ status: 'pending', sent_at: null, send_error: 'mailbox_unavailable' }), 'linkReady', 'sendFailed', {}, 'resend'],
    [result({ status: 'processing', sent_at: '2025-03-02T09:00:00Z' }), 'processing', 'submitted', { on: '2025-03-02' }, 'resend'],
    [result({ status: 'review', requested_at: '2025-03-02T09:00:00Z' }), 'review', 'submitted', { on: '2025-03-02' }, null],
    [result({ status: 'verified', verified_at: '2025-03-03T09:00:00Z' }), 'verified', 'verified', { on: '2025-03-03' }, null],
    [
      result({ status: 'verified', verified_at: '2025-03-03T09:00:00Z', expires_at: '2026-03-03T09:00:00Z' }),
      'verified',
      'verifiedUntil',
      { on: '2025-03-03', until: '2026-03-03' },
      null,
    ],
    [result({ status: 'expired' }), 'expired', 'expired', {}, 'start'],
  ])('%j: chip %s, line %s %j, action %s', (given, chip, line, params, action) => {
    expect(personChip(given).key).toBe(chip)
    expect(personLine(given, date)).toMatchObject({ key: line, params })
    expect(personAction(given)).toBe(action)
  })

  it('a failed check lists only the reasons it knows', () => {
    const failed = result({ status: 'failed', verified_at: '2025-03-04T09:00:00Z', reasons: ['selfie', 'made_up', 'proof_of_address'] })
    expect(personChip(failed)).toEqual({ key: 'failed', color: 'error' })
    expect(personLine(failed, date)).toEqual({ key: 'failed', params: { on: '2025-03-04' }, reasons: ['selfie', 'proof_of_address'] })
  })
})

describe('who the start dialog ticks', () => {
  const people = [
    { ref: 'contact', can_select: true },
    { ref: 'key:0', can_select: true },
    { ref: 'key:1', can_select: false },
    { ref: 'key:2', can_select: true },
    { ref: 'key:3', can_select: true },
  ]
  const results = [
    result({ ref: 'key:0', status: 'verified' }),
    result({ ref: 'key:2', status: 'failed' }),
    result({ ref: 'key:3', status: 'processing' }),
  ]

  it.each([
    ['everyone selectable without a live or passed check', null, ['contact', 'key:2']],
    ['the person given', 'key:0', ['key:0']],
    ['everyone as above when the given person is unknown', 'key:9', ['contact', 'key:2']],
  ])('%s', (_what, given, picked) => {
    expect(preselected(people, results, given)).toEqual(picked)
  })
})

describe('a sender’s label', () => {
  it.each([
    [{ id: 'a', kind: 'inbox', provider: 'google' }, 'google'],
    [{ id: 'b', kind: 'inbox', provider: 'Microsoft' }, 'microsoft'],
    [{ id: 'c', kind: 'inbox', provider: 'zoho' }, 'zoho'],
    [{ id: 'd', kind: 'platform' }, 'platform'],
    [{ id: 'e', kind: 'domain' }, 'domain'],
    [{ id: 'f', kind: 'acme-network' }, 'network'],
  ])('%j reads as %s', (sender, kind) => {
    expect(senderKind(sender)).toBe(kind)
  })
})
