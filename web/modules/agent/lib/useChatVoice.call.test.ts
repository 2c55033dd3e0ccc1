// The chat panel's call on a fake peer against the simulator's workspace
// side: turns said within one millisecond at one level stay apart as voice
// messages, as the chat's list keys them by id.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import { FakeHost } from '@core/testing/fakeHost'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { signInTo } = await import('@core/testing/session')
const { mountView, until } = await import('@core/testing/mountView')
const { setVoiceEnvironment } = await import('../stores/realtimeVoice')
const { useAgentStore } = await import('../stores/agent')
const { useChatVoice } = await import('./useChatVoice')

const suite = await simulatorSuite({ simulator: { wsScheme: 'http' } })
const { sim, acme } = suite

class FakeChannel {
  readyState = 'connecting'
  onopen: ((e: unknown) => void) | null = null
  onmessage: ((e: { data: unknown }) => void) | null = null
  send() {}
  close() {
    this.readyState = 'closed'
  }
  open() {
    this.readyState = 'open'
    this.onopen?.({})
  }
  emit(event: Record<string, unknown>) {
    this.onmessage?.({ data: JSON.stringify(event) })
  }
}

function fakeEnvironment() {
  const channels: FakeChannel[] = []
  setVoiceEnvironment(() => ({
    createPeer: () => ({
      ontrack: null,
      createDataChannel: () => {
        const channel = new FakeChannel()
        channels.push(channel)
        return channel
      },
      addTrack: () => ({}),
      createOffer: async () => ({ type: 'offer', sdp: 'v=0 offer' }),
      setLocalDescription: async () => {},
      setRemoteDescription: async () => {},
      getStats: async () => new Map(),
      close: () => {},
    }),
    openMicrophone: async () => ({ getTracks: () => [] }),
    createAudioOutput: () => ({ play: () => {}, remove: () => {} }),
    postOffer: async () => ({ ok: true, status: 201, text: async () => 'v=0 answer' }),
    callUrl: 'https://voice.test/v1/realtime/calls',
    iceServers: [],
  }))
  return channels
}

let voice: ReturnType<typeof useChatVoice> | null = null
const Host = defineComponent({
  setup() {
    voice = useChatVoice({ inputDisabled: ref(false) })
    return () => h('div')
  },
})
let unmount: (() => void) | null = null
afterEach(() => {
  unmount?.()
  unmount = null
  setVoiceEnvironment(null)
  vi.restoreAllMocks()
})

const said = (transcript: string) => ({ type: 'conversation.item.input_audio_transcription.completed', transcript })

describe('voice messages of a call', () => {
  it('are apart for two turns in one millisecond', async () => {
    await signInTo(
      sim,
      acme,
      acme.users.find((u) => u.email === 'grace@acme.test')!,
    )
    const agent = useAgentStore(suite.pinia)
    agent.currentAgentId = 301
    const view = await mountView(Host, {}, { pinia: suite.pinia! })
    unmount = view.unmount
    const channels = fakeEnvironment()
    const voiceIds = () => agent.messages.filter((m) => String(m.id).startsWith('voice-')).map((m) => String(m.id))

    await voice!.start()
    await until(() => channels.length === 1, 'the call set up')
    channels[0].open()
    await until(() => voice!.call.status === 'listening', 'the call listening')
    vi.spyOn(Date, 'now').mockReturnValue(1_765_000_000_000)
    channels[0].emit(said('Book the meeting room for Friday.'))
    channels[0].emit(said('And send everyone the invite.'))
    vi.restoreAllMocks()
    voice!.end()

    const ids = voiceIds()
    expect(ids).toHaveLength(2)
    expect(new Set(ids).size).toBe(2)
    expect(ids.every((id) => id.startsWith('voice-user-1765000000000-'))).toBe(true)
  })
})
