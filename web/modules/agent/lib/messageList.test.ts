import { describe, expect, it } from 'vitest'
import {
  buildMessageList,
  earlierStart,
  formatActionLine,
  GREETING,
  isAnotherList,
  itemsFrom,
  newestStart,
  type ListItem,
} from './messageList'
import type { ChatMessage } from '../stores/replyStream'

const labels = { today: 'Today', yesterday: 'Yesterday', locale: 'en-US' }
const now = new Date(2026, 11, 16, 15, 0)
const at = (day: number, hour = 10) => new Date(2026, 11, day, hour).toISOString()
const msg = (id: number | string, role: ChatMessage['role'], content: string, created = at(16), extra = {}): ChatMessage => ({
  id,
  role,
  content,
  created_at: created,
  ...extra,
})
const shape = (items: ListItem[]) =>
  items.map((i) => (i.kind === 'date' ? `date:${i.label}` : i.kind === 'voice' ? `voice:${i.turns}/${i.actions}` : `msg:${i.id}`))

describe('the message list', () => {
  it('leaves out tool output, the greeting marker and empty replies', () => {
    const list = buildMessageList(
      [msg(1, 'user', GREETING), msg(2, 'assistant', 'Hi'), msg(3, 'tool', '{}'), msg(4, 'assistant', '  '), msg(5, 'user', 'Yo')],
      labels,
      now,
    )
    expect(shape(list)).toEqual(['date:Today', 'msg:2', 'msg:5'])
  })

  it('shows a run of voice messages between typed ones as one call with its turns and actions', () => {
    const list = buildMessageList(
      [
        msg(1, 'user', 'typed'),
        msg(2, 'user', 'Call Ada', at(16), { meta: { source: 'voice' } }),
        msg('voice-assistant-1', 'assistant', 'Calling'),
        msg(3, 'assistant', '[voice actions] Opened contact; Sent mail'),
        msg(4, 'assistant', '[voice actions] ignored text', at(16, 11), { meta: { action_summary: ['Booked call'] } }),
        msg(5, 'user', 'typed again'),
      ],
      labels,
      now,
    )
    expect(shape(list)).toEqual(['date:Today', 'msg:1', 'voice:2/3', 'msg:5'])
    const call = list[2] as Extract<ListItem, { kind: 'voice' }>
    expect(call.id).toBe('vt-2')
    expect(call.created_at).toBe(at(16, 11))
    expect(call.entries).toEqual([
      { role: 'user', content: 'Call Ada' },
      { role: 'assistant', content: 'Calling' },
      { actions: ['Opened contact', 'Sent mail'] },
      { actions: ['Booked call'] },
    ])
  })

  it('puts a date line before the first item of each day', () => {
    const list = buildMessageList(
      [msg(1, 'user', 'a', at(10)), msg(2, 'user', 'b', at(15)), msg(3, 'user', 'c', at(15, 12)), msg(4, 'user', 'd', at(16))],
      labels,
      now,
    )
    expect(shape(list)).toEqual(['date:Thursday, December 10, 2026', 'msg:1', 'date:Yesterday', 'msg:2', 'msg:3', 'date:Today', 'msg:4'])
  })
})

describe('voice action lines', () => {
  it.each([
    ['lookupContact (Ada; London) -> success', 'lookupContact (Ada · London)'],
    ['sendEmail (ada@x.test) → failed', 'sendEmail (ada@x.test) — failed'],
    ['openTask (3f2b1c4d-1111-2222-3333-444455556666; Call Ada) -> success', 'openTask (Call Ada)'],
    ['openTask (3f2b1c4d-1111-2222-3333-444455556666) -> success', 'openTask (3f2b1c4d-1111-2222-3333-444455556666)'],
    ['hangUp -> success', 'hangUp'],
    ['Opened contact Ada Lovelace', 'Opened contact Ada Lovelace'],
    ['lookup (x) -> maybe', 'lookup (x) -> maybe'],
  ])('%s', (line, shown) => {
    expect(formatActionLine(line)).toBe(shown)
  })
})

describe('drawing a long list from its newest items', () => {
  const list = buildMessageList(
    Array.from({ length: 6 }, (_, i) => msg(i + 1, i % 2 ? 'assistant' : 'user', `m${i + 1}`)),
    labels,
    now,
  )
  const ids = (items: ListItem[]) => items.map((i) => i.id)

  it.each([
    ['a list that fits', 7, null, ['day-2026-11-16', '1', '2', '3', '4', '5', '6']],
    ['the newest three', 3, '4', ['4', '5', '6']],
    ['one short of all', 6, '1', ['1', '2', '3', '4', '5', '6']],
  ])('%s', (_name, count, start, shown) => {
    expect(newestStart(list, count)).toBe(start)
    expect(ids(itemsFrom(list, newestStart(list, count)))).toEqual(shown)
  })

  it('steps back by a number of items until it reaches the first', () => {
    expect(earlierStart(list, '5', 2)).toBe('3')
    expect(earlierStart(list, '3', 2)).toBe('1')
    expect(earlierStart(list, '2', 2)).toBeNull()
    expect(earlierStart(list, null, 2)).toBeNull()
  })

  it.each([
    ['grown by a reply', ['5', '6', '7'], false],
    ['reloaded with earlier messages', ['1', '2', '3', '4', '5', '6'], false],
    ['another chat', ['20', '21'], true],
  ])('a list %s is another list: %s', (_name, next, another) => {
    const of = (ids: string[]) =>
      buildMessageList(
        ids.map((id) => msg(id, 'user', id)),
        labels,
        now,
      )
    expect(isAnotherList(of(['4', '5', '6']), of(next))).toBe(another)
  })

  it('draws everything when its start has gone from the list', () => {
    expect(ids(itemsFrom(list, 'gone'))).toEqual(ids(list))
    expect(earlierStart(list, 'gone', 2)).toBeNull()
  })
})
