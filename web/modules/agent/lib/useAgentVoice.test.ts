// Read-outs of the agent-voice composable against the simulator's speech:
// nothing while spoken replies are off, cleaned text with the preferred name
// said as pronounced, and no credits switching spoken replies off.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { signInTo } = await import('@core/testing/session')
const { mountView, until } = await import('@core/testing/mountView')
const { useVoiceStore } = await import('../stores/voice')
const { useAgentVoice, NARRATION_PAUSED } = await import('./useAgentVoice')

const suite = await simulatorSuite({ simulator: { wsScheme: 'http' }, clearStorage: true })
const { sim, acme } = suite

let voice: ReturnType<typeof useAgentVoice> | null = null
const errors: string[] = []
const Host = defineComponent({
  setup() {
    voice = useAgentVoice({ agentId: () => 301, onTranscribed: () => {}, onError: (text) => errors.push(text) })
    return () => h('div')
  },
})
let unmount: (() => void) | null = null
afterEach(() => {
  unmount?.()
  unmount = null
  errors.length = 0
})

async function mounted() {
  await signInTo(
    sim,
    acme,
    acme.users.find((u) => u.email === 'grace@acme.test')!,
  )
  // the signed-in store container, so the calls carry the session
  const view = await mountView(Host, {}, { pinia: suite.pinia! })
  unmount = view.unmount
  return useVoiceStore(suite.pinia)
}
const speeches = async () => ((await sim.control('GET', '/control/voice')) as { speeches: Array<{ text: string; voice: string }> }).speeches

describe('agent voice read-outs', () => {
  it('read nothing while spoken replies are off, then the cleaned text with the name as said', async () => {
    const store = await mounted()
    voice!.narrate('Hello **Siobhan**.')
    await new Promise((r) => setTimeout(r, 200))
    expect(await requestsTo(sim, '/api/agents/301/speak')).toEqual([])
    store.setUserName({ preferredName: 'Siobhan', pronunciation: 'Shiv-awn' })
    voice!.voiceEnabled.value = true
    voice!.narrate('Hello **Siobhan**, see [the plan](https://x.test/p).')
    await vi.waitFor(async () => expect(await speeches()).toHaveLength(1), { timeout: 5000 })
    const [spoken] = await speeches()
    expect(spoken.text).toBe('Hello Shiv-awn, see the plan.')
  })

  it('switch spoken replies off with the credits text on a 402', async () => {
    const store = await mounted()
    store.setEnabled(true)
    await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/agents/301/speak', status: 402, body: {}, count: 1 })
    voice!.narrate('Anything.')
    await until(() => errors.length === 1, 'the credits text')
    expect(errors).toEqual([NARRATION_PAUSED])
    expect(store.enabled).toBe(false)
  })
})
