// The contact's call list: logged and agent calls in one order, which agent
// calls did not connect, and how long a call lasted.
import { describe, expect, it } from 'vitest'
import { callDuration, callRows, didNotConnect, otherParty, type CallEntry } from './callLog'

const manual = (id: string, date: string): CallEntry => ({
  id,
  number: '+44 1',
  date,
  caller: 'Grace',
  caller_id: 12,
  direction: 'outbound',
  notes: '',
  recording_url: null,
})

describe('the call list', () => {
  it('puts logged and agent calls in one list, newest first, an undated one last', () => {
    const rows = callRows(
      [manual('m-old', '2026-01-05T10:00:00Z'), manual('m-new', '2026-03-01T09:00:00Z')],
      [
        { id: 'a-mid', started_at: '2026-02-01T12:00:00Z' },
        { id: 'a-none', started_at: 'not a date' },
      ],
    )
    expect(rows.map((r) => [r.kind, r.call.id])).toEqual([
      ['manual', 'm-new'],
      ['agent', 'a-mid'],
      ['manual', 'm-old'],
      ['agent', 'a-none'],
    ])
  })

  it.each([
    ['failed', true],
    ['no_answer', true],
    ['busy', true],
    ['canceled', true],
    ['completed', false],
    ['in_progress', false],
    [undefined, false],
  ])('an agent call with status %s did not connect: %s', (status, expected) => {
    expect(didNotConnect({ id: 1, status })).toBe(expected)
  })

  it.each([
    [0, '0s'],
    [45, '45s'],
    [59.6, '1m 0s'],
    [60, '1m 0s'],
    [125, '2m 5s'],
    [3600, '60m 0s'],
    [null, ''],
    [-3, ''],
    ['90', ''],
  ])('%s seconds read %j', (seconds, text) => {
    expect(callDuration(seconds)).toBe(text)
  })

  it('names the other party by the direction of the call', () => {
    expect(otherParty({ id: 1, direction: 'outbound', to_number: '+1 555', from_number: '+1 000' })).toBe('+1 555')
    expect(otherParty({ id: 1, direction: 'inbound', to_number: '+1 000', from_number: '+1 777' })).toBe('+1 777')
    expect(otherParty({ id: 1 })).toBe('')
  })
})
