// Live voice on a fake peer against the simulator's workspace side: the mint,
// the set-up failures and their texts, half-duplex, the tool relay with its
// held response request, usage, the connect timeout and stopping.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { signInTo } = await import('@core/testing/session')
const voiceModule = await import('./realtimeVoice')
const { startRealtimeVoiceSession, setVoiceEnvironment, VOICE_CONNECT_TIMEOUT_MS, VOICE_UNMUTE_AFTER_MS } = voiceModule
type Callbacks = import('./realtimeVoice').RealtimeVoiceCallbacks

const { sim, acme } = await simulatorSuite({ simulator: { wsScheme: 'http' } })

class FakeChannel {
  readyState = 'connecting'
  onopen: ((e: unknown) => void) | null = null
  onmessage: ((e: { data: unknown }) => void) | null = null
  sent: Array<Record<string, unknown>> = []
  send(data: string) {
    this.sent.push(JSON.parse(data))
  }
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
  types = () => this.sent.map((e) => (e.type === 'conversation.item.create' ? `item:${(e.item as { type: string }).type}` : e.type))
}

function fakeEnvironment(options: { microphone?: 'ok' | 'refused'; answerStatus?: number } = {}) {
  const channel = new FakeChannel()
  const tracks = [
    {
      enabled: true,
      stopped: false,
      stop() {
        this.stopped = true
      },
    },
  ]
  const state = { peerClosed: false, audioRemoved: false, offers: [] as Array<{ url: string; key: string; sdp: string }>, peers: 0 }
  const peer = {
    ontrack: null,
    createDataChannel: (label: string) => (label === 'oai-events' ? channel : new FakeChannel()),
    addTrack: () => ({}),
    createOffer: async () => ({ type: 'offer', sdp: 'v=0 offer' }),
    setLocalDescription: async () => {},
    setRemoteDescription: async () => {},
    getStats: async () => new Map([['a', { audioLevel: 1.7 }]]),
    close: () => (state.peerClosed = true),
  }
  setVoiceEnvironment(() => ({
    createPeer: () => {
      state.peers += 1
      return peer
    },
    openMicrophone: async () => {
      if (options.microphone === 'refused') throw Object.assign(new Error('denied'), { name: 'NotAllowedError' })
      return { getTracks: () => tracks }
    },
    createAudioOutput: () => ({ play: () => {}, remove: () => (state.audioRemoved = true) }),
    postOffer: async (url, key, sdp) => {
      state.offers.push({ url, key, sdp })
      const status = options.answerStatus ?? 201
      return { ok: status < 300, status, text: async () => 'v=0 answer' }
    },
    callUrl: 'https://voice.test/v1/realtime/calls',
    iceServers: [],
  }))
  return { channel, tracks, state }
}

function recorder() {
  const seen = {
    statuses: [] as string[],
    errors: [] as string[],
    depleted: 0,
    tools: [] as Array<[string, boolean, unknown]>,
    locales: [] as string[],
  }
  const callbacks: Callbacks = {
    onStatus: (s) => seen.statuses.push(s),
    onError: (t) => seen.errors.push(t),
    onDepleted: () => (seen.depleted += 1),
    onToolResult: (name, ok, result) => seen.tools.push([name, ok, result]),
    onSetLocale: (l) => {
      seen.locales.push(l)
      return true
    },
    getRecentContext: () => Array.from({ length: 14 }, (_, i) => ({ role: 'user' as const, content: `turn ${i}` })),
    getActiveEntity: () => ({ type: 'contact', id: '42', name: 'Ada' }),
  }
  return { seen, callbacks }
}

const fault = (path: string, status: number, body: unknown = {}) =>
  sim.control('POST', '/control/faults', { method: 'POST', path: `/api/agents/301/${path}`, status, body, count: 1 })
const until = (check: () => boolean) => vi.waitFor(() => expect(check()).toBe(true), { timeout: 5000, interval: 10 })

beforeEach(async () => {
  await signInTo(
    sim,
    acme,
    acme.users.find((u) => u.email === 'grace@acme.test')!,
  )
})
afterEach(() => {
  setVoiceEnvironment(null)
  vi.useRealTimers()
})

