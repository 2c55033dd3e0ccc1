// The planner chat against the simulator's scripts: the reply as shown, the
// error statuses, the reply held by reference, and the abort when its owner goes.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, ref, type EffectScope } from 'vue'
import { FakeHost } from '@core/testing/fakeHost'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { trustingFetch } = await import('@core/testing/simulator')
const { chatFromRecord, usePlanChat } = await import('./planChat')
type ChatMessage = import('./planChat').ChatMessage
const { sim } = await simulatorSuite({ signIn: true })

let scope: EffectScope
beforeEach(() => {
  vi.stubGlobal('fetch', trustingFetch(sim))
  scope = effectScope()
})
afterEach(() => {
  scope.stop()
  vi.unstubAllGlobals()
})

function chat(onChange: (messages: ChatMessage[]) => void = () => {}) {
  const messages = ref<ChatMessage[]>([])
  const planner = scope.run(() =>
    usePlanChat(
      () => 504,
      messages,
      () => onChange(messages.value),
    ),
  )!
  return { messages, planner }
}

const shown = (messages: ChatMessage[]) => messages.map((m) => [m.role, m.content, m.complete])

describe('the plan chat', () => {
  it.each(['split', 'crlf'])('shows the "%s" reply whole, cleaned and complete', async (script) => {
    await sim.control('POST', '/control/sse/plan-chat', { script })
    const { messages, planner } = chat()
    const sending = planner.send('  Any risks?  ')
    expect(planner.typing.value).toBe(true)
    await sending
    expect(shown(messages.value)).toEqual([
      ['user', 'Any risks?', true],
      ['assistant', 'Here is the plan. Go make a cuppa ☕ done.', true],
    ])
    expect(planner.typing.value).toBe(false)
  })

  it.each([
    ['status-500', 'Plan chat failed:', 500],
    ['status-402', 'Plan chat failed:', 402],
    ['drop', 'Plan chat error:', expect.any(String)],
  ])('after "%s" logs %s and ends the typing mark', async (script, line, detail) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    await sim.control('POST', '/control/sse/plan-chat', { script })
    const { messages, planner } = chat()
    await planner.send('Any risks?')
    expect(error).toHaveBeenCalledWith(line, detail)
    expect(planner.typing.value).toBe(false)
    // An error status adds no reply; a drop keeps what came whole.
    expect(messages.value.filter((m) => m.role === 'assistant').map((m) => m.content)).toEqual(script === 'drop' ? ['Half'] : [])
  })

  it('keeps writing to its own reply when the list is replaced under it', async () => {
    const replaced = ref(false)
    const { messages, planner } = chat((list) => {
      if (!replaced.value && list.some((m) => m.role === 'assistant' && m.content !== '')) {
        replaced.value = true
        messages.value = [{ role: 'user', content: 'reloaded', timestamp: 0, complete: true }]
      }
    })
    await planner.send('Any risks?')
    expect(replaced.value).toBe(true)
    expect(shown(messages.value)).toEqual([['user', 'reloaded', true]])
  })

  it('aborts a stream that never ends when its owner goes, without an error', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    await sim.control('POST', '/control/sse/plan-chat', { script: 'never-ends' })
    const { messages, planner } = chat()
    const sending = planner.send('Any risks?')
    await vi.waitFor(() => expect(messages.value[1]?.content).toBe('Thinking'))
    scope.stop()
    await sending
    expect(error).not.toHaveBeenCalled()
    expect(planner.typing.value).toBe(false)
  })

  it('takes one message at a time', async () => {
    await sim.control('POST', '/control/sse/plan-chat', { script: 'split' })
    const { messages, planner } = chat()
    await Promise.all([planner.send('One'), planner.send('Two')])
    expect(messages.value.filter((m) => m.role === 'user').map((m) => m.content)).toEqual(['One'])
  })
})

describe('the stored chat', () => {
  it('leaves out review notes and cleans the planner text', () => {
    const shownChat = chatFromRecord([
      { role: 'user', content: 'Hi', timestamp: '2026-01-01T10:00:00Z', meta: {} },
      { role: 'assistant', content: 'Yes.<!--PM_READINESS:{"ready":true}-->', timestamp: '2026-01-01T10:01:00Z' },
      { role: 'assistant', content: 'Internal', timestamp: null, meta: { type: 'auto_review' } },
    ])
    expect(shownChat.map((m) => [m.role, m.content])).toEqual([
      ['user', 'Hi'],
      ['assistant', 'Yes.'],
    ])
    expect(shownChat[0]!.timestamp).toBe(Date.parse('2026-01-01T10:00:00Z'))
  })
})
