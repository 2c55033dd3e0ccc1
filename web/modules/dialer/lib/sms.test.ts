import { describe, expect, it } from 'vitest'
import { conversations, searchesContacts, type SmsMessage } from './sms'

describe('SMS conversations', () => {
  it('group by the other party, newest conversation first, each oldest first', () => {
    const messages: SmsMessage[] = [
      { id: 1, direction: 'outbound', to_number: '+1', body: 'a', created_at: '2026-01-01T10:00:00Z' },
      { id: 2, direction: 'inbound', from_number: '+2', body: 'b', created_at: '2026-01-01T11:00:00Z' },
      { id: 3, direction: 'inbound', from_number: '+1', body: 'c', created_at: '2026-01-01T12:00:00Z' },
      { id: 4, direction: 'outbound', to_number: '+1', body: 'd', created_at: '2026-01-01T09:00:00Z' },
    ]
    const grouped = conversations(messages)
    expect(grouped.map((c) => [c.number, c.messages.map((m) => m.id), c.last.body])).toEqual([
      ['+1', [4, 1, 3], 'c'],
      ['+2', [2], 'b'],
    ])
  })

  it.each([
    ['a', false],
    ['ad', true],
    ['07', false],
    ['077', true],
    ['+4 4', false],
    ['(07) 7', true],
    ['a1', true],
  ])('typing %j searches contacts: %s', (text, searches) => {
    expect(searchesContacts(text)).toBe(searches)
  })
})
