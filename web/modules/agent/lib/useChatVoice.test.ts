import { describe, expect, it } from 'vitest'
import { priorTurnsOf, PRIOR_TURN_CHARS, PRIOR_TURNS } from './useChatVoice'

describe('prior turns of a call', () => {
  it('are the last 12 texts of user and assistant, each cut to 2,000 characters, without the marker or tool output', () => {
    const messages = [
      ...Array.from({ length: 14 }, (_, i) => ({
        role: i % 2 ? 'assistant' : 'user',
        content: `turn ${i} `.padEnd(i === 13 ? 2500 : 10, 'x'),
      })),
      { role: 'tool', content: 'searchContacts' },
      { role: 'assistant', content: '   ' },
      { role: 'user', content: '__session_start__' },
    ]
    const turns = priorTurnsOf(messages)
    expect(turns).toHaveLength(PRIOR_TURNS)
    expect(turns[0].content.startsWith('turn 2')).toBe(true)
    expect(turns.at(-1)!.content).toHaveLength(PRIOR_TURN_CHARS)
    expect(turns.every((t) => t.role === 'user' || t.role === 'assistant')).toBe(true)
  })

  it('end with the launch prompt as the user', () => {
    expect(priorTurnsOf([{ role: 'user', content: 'Hi' }], 'Brief a goal')).toEqual([
      { role: 'user', content: 'Hi' },
      { role: 'user', content: 'Brief a goal' },
    ])
  })
})
