// Calls to the workspace's numbers ringing in the window: one voice device per
// frame, one call at a time. Any failure leaves the window without calls,
// silently.
import { computed, ref, shallowRef } from 'vue'
import { api } from '../../core/http/api'
import { attachDeviceTokenRefresh, type TokenDevice } from './deviceTokenRefresh'
import { needCallAudio, useCallAudioContext } from './callAudio'

export interface VoiceCall {
  parameters?: Record<string, string | undefined>
  customParameters?: Map<string, string>
  on(event: 'cancel' | 'disconnect' | 'reject', handler: () => void): unknown
  accept(): void
  reject(): void
  disconnect(): void
}

export interface VoiceDevice extends TokenDevice {
  on(event: 'incoming', handler: (call: VoiceCall) => void): unknown
  on(event: 'tokenWillExpire', handler: () => void): unknown
  on(event: 'error', handler: (error: unknown) => void): unknown
  on(event: 'registered', handler: () => void): unknown
  register(): Promise<void>
}

export type DeviceFactory = (token: string) => Promise<VoiceDevice>

/** The Twilio Voice SDK, bundled with the page and loaded only when a user has phone access. */
export const twilioDevice: DeviceFactory = async (token) => {
  const { Device, Call } = await import('@twilio/voice-sdk')
  // The SDK logs several lines for every reconnection attempt; what matters
  // reaches us as its error events, which are logged once below.
  const device = new Device(token, {
    codecPreferences: [Call.Codec.Opus, Call.Codec.PCMU],
    logLevel: 'silent',
  }) as unknown as VoiceDevice
  useCallAudioContext(Device.audioContext)
  return device
}

// The voice service's signalling connection failed (general, connection and
// transport errors, and the 53xxx signalling family).
const SIGNALLING_CODES = new Set([31000, 31005, 31009])
export function isSignallingError(error: unknown): boolean {
  const e = error as { code?: unknown; twilioError?: { code?: unknown } } | null
  const code = Number(e?.code ?? e?.twilioError?.code)
  return SIGNALLING_CODES.has(code) || (code >= 53000 && code < 54000)
}

/** Waits between attempts to reach an unreachable voice service: doubling, up to ten minutes. */
export const RETRY_FIRST_MS = 30_000
export const RETRY_MAX_MS = 600_000

async function voiceToken(): Promise<string | null> {
  const answer = await api.post('/ext_dialer/voice-token')
  const token = answer.data?.token
  return typeof token === 'string' && token !== '' ? token : null
}

export function callIdOf(call: VoiceCall): string | null {
  const id = call.customParameters?.get('call_id') ?? call.parameters?.call_id
  return typeof id === 'string' && id !== '' ? id : null
}

/** mm:ss */
export function callClock(seconds: number): string {
  const m = Math.floor(seconds / 60)
  const s = seconds % 60
  return `${String(m).padStart(2, '0')}:${String(s).padStart(2, '0')}`
}

export function useIncomingCalls(createDevice: DeviceFactory = twilioDevice) {
  const device = shallowRef<VoiceDevice | null>(null)
  const ringing = shallowRef<VoiceCall | null>(null)
  const active = shallowRef<VoiceCall | null>(null)
  const elapsed = ref(0)
  let clock: ReturnType<typeof setInterval> | null = null
  let stopped = false
  let retryTimer: ReturnType<typeof setTimeout> | null = null
  let retryDelay = RETRY_FIRST_MS
  let reportedOutage = false

  const caller = computed(() => (ringing.value ?? active.value)?.parameters?.From ?? '')

  function reset(): void {
    if (clock) clearInterval(clock)
    clock = null
    ringing.value = null
    active.value = null
    elapsed.value = 0
    needCallAudio(ringing, false)
  }

  function onIncoming(call: VoiceCall): void {
    // One call at a time: a second one keeps ringing on the user's other devices.
    if (ringing.value || active.value) return
    ringing.value = call
    needCallAudio(ringing, true)
    for (const event of ['cancel', 'disconnect', 'reject'] as const) {
      call.on(event, () => {
        if (ringing.value === call || active.value === call) reset()
      })
    }
  }

  async function start(): Promise<void> {
    stopped = false
    try {
      const token = await voiceToken()
      if (!token || stopped) return
      const created = await createDevice(token)
      if (stopped) {
        created.destroy()
        return
      }
      created.on('incoming', onIncoming)
      created.on('registered', () => {
        retryDelay = RETRY_FIRST_MS
        reportedOutage = false
      })
      // Left alone, the SDK redials at once and keeps redialling; instead the
      // device goes and a new one tries again later, ever less often.
      created.on('error', (error) => {
        if (!isSignallingError(error) || device.value !== created) return
        if (!reportedOutage) {
          reportedOutage = true
          console.warn('Calls are unavailable: the voice service cannot be reached. Trying again in the background.')
        }
        dropDevice()
        if (stopped) return
        retryTimer = setTimeout(() => {
          retryTimer = null
          void start()
        }, retryDelay)
        retryDelay = Math.min(retryDelay * 2, RETRY_MAX_MS)
      })
      attachDeviceTokenRefresh(created, {
        refreshToken: () => voiceToken(),
        onDead: () => {
          device.value = null
          reset()
        },
      })
      device.value = created
      await created.register()
    } catch {
      // no call handling in this window
    }
  }

  function answer(): void {
    const call = ringing.value
    if (!call) return
    call.accept()
    ringing.value = null
    active.value = call
    elapsed.value = 0
    clock = setInterval(() => (elapsed.value += 1), 1000)
  }

  async function route(to: 'agent' | 'voicemail'): Promise<void> {
    const call = ringing.value
    if (!call) return
    const callId = callIdOf(call)
    if (callId) {
      try {
        await api.post('/ext_dialer/inbound-route', { call_id: callId, route: to })
      } catch {
        // the call is still turned away here
      }
    }
    call.reject()
    reset()
  }

  function hangUp(): void {
    active.value?.disconnect()
    reset()
  }

  function dropDevice(): void {
    const gone = device.value
    device.value = null
    try {
      gone?.destroy()
    } catch {
      // already gone
    }
  }

  function stop(): void {
    stopped = true
    if (retryTimer) clearTimeout(retryTimer)
    retryTimer = null
    reset()
    dropDevice()
  }

  return {
    device,
    ringing,
    active,
    caller,
    elapsed,
    start,
    stop,
    answer,
    hangUp,
    sendToAgent: () => route('agent'),
    sendToVoicemail: () => route('voicemail'),
  }
}
