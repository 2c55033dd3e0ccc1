import { describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../../core/testing/fakeHost'
import { requestsTo } from '../../core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('../../core/testing/simulatorSuite')
const { signInTo, userOf } = await import('../testing/signedIn')
const { useIncomingCalls, callClock, RETRY_FIRST_MS } = await import('./incomingCalls')
const { attachDeviceTokenRefresh } = await import('./deviceTokenRefresh')
const { useCallAudioContext } = await import('./callAudio')
const { FakeAudioContext } = await import('../testing/fakeAudioContext')
const { unbindWorkspace } = await import('../../core/http/globalClient')
type VoiceCall = import('./incomingCalls').VoiceCall

// A voice device and calls as the SDK presents them to the page.
class FakeEmitter {
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private handlers = new Map<string, ((arg?: any) => void)[]>()
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  on(event: string, handler: (arg?: any) => void) {
    this.handlers.set(event, [...(this.handlers.get(event) ?? []), handler])
    return this
  }
  emit(event: string, arg?: unknown) {
    for (const handler of this.handlers.get(event) ?? []) handler(arg)
  }
}

class FakeDevice extends FakeEmitter {
  tokens: string[] = []
  registered = false
  destroyed = false
  constructor(token: string) {
    super()
    this.tokens.push(token)
  }
  updateToken(token: string) {
    this.tokens.push(token)
  }
  async register() {
    this.registered = true
  }
  destroy() {
    this.destroyed = true
  }
}

class FakeCall extends FakeEmitter implements VoiceCall {
  accepted = false
  rejected = false
  disconnected = false
  constructor(
    public parameters: Record<string, string> = { From: '+447700900123' },
    public customParameters = new Map<string, string>(),
  ) {
    super()
  }
  accept() {
    this.accepted = true
  }
  reject() {
    this.rejected = true
  }
  disconnect() {
    this.disconnected = true
  }
}

const { sim, acme } = await simulatorSuite()

async function listening() {
  await signInTo(sim, acme, userOf(acme, 'ada@acme.test'))
  let device: FakeDevice | null = null
  const calls = useIncomingCalls(async (token) => (device = new FakeDevice(token)))
  await calls.start()
  return { calls, device: () => device! }
}

const routed = async () => (await requestsTo(sim, '/api/ext_dialer/inbound-route')).map((r) => r.body)

describe('the voice device', () => {
  it('is made with the server token and registered; a user without phone access gets none', async () => {
    const { device } = await listening()
    expect(device().tokens[0]).toMatch(/^sim-voice-acme-7-/)
    expect(device().registered).toBe(true)

    unbindWorkspace()
    await signInTo(sim, acme, userOf(acme, 'carl@acme.test'))
    const factory = vi.fn()
    await useIncomingCalls(factory).start()
    expect(factory).not.toHaveBeenCalled()
  })

  it('a failing SDK load leaves the window without calls, silently', async () => {
    await signInTo(sim, acme, userOf(acme, 'ada@acme.test'))
    const calls = useIncomingCalls(() => Promise.reject(new Error('no sdk')))
    await expect(calls.start()).resolves.toBeUndefined()
    expect(calls.device.value).toBeNull()
  })
})

describe('a ringing call', () => {
  it('answered: shows the caller and a running clock until hang-up', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] })
    try {
      const { calls, device } = await listening()
      const call = new FakeCall()
      device().emit('incoming', call)
      expect(calls.ringing.value).toBe(call)
      expect(calls.caller.value).toBe('+447700900123')
      calls.answer()
      expect(call.accepted).toBe(true)
      expect(calls.ringing.value).toBeNull()
      vi.advanceTimersByTime(65_000)
      expect(callClock(calls.elapsed.value)).toBe('01:05')
      calls.hangUp()
      expect(call.disconnected).toBe(true)
      expect(calls.active.value).toBeNull()
      expect(calls.elapsed.value).toBe(0)
    } finally {
      vi.useRealTimers()
    }
  })

  it('runs the call sounds from the ring until the call ends, and no longer', async () => {
    const { calls, device } = await listening()
    const audio = new FakeAudioContext()
    useCallAudioContext(audio)
    expect(audio.state).toBe('suspended')
    device().emit('incoming', new FakeCall())
    expect(audio.state).toBe('running')
    calls.answer()
    expect(audio.state).toBe('running')
    calls.hangUp()
    expect(audio.state).toBe('suspended')
  })

  it.each(['cancel', 'disconnect', 'reject'])('closes when the call emits %s', async (event) => {
    const { calls, device } = await listening()
    const call = new FakeCall()
    device().emit('incoming', call)
    call.emit(event)
    expect(calls.ringing.value).toBeNull()
  })

  it.each([
    ['agent', new Map([['call_id', 'CA-custom']]), { From: '+1' }, 'CA-custom'],
    ['voicemail', new Map(), { From: '+1', call_id: 'CA-param' }, 'CA-param'],
  ] as const)('sent to %s with its call id, then rejected here', async (route, custom, params, id) => {
    const { calls, device } = await listening()
    const call = new FakeCall({ ...params }, new Map(custom))
    device().emit('incoming', call)
    await (route === 'agent' ? calls.sendToAgent() : calls.sendToVoicemail())
    expect(call.rejected).toBe(true)
    expect(calls.ringing.value).toBeNull()
    expect(await routed()).toEqual([{ call_id: id, route }])
  })

  it('sent to voicemail without a call id: rejected without a routing request', async () => {
    const { calls, device } = await listening()
    const call = new FakeCall()
    device().emit('incoming', call)
    await calls.sendToVoicemail()
    expect(call.rejected).toBe(true)
    expect(await routed()).toEqual([])
  })

  it('a second call while one rings is left alone', async () => {
    const { calls, device } = await listening()
    const first = new FakeCall()
    const second = new FakeCall({ From: '+2' })
    device().emit('incoming', first)
    device().emit('incoming', second)
    expect(calls.ringing.value).toBe(first)
    expect(second.rejected).toBe(false)
  })

  it('stopping the listener destroys the device', async () => {
    const { calls, device } = await listening()
    device().emit('incoming', new FakeCall())
    calls.stop()
    expect(device().destroyed).toBe(true)
    expect(calls.ringing.value).toBeNull()
  })
})

