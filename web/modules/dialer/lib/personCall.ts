// A call a person makes from the page: a voice token, the server's record
// of the call, then the voice device dials the number the server answers.
// One call at a time; the device lives only while a call connects or runs,
// and is destroyed after each.
import { onBeforeUnmount, ref } from 'vue'
import { api } from '@core/http/api'
import { errorPayload } from '@core/http/serverError'
import { attachDeviceTokenRefresh, errorCode, TOKEN_ERROR_CODES, type TokenDevice } from '@frame/calls/deviceTokenRefresh'
import { twilioDevice } from '@frame/calls/incomingCalls'
import { needCallAudio } from '@frame/calls/callAudio'

export interface OutgoingCall {
  on(event: 'accept' | 'disconnect' | 'cancel', handler: () => void): unknown
  on(event: 'error', handler: (error: unknown) => void): unknown
  mute(muted: boolean): void
  sendDigits(digits: string): void
  disconnect(): void
}

export interface OutgoingDevice extends TokenDevice {
  connect(options: { params: Record<string, string> }): Promise<OutgoingCall>
}

export type OutgoingDeviceFactory = (token: string) => Promise<OutgoingDevice>

export const sdkDevice = twilioDevice as unknown as OutgoingDeviceFactory

export type PersonCallState = 'idle' | 'connecting' | 'in_call' | 'ended'

export interface PersonCallOptions {
  createDevice?: OutgoingDeviceFactory
  /** Where a finished call lands: back to idle, or "ended" (the contact dialog). */
  endState?: 'idle' | 'ended'
  texts: { noToken: string; failed: string }
  onEnded?: () => void
  onConnected?: (callId: string | null) => void
}

export interface PlaceRequest {
  to: string
  contactId?: string | number | null
  /** The contact dialog's record choice; the phone dialog sends none. */
  record?: boolean
}

/** Whether this page can carry a person's call: a WebRTC peer and a microphone. */
export function personCallsSupported(scope: typeof globalThis = globalThis): boolean {
  return typeof scope.RTCPeerConnection === 'function' && typeof scope.navigator?.mediaDevices?.getUserMedia === 'function'
}

const messageOf = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value : null)

async function voiceToken(): Promise<{ token: string | null; message: string | null }> {
  const answer = (await api.post('/ext_dialer/voice-token')).data ?? {}
  return { token: messageOf(answer.token), message: messageOf(answer.message) }
}

export function usePersonCall(options: PersonCallOptions) {
  const createDevice = options.createDevice ?? sdkDevice
  const state = ref<PersonCallState>('idle')
  const error = ref<string | null>(null)
  const muted = ref(false)
  const seconds = ref(0)

  let device: OutgoingDevice | null = null
  let call: OutgoingCall | null = null
  let ticker: ReturnType<typeof setInterval> | null = null
  let attempt = 0

  function stopTimer() {
    if (ticker !== null) clearInterval(ticker)
    ticker = null
  }

  function finish(message: string | null = null) {
    attempt += 1
    stopTimer()
    needCallAudio(state, false)
    const gone = device
    device = null
    call = null
    try {
      gone?.destroy()
    } catch {
      // already gone
    }
    muted.value = false
    seconds.value = 0
    if (message) error.value = message
    const wasActive = state.value !== 'idle' && state.value !== 'ended'
    state.value = options.endState ?? 'idle'
    if (wasActive) options.onEnded?.()
  }

  async function place({ to, contactId, record }: PlaceRequest): Promise<void> {
    if (state.value === 'connecting' || state.value === 'in_call') return
    const mine = ++attempt
    state.value = 'connecting'
    needCallAudio(state, true)
    error.value = null
    try {
      const { token, message } = await voiceToken()
      if (mine !== attempt) return
      if (!token) return finish(message ?? options.texts.noToken)
      const body: Record<string, unknown> = { contact_id: contactId ?? null, to_number: to }
      if (record !== undefined) body.record = record
      let registered: Record<string, unknown>
      try {
        registered = (await api.post('/ext_dialer/human-call', body)).data ?? {}
      } catch (failure) {
        registered = { success: false, ...(errorPayload(failure) ?? {}) }
      }
      if (mine !== attempt) return
      if (registered.success === false || !registered.call_id) {
        return finish(messageOf(registered.message) ?? messageOf(registered.error) ?? options.texts.failed)
      }
      const made = await createDevice(token)
      if (mine !== attempt) return void made.destroy()
      device = made
      attachDeviceTokenRefresh(made, {
        refreshToken: async () => (await voiceToken()).token,
        onDead: () => {
          if (device === made) finish(options.texts.failed)
        },
      })
      // Token errors are the refresher's; any other device error ends the call
      // (an unreachable voice service would otherwise leave it connecting).
      made.on('error', (failure: unknown) => {
        const code = errorCode(failure)
        if (device !== made || (code !== null && TOKEN_ERROR_CODES.has(code))) return
        finish(messageOf((failure as { message?: unknown })?.message) ?? options.texts.failed)
      })
      const params: Record<string, string> = {
        To: String(registered.to_number ?? to),
        call_id: String(registered.call_id),
        tenant_id: String(registered.tenant_id ?? ''),
      }
      if (record !== undefined) params.record = record ? '1' : '0'
      const placed = await made.connect({ params })
      if (mine !== attempt || device !== made) return void placed.disconnect()
      call = placed
      placed.on('accept', () => {
        if (call !== placed) return
        state.value = 'in_call'
        seconds.value = 0
        ticker = setInterval(() => (seconds.value += 1), 1000)
        options.onConnected?.(String(registered.call_id))
      })
      placed.on('disconnect', () => call === placed && finish())
      placed.on('cancel', () => call === placed && finish())
      placed.on(
        'error',
        (failure) => call === placed && finish(messageOf((failure as { message?: unknown })?.message) ?? options.texts.failed),
      )
    } catch (failure) {
      if (mine !== attempt) return
      finish(messageOf((failure as { message?: unknown })?.message) ?? options.texts.failed)
    }
  }

  function toggleMute() {
    if (!call) return
    muted.value = !muted.value
    call.mute(muted.value)
  }

  function sendDigits(digits: string) {
    if (state.value === 'in_call') call?.sendDigits(digits)
  }

  /** Hangs up, or gives up a call still connecting. */
  function hangUp() {
    if (call) call.disconnect()
    if (state.value === 'connecting' || state.value === 'in_call') finish()
  }

  function reset() {
    if (state.value === 'ended') state.value = 'idle'
    error.value = null
  }

  onBeforeUnmount(hangUp)

  return { state, error, muted, seconds, place, toggleMute, sendDigits, hangUp, reset }
}