describe('starting', () => {
  it.each([
    { name: 'a 402 mint reports depletion and opens nothing', status: 402, body: {}, error: null, depleted: 1 },
    { name: 'another failed mint says so with its status', status: 500, body: {}, error: "Couldn't start voice (mint 500).", depleted: 0 },
    {
      name: 'an answer without a key',
      status: 200,
      body: { client_secret: '' },
      error: "Couldn't start voice (no session key).",
      depleted: 0,
    },
  ])('$name', async ({ status, body, error, depleted }) => {
    const env = fakeEnvironment()
    await fault('realtime-session', status, body)
    const { seen, callbacks } = recorder()
    expect(await startRealtimeVoiceSession(301, 'nova', callbacks)).toBeNull()
    expect(seen.errors).toEqual(error ? [error] : [])
    expect(seen.depleted).toBe(depleted)
    expect(env.state.peers).toBe(0)
  })

  it('without WebRTC in the engine it reports the connection failure and calls no voice service', async () => {
    setVoiceEnvironment(null)
    const fetched = vi.spyOn(globalThis, 'fetch')
    const { seen, callbacks } = recorder()
    expect(await startRealtimeVoiceSession(301, 'nova', callbacks)).toBeNull()
    expect(seen.errors).toEqual(["Couldn't connect voice (webrtc)."])
    expect(fetched).not.toHaveBeenCalled()
  })

  it('a refused microphone closes the peer; a refused offer says the status; neither shows the key', async () => {
    const refused = fakeEnvironment({ microphone: 'refused' })
    const first = recorder()
    expect(await startRealtimeVoiceSession(301, 'nova', first.callbacks)).toBeNull()
    expect(first.seen.errors).toEqual(['Microphone permission is needed for voice.'])
    expect(refused.state).toMatchObject({ peerClosed: true, audioRemoved: true, offers: [] })

    const rejected = fakeEnvironment({ answerStatus: 401 })
    const second = recorder()
    expect(await startRealtimeVoiceSession(301, 'nova', second.callbacks)).toBeNull()
    expect(second.seen.errors).toEqual(["Couldn't connect voice (calls 401)."])
    expect(rejected.state.offers).toHaveLength(1)
    expect(rejected.state.offers[0].key).toMatch(/^ek_/)
    expect(second.seen.errors.join()).not.toContain(rejected.state.offers[0].key)
  })

  it('mints with voice, locale and instructions, then sends the prior turns once the channel opens', async () => {
    const env = fakeEnvironment()
    const { seen, callbacks } = recorder()
    const handle = await startRealtimeVoiceSession(301, 'fable', callbacks, 'Speak calmly.', [
      { role: 'user', content: ' Hi ' },
      { role: 'assistant', content: 'Hello!' },
      { role: 'user', content: '   ' },
    ])
    expect(handle).not.toBeNull()
    const [mint] = await requestsTo(sim, '/api/agents/301/realtime-session')
    expect(mint.body).toMatchObject({ voice: 'fable', instructions: 'Speak calmly.' })
    expect(typeof (mint.body as { locale: unknown }).locale).toBe('string')
    env.channel.open()
    expect(env.channel.sent).toEqual([
      { type: 'conversation.item.create', item: { type: 'message', role: 'user', content: [{ type: 'input_text', text: 'Hi' }] } },
      {
        type: 'conversation.item.create',
        item: { type: 'message', role: 'assistant', content: [{ type: 'output_text', text: 'Hello!' }] },
      },
    ])
    expect(seen.statuses).toEqual(['connecting', 'live', 'listening'])
    handle!.stop()
    expect(seen.statuses.at(-1)).toBe('ended')
    expect(env.state).toMatchObject({ peerClosed: true, audioRemoved: true })
    expect(env.tracks[0].stopped).toBe(true)
  })

  it('gives up when the channel has not opened after the connect wait', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true })
    const env = fakeEnvironment()
    const { seen, callbacks } = recorder()
    expect(await startRealtimeVoiceSession(301, 'nova', callbacks)).not.toBeNull()
    vi.advanceTimersByTime(VOICE_CONNECT_TIMEOUT_MS - 100)
    expect(seen.errors).toEqual([])
    vi.advanceTimersByTime(200)
    expect(seen.errors).toEqual(["Couldn't connect voice (timeout)."])
    expect(env.state.peerClosed).toBe(true)
  })
})