describe('token refresh', () => {
  it('a 20104 refreshes once and keeps the device; a second destroys it and the listener stops ringing', async () => {
    const { calls, device } = await listening()
    device().emit('error', { code: 20104 })
    await vi.waitFor(() => expect(device().tokens).toHaveLength(2))
    expect(device().destroyed).toBe(false)
    device().emit('error', { twilioError: { code: 20104 } })
    expect(device().destroyed).toBe(true)
    expect(calls.device.value).toBeNull()
  })

  it('refreshes before expiry, never two at once, and ignores other error codes', async () => {
    const device = new FakeDevice('t0')
    let resolve!: (token: string) => void
    const refreshToken = vi.fn(() => new Promise<string>((r) => (resolve = r)))
    const onDead = vi.fn()
    attachDeviceTokenRefresh(device, { refreshToken, onDead })
    device.emit('tokenWillExpire')
    device.emit('tokenWillExpire')
    expect(refreshToken).toHaveBeenCalledTimes(1)
    resolve('t1')
    await vi.waitFor(() => expect(device.tokens).toEqual(['t0', 't1']))
    device.emit('error', { code: 31005 })
    expect(onDead).not.toHaveBeenCalled()
  })

  it('a token error whose refresh gives nothing ends the device', async () => {
    const device = new FakeDevice('t0')
    const onDead = vi.fn()
    attachDeviceTokenRefresh(device, { refreshToken: async () => '', onDead })
    device.emit('error', { code: 31204 })
    await vi.waitFor(() => expect(onDead).toHaveBeenCalledTimes(1))
    expect(device.destroyed).toBe(true)
  })
})

describe('an unreachable voice service', () => {
  it('drops the device at once, logs once, and tries again ever less often until a device registers', async () => {
    await signInTo(sim, acme, userOf(acme, 'ada@acme.test'))
    const devices: FakeDevice[] = []
    const calls = useIncomingCalls(async (token) => {
      const made = new FakeDevice(token)
      devices.push(made)
      return made
    })
    const warned = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const timers = vi.spyOn(globalThis, 'setTimeout')
    await calls.start()
    const retries = () => timers.mock.calls.filter(([, ms]) => typeof ms === 'number' && ms >= RETRY_FIRST_MS)

    devices[0].emit('error', { code: 31005 })
    devices[0].emit('error', { code: 31000 })
    expect(devices[0].destroyed).toBe(true)
    expect(calls.device.value).toBeNull()
    expect(retries().map(([, ms]) => ms)).toEqual([RETRY_FIRST_MS])

    ;(retries()[0][0] as () => void)()
    await vi.waitFor(() => expect(devices).toHaveLength(2))
    await vi.waitFor(() => expect(calls.device.value).toBe(devices[1]))
    devices[1].emit('error', { twilioError: { code: 53000 } })
    expect(retries().map(([, ms]) => ms)).toEqual([RETRY_FIRST_MS, 2 * RETRY_FIRST_MS])
    expect(warned).toHaveBeenCalledTimes(1)

    ;(retries()[1][0] as () => void)()
    await vi.waitFor(() => expect(calls.device.value).toBe(devices[2]))
    devices[2].emit('registered')
    devices[2].emit('error', { code: 31005 })
    expect(retries().at(-1)?.[1]).toBe(RETRY_FIRST_MS)
    expect(warned).toHaveBeenCalledTimes(2)

    // Stopping the listener cancels the pending attempt.
    const cleared = vi.spyOn(globalThis, 'clearTimeout')
    const pending = timers.mock.results[timers.mock.calls.indexOf(retries().at(-1)!)].value
    calls.stop()
    expect(cleared).toHaveBeenCalledWith(pending)
  })

  it('other device errors leave the device in place', async () => {
    const { calls, device } = await listening()
    device().emit('error', { code: 31208 })
    expect(device().destroyed).toBe(false)
    expect(calls.device.value).toBe(device())
  })
})
