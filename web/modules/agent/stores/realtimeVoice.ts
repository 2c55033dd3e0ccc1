// Live voice: a spoken conversation with a chat's agent through the realtime
// voice service, straight from the page over WebRTC. The workspace server
// mints a one-time key for the call set-up; it lives only in this closure.
// The peer, microphone and audio output come from the environment, so the
// same session runs on the browser's WebRTC, on a host-supplied one, or
// fails with the connection text where there is none.
import { isAxiosError } from 'axios'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { settings } from '@core/config/settings'
import { currentLocale } from '@core/i18n'
import { isSupportedLocale } from '@core/i18n/locales'
import { isDesktop } from '@core/bridge/native'
import { hostVoiceSettings } from '@core/bridge/rtcPeer'

export type VoiceStatus = 'connecting' | 'live' | 'listening' | 'speaking' | 'ended'
export interface VoiceTurn {
  role: 'user' | 'assistant'
  content: string
}
export interface VoiceEntity {
  type: string
  id: string | number
  name: string
}

export interface RealtimeVoiceCallbacks {
  onStatus?(status: VoiceStatus): void
  onLevel?(level: number): void
  onUserTranscript?(text: string): void
  onAssistantDelta?(text: string): void
  onAssistantDone?(): void
  onDepleted?(): void
  onError?(text: string): void
  onSetLocale?(locale: string): boolean
  onToolStart?(name: string): void
  onToolResult?(name: string, success: boolean, result?: unknown): void
  getRecentContext?(): VoiceTurn[]
  getActiveEntity?(): VoiceEntity | null
}

export interface RealtimeVoiceHandle {
  setMuted(muted: boolean): void
  sendText(text: string): void
  stop(): void
}

// ---- what the session needs from its surroundings ------------------------------------

export interface VoiceChannel {
  readonly readyState: string
  onopen: ((event: unknown) => void) | null
  onmessage: ((event: { data: unknown }) => void) | null
  send(data: string): void
  close(): void
}
export interface VoiceTrack {
  enabled: boolean
  stop(): void
}
export interface VoiceMicrophone {
  getTracks(): VoiceTrack[]
}
export interface VoicePeer {
  ontrack: ((event: { streams: readonly unknown[] }) => void) | null
  createDataChannel(label: string): VoiceChannel
  addTrack(track: VoiceTrack, stream: VoiceMicrophone): unknown
  createOffer(): Promise<{ type: string; sdp?: string }>
  setLocalDescription(description: { type: string; sdp?: string }): Promise<void>
  setRemoteDescription(description: { type: 'answer'; sdp: string }): Promise<void>
  getStats(): Promise<{ forEach(fn: (report: Record<string, unknown>) => void): void }>
  close(): void
}
export interface VoiceAudioOutput {
  play(stream: unknown): void
  remove(): void
}
export interface VoiceEnvironment {
  createPeer(iceServers: Array<{ urls: string }>): VoicePeer
  openMicrophone(): Promise<VoiceMicrophone>
  createAudioOutput(): VoiceAudioOutput
  postOffer(url: string, key: string, sdp: string): Promise<{ ok: boolean; status: number; text(): Promise<string> }>
  callUrl: string
  iceServers: string[]
}

/**
 * The page's own facilities; a missing `RTCPeerConnection` fails the set-up with an empty reason.
 * In the desktop window the call address and STUN servers are the host's compiled ones.
 */
async function browserEnvironment(): Promise<VoiceEnvironment> {
  let callUrl = settings.voiceCallUrl
  let iceServers = settings.voiceIceServers
  if (isDesktop) {
    try {
      ;({ callUrl, iceServers } = await hostVoiceSettings())
    } catch {
      callUrl = ''
      iceServers = []
    }
  }
  return {
    createPeer(iceServers) {
      if (typeof RTCPeerConnection !== 'function') throw new Error('')
      return new RTCPeerConnection({ iceServers }) as unknown as VoicePeer
    },
    async openMicrophone() {
      if (!navigator.mediaDevices?.getUserMedia) throw new Error('no microphone')
      return navigator.mediaDevices.getUserMedia({
        audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true },
      })
    },
    createAudioOutput() {
      const audio = document.createElement('audio')
      audio.autoplay = true
      audio.hidden = true
      audio.dataset.voice = 'remote'
      document.body.appendChild(audio)
      return {
        play(stream) {
          audio.srcObject = stream as MediaStream
        },
        remove() {
          audio.srcObject = null
          audio.remove()
        },
      }
    },
    // an outside service: plain fetch, so the workspace's own credentials never go there
    postOffer: (url, key, sdp) =>
      fetch(url, {
        method: 'POST',
        headers: { Authorization: `Bearer ${key}`, 'Content-Type': 'application/sdp' },
        body: sdp,
        credentials: 'omit',
      }),
    callUrl,
    iceServers,
  }
}