describe('a live session', () => {
  async function live() {
    const env = fakeEnvironment()
    const r = recorder()
    const handle = (await startRealtimeVoiceSession(301, 'nova', r.callbacks))!
    env.channel.open()
    env.channel.sent = []
    return { ...env, ...r, handle }
  }

  it('mutes the microphone while the agent speaks and holds the follow-up of a tool call until the response is done', async () => {
    const s = await live()
    s.channel.emit({ type: 'response.created' })
    expect(s.tracks[0].enabled).toBe(false)
    expect(s.seen.statuses.at(-1)).toBe('speaking')
    s.channel.emit({ type: 'response.function_call_arguments.done', name: 'lookupContact', call_id: 'c1', arguments: '{"q":"Ada"}' })
    await until(() => s.channel.sent.length > 0)
    expect(s.channel.sent[0]).toMatchObject({ item: { type: 'function_call_output', call_id: 'c1' } })
    expect(JSON.parse(String((s.channel.sent[0].item as { output: string }).output))).toMatchObject({ contact: { name: 'Ada Lovelace' } })
    expect(s.channel.types()).not.toContain('response.create')
    const [call] = await requestsTo(sim, '/api/agents/301/voice-tool')
    expect(call.body).toMatchObject({ name: 'lookupContact', call_id: 'c1', arguments: { q: 'Ada' }, active_entity: { id: '42' } })
    expect((call.body as { context: unknown[] }).context).toHaveLength(12)

    vi.useFakeTimers({ shouldAdvanceTime: true })
    s.channel.emit({ type: 'response.done', response: {} })
    expect(s.channel.types()).toEqual(['item:function_call_output', 'response.create'])
    vi.advanceTimersByTime(VOICE_UNMUTE_AFTER_MS - 50)
    expect(s.tracks[0].enabled).toBe(false)
    vi.advanceTimersByTime(100)
    expect(s.tracks[0].enabled).toBe(true)
    expect(s.seen.statuses.at(-1)).toBe('listening')
    s.handle.setMuted(true)
    expect(s.tracks[0].enabled).toBe(false)
    s.handle.stop()
  })

  it('answers a failing tool with tool_failed at once when no response is in flight', async () => {
    const s = await live()
    await sim.control('PUT', '/control/voice/tools/lookupContact', { status: 500 })
    s.channel.emit({ type: 'response.function_call_arguments.done', name: 'lookupContact', call_id: 'c2', arguments: 'not json' })
    await until(() => s.channel.sent.length === 2)
    expect(s.channel.sent[0]).toMatchObject({ item: { call_id: 'c2', output: '{"error":"tool_failed"}' } })
    expect(s.channel.types()[1]).toBe('response.create')
    expect(s.seen.tools).toEqual([['lookupContact', false, undefined]])
    const [call] = await requestsTo(sim, '/api/agents/301/voice-tool')
    expect((call.body as { arguments: unknown }).arguments).toEqual({})
    s.handle.stop()
  })

  it('applies only one of the page languages', async () => {
    const s = await live()
    for (const locale of ['xx-YY', 'de-DE'])
      s.channel.emit({ type: 'response.function_call_arguments.done', name: 'set_app_language', call_id: locale, arguments: { locale } })
    expect(s.seen.locales).toEqual(['de-DE'])
    expect(s.channel.sent.filter((e) => e.item).map((e) => JSON.parse(String((e.item as { output: string }).output)))).toEqual([
      { success: false, locale: 'xx-YY' },
      { success: true, locale: 'de-DE' },
    ])
    expect(await requestsTo(sim, '/api/agents/301/voice-tool')).toEqual([])
    s.handle.stop()
  })

  it('reports usage unless it is all zero, and a depleted answer', async () => {
    const s = await live()
    await sim.control('PUT', '/control/voice/depleted', { depleted: true })
    s.channel.emit({ type: 'response.done', response: { usage: { input_token_details: {}, output_token_details: { audio_tokens: 0 } } } })
    s.channel.emit({
      type: 'response.done',
      response: { usage: { input_token_details: { audio_tokens: 4 }, output_token_details: { text_tokens: 2 } } },
    })
    await until(() => s.seen.depleted === 1)
    // the request log hides *_tokens fields, so read what the server recorded
    const { usage } = (await sim.control('GET', '/control/voice')) as { usage: unknown[] }
    expect(usage).toEqual([{ chat: 301, audio_input_tokens: 4, audio_output_tokens: 0, text_input_tokens: 0, text_output_tokens: 2 }])
    s.channel.emit({ type: 'error', error: {} })
    expect(s.seen.errors).toEqual(['Voice error.'])
    s.handle.stop()
  })
})