let environment: (() => VoiceEnvironment | Promise<VoiceEnvironment>) | null = null

/** Replaces the page's facilities (tests; a host that brings its own peer). */
export function setVoiceEnvironment(make: (() => VoiceEnvironment | Promise<VoiceEnvironment>) | null): void {
  environment = make
}

// ---- the session ------------------------------------------------------------------------

export const VOICE_CONNECT_TIMEOUT_MS = 15_000
export const VOICE_LEVEL_EVERY_MS = 120
export const VOICE_UNMUTE_AFTER_MS = 500
export const VOICE_TOOL_TIMEOUT_MS = 180_000
const CONTEXT_TURNS = 12

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)
const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0)

function parseArguments(raw: unknown): Record<string, unknown> {
  if (isObject(raw)) return raw
  if (typeof raw !== 'string') return {}
  try {
    const parsed: unknown = JSON.parse(raw)
    return isObject(parsed) ? parsed : {}
  } catch {
    return {}
  }
}

function toolSucceeded(result: unknown): boolean {
  if (!isObject(result)) return true
  return result.success !== false && (result.error === undefined || result.error === null)
}

export async function startRealtimeVoiceSession(
  chatId: string | number,
  voice: string,
  callbacks: RealtimeVoiceCallbacks = {},
  instructions?: string | null,
  priorTurns: VoiceTurn[] = [],
): Promise<RealtimeVoiceHandle | null> {
  const status = (s: VoiceStatus) => callbacks.onStatus?.(s)
  const fail = (text: string) => callbacks.onError?.(text)

  status('connecting')
  const env = await (environment ?? browserEnvironment)()
  let key: string
  try {
    const body: Record<string, unknown> = { voice, locale: currentLocale() || document.documentElement.lang || '' }
    if (instructions) body.instructions = instructions
    const answer = await api.post(apiPath`/agents/${chatId}/realtime-session`, body)
    const secret: unknown = answer.data?.client_secret
    key = typeof secret === 'string' ? secret : isObject(secret) && typeof secret.value === 'string' ? secret.value : ''
  } catch (error) {
    const code = isAxiosError(error) ? error.response?.status : undefined
    if (code === 402) callbacks.onDepleted?.()
    else fail(`Couldn't start voice (mint ${code ?? 'network'}).`)
    return null
  }
  if (!key) {
    fail("Couldn't start voice (no session key).")
    return null
  }

  let stopped = false
  let opened = false
  let muted = false
  let speaking = false
  let inFlight = false
  let heldResponse = false
  let lastStatus: VoiceStatus | null = null
  let connectTimer: ReturnType<typeof setTimeout> | null = null
  let levelTimer: ReturnType<typeof setInterval> | null = null
  let unmuteTimer: ReturnType<typeof setTimeout> | null = null
  let peer: VoicePeer | null = null
  let channel: VoiceChannel | null = null
  let microphone: VoiceMicrophone | null = null
  let output: VoiceAudioOutput | null = null

  const report = (s: VoiceStatus) => {
    if (s === lastStatus) return
    lastStatus = s
    status(s)
  }
  const applyMicrophone = () => microphone?.getTracks().forEach((track) => (track.enabled = !muted && !speaking))
  const send = (event: Record<string, unknown>) => {
    if (channel && channel.readyState === 'open') channel.send(JSON.stringify(event))
  }
  const requestResponse = () => {
    if (inFlight) heldResponse = true
    else send({ type: 'response.create' })
  }
  const startSpeaking = () => {
    if (unmuteTimer) clearTimeout(unmuteTimer)
    unmuteTimer = null
    speaking = true
    applyMicrophone()
    report('speaking')
  }

  function cleanUp() {
    stopped = true
    for (const timer of [connectTimer, unmuteTimer]) if (timer) clearTimeout(timer)
    if (levelTimer) clearInterval(levelTimer)
    connectTimer = unmuteTimer = levelTimer = null
    try {
      channel?.close()
    } catch {
      // already closed
    }
    microphone?.getTracks().forEach((track) => track.stop())
    try {
      peer?.close()
    } catch {
      // already closed
    }
    output?.remove()
    channel = null
    peer = null
    microphone = null
    output = null
  }

  function reportUsage(usage: unknown) {
    if (!isObject(usage)) return
    const input = isObject(usage.input_token_details) ? usage.input_token_details : {}
    const out = isObject(usage.output_token_details) ? usage.output_token_details : {}
    const tokens = {
      audio_input_tokens: count(input.audio_tokens),
      audio_output_tokens: count(out.audio_tokens),
      text_input_tokens: count(input.text_tokens),
      text_output_tokens: count(out.text_tokens),
    }
    if (Object.values(tokens).every((n) => n === 0)) return
    api.post(apiPath`/agents/${chatId}/realtime-usage`, tokens).then(
      (answer) => {
        if (answer.data?.depleted === true && !stopped) callbacks.onDepleted?.()
      },
      () => {
        // usage is the server's bookkeeping; the call goes on
      },
    )
  }

  async function runTool(name: string, callId: unknown, rawArguments: unknown) {
    const args = parseArguments(rawArguments)
    const answerTool = (output: unknown) => {
      send({ type: 'conversation.item.create', item: { type: 'function_call_output', call_id: callId, output: JSON.stringify(output) } })
      requestResponse()
    }
    if (name === 'set_app_language') {
      const locale = typeof args.locale === 'string' ? args.locale : ''
      callbacks.onToolStart?.(name)
      // only one of the page's own languages; anything else is not applied
      const applied = isSupportedLocale(locale) && callbacks.onSetLocale?.(locale) === true
      callbacks.onToolResult?.(name, applied)
      answerTool({ success: applied, locale })
      return
    }
    callbacks.onToolStart?.(name)
    let result: unknown
    try {
      const answer = await api.post(
        apiPath`/agents/${chatId}/voice-tool`,
        {
          name,
          call_id: callId,
          arguments: args,
          context: (callbacks.getRecentContext?.() ?? []).slice(-CONTEXT_TURNS),
          active_entity: callbacks.getActiveEntity?.() ?? null,
        },
        { timeout: VOICE_TOOL_TIMEOUT_MS },
      )
      result = answer.data?.result
    } catch {
      if (stopped) return
      callbacks.onToolResult?.(name, false)
      answerTool({ error: 'tool_failed' })
      return
    }
    if (stopped) return
    callbacks.onToolResult?.(name, toolSucceeded(result), result)
    answerTool(result ?? {})
  }

  function onEvent(raw: unknown) {
    if (stopped || typeof raw !== 'string') return
    let event: Record<string, unknown>
    try {
      const parsed: unknown = JSON.parse(raw)
      if (!isObject(parsed)) return
      event = parsed
    } catch {
      return
    }
    switch (event.type) {
      case 'input_audio_buffer.speech_started':
        report('listening')
        break
      case 'response.created':
        inFlight = true
        startSpeaking()
        break
      case 'response.output_audio.delta':
      case 'response.audio.delta':
        startSpeaking()
        break
      case 'response.audio_transcript.delta':
      case 'response.output_audio_transcript.delta':
        if (typeof event.delta === 'string') callbacks.onAssistantDelta?.(event.delta)
        break
      case 'response.audio_transcript.done':
      case 'response.output_audio_transcript.done':
        callbacks.onAssistantDone?.()
        report('listening')
        break
      case 'conversation.item.input_audio_transcription.completed':
        if (typeof event.transcript === 'string') callbacks.onUserTranscript?.(event.transcript.trim())
        break
      case 'response.function_call_arguments.done':
        if (typeof event.name === 'string' && event.name) void runTool(event.name, event.call_id, event.arguments)
        break
      case 'response.done': {
        inFlight = false
        reportUsage(isObject(event.response) ? event.response.usage : undefined)
        if (heldResponse) {
          heldResponse = false
          send({ type: 'response.create' })
        }
        if (unmuteTimer) clearTimeout(unmuteTimer)
        unmuteTimer = setTimeout(() => {
          unmuteTimer = null
          if (stopped) return
          speaking = false
          applyMicrophone()
          report('listening')
        }, VOICE_UNMUTE_AFTER_MS)
        break
      }
      case 'error': {
        const error = isObject(event.error) ? event.error : {}
        fail(typeof error.message === 'string' && error.message ? error.message : 'Voice error.')
        break
      }
    }
  }

  function onOpen() {
    if (stopped) return
    opened = true
    if (connectTimer) clearTimeout(connectTimer)
    connectTimer = null
    for (const turn of priorTurns) {
      const text = typeof turn.content === 'string' ? turn.content.trim() : ''
      if (!text) continue
      send({
        type: 'conversation.item.create',
        item: { type: 'message', role: turn.role, content: [{ type: turn.role === 'user' ? 'input_text' : 'output_text', text }] },
      })
    }
    report('live')
    if (!stopped) report('listening')
  }

  try {
    peer = env.createPeer(env.iceServers.map((urls) => ({ urls })))
    output = env.createAudioOutput()
    peer.ontrack = (event) => {
      if (event.streams[0]) output?.play(event.streams[0])
    }
  } catch (error) {
    return connectFailed(error)
  }
  try {
    microphone = await env.openMicrophone()
  } catch {
    cleanUp()
    fail('Microphone permission is needed for voice.')
    return null
  }
  try {
    const mic = microphone
    mic.getTracks().forEach((track) => peer!.addTrack(track, mic))
    channel = peer.createDataChannel('oai-events')
    channel.onopen = onOpen
    channel.onmessage = (event) => onEvent(event.data)
    // the wait covers the call set-up too, so a service that never answers also ends
    connectTimer = setTimeout(() => {
      connectTimer = null
      if (opened || stopped) return
      fail("Couldn't connect voice (timeout).")
      cleanUp()
    }, VOICE_CONNECT_TIMEOUT_MS)
    const offer = await peer.createOffer()
    await peer.setLocalDescription(offer)
    if (!env.callUrl) throw new Error('no call address')
    const answer = await env.postOffer(env.callUrl, key, offer.sdp ?? '')
    if (stopped) return null
    if (!answer.ok) {
      cleanUp()
      fail(`Couldn't connect voice (calls ${answer.status}).`)
      return null
    }
    const sdp = await answer.text()
    if (stopped || !peer) return null
    await peer.setRemoteDescription({ type: 'answer', sdp })
  } catch (error) {
    return connectFailed(error)
  }

  function connectFailed(error: unknown): null {
    cleanUp()
    let reason = error instanceof Error ? error.message : ''
    // a reason is shown to the user; the key must never be part of it
    if (reason.includes(key)) reason = ''
    fail(`Couldn't connect voice (${reason.slice(0, 40) || 'webrtc'}).`)
    return null
  }

  if (callbacks.onLevel) {
    const onLevel = callbacks.onLevel
    levelTimer = setInterval(() => {
      peer?.getStats().then(
        (reports) => {
          let level = 0
          reports.forEach((r) => {
            if (typeof r.audioLevel === 'number' && r.audioLevel > level) level = r.audioLevel
          })
          if (!stopped) onLevel(Math.min(1, Math.max(0, level)))
        },
        () => {
          // no statistics this round
        },
      )
    }, VOICE_LEVEL_EVERY_MS)
  }

  return {
    setMuted(value: boolean) {
      muted = Boolean(value)
      applyMicrophone()
    },
    sendText(text: string) {
      const content = text.trim()
      if (!content || stopped) return
      send({ type: 'conversation.item.create', item: { type: 'message', role: 'user', content: [{ type: 'input_text', text: content }] } })
      requestResponse()
    },
    stop() {
      if (stopped && !peer) {
        report('ended')
        return
      }
      cleanUp()
      report('ended')
    },
  }
}
